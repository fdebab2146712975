// What each edition reads: the names its icon dictionary must hold, in
// icon-index order (the colour icon of each station, then its grey icon), the
// dictionary's file name, and the format versions and texture platform its
// files carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/txd/TextureDictionary.h"

namespace naming {

struct EditionFormat {
    const char* name;  // as given to --edition: "iii", "vc", "sa"
    Edition edition;
    const char* fileName;          // the dictionary the plugin loads
    std::uint32_t platform;        // of every texture
    std::vector<std::uint32_t> versions;  // format versions (as txd::VersionOf gives them) its files carry
};

const std::vector<EditionFormat>& Editions();

// The edition of that name, in any letter case, or null.
const EditionFormat* FindEdition(const std::string& name);

const std::vector<std::string>& IconNames(Edition edition);

// Single-letter insertions, deletions and substitutions from a to b, ignoring
// case: how far a name is from another, for "did you mean" suggestions.
std::size_t EditDistance(const std::string& a, const std::string& b);

// The icon name of the edition closest to the name, never the other variant
// of the station: a name holding "gray" or "grey" (in any letter case) gets a
// grey icon name, any other a colour one; the station is the one whose colour
// name lies fewest single-letter edits from the name without that marker and
// the separator before it, ignoring case (the first in table order on a tie).
// "radio_KDST copy" is nearest to "radio_KDST", "radio_kdst_grey" to
// "radio_KDST_gray".
const std::string& NearestIconName(Edition edition, const std::string& name);

// The grey icon name of a colour icon name of the edition (ignoring case), or null.
const std::string* GreyIconOf(Edition edition, const std::string& colour);

}  // namespace naming
