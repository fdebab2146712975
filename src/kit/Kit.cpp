// Attaching the kit to a host, detaching it, and pinning the module once it
// has written into the host. The host's moments are in Events.cpp, the
// redirect of the station-name routine in Redirect.cpp, the game directory in
// GameDirectory.cpp.
#include "kit/Kit.h"

#include "kit/BindingPlan.h"
#include "kit/KitBinding.h"
#include "kit/RealHost.h"
#include "platform/Platform.h"

namespace Kit {

constinit HostLink* boundHost = nullptr;

// The binding of the real host: the plan its checks made, its image, and
// (below) its link, filled by the kit.
constinit bool boundToRealHost = false;
constinit BindingPlan realPlan{};
constinit HostImage realImage{};

namespace {

constinit HostLink realLink{};

// A build the kit knows for the edition: one it binds, or one whose
// identifying value it knows and which it never binds.
bool IsKnownBuild(Edition edition, std::int32_t build) {
    for (const HostBuildTable& table : kHostBuildTables)
        if (table.edition == edition && table.build == build) return true;
    for (const UnboundBuild& unbound : kUnboundBuilds)
        if (unbound.edition == edition && unbound.build == build) return true;
    return false;
}

// A module loaded into a process pins itself there once it has written
// anything into the host: other modules chain onto its relays and call them
// from then on, so it must never be unloaded while the process goes on.
constinit bool pinOnWrite = false;
constinit bool pinned = false;

}  // namespace

void Wrote() {
    if (!pinOnWrite || pinned) return;
    pinned = true;
    Platform::PinModule(reinterpret_cast<const void*>(&Wrote));
}

bool Attach(HostLink* link, Edition edition) {
    Detach();
    if (link == nullptr || link->size < sizeof(HostLink)) return false;
    if (link->edition != EditionIndex(edition) || !IsKnownBuild(edition, link->build)) return false;
    boundHost = link;
    return true;
}

// A host that publishes its link is bound through it; otherwise, in a 32-bit
// Windows process, the executable itself when its build is one the kit binds.
bool AttachToProcessHost(Edition edition) {
    static const bool attached = [edition] {
        if (auto* link = static_cast<HostLink*>(Platform::FindHostSymbol(kHostLinkSymbol))) {
            if (!Attach(link, edition)) return false;
            pinOnWrite = true;
            return true;
        }
        Detach();
        if (!AttachToRealHost(edition, &realLink, &realPlan, &realImage)) return false;
        boundToRealHost = true;
        boundHost = &realLink;
        pinOnWrite = true;
        return true;
    }();
    return attached;
}

void Detach() {
    ForgetGameDirectory();
    ForgetEvents();
    ForgetRedirect();
    boundToRealHost = false;
    pinOnWrite = false;
    pinned = false;
    boundHost = nullptr;
}

bool IsBound() { return boundHost != nullptr; }
std::int32_t HostBuild() { return boundHost != nullptr ? boundHost->build : 0; }

}  // namespace Kit
