// The release modules bound to the real layout of the host's executables, in
// process: the kit's checks, relays and unload against the emulated host's own
// table of the executables. The builds' facts used here are the tests' own
// (tests/common/BoundBuildSites.h), written apart from that table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/BoundBuildSites.h"
#include "tests/emulated/RealHostFixture.h"

namespace {

namespace fs = std::filesystem;
using realhost::RealHost;

const fs::path kDefaultPacks = RADIO_SLIDER_PACK_DIR;

// What the kit checks of each bound build, from the executables' facts.
using BoundBuild = testbuilds::BoundBuildSites;
using testbuilds::kBoundBuilds;

// Where the code part of the emulated executable's image ends.
std::uint32_t CodeEnd(const BoundBuild& b) {
    constexpr std::uint32_t kCodeEnds[] = {0x5F0000, 0x680000, 0x858000};
    return kCodeEnds[EditionIndex(b.edition)];
}

// A module of another edition binds nothing here: the image as the host laid it out.
std::vector<std::uint8_t> PristineImage(const BoundBuild& b) {
    const Edition other = b.edition == Edition::VC ? Edition::SA : Edition::VC;
    RealHost host(b.edition, b.build, {}, realhost::ReleaseModule(other));
    return host.Image(kHostImageEnd);
}

// The code part of an image: the data part changes with the host's variables.
std::vector<std::uint8_t> Code(const BoundBuild& b, const std::vector<std::uint8_t>& image) {
    return std::vector<std::uint8_t>(image.begin(), image.begin() + (CodeEnd(b) - kHostImageBase));
}

std::uint8_t ByteAt(const std::vector<std::uint8_t>& image, std::uint32_t address) {
    return image[address - kHostImageBase];
}
std::uint32_t U32At(const std::vector<std::uint8_t>& image, std::uint32_t address) {
    std::uint32_t value;
    std::memcpy(&value, &image[address - kHostImageBase], 4);
    return value;
}
// The relative call's target at site, or 0 when no call stands there.
std::uint32_t CallTarget(const std::vector<std::uint8_t>& image, std::uint32_t site) {
    return ByteAt(image, site) == 0xE8 ? site + 5 + U32At(image, site + 1) : 0;
}

fs::path SettingsFile(const RealHost& host) { return host.Game().Path() / "quarnsby_mods" / "Tovrala" / "tovrala.ini"; }
fs::path DictionaryFile(const RealHost& host, const BoundBuild& b) {
    return host.Game().Path() / "quarnsby_mods" / "Tovrala" / (std::string("radio_") + EditionName(b.edition) + ".txd");
}

void DriveACar(RealHost& host, int frames) {
    host.Host().Enter(false);
    for (int i = 0; i < frames; ++i) host.Host().RunFrame();
}

class RealBinding : public testing::TestWithParam<BoundBuild> {};

// Bound: the jump and the three calls lead into the module, the relays call
// the host's routines once each, the strip is drawn with the pack's icons.
TEST_P(RealBinding, BindsTheBuildAndRelaysEachHostMoment) {
    const BoundBuild& b = GetParam();
    const std::vector<std::uint8_t> pristine = PristineImage(b);
    RealHost host(b.edition, b.build);
    fs::copy_file(kDefaultPacks / DictionaryFile(host, b).filename(), DictionaryFile(host, b));
    EXPECT_TRUE(host.Module().Redirected());
    const std::vector<std::uint8_t> bound = host.Image(CodeEnd(b));
    EXPECT_EQ(ByteAt(bound, b.stationNameSite), 0xE9);
    for (const testbuilds::Call& call : {b.startup, b.frame, b.shutdown}) {
        EXPECT_EQ(CallTarget(pristine, call.site), call.callee);
        const std::uint32_t relay = CallTarget(bound, call.site);
        EXPECT_TRUE(relay < kHostImageBase || relay >= kHostImageEnd) << std::hex << call.site << " leads to " << relay;
    }
    EXPECT_FALSE(fs::exists(SettingsFile(host)));  // written at the renderer's start-up
    host.Host().StartRenderer();
    EXPECT_TRUE(fs::exists(SettingsFile(host)));
    EXPECT_EQ(host.Module().LastStartupResult(), 0x5A5A5A01u);
    const std::vector<std::string> streamed = {"open", "find", "read", "close"};
    EXPECT_EQ(host.Host().DictionaryCalls(),
              b.edition == Edition::III ? std::vector<std::string>{"load"} : streamed);
    DriveACar(host, 10);
    EXPECT_FALSE(host.Host().LastFrame().hostStationName);
    ASSERT_FALSE(host.Host().LastFrame().draws.empty());
    for (const SimDraw& draw : host.Host().LastFrame().draws) EXPECT_NE(host.Host().TextureAt(draw.texture), nullptr);
    host.Host().StopRenderer();
    EXPECT_EQ(host.Module().CalleeCalls(HostCallee::RendererStartup), 1u);
    EXPECT_EQ(host.Module().CalleeCalls(HostCallee::FrameProcess), 10u);
    EXPECT_EQ(host.Module().CalleeCalls(HostCallee::RendererShutdown), 1u);
    EXPECT_EQ(host.Module().Failure(), "");
}

// Each check on its own: a changed byte of the executable (or a caller that
// no longer calls the station-name routine) and the module writes nothing
// anywhere, the strip never shows and no settings file is made.
TEST_P(RealBinding, OneChangedPlaceWhereTheKitChecksWritesNothing) {
    const BoundBuild& b = GetParam();
    const std::vector<std::uint8_t> pristine = PristineImage(b);
    ASSERT_EQ(CallTarget(pristine, b.stationNameCall), b.stationNameSite);
    struct Change {
        std::string what;
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
        bool hostDisplays;  // whether the host still runs its own station-name routine
    };
    auto flipped = [&](std::uint32_t address) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(ByteAt(pristine, address) ^ 0x01)};
    };
    std::vector<Change> changes = {
        {"start-up call", b.startup.site, flipped(b.startup.site), true},
        {"frame call", b.frame.site, flipped(b.frame.site), true},
        {"shut-down call", b.shutdown.site, flipped(b.shutdown.site), true},
        {"the station-name routine's caller", b.stationNameCall, {0x0F, 0x1F, 0x44, 0x00, 0x00}, false},
        {"the station-name routine taken over", b.stationNameSite, {0xC3}, false}};
    for (const testbuilds::Value& identity : b.identity)
        changes.push_back({"identifying value", identity.address + 1, flipped(identity.address + 1), true});
    if (!b.eitherChecks.empty()) {
        // Both cross-checks changed: the EU executable.
        Change both{"both cross-checks", b.eitherChecks[0].address, {0x00, 0x00, 0x00, 0x00}, true};
        changes.push_back(both);
    }
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        HostLayoutOptions options;
        options.hostBytes.push_back({change.address, change.bytes});
        if (change.what == "both cross-checks")
            options.hostBytes.push_back({b.eitherChecks[1].address, {0x0A, 0x3A, 0x83, 0x00}});
        RealHost host(b.edition, b.build, options);
        std::vector<std::uint8_t> expected = pristine;
        for (const auto& bytes : options.hostBytes)
            std::memcpy(&expected[bytes.address - kHostImageBase], bytes.bytes.data(), bytes.bytes.size());
        EXPECT_FALSE(host.Module().Redirected());
        std::string refused;
        EXPECT_FALSE(host.Module().KitBinds(&refused));
        EXPECT_FALSE(refused.empty());
        host.Host().StartRenderer();
        DriveACar(host, 3);
        EXPECT_EQ(host.Host().LastFrame().hostStationName, change.hostDisplays);
        EXPECT_TRUE(host.Host().LastFrame().draws.empty());
        EXPECT_TRUE(host.Image(CodeEnd(b)) == Code(b, expected));
        EXPECT_FALSE(fs::exists(SettingsFile(host)));
        EXPECT_EQ(host.Module().Failure(), "");
    }
}

// The host's start-up routine tests what its call gives back: through the
// relay it gets the host routine's EAX, whatever the module's handlers did.
TEST_P(RealBinding, TheHostSeesItsStartupAnswerThroughTheRelay) {
    const BoundBuild& b = GetParam();
    for (const std::uint8_t answer : {0, 1}) {
        HostLayoutOptions options;
        options.startupAnswer = answer;
        RealHost host(b.edition, b.build, options);
        host.Host().StartRenderer();
        EXPECT_EQ(host.Module().LastStartupResult(), 0x5A5A5A00u | answer);
        EXPECT_TRUE(fs::exists(SettingsFile(host)));  // the module's handler ran after the host's routine
    }
}

// Another module hooked the frame call before this one loaded: each frame its
// hook runs, then the host's routine, once.
TEST_P(RealBinding, ChainsToAnotherModulesHookOfTheFrameCall) {
    const BoundBuild& b = GetParam();
    HostLayoutOptions options;
    options.foreignFrameHook = true;
    RealHost host(b.edition, b.build, options);
    host.Host().StartRenderer();
    DriveACar(host, 4);
    EXPECT_FALSE(host.Host().LastFrame().hostStationName);
    EXPECT_EQ(host.Module().CalleeCalls(HostCallee::ForeignHook), 4u);
    EXPECT_EQ(host.Module().CalleeCalls(HostCallee::FrameProcess), 4u);
    std::vector<HostCallee> frames;
    for (HostCallee callee : host.Module().CalleeOrder())
        if (callee == HostCallee::ForeignHook || callee == HostCallee::FrameProcess) frames.push_back(callee);
    const std::vector<HostCallee> expected = {HostCallee::ForeignHook, HostCallee::FrameProcess,
                                              HostCallee::ForeignHook, HostCallee::FrameProcess,
                                              HostCallee::ForeignHook, HostCallee::FrameProcess,
                                              HostCallee::ForeignHook, HostCallee::FrameProcess};
    EXPECT_EQ(frames, expected);
}

// The module pins itself once it has written into the host: freed while the
// process goes on it stays, its hooks still work, and another module that
// chained onto its frame relay still runs both, frame after frame. At the
// process's end nothing is put back.
TEST_P(RealBinding, StaysLoadedOnceItHasWrittenAndItsHooksKeepWorking) {
    const BoundBuild& b = GetParam();
    RealHost host(b.edition, b.build);
    host.Host().StartRenderer();
    DriveACar(host, 2);
    std::string why;
    ASSERT_TRUE(host.Module().ChainForeignFrameHook(&why)) << why;
    const std::vector<std::uint8_t> bound = host.Image(CodeEnd(b));
    EXPECT_TRUE(host.Module().UnloadWhileRunning());
    EXPECT_EQ(host.Module().Failure(), "");
    EXPECT_TRUE(host.Image(CodeEnd(b)) == bound);
    const std::uint32_t before = host.Module().CalleeCalls(HostCallee::FrameProcess);
    for (int i = 0; i < 3; ++i) {
        host.Host().RunFrame();
        ASSERT_EQ(host.Module().Failure(), "");
        EXPECT_FALSE(host.Host().LastFrame().hostStationName);
        EXPECT_FALSE(host.Host().LastFrame().draws.empty());
    }
    EXPECT_EQ(host.Module().CalleeCalls(HostCallee::ForeignHook), 3u);
    EXPECT_EQ(host.Module().CalleeCalls(HostCallee::FrameProcess), before + 3);
    const std::vector<HostCallee>& order = host.Module().CalleeOrder();
    ASSERT_GE(order.size(), 6u);
    const std::vector<HostCallee> lastFrames(order.end() - 6, order.end());
    const std::vector<HostCallee> expected = {HostCallee::ForeignHook, HostCallee::FrameProcess,
                                              HostCallee::ForeignHook, HostCallee::FrameProcess,
                                              HostCallee::ForeignHook, HostCallee::FrameProcess};
    EXPECT_EQ(lastFrames, expected);
    host.Module().Unload();
    EXPECT_TRUE(host.Image(CodeEnd(b)) == bound);
}

// The 2D pass's call moved back to +0x40, or to the last place that still
// fits its first 0x400 bytes: still bound. One byte further: nothing.
class RealBindingOf2DPass : public testing::TestWithParam<BoundBuild> {};

TEST_P(RealBindingOf2DPass, FindsTheStationNameCallAnywhereInThe2DRoutinesFirst0x400Bytes) {
    const BoundBuild& b = GetParam();
    auto callAt = [&](std::uint32_t offset) {
        const std::uint32_t at = b.twoDimensional + offset;
        std::vector<std::uint8_t> call{0xE8};
        const std::uint32_t distance = b.stationNameSite - (at + 5);
        for (int i = 0; i < 4; ++i) call.push_back(static_cast<std::uint8_t>(distance >> (8 * i)));
        HostLayoutOptions options;
        options.hostBytes.push_back({b.stationNameCall, {0x90, 0x90, 0x90, 0x90, 0x90}});
        options.hostBytes.push_back({at, call});
        return options;
    };
    for (const std::uint32_t offset : {0x40u, 0x3FBu}) {
        RealHost host(b.edition, b.build, callAt(offset));
        EXPECT_TRUE(host.Module().Redirected()) << std::hex << offset;
        std::string refused;
        EXPECT_TRUE(host.Module().KitBinds(&refused)) << refused;
    }
    RealHost host(b.edition, b.build, callAt(0x3FC));
    EXPECT_FALSE(host.Module().Redirected());
    std::string refused;
    EXPECT_FALSE(host.Module().KitBinds(&refused));
    char expected[128];
    std::snprintf(expected, sizeof expected, "the 2D routine at 0x%06X holds no call of 0x%06X in its first 0x400 bytes",
                  b.twoDimensional, b.stationNameSite);
    EXPECT_EQ(refused, expected);
}

INSTANTIATE_TEST_SUITE_P(Builds, RealBindingOf2DPass, testing::Values(kBoundBuilds[1], kBoundBuilds[2], kBoundBuilds[3]),
                         [](const auto& info) { return std::string(info.param.name); });

// SA: either US cross-check alone is enough.
TEST(RealBindingOfSa, EitherUsCrossCheckAloneBinds) {
    for (const std::uint32_t changed : {0x82457Cu, 0x8A4004u}) {
        HostLayoutOptions options;
        options.hostBytes.push_back({changed, {0x00, 0x00, 0x00, 0x00}});
        RealHost host(Edition::SA, 1001, options);
        EXPECT_TRUE(host.Module().Redirected()) << std::hex << changed;
    }
}

// A dictionary the host's reader would trust too far never reaches it: the
// icons get the host's empty dictionary.
TEST_P(RealBinding, ABrokenDictionaryNeverReachesTheHostsReader) {
    const BoundBuild& b = GetParam();
    auto chunk = [](std::uint32_t type, std::uint32_t size) {
        std::string bytes(12, '\0');
        const std::uint32_t header[3] = {type, size, 0x1803FFFF};
        std::memcpy(bytes.data(), header, sizeof header);
        return bytes;
    };
    const std::pair<const char*, std::string> broken[] = {
        {"a struct of 8 bytes", chunk(0x16, 20) + chunk(1, 8) + std::string(8, '\x01')},
        {"a struct past its dictionary", chunk(0x16, 16) + chunk(1, 4) + std::string(4, '\x01') + chunk(0x15, 64)},
    };
    for (const auto& [what, bytes] : broken) {
        SCOPED_TRACE(what);
        RealHost host(b.edition, b.build);
        std::ofstream(DictionaryFile(host, b), std::ios::binary) << bytes;
        host.Host().StartRenderer();
        EXPECT_EQ(host.Host().DictionaryCalls(), std::vector<std::string>{"create"});
        DriveACar(host, 3);
        ASSERT_FALSE(host.Host().LastFrame().draws.empty());
        for (const SimDraw& draw : host.Host().LastFrame().draws) EXPECT_EQ(draw.texture, nullptr);
        EXPECT_EQ(host.Module().Failure(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, RealBinding, testing::ValuesIn(kBoundBuilds),
                         [](const auto& info) { return std::string(info.param.name); });

// VC 100's pending station steps: the kit reads the counter that the host's
// code shows; when those bytes differ it reads no steps at all.
TEST(RealBindingOfVc100, PendingStepsComeFromTheCounterTheHostsCodeShows) {
    const BoundBuild& vc = kBoundBuilds[1];
    const std::vector<std::uint8_t> pristine = PristineImage(vc);
    constexpr std::uint32_t kRestoreInputCall = 0x5FB7D6;
    ASSERT_EQ(CallTarget(pristine, kRestoreInputCall), 0x4AA590u);
    std::uint32_t increment = 0;
    for (std::uint32_t at = kRestoreInputCall + 5; at < kRestoreInputCall + 64 && increment == 0; ++at)
        if (ByteAt(pristine, at) == 0xFF && ByteAt(pristine, at + 1) == 0x05) increment = at;
    ASSERT_NE(increment, 0u);

    // The strip one frame after the steps change, as the module draws it.
    auto strip = [](HostLayoutOptions options, std::int32_t steps) {
        RealHost host(Edition::VC, 100, options);
        host.Host().StartRenderer();
        DriveACar(host, 30);
        host.Host().SetPendingSteps(steps);
        host.Host().RunFrame();
        host.Host().RunFrame();
        std::vector<std::vector<float>> rects;
        for (const SimDraw& draw : host.Host().LastFrame().draws) rects.push_back({draw.rect, draw.rect + 4});
        EXPECT_FALSE(rects.empty());
        return rects;
    };
    HostLayoutOptions changed;
    changed.hostBytes.push_back({increment, {0x90}});
    EXPECT_NE(strip({}, 2), strip({}, 0));
    EXPECT_EQ(strip(changed, 2), strip({}, 0));
}

}  // namespace
