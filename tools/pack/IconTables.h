// The names each edition's icon dictionary must hold, in icon-index order:
// the colour icon of each station, then its grey icon.
#pragma once

#include <string>
#include <vector>

#include "sim/txd/TextureDictionary.h"

namespace pack {

const std::vector<std::string>& IconNames(txd::Edition edition);

}  // namespace pack
