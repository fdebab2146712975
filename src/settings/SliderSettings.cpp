#include "settings/SliderSettings.h"

constinit SliderSettings theSettings;
