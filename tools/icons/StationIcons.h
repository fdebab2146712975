// The colour icons of each edition, by name in icon-table order, with the short
// label each badge shows. The grey icon of a station is its name + "_gray".
#pragma once

#include <cstddef>
#include <string_view>

struct StationIcon {
    const char* name;
    const char* label;
};

struct EditionIcons {
    const char* edition;
    const StationIcon* icons;
    std::size_t count;
};

// The icons of an edition named "iii", "vc" or "sa"; nullptr for any other name.
const EditionIcons* FindEditionIcons(std::string_view edition);
