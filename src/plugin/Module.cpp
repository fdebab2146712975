// The module's one plugin object. Its construction during static
// initialisation is the plugin's whole start-up.
#include "plugin/RadioSliderPlugin.h"

namespace {
RadioSliderPlugin thePlugin;
IconSlotLifetime theIconSlots;  // after the plugin: the kit is bound by then
}
