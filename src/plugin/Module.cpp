// The module's one plugin object. Its construction during static
// initialisation is the plugin's whole start-up.
#include "kit/Kit.h"
#include "plugin/RadioSliderPlugin.h"

namespace {
RadioSliderPlugin thePlugin;
IconSlotLifetime theIconSlots;  // after the plugin: the kit is bound by then
}

#if defined(_WIN32)
// The Windows module's entry point, after the C++ runtime's at start-up and
// before it at unload. Unloaded while the process goes on (no reserved
// argument), the module gives the host its code back; at the process's end
// the host's code is left as it is.
extern "C" int __stdcall DllMain(void*, unsigned long reason, void* reserved) {
    constexpr unsigned long kProcessDetach = 0;
    if (reason == kProcessDetach && reserved == nullptr) Kit::RestoreHostCode();
    return 1;
}
#endif
