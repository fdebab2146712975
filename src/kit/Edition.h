// The one edition type of the plugin, the simulated host and the tools, and
// the edition's row in per-edition tables. The host's traits of each edition
// (host/Edition.h) are rows in that order.
#pragma once

#include <cstdint>
#include <iterator>

// Its value is the edition's row in every per-edition table (EditionIndex)
// and the number a HostLink carries.
enum class Edition : std::int32_t { III = 0, VC = 1, SA = 2 };

// Headers name it ::kEditions, so that a list of the same name in a file of
// a unity build (the tests') leaves them unambiguous.
inline constexpr Edition kEditions[] = {Edition::III, Edition::VC, Edition::SA};

// The edition's row in per-edition tables, and its number in a HostLink.
constexpr std::int32_t EditionIndex(Edition edition) { return static_cast<std::int32_t>(edition); }

// The edition of a row or a HostLink's number; false for a number that is none.
constexpr bool EditionAt(std::int32_t index, Edition* edition) {
    if (index < 0 || index >= static_cast<std::int32_t>(std::size(::kEditions))) return false;
    *edition = ::kEditions[index];
    return true;
}
