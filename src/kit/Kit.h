// The kit layer: binds the host by its detected build, offers the host's three
// moments as events, redirects a host routine by a jump, and composes paths
// under the game directory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/Edition.h"
#include "kit/HostLink.h"

namespace Kit {

enum class EventTiming { Before, After };
using Handler = void (*)();

// Binds to the host that the process publishes, once; later calls return the
// first answer. Bound only when the host's edition is this module's and its
// build is one the kit knows for that edition. A process that publishes no
// host is bound by its executable's own bytes, where that is one of the
// builds the kit binds in the real game and all its checks pass. Once the kit
// has written anything into such a host (a hooked call, the redirect), the
// module is pinned in the process: it stays loaded until the process ends, so
// that another module that chained onto its relays never calls freed code.
// Nothing is ever put back.
bool AttachToProcessHost(Edition edition);

// Binds to the given host (in-process hosts of tests and benchmarks). Returns
// false and binds nothing for a null link, a link from an older host, another
// edition, or an unknown build.
bool Attach(HostLink* link, Edition edition);

// Forgets the binding and every registration (in-process hosts of tests and
// benchmarks only); a host link gets its own calls back.
void Detach();

// The bound host, null while none; read through Host() in the frame's hot path.
extern constinit HostLink* boundHost;

bool IsBound();
inline const HostLink& Host() { return *boundHost; }  // valid only while bound
std::int32_t HostBuild();    // 0 while not bound

// Event registration: the first registration with an event hooks the host's
// call site; handlers run in registration order within their timing.
// Without a binding nothing is hooked and nothing runs.
void OnRendererStartup(Handler handler, EventTiming timing);
void OnFrameProcess(Handler handler, EventTiming timing);
void OnRendererShutdown(Handler handler, EventTiming timing);

// Writes an unconditional jump from site (in the host's preferred address space,
// image based at 0x400000) to routine, once. Returns whether the jump was
// written; in the real host only at the station-name routine the binding confirmed.
bool RedirectRoutine(std::uint32_t site, void (*routine)());

// The game directory followed by relative: an absolute path in UTF-8, in a
// buffer of the kit that the next call overwrites. The game directory is the
// host executable's path cut after its last separator, found at the first
// call. Null when the path would exceed kMaxPath characters (as Windows
// counts them): a cut path could name another file.
inline constexpr std::size_t kMaxPath = 260;
const char* GameDirectoryPath(const char* relative);

// The same file as the host's own narrow (single-byte) file calls open it, in
// a buffer of its own that the next call overwrites: relative, when the game
// directory is the process's current folder, as the host names its own
// files; else the full path in the system's narrow code page, where every
// character has its form there; else the short (8.3) form of the path, where
// the system keeps one that has. Failing all three, the narrow form with the
// system's stand-ins for the characters it lacks, which names no file: the
// host then finds none, as for a missing file. Null as for GameDirectoryPath.
const char* NarrowGamePath(const char* relative);

}  // namespace Kit
