// Only a 32-bit Windows process can call the real host's routines with their
// conventions; everywhere else the kit binds through the host link only.
#include "kit/RealHost.h"

namespace Kit {

bool AttachToRealHost(std::int32_t, HostLink*, BindingPlan*, HostImage*) { return false; }

}  // namespace Kit
