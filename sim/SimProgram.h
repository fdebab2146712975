// The radio-slider-sim program: command line, script, module loading, frames
// and log. The executable around it supplies the host's own station-name
// routines, which live at fixed addresses of its image, and the host link that
// modules look up in it.
#pragma once

#include <cstdint>

#include "kit/HostLink.h"
#include "sim/HostLayout.h"

struct HostImage {
    // The host's own station-name display routine for an edition and build.
    void (*(*stationNameRoutine)(SimEdition edition, std::int32_t build))();
    // Set to 1 by those routines when they run.
    volatile std::int32_t* ownDisplayRan;
    // The host link, published by the executable under kHostLinkSymbol.
    HostLink* link;
};

int RunSimProgram(int argc, char** argv, const HostImage& image);
