// The files a module uses, reported to the log as the Linux stand-ins report
// them: each module the loader maps (the system's own libraries aside) has its
// imports of the system's file and profile calls, narrow and wide, and of the
// C runtime's fopen and _wfopen led through watched calls of the same kind,
// set in its import table when the loader has mapped it and bound its imports,
// before its DllMain runs. Its lookup of GetKeyState at run time finds the
// script's key states.
#pragma once

#include <cstdint>

namespace game32 {

using KeyStateFunction = std::int16_t (*)(std::int32_t key);

// From here on, for the process's life. keyState gives, at each of a module's
// lookups and calls, the script's key-state function, or null where the
// script withdrew it.
void WatchModuleImports(KeyStateFunction (*keyState)());

}  // namespace game32
