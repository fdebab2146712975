// The real host's side of the kit: in a 32-bit Windows process without a
// host link, the executable's build is found from its own bytes and the link
// is filled with the host's addresses and the kit's adapters of its routines
// (RealHost.cpp). Elsewhere nothing binds (below).
#pragma once

#include <cstdint>

#include "kit/BindingPlan.h"
#include "kit/HostLink.h"

namespace Kit {

// Plans the binding of this process's executable for the edition and, when
// every check passed, fills *link and *plan. False, with nothing filled and
// nothing written, on any other executable or platform.
#if defined(_WIN32)
bool AttachToRealHost(Edition edition, HostLink* link, BindingPlan* plan, HostImage* image);
#else
// Only a 32-bit Windows process can call the real host's routines with their
// conventions; everywhere else the kit binds through the host link only.
inline bool AttachToRealHost(Edition, HostLink*, BindingPlan*, HostImage*) { return false; }
#endif

}  // namespace Kit
