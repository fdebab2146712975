// What the kit's own files share about the binding (Kit.cpp attaches and
// detaches; the events, the redirect and the game directory read it): whether
// the host is the real executable, what its checks planned and its image, the
// pin on the first write, and how each job forgets what it did.
#pragma once

#include "kit/BindingPlan.h"
#include "kit/HostImage.h"

namespace Kit {

// Bound to the real host's executable (its link filled by the kit), not to a
// host that published its link.
extern constinit bool boundToRealHost;
extern constinit BindingPlan realPlan;
extern constinit HostImage realImage;

// Called after every write into the host: pins the module in a process once
// it has written anything there (Kit.h says why).
void Wrote();

// Each job forgets its hooks, its jump or its path when the binding is
// forgotten; called by Detach while the binding is still known.
void ForgetEvents();
void ForgetRedirect();
void ForgetGameDirectory();

}  // namespace Kit
