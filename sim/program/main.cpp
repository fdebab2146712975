// The simulated host's executable. It is linked at the host's preferred image
// base 0x400000 with its station-name routines at their fixed addresses
// (HostCode.S) and publishes the host link; everything else lives in the
// simulated host library.
#include <cstdint>

#include "os/SimProcess.h"
#include "sim/log/FileUseWatch.h"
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
#define STATION_NAME_SITE(edition, build, site) void host_station_name_##edition##_##build();
#include "sim/host/StationNameSites.inc"
#undef STATION_NAME_SITE
}

namespace {

// The program's routine of each row of the station-name sites (HostCode.S).
struct StationNameRoutineRow {
    const StationNameSiteRow& site;
    void (*routine)();
};

#define STATION_NAME_SITE(edition, build, site_) \
    {.site = StationNameSiteRowOf(Edition::edition, build), .routine = &host_station_name_##edition##_##build},
const StationNameRoutineRow kStationNameRoutines[] = {
#include "sim/host/StationNameSites.inc"
};
#undef STATION_NAME_SITE

// The routine at the build's site, as StationNameSite places it.
void (*StationNameRoutine(Edition edition, std::int32_t build))() {
    const StationNameSiteRow& site = StationNameSiteRowOf(edition, build);
    for (const StationNameRoutineRow& row : kStationNameRoutines)
        if (&row.site == &site) return row.routine;
    return kStationNameRoutines[0].routine;
}

// The program's module: emulated, or native with the host's own code of this image.
std::unique_ptr<LoadedModule> OpenProgramModule(const std::filesystem::path& file, const HostLayoutOptions& options,
                                                Edition edition, std::int32_t build, const std::string& programPath,
                                                std::string* why) {
    return OpenModule(file, options, edition, build, HostCode{&StationNameRoutine, &host_own_display_ran},
                      programPath, why);
}

}  // namespace

int main(int argc, char** argv) { return RunSimProgram(argc, argv, &OpenProgramModule, &RadioSliderHostLink); }
