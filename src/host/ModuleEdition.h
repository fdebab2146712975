// The edition a module is built for, chosen when it is built by
// RADIO_SLIDER_EDITION (0 III, 1 VC, 2 SA). This is the only place that reads it.
#pragma once

#include "host/Edition.h"

#if !defined(RADIO_SLIDER_EDITION)
#error "RADIO_SLIDER_EDITION selects the module's edition: 0 III, 1 VC, 2 SA"
#endif
static_assert(RADIO_SLIDER_EDITION >= 0 && RADIO_SLIDER_EDITION < std::size(::kEditions), "unknown edition");

inline constexpr Edition kModuleEdition = ::kEditions[RADIO_SLIDER_EDITION];

constexpr const EditionTraits& ModuleTraits() { return TraitsOf(kModuleEdition); }
