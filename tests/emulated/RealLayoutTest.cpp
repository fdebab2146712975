// The emulated host in its real layout: an image at 0x400000 that looks like
// each build's own executable (its identifying values, its event calls, its
// station-name routine and the one call of it, its variables at their fixed
// addresses, its routines with their conventions), checked against the
// executables' facts written down here, apart from the host's own table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "sim/emulated/EmulatedModule.h"
#include "sim/host/SimHost.h"
#include "sim/emulated/EmulatedProcess.h"
#include "sim/emulated/HostBridge.h"
#include "sim/real/RealImageBuilder.h"
#include "sim/pe/PeHeaders.h"
#include "tests/emulated/RealHostFixture.h"
#include "tests/scenario/SimRun.h"

namespace {

namespace fs = std::filesystem;
using emulated::EmulatedProcess;
using realhost::RealHost;

const fs::path kReleaseModuleFolder = RADIO_SLIDER_RELEASE_BUILD "/modules";
const fs::path kAddressHookModule = RADIO_SLIDER_RELEASE_BUILD "/test-modules/address_hook_module.dll";

struct Value {
    std::uint32_t address, value;
};
struct EventCall {
    std::uint32_t site, callee;
};

// One executable: its identifying values, its event calls (start-up, frame,
// shut-down), its station-name routine, the 2D routine that calls it and
// where that call stands (III: the routine's one caller; VC and SA: in the 2D
// routine's first 0x400 bytes), and SA's object load before the call.
struct Executable {
    Edition edition;
    std::int32_t build;
    std::vector<Value> detection;
    EventCall events[3];
    std::uint32_t site;
    std::uint32_t twoDimensional;
    std::uint32_t call;
};

const Executable kExecutables[] = {
    {Edition::III, 100, {{0x5C1E70, 0x53E58955}, {0x61C11C, 0x00598B80}},
     {{0x48D52F, 0x48BBA0}, {0x48E49B, 0x48C850}, {0x48D540, 0x48BCB0}}, 0x57E6D0, 0x48E0E0, 0x48E400},
    {Edition::III, 110, {{0x5C2130, 0x53E58955}, {0x61C11C, 0x00598E40}},
     {{0x48D62F, 0x48BC90}, {0x48E55B, 0x48C950}, {0x48D640, 0x48BDA0}}, 0x57EA20, 0x48E1A0, 0x48E4C0},
    {Edition::III, 120, {{0x5C6FD0, 0x53E58955}, {0x61C11C, 0x646E6957}},
     {{0x48D5BF, 0x48BC20}, {0x48E4EB, 0x48C8E0}, {0x48D5D0, 0x48BD30}}, 0x57E920, 0x48E130, 0x48E450},
    {Edition::VC, 100, {{0x667BF0, 0x53E58955}, {0x667BF5, 0xB85548EC}, {0x6339D0, 0xFFE8874C}, {0x61C11C, 0x74FF5064}},
     {{0x4A5B6B, 0x4A51A0}, {0x4A5DA0, 0x4A4410}, {0x4A5B8E, 0x4A5110}}, 0x5F9EE0, 0x4A6190, 0x4A64B0},
    {Edition::VC, 110, {{0x667C40, 0x53E58955}, {0x667C45, 0xB85548EC}, {0x6339D0, 0x0000CC24}, {0x61C11C, 0x00408DC0}},
     {{0x4A5B8B, 0x4A51C0}, {0x4A5DC0, 0x4A4430}, {0x4A5BAE, 0x4A5130}}, 0x5F9F00, 0x4A61B0, 0x4A64D0},
    {Edition::VC, 120, {{0x666BA0, 0x53E58955}, {0x666BA5, 0xB85548EC}, {0x6339D0, 0x2710C781}, {0x61C11C, 0x00004824}},
     {{0x4A5A3B, 0x4A5070}, {0x4A5C70, 0x4A42D0}, {0x4A5A5E, 0x4A4FE0}}, 0x5F9B40, 0x4A6060, 0x4A6380},
    {Edition::SA, 1001, {{0x401000, 0x53EC8B55}, {0x82457C, 0x000094BF}, {0x8A4004, 0x008339CA}},
     {{0x5BF3A1, 0x5BD600}, {0x53E981, 0x53BEE0}, {0x53D910, 0x53BB80}}, 0x507030, 0x53E230, 0x53E4FA},
    {Edition::SA, 1002, {{0x401000, 0x16197BE9}, {0x82457C, 0x000094BF}, {0x8A4004, 0x008339CA}},
     {{0x5BF3A1, 0x5BD600}, {0x53E981, 0x53BEE0}, {0x53D910, 0x53BB80}}, 0x507030, 0x53E230, 0x53E4FA},
};

std::string Name(const Executable& e) {
    return std::string(EditionName(e.edition)) + "_" + std::to_string(e.build);
}

void PrintTo(const Executable& e, std::ostream* out) { *out << Name(e); }

// An emulated process holding only the laid-out image; every host routine
// points at one address, as nothing runs here.
class LaidOutImage {
public:
    LaidOutImage(Edition edition, std::int32_t build) {
        std::string error;
        EXPECT_TRUE(process_.Open(&error)) << error;
        real::RealImageLinks links;
        links.ownDisplayFlag = 0x30100000;
        links.startupResult = 0x30100004;
        links.callee = [](real::RealEvent) { return emulated::addresses::kStubs; };
        if (const real::RealBuild* known = real::FindRealBuild(edition, build)) {
            for (const real::HostRoutine& row : real::kHostRoutineRows) {
                const real::RealRoutine& routine = known->routines.*row.realRoutine;
                if (routine.address != 0) links.routines.push_back({routine.address, emulated::addresses::kStubs + 8});
            }
        }
        laidOut_ = emulated::LayOutRealImage(process_, real::FindRealBuild(edition, build), edition,
                                             StationNameSite(edition, build), links, &error);
        EXPECT_TRUE(laidOut_) << error;
    }
    std::uint32_t U32(std::uint32_t address) const {
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_TRUE(process_.ReadU32(address, &value)) << std::hex << address;
        return value;
    }
    std::vector<std::uint8_t> Bytes(std::uint32_t address, std::size_t size) const {
        std::vector<std::uint8_t> bytes(size);
        EXPECT_TRUE(process_.Read(address, bytes.data(), size)) << std::hex << address;
        return bytes;
    }
    std::uint8_t Byte(std::uint32_t address) const { return Bytes(address, 1)[0]; }
    // Where the call instruction at address goes.
    std::uint32_t CallTarget(std::uint32_t address) const { return address + 5 + U32(address + 1); }
    std::uint32_t Protection(std::uint32_t address) const {
        std::uint32_t protection = 0;
        EXPECT_TRUE(process_.ProtectionAt(address, &protection)) << std::hex << address;
        return protection;
    }
    bool LaidOut() const { return laidOut_; }

private:
    EmulatedProcess process_;
    bool laidOut_ = false;
};

class RealImage : public ::testing::TestWithParam<Executable> {};

TEST_P(RealImage, HoldsTheExecutablesHeaderAndIdentifyingValues) {
    const Executable& e = GetParam();
    const LaidOutImage image(e.edition, e.build);
    ASSERT_TRUE(image.LaidOut());
    // The image's first page holds the headers of a 32-bit program whose image base is 0x400000.
    const std::vector<std::uint8_t> page = image.Bytes(0x400000, 0x1000);
    pe::Headers headers;
    ASSERT_EQ(pe::ReadHeaders(page.data(), page.size(), &headers), pe::HeadersRead::Read);
    EXPECT_EQ(headers.machine, pe::kMachineI386);
    EXPECT_EQ(headers.characteristics & pe::kCharacteristicDll, 0);
    ASSERT_TRUE(headers.hasFields);
    EXPECT_EQ(headers.magic, pe::kMagicPe32);
    EXPECT_EQ(headers.imageBase, 0x400000u);
    const std::uint32_t sizeOfImage = headers.sizeOfImage;
    // Every address a module reads by this build's table lies inside the image and is mapped.
    for (std::uint32_t address : {e.site, e.call, e.events[0].callee, e.events[2].site, 0x400000u + sizeOfImage - 1}) {
        EXPECT_LT(address, 0x400000u + sizeOfImage) << std::hex << address;
        image.Byte(address);
    }
    for (const Value& value : e.detection) EXPECT_EQ(image.U32(value.address), value.value) << std::hex << value.address;
    // No other build's first identifying value is there: detection finds this build only.
    for (const Executable& other : kExecutables) {
        if (other.edition != e.edition || other.build == e.build) continue;
        EXPECT_NE(image.U32(other.detection[0].address), other.detection[0].value) << Name(other);
    }
}

TEST_P(RealImage, CallsEachEventsHostRoutineFromItsSite) {
    const Executable& e = GetParam();
    const LaidOutImage image(e.edition, e.build);
    for (const EventCall& call : e.events) {
        EXPECT_EQ(image.Byte(call.site), 0xE8) << std::hex << call.site;
        EXPECT_EQ(image.CallTarget(call.site), call.callee) << std::hex << call.site;
        EXPECT_NE(image.Byte(call.callee), 0xCC) << "no routine at " << std::hex << call.callee;
        EXPECT_EQ(image.Protection(call.site), emulated::kRead | emulated::kExecute);
    }
}

// The 2D routine calls the station-name routine once, where the executable
// does, after calls of other routines that whoever looks for it must pass.
TEST_P(RealImage, CallsTheStationNameRoutineFromThe2DRoutineWhereTheExecutableDoes) {
    const Executable& e = GetParam();
    const LaidOutImage image(e.edition, e.build);
    int calls = 0, otherCalls = 0;
    std::uint32_t found = 0;
    for (std::uint32_t at = e.twoDimensional; at + 5 <= e.twoDimensional + 0x400; ++at) {
        if (image.Byte(at) != 0xE8) continue;
        if (image.CallTarget(at) == e.site) ++calls, found = at;
        else if (found == 0) ++otherCalls;
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(found, e.call);
    EXPECT_GT(otherCalls, 10);
    if (e.edition == Edition::SA) {
        const std::vector<std::uint8_t> loadsAudio{0xB9, 0x90, 0xBC, 0xB6, 0x00};
        EXPECT_EQ(image.Bytes(e.call - 5, 5), loadsAudio);  // mov ecx, audio object
        const std::vector<std::uint8_t> loadsTuner{0xB9, 0xF8, 0xB6, 0x8C, 0x00};
        EXPECT_EQ(image.Bytes(e.site, 5), loadsTuner);
    }
    EXPECT_EQ(image.Protection(e.site), emulated::kRead | emulated::kExecute);
}

// The HUD's call follows the station-name call where the executables have it.
TEST(RealImageOf2DPass, TheHudsCallFollowsTheStationNameCall) {
    for (const auto& [edition, build, hud] : {std::tuple{Edition::VC, 100, 0x4A64D0u}, {Edition::SA, 1001, 0x53E4FFu}}) {
        const LaidOutImage image(edition, build);
        EXPECT_EQ(image.Byte(hud), 0xE8) << std::hex << hud;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, RealImage, ::testing::ValuesIn(kExecutables),
                         [](const auto& info) { return Name(info.param); });

// VC 100: the host's one call of its restore-input routine, followed within
// 64 bytes by the count-up of an absolute counter and a store of 20 into its
// neighbour; the counter is read by the station-name routine before anything
// overwrites it, and lies in the data part.
TEST(RealImageOfVc100, CountsThePendingStepsWhereTheStationNameRoutineReadsThem) {
    const LaidOutImage image(Edition::VC, 100);
    ASSERT_EQ(image.Byte(0x5FB7D6), 0xE8);
    EXPECT_EQ(image.CallTarget(0x5FB7D6), 0x4AA590u);
    const std::vector<std::uint8_t> after = image.Bytes(0x5FB7DB, 64);
    std::uint32_t counter = 0, neighbour = 0;
    for (std::size_t i = 0; i + 6 <= after.size(); ++i) {
        if (after[i] == 0xFF && after[i + 1] == 0x05 && counter == 0) std::memcpy(&counter, &after[i + 2], 4);
        if (i + 10 <= after.size() && after[i] == 0xC7 && after[i + 1] == 0x05 && after[i + 6] == 20 && after[i + 7] == 0 &&
            after[i + 8] == 0 && after[i + 9] == 0)
            std::memcpy(&neighbour, &after[i + 2], 4);
    }
    ASSERT_NE(counter, 0u);
    ASSERT_NE(neighbour, 0u);
    EXPECT_LE(neighbour > counter ? neighbour - counter : counter - neighbour, 16u);
    const std::vector<std::uint8_t> routine = image.Bytes(0x5F9EE0, 64);
    bool read = false;
    for (std::size_t i = 0; i + 4 <= routine.size(); ++i) read = read || std::memcmp(&routine[i], &counter, 4) == 0;
    EXPECT_TRUE(read);
    EXPECT_EQ(image.Protection(counter), emulated::kRead | emulated::kWrite);
}

// A build the table does not hold is an executable nobody knows.
TEST(RealImageOfAnUnknownBuild, HoldsNoIdentifyingValue) {
    for (const auto& [edition, build] : {std::pair{Edition::III, 101}, {Edition::SA, 1000}, {Edition::VC, 0}}) {
        EXPECT_EQ(real::FindRealBuild(edition, build), nullptr);
        const LaidOutImage image(edition, build);
        ASSERT_TRUE(image.LaidOut());
        for (const Executable& known : kExecutables) {
            if (known.edition != edition) continue;
            for (const Value& value : known.detection) EXPECT_NE(image.U32(value.address), value.value);
        }
    }
}

// --- The release module in a real-layout host, in process (RealHostFixture.h). ---

// Builds the release module does not bind, in a real-layout host that looks
// like them: it writes nothing, and the host's own display runs.
TEST(ReleaseModuleInTheRealLayout, BindsNothingOnBuildsItDoesNotBind) {
    const struct {
        Edition edition;
        std::int32_t build;
        std::uint32_t codeEnd;
    } cases[] = {{Edition::III, 110, 0x5F0000}, {Edition::III, 120, 0x5F0000}, {Edition::VC, 110, 0x680000},
                 {Edition::VC, 120, 0x680000}, {Edition::SA, 1000, 0x800000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "build " << c.build);
        RealHost real(c.edition, c.build);
        const std::vector<std::uint8_t> before = real.Image(c.codeEnd);
        EXPECT_FALSE(real.Module().Redirected());
        real.Host().StartRenderer();
        real.Host().Enter(false);
        for (int i = 0; i < 5; ++i) {
            real.Host().RunFrame();
            EXPECT_TRUE(real.Host().LastFrame().hostStationName);
            EXPECT_TRUE(real.Host().LastFrame().draws.empty());
            EXPECT_TRUE(real.Host().LastFrame().states.empty());
        }
        real.Host().StopRenderer();
        EXPECT_TRUE(real.Image(c.codeEnd) == before);
        // Having written nothing, it has not pinned itself: it goes, and the host runs on.
        EXPECT_FALSE(real.Module().UnloadWhileRunning());
        real.Host().RunFrame();
        EXPECT_TRUE(real.Host().LastFrame().hostStationName);
        EXPECT_EQ(real.Module().Failure(), "");
        EXPECT_TRUE(real.Image(c.codeEnd) == before);
        EXPECT_FALSE(fs::exists(real.Game().Path() / "quarnsby_mods" / "Tovrala" / "tovrala.ini"));
        if (c.edition != Edition::SA) {
            EXPECT_EQ(real.Module().CalleeCalls(HostCallee::RendererStartup), 1u);
            EXPECT_EQ(real.Module().CalleeCalls(HostCallee::FrameProcess), 6u);
            EXPECT_EQ(real.Module().CalleeCalls(HostCallee::RendererShutdown), 1u);
        }
    }
}

// The start-up routine keeps what its call gave back: the host's answer in AL
// with garbage above it.
TEST(RealLayoutStartup, TheCallingRoutineSeesTheHostRoutinesAnswer) {
    for (const std::uint8_t answer : {1, 0}) {
        RealHost real(Edition::VC, 100);
        real.Module().SetStartupAnswer(answer);
        real.Host().StartRenderer();
        EXPECT_EQ(real.Module().LastStartupResult(), 0x5A5A5A00u | answer);
    }
}

// SA's render-state setter is reached through the engine pointer, which is
// null until the renderer's start-up routine has run and after its shut-down.
TEST(RealLayoutStartup, SaEnginePointerLivesWithTheRenderer) {
    RealHost real(Edition::SA, 1001);
    EXPECT_EQ(real.U32(0xC97B24), 0u);
    real.Host().StartRenderer();
    const std::uint32_t engine = real.U32(0xC97B24);
    ASSERT_NE(engine, 0u);
    ASSERT_TRUE(real.Module().CallHostRoutine(real.U32(engine + 0x20), 0, {12, 1}, 0, nullptr)) << real.Module().Failure();
    ASSERT_FALSE(real.Host().LastFrame().states.empty());
    EXPECT_EQ(real.Host().LastFrame().states.back()[0], 12);
    EXPECT_EQ(real.Host().LastFrame().states.back()[1], 1);
    real.Host().StopRenderer();
    EXPECT_EQ(real.U32(0xC97B24), 0u);
}

TEST(RealLayoutForeignHook, RunsBeforeTheHostsFrameRoutine) {
    HostLayoutOptions options;
    options.foreignFrameHook = true;
    RealHost real(Edition::SA, 1001, options);
    real.Host().RunFrame();
    real.Host().RunFrame();
    const std::vector<HostCallee> expected{HostCallee::ForeignHook, HostCallee::FrameProcess, HostCallee::ForeignHook,
                                           HostCallee::FrameProcess};
    EXPECT_EQ(real.Module().CalleeOrder(), expected);
}

// The host's values at their fixed addresses follow the host's own, and what
// is written there reaches the host.
TEST(RealLayoutVariables, FollowTheHostAtTheirAddresses) {
    const struct {
        Edition edition;
        std::int32_t build;
        std::uint32_t clock, screenWidth, pendingSteps, freezeC, radioOutput;
    } cases[] = {
        {Edition::III, 100, 0x885B48, 0x8F4364, 0x650B80, 0x6FAD68, 0x5F2E4C},
        {Edition::VC, 100, 0x974B2C, 0x9B48DC, 0, 0x7E4688 + 0x6D, 0x869630 + 0x2A},
        {Edition::SA, 1001, 0xB7CB84, 0xC17044, 0x8CB6F8 + 0x6C, 0xB6F028 + 0x3D, 0xBA6748 + 0x50},
    };
    for (const auto& c : cases) {
        RealHost real(c.edition, c.build);
        real.Host().SetClock(12340);
        real.Host().SetScreen(800, 600);
        real.Host().SetPendingSteps(3);
        real.Host().SetFreezeFlag('c', true);
        real.Host().SetRadioOutput(37);
        real.Host().RunFrame();
        EXPECT_EQ(real.U32(c.clock), 12360u);
        EXPECT_EQ(real.U32(c.screenWidth), 800u);
        EXPECT_EQ(real.U32(c.screenWidth + 4), 600u);
        if (c.pendingSteps != 0) {
            EXPECT_EQ(real.U32(c.pendingSteps), 3u);
        }
        EXPECT_EQ(real.U32(c.freezeC) & 0xFF, 1u);
        // III keeps the setting as a whole 32-bit word.
        EXPECT_EQ(c.edition == Edition::III ? real.U32(c.radioOutput) : real.U32(c.radioOutput) & 0xFF, 37u);
    }
}

// VC 100 keeps the host's pending steps in the counter its restore-input
// call counts up, and a step counted there reaches the host.
TEST(RealLayoutVariables, Vc100PendingStepsLiveInTheCountedUpCounter) {
    RealHost real(Edition::VC, 100);
    const std::vector<std::uint8_t> image = real.Image(0x5FB7DB + 64);
    std::uint32_t counter = 0;
    for (std::uint32_t at = 0x5FB7DB; at < 0x5FB7DB + 64 && counter == 0; ++at)
        if (image[at - kHostImageBase] == 0xFF && image[at + 1 - kHostImageBase] == 0x05) counter = real.U32(at + 2);
    ASSERT_NE(counter, 0u);
    real.Host().SetPendingSteps(3);
    real.Host().RunFrame();
    EXPECT_EQ(real.U32(counter), 3u);
    // The host's own restore-input call (in a routine 16 bytes before it)
    // counts a step when the input is given.
    real.Host().SetRestoreInput(true);
    ASSERT_TRUE(real.Module().CallHostRoutine(0x5FB7D6 - 16, 0, {}, 0, nullptr)) << real.Module().Failure();
    EXPECT_EQ(real.Host().Memory().pendingSteps, 4);
    real.Host().SetRestoreInput(false);
    ASSERT_TRUE(real.Module().CallHostRoutine(0x5FB7D6 - 16, 0, {}, 0, nullptr)) << real.Module().Failure();
    EXPECT_EQ(real.Host().Memory().pendingSteps, 4);
}

// The host's thiscall routines take their object in ECX and pop their stack
// arguments; a wrong object stops the run and says which.
TEST(RealLayoutRoutines, ThiscallRoutinesCheckTheirObjectAndPopTheirArguments) {
    RealHost real(Edition::VC, 100);
    std::uint32_t controls = 0, answer = 0;
    ASSERT_TRUE(real.Module().CallHostRoutine(0x4AB060, 0, {0}, 0, &controls));
    real.Host().SetRestoreInput(true);
    ASSERT_TRUE(real.Module().CallHostRoutine(0x4AA590, controls, {}, 0, &answer)) << real.Module().Failure();
    EXPECT_EQ(answer, 0x5A5A5A01u);
    ASSERT_TRUE(real.Module().CallHostRoutine(0x5F9D20, 0xA10B8A, {21}, 4, nullptr)) << real.Module().Failure();
    EXPECT_EQ(real.Host().RadioOutput(), 21);
    EXPECT_EQ(real.U32(0x869630 + 0x2A) & 0xFF, 21u);
    EXPECT_FALSE(real.Module().CallHostRoutine(0x4AA590, controls + 4, {}, 0, &answer));
    EXPECT_NE(real.Module().Failure().find("isRestoreInputActive was called with ECX"), std::string::npos)
        << real.Module().Failure();
}

// Each kind of object a thiscall routine takes, given a wrong one.
struct WrongObject {
    Edition edition;
    std::int32_t build;
    std::uint32_t routine;
    std::uint32_t self;
    std::vector<std::uint32_t> arguments;
    const char* message;
};

TEST(RealLayoutRoutines, AWrongObjectInEcxStopsTheRun) {
    const WrongObject cases[] = {
        {Edition::III, 100, 0x57C9F0, 0x95CDBF, {}, "isUserTrackAvailable was called with ECX 0x0095CDBF, where the host "
                                                       "expects its audio object at 0x0095CDBE"},
        {Edition::SA, 1001, 0x4E9800, 0xB6BC90, {}, "isRadioActive was called with ECX 0x00B6BC90, where the host "
                                                       "expects its radio tuner at 0x008CB6F8"},
        {Edition::SA, 1001, 0x5405E0, 0, {}, "isRestoreInputActive2 was called with ECX 0x00000000"},
        {Edition::VC, 100, 0x578710, 0x869630, {0x100000, 0x100000},
         "drawSprite was called with ECX 0x00869630, where the host expects a sprite slot"},
        {Edition::SA, 1001, 0x727230, 0, {}, "constructSprite was called with ECX 0x00000000"},
    };
    for (const WrongObject& c : cases) {
        RealHost real(c.edition, c.build);
        const std::uint32_t pop = 4 * static_cast<std::uint32_t>(c.arguments.size());
        EXPECT_FALSE(real.Module().CallHostRoutine(c.routine, c.self, c.arguments, pop, nullptr)) << c.message;
        EXPECT_NE(real.Module().Failure().find(c.message), std::string::npos) << real.Module().Failure();
    }
}

TEST(RealLayoutRoutines, AThiscallRoutinePopsItsArgument) {
    RealHost real(Edition::III, 100);
    EXPECT_FALSE(real.Module().CallHostRoutine(0x57C8C0, 0x95CDBE, {21}, 0, nullptr));
    EXPECT_NE(real.Module().Failure().find("the stack pointer is off by 4 bytes"), std::string::npos)
        << real.Module().Failure();
}

TEST(RealLayoutRoutines, AnAddressThatIsNoRoutineStopsTheRun) {
    RealHost real(Edition::SA, 1001);
    EXPECT_FALSE(real.Module().CallHostRoutine(0x5400D8, 0, {}, 0, nullptr));
    EXPECT_NE(real.Module().Failure().find("interrupt 3 at 0x005400D8"), std::string::npos) << real.Module().Failure();
}

TEST(RealLayoutHostBytes, OverwriteTheImageBeforeTheModuleLoads) {
    HostLayoutOptions options;
    options.hostBytes.push_back({0x53E981, {0x90, 0x90, 0x90, 0x90, 0x90}});
    RealHost real(Edition::SA, 1001, options);
    EXPECT_EQ(real.U32(0x53E981), 0x90909090u);
    real.Host().RunFrame();
    EXPECT_EQ(real.Module().CalleeCalls(HostCallee::FrameProcess), 0u);
    EXPECT_EQ(real.Module().Failure(), "");
}

// A module that hooks the frame call by address: its relay runs between the
// host's frame routine and the rest of the frame, chained to what it found at
// the site; it takes its hook out when unloaded while the process goes on.
TEST(RealLayoutAddressHook, RunsBetweenTheHostAndItsRoutineAndIsPutBackOnlyWhileRunning) {
    constexpr std::uint32_t kSite = 0x4A5DA0;
    constexpr std::uint32_t kOriginal = 0x4A4410 - (kSite + 5);  // the call of the host's frame routine
    for (const bool processEnds : {false, true}) {
        RealHost real(Edition::VC, 100, {}, kAddressHookModule);
        for (int i = 0; i < 3; ++i) {
            real.Host().RunFrame();
            ASSERT_EQ(real.Host().LastFrame().states.size(), 1u) << real.Module().Failure();
            EXPECT_EQ(real.Host().LastFrame().states[0][0], 99);
        }
        EXPECT_EQ(real.Module().CalleeCalls(HostCallee::FrameProcess), 3u);
        const std::uint32_t hooked = real.U32(kSite + 1);
        EXPECT_NE(hooked, kOriginal);
        if (processEnds) real.Module().Unload();
        else real.Module().UnloadWhileRunning();
        EXPECT_EQ(real.Module().Failure(), "");
        EXPECT_EQ(real.U32(kSite + 1), processEnds ? hooked : kOriginal);
        EXPECT_EQ(real.Image(kSite + 5)[kSite - kHostImageBase], 0xE8);
    }
}

TEST(RealLayoutAddressHook, ChainsToAnotherModulesHook) {
    HostLayoutOptions options;
    options.foreignFrameHook = true;
    RealHost real(Edition::VC, 100, options, kAddressHookModule);
    real.Host().RunFrame();
    EXPECT_EQ(real.Host().LastFrame().states.size(), 1u) << real.Module().Failure();
    const std::vector<HostCallee> expected{HostCallee::ForeignHook, HostCallee::FrameProcess};
    EXPECT_EQ(real.Module().CalleeOrder(), expected);
}

// --- The command line. ---

struct BadUsage {
    std::vector<std::string> arguments;
    const char* message;
};

TEST(RealLayoutCommandLine, RefusesWhatItCannotPlay) {
    const std::string module = (kReleaseModuleFolder / "radio_slider_vc.asi").string();
    const BadUsage cases[] = {
        {{"--host-layout", "real", "--module", RADIO_SLIDER_MODULE_DIR "/radio_slider_vc.so"},
         "--host-layout real needs a 32-bit Windows module"},
        {{"--host-layout", "other", "--module", module}, "--host-layout: other not in {link,real}"},
        {{"--host-layout", "real", "--module", module, "--host-bytes", "0x48E49B=9"}, "an even number of hexadecimal digits"},
        {{"--host-layout", "real", "--module", module, "--host-bytes", "0x48E49B"}, "is not ADDR=HEX"},
        {{"--host-layout", "real", "--module", module, "--host-bytes", "48G=90"}, "has no hexadecimal address"},
        {{"--host-layout", "real", "--module", module, "--host-bytes", "0x3FFFFF=90"}, "lies outside the host's image"},
        {{"--host-layout", "real", "--module", module, "--host-bytes", "0xCFFFFF=9090"}, "lies outside the host's image"},
        {{"--module", module, "--host-bytes", "0x48E49B=90"}, "need --host-layout real"},
    };
    for (const BadUsage& bad : cases) {
        const SimRun run = RunSim("vc", "frames 1\n", bad.arguments);
        EXPECT_EQ(run.exitCode, 2) << bad.message;
        EXPECT_NE(run.errors.find(bad.message), std::string::npos) << run.errors;
        EXPECT_TRUE(run.lines.empty()) << bad.message;
    }
}

// Through the program: the address-hooking module's relay shows in each frame,
// the start-up routine's result and the host routines' calls in the log.
TEST(RealLayoutCommandLine, LogsTheStartupResultAndTheHostRoutinesCalls) {
    const SimRun run = RunSim("vc", "renderer start\nframes 4\nrenderer stop\n",
                              {"--host-layout", "real", "--module", kAddressHookModule.string(), "--startup-answer", "0",
                               "--foreign-frame-hook"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_EQ(run.frames.size(), 4u);
    for (const auto& frame : run.frames) EXPECT_EQ(frame["states"].dump(), "[[99,1]]");
    ASSERT_NE(run.Event("renderer-start"), nullptr);
    EXPECT_EQ((*run.Event("renderer-start"))["startupResult"], 0x5A5A5A00u);
    ASSERT_NE(run.Event("unload"), nullptr);
    const nlohmann::json& unload = *run.Event("unload");
    EXPECT_EQ(unload["rendererStartupCalls"], 1);
    EXPECT_EQ(unload["frameProcessCalls"], 4);
    EXPECT_EQ(unload["rendererShutdownCalls"], 1);
    EXPECT_EQ(unload["foreignHookCalls"], 4);
}

// The load line says whether the kit's checks bind the executable, and if
// not, the first check that failed.
TEST(RealLayoutCommandLine, TheLoadLineGivesTheKitsReason) {
    const struct {
        const char* edition;
        const char* build;
        std::vector<std::string> hostBytes;
        const char* refused;  // null: bound
    } cases[] = {
        {"sa", "1001", {}, nullptr},
        {"sa", "1001", {"0x82457C=00000000", "0x8A4004=0A3A8300"},
         "none of the cross-checks holds, one must: 0x82457C holds 0x00000000, expected 0x000094BF; "
         "0x8A4004 holds 0x00833A0A, expected 0x008339CA"},
        {"sa", "1002", {"0x53E4FA=9090909090"},
         "the 2D routine at 0x53E230 holds no call of 0x507030 in its first 0x400 bytes"},
        {"vc", "100", {"0x4A5DA0=9090909090"}, "frameProcessCall at 0x4A5DA0 holds 90, not a relative call (E8)"},
        {"iii", "100", {"0x57E6D0=C20000"}, "the station-name routine at 0x57E6D0 begins with C2: another module has taken it over"},
        {"iii", "110", {}, "build 110, a version the plugin does not bind (0x5C2130 holds 0x53E58955)"},
        {"vc", "120", {"0x666BA0=00000000", "0x61C11C=8782E524"},
         "the executable's code is still packed (0x61C11C holds 0x24E58287, as build 120 does before it unpacks itself)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"--host-layout", "real", "--build", c.build, "--module",
                                           (kReleaseModuleFolder / (std::string("radio_slider_") + c.edition + ".asi")).string()};
        for (const std::string& bytes : c.hostBytes) arguments.insert(arguments.end(), {"--host-bytes", bytes});
        const SimRun run = RunSim(c.edition, "enter car\nframes 1\n", arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const nlohmann::json* load = run.Event("load");
        ASSERT_NE(load, nullptr);
        EXPECT_EQ((*load)["bound"], c.refused == nullptr) << c.edition << " " << c.build;
        EXPECT_EQ((*load)["redirected"], c.refused == nullptr) << c.edition << " " << c.build;
        if (c.refused != nullptr) {
            EXPECT_EQ((*load)["refused"], c.refused);
        } else {
            EXPECT_TRUE((*load)["refused"].is_null());
        }
    }
}

// Another module owns the station-name routine (a jump, a call or a return
// where it begins): in every edition the module leaves it alone, and the
// other module's routine (here one that returns at once) runs every frame.
std::string Le32(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF, value >> 24);
    return text;
}

TEST(RealLayoutCommandLine, AStationNameRoutineAnotherModuleOwnsIsLeftToIt) {
    for (const auto& [edition, build, site] :
         {std::tuple{"iii", "100", 0x57E6D0u}, {"vc", "100", 0x5F9EE0u}, {"sa", "1001", 0x507030u}}) {
        // Each takes the routine over and ends in the return at +10.
        const std::pair<const char*, std::string> takeovers[] = {
            {"E9", "E905000000" "9090909090" "C3"},
            {"EB", "EB08" "9090909090909090" "C3"},
            {"E8", "E805000000" "C3909090" "90" "C3"},
            {"C3", "C3"},
            {"C2", "C20000"},
            {"FF 25", "FF25" + Le32(site + 12) + "90909090" "C390" + Le32(site + 10)},
        };
        for (const auto& [shown, bytes] : takeovers) {
            char at[16];
            std::snprintf(at, sizeof at, "0x%06X", site);
            const SimRun run = RunSim(edition, "enter car\nframes 2\n",
                                      {"--host-layout", "real", "--build", build, "--host-bytes",
                                       std::string(at) + "=" + bytes, "--module",
                                       (kReleaseModuleFolder / (std::string("radio_slider_") + edition + ".asi")).string()});
            ASSERT_EQ(run.exitCode, 0) << edition << " " << shown << ": " << run.errors;
            const nlohmann::json* load = run.Event("load");
            ASSERT_NE(load, nullptr);
            EXPECT_FALSE((*load)["redirected"].get<bool>()) << edition << " " << shown;
            EXPECT_EQ((*load)["refused"], std::string("the station-name routine at ") + at + " begins with " + shown +
                                              ": another module has taken it over");
            ASSERT_EQ(run.frames.size(), 2u);
            for (const auto& frame : run.frames) {
                EXPECT_FALSE(frame["hostStationName"].get<bool>()) << edition << " " << shown;
                EXPECT_TRUE(frame["draws"].empty()) << edition << " " << shown;
            }
        }
    }
}

TEST(RealLayoutCommandLine, RunsTheReleaseModuleUnboundOnBuildsItDoesNotBind) {
    for (const auto& [edition, build] : {std::pair{"iii", "110"}, {"iii", "120"}, {"vc", "110"}, {"vc", "120"}, {"sa", "1000"}}) {
        const std::string module = (kReleaseModuleFolder / (std::string("radio_slider_") + edition + ".asi")).string();
        const SimRun run = RunSim(edition, "renderer start\nenter car\nframes 3\n",
                                  {"--host-layout", "real", "--build", build, "--module", module});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ASSERT_EQ(run.frames.size(), 3u);
        for (const auto& frame : run.frames) {
            EXPECT_TRUE(frame["hostStationName"].get<bool>()) << edition << " " << build;
            EXPECT_TRUE(frame["draws"].empty()) << edition << " " << build;
        }
    }
}

}  // namespace
