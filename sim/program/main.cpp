// The simulated host's executable. It is linked at the host's preferred image
// base 0x400000 with its station-name routines at their fixed addresses
// (HostCode.S) and publishes the host link; everything else lives in the
// simulated host library.
#include <cstdint>

#include "sim/program/SimProcess.h"
#include "sim/program/SimProgram.h"

// The host link that plugin modules look up by name in this process.
extern "C" SIM_EXPORTED HostLink RadioSliderHostLink;
HostLink RadioSliderHostLink;

// The files modules use, as the Linux stand-ins and the emulated system
// library report them (the name is platform/PosixPath.h's kFileUseSymbol).
extern "C" SIM_EXPORTED void RadioSliderFileUse(const char* path, int writing, int opened) {
    ReportModuleFileUse(path, writing, opened);
}

extern "C" {
volatile std::int32_t host_own_display_ran = 0;
void host_station_name_iii_100();
void host_station_name_iii_110();
void host_station_name_iii_120();
void host_station_name_vc();
void host_station_name_sa();
}

namespace {

// III keeps the routine at a different place in each build; other editions and
// builds unknown to the host use the edition's first build's place.
void (*StationNameRoutine(SimEdition edition, std::int32_t build))() {
    switch (edition) {
        case SimEdition::III:
            if (build == 110) return &host_station_name_iii_110;
            if (build == 120) return &host_station_name_iii_120;
            return &host_station_name_iii_100;
        case SimEdition::VC: return &host_station_name_vc;
        case SimEdition::SA: break;
    }
    return &host_station_name_sa;
}

}  // namespace

int main(int argc, char** argv) { return RunSimProgram(argc, argv, HostCode{&StationNameRoutine, &host_own_display_ran, &RadioSliderHostLink}); }
