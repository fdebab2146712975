/*
 * Gives each edition's icon names from the host's icon table, colour and grey names alternating,
 * and matches names against them ignoring case. It finds an edition by its --edition name, the
 * grey partner of a colour name, and the nearest icon name by edit distance. Editions() also
 * records each edition's dictionary file name, texture platform and format versions.
 */
#include "tools/names/IconTables.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "host/StationTables.h"

namespace naming {
namespace {

std::vector<std::string> NamesOf(Edition edition) {
    const IconTable table = IconTableOf(edition);
    return std::vector<std::string>(table.names, table.names + table.count);
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

// Levenshtein distance with one rolling row: row[j] holds the distance from a's first i letters to
// b's first j, and diagonal keeps the previous row's row[j-1] before it is overwritten; "kdst" to
// "KDSTx" gives 1.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The three choices are deleting a letter of a (above), inserting one of b (left), or
            // a substitution that costs nothing when the letters match ignoring case.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

const std::vector<EditionFormat>& Editions() {
    // III files carry stamp 0x0800FFFF or the old-style 0x310, VC 0x0C02FFFF or
    // 0x1003FFFF, SA 0x1803FFFF.
    static const std::vector<EditionFormat> editions{
        {EditionName(Edition::III), Edition::III, DictionaryFileName(Edition::III), 8, {0x32000, 0x310}},
        {EditionName(Edition::VC), Edition::VC, DictionaryFileName(Edition::VC), 8, {0x33002, 0x34003}},
        {EditionName(Edition::SA), Edition::SA, DictionaryFileName(Edition::SA), 9, {0x36003}},
    };
    return editions;
}

const EditionFormat* FindEdition(const std::string& name) {
    for (const EditionFormat& edition : Editions()) {
        // The lengths are compared first, so std::equal never reads past the end of name.
        const std::string own = edition.name;
        if (own.size() == name.size() &&
            std::equal(own.begin(), own.end(), name.begin(), [](char x, char y) { return Lower(x) == Lower(y); }))
            return &edition;
    }
    return nullptr;
}

const std::vector<std::string>& IconNames(Edition edition) {
    static const std::vector<std::string> iii = NamesOf(Edition::III);
    static const std::vector<std::string> vc = NamesOf(Edition::VC);
    static const std::vector<std::string> sa = NamesOf(Edition::SA);
    switch (edition) {
        case Edition::III: return iii;
        case Edition::VC: return vc;
        // SA leaves the switch so every path returns; any other value also gets the SA names.
        case Edition::SA: break;
    }
    return sa;
}

const std::string& NearestIconName(Edition edition, const std::string& name) {
    // The station by the name without its grey marker, then the variant by the marker.
    std::string base = name;
    bool grey = false;
    // Only the first marker found is removed, "gray" before "grey", with any "_", "-", space or
    // "." right before it; "radio_kdst_grey" becomes "radio_kdst".
    for (const char* marker : {"gray", "grey"}) {
        std::string lower = base;
        std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
        const std::size_t at = lower.find(marker);
        if (at == std::string::npos) continue;
        std::size_t from = at;
        while (from > 0 && std::string_view("_- .").find(base[from - 1]) != std::string_view::npos) --from;
        // at + 4 ends the four-letter marker; text after it is kept.
        base.erase(from, at + 4 - from);
        grey = true;
        break;
    }
    const std::vector<std::string>& names = IconNames(edition);
    std::size_t nearest = 0;
    // Only even slots, the colour names, are compared; a strictly smaller distance is needed to
    // win, so ties keep the earliest station, and names must not be empty.
    std::size_t best = EditDistance(base, names[0]);
    for (std::size_t colour = 2; colour < names.size(); colour += 2) {
        const std::size_t distance = EditDistance(base, names[colour]);
        if (distance < best) {
            best = distance;
            nearest = colour;
        }
    }
    // The grey name sits right after its colour name, hence + 1.
    return names[nearest + (grey ? 1 : 0)];
}

const std::string* GreyIconOf(Edition edition, const std::string& colour) {
    const std::vector<std::string>& names = IconNames(edition);
    // Only colour slots are searched, so a grey name gives null, and i + 1 < size keeps the
    // partner slot in range.
    for (std::size_t i = 0; i + 1 < names.size(); i += 2) {
        if (names[i].size() == colour.size() && std::equal(names[i].begin(), names[i].end(), colour.begin(),
                                                           [](char x, char y) { return Lower(x) == Lower(y); }))
            return &names[i + 1];
    }
    return nullptr;
}

}  // namespace naming
