// The module's one plugin object. Its construction during static
// initialisation is the plugin's whole start-up; the module's entry point is
// the C++ runtime's own and does nothing else.
#include "kit/Kit.h"
#include "plugin/RadioSliderPlugin.h"

namespace {
RadioSliderPlugin thePlugin;
IconSlotLifetime theIconSlots;  // after the plugin: the kit is bound by then
}
