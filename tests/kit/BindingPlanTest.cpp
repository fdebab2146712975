// The kit's checks of a real host executable before it binds: fake images
// laid out from the executables' facts (the tests' own, apart from the kit's
// table), then changed one byte at a time, and the reason given for each refusal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/BindingPlan.h"
#include "tests/common/BoundBuildSites.h"

namespace {

// Tests give host addresses; FakeImage::At subtracts this base, so At(0x53E981) is byte 0x13E981
// of the buffer, and the default image spans 0x400000 up to 0xD00000.
constexpr std::uint32_t kBase = 0x400000;
constexpr std::uint32_t kImageSize = 0x900000;

// An executable's image in the host's preferred address space.
class FakeImage {
public:
    // Every byte starts as 0xCC, so only the values and calls LayOut or a test writes can satisfy
    // a check. The size is the buffer's length, and Image() declares it as the image's size.
    explicit FakeImage(std::uint32_t size = kImageSize) : bytes_(size, 0xCC) {}
    // Copies the value's four bytes in the machine's own order. The address must lie between kBase
    // and kBase + size - 4, because At does no bounds check.
    void Put32(std::uint32_t address, std::uint32_t value) { std::memcpy(At(address), &value, 4); }
    void PutBytes(std::uint32_t address, std::initializer_list<std::uint8_t> bytes) {
        std::memcpy(At(address), bytes.begin(), bytes.size());
    }
    // Writes a relative call, whose distance counts from the end of the five-byte instruction. For
    // a call at 0x48E49B to 0x48C850 that is 0x48C850 - 0x48E4A0 = -0x1C50, stored as 0xFFFFE3B0
    // by unsigned wraparound.
    void Call(std::uint32_t site, std::uint32_t target) {
        *At(site) = 0xE8;
        Put32(site + 1, target - (site + 5));
    }
    // An address below kBase wraps to a huge offset, so callers must stay inside the image.
    std::uint8_t* At(std::uint32_t address) { return bytes_.data() + (address - kBase); }
    // Hands the kit the buffer's start and its whole length as the image size. Tests that need a
    // smaller declared size build a HostImage themselves.
    Kit::HostImage Image() const { return Kit::HostImage(bytes_.data(), static_cast<std::uint32_t>(bytes_.size())); }

private:
    // Index 0 holds the byte at kBase.
    std::vector<std::uint8_t> bytes_;
};

using BuildFacts = testbuilds::BoundBuildSites;
using testbuilds::kIII100;
using testbuilds::kSA1001;
using testbuilds::kSA1002;
using testbuilds::kVC100;

// Builds whose values the kit knows but never binds.
const BuildFacts kIII110{.name = "iii_110",
                         .edition = Edition::III,
                         .build = 110,
                         .identity = {{0x5C2130, 0x53E58955}, {0x61C11C, 0x00598E40}},
                         .eitherChecks = {},
                         .startup = {0x48D62F, 0x48BC90},
                         .frame = {0x48E55B, 0x48C950},
                         .shutdown = {0x48D640, 0x48BDA0},
                         .stationNameSite = 0x57EA20,
                         .stationNameCall = 0x48E4C0,
                         .twoDimensional = 0};
// These facts, and kIII110 above, are laid out like a bound build. kRefusals expects UnboundBuild
// for them, and rewrites them into packed 120 images.
const BuildFacts kVC110{.name = "vc_110",
                        .edition = Edition::VC,
                        .build = 110,
                        .identity = {{0x667C40, 0x53E58955}, {0x667C45, 0xB85548EC}, {0x6339D0, 0x0000CC24},
                                     {0x61C11C, 0x00408DC0}},
                        .eitherChecks = {},
                        .startup = {0x4A5B8B, 0x4A51C0},
                        .frame = {0x4A5DC0, 0x4A4430},
                        .shutdown = {0x4A5BAE, 0x4A5130},
                        .stationNameSite = 0x5F9F00,
                        .stationNameCall = 0x4A64D0,
                        .twoDimensional = 0x4A61B0};

// Builds an image the kit should bind for these facts. The later tests then change one thing in
// it.
void LayOut(FakeImage& image, const BuildFacts& facts) {
    for (auto [address, value] : facts.identity) image.Put32(address, value);
    for (auto [address, value] : facts.eitherChecks) image.Put32(address, value);
    // Each event call leads to its callee, and a successful plan reports that callee as the
    // matching target.
    for (const testbuilds::Call& call : {facts.startup, facts.frame, facts.shutdown})
        image.Call(call.site, call.callee);
    // The 2D routine's other drawing calls before the station-name call.
    if (facts.twoDimensional != 0)
        for (std::uint32_t at = facts.twoDimensional; at + 5 <= facts.stationNameCall; at += 8)
            image.Call(at, facts.twoDimensional + 0x3F0);
    // Written after the filler loop, whose last call ends at or before this site, so no filler
    // call overlaps it. This is the one call of the station-name routine that the RoutineUncalled
    // check looks for.
    image.Call(facts.stationNameCall, facts.stationNameSite);
    image.PutBytes(facts.stationNameSite, {0xB9, 0x01, 0x02, 0x03, 0x04});  // the host's own first instruction
}

// The edition comes from the facts, so the image is judged as the build it was laid out for.
Kit::BindingPlan Plan(const BuildFacts& facts, const FakeImage& image) { return Kit::PlanBinding(facts.edition, image.Image()); }

// A reason longer than 255 characters would be cut here, as DescribeRefusal fills at most the
// given size.
std::string Reason(const Kit::BindingPlan& plan) {
    char text[256];
    Kit::DescribeRefusal(plan.refusal, plan.detected, text, sizeof text);
    return text;
}

// Runs each test below once for each of the four builds the kit binds.
class BoundBuild : public testing::TestWithParam<BuildFacts> {};

TEST_P(BoundBuild, IsPlannedWithTheTargetsFoundAtItsCalls) {
    const BuildFacts& facts = GetParam();
    FakeImage image;
    LayOut(image, facts);
    const Kit::BindingPlan plan = Plan(facts, image);
    // On failure the refusal's reason is printed, and the checks below, which dereference table,
    // are skipped.
    ASSERT_NE(plan.table, nullptr) << Reason(plan);
    EXPECT_EQ(plan.refusal.check, Kit::Check::None);
    EXPECT_EQ(plan.table->build, facts.build);
    EXPECT_EQ(plan.table->redirectSite, facts.stationNameSite);
    EXPECT_EQ(plan.rendererStartupTarget, facts.startup.callee);
    EXPECT_EQ(plan.frameProcessTarget, facts.frame.callee);
    EXPECT_EQ(plan.rendererShutdownTarget, facts.shutdown.callee);
    // Another edition's module binds nothing here.
    EXPECT_EQ(Kit::PlanBinding(kEditions[(EditionIndex(facts.edition) + 1) % std::size(kEditions)], image.Image()).table, nullptr);
}

// One changed byte anywhere the checks look: no plan at all, and the check named.
TEST_P(BoundBuild, AnyFailedCheckPlansNothing) {
    const BuildFacts& facts = GetParam();
    // One single-byte change and the refusal it should cause. The what text labels the failure
    // message.
    struct Change {
        const char* what;
        std::uint32_t address;
        Kit::Check check;
        bool oneOfEither = false;  // SA's two cross-checks: either one alone still binds
    };
    std::vector<Change> changes;
    // Adding 3 puts the flip in the value's last byte. The first identity value identifies the
    // build, so changing it reads as UnknownBuild, while every later one is a cross-check against
    // the detected build.
    for (std::size_t i = 0; i < facts.identity.size(); ++i)
        changes.push_back({"identity value", facts.identity[i].address + 3,
                           i == 0 ? Kit::Check::UnknownBuild : Kit::Check::CrossCheck});
    for (const testbuilds::Value& either : facts.eitherChecks)
        changes.push_back({"identity value", either.address + 3, Kit::Check::CrossCheck, true});
    // Flipping bit 0 of the opcode at an event call site turns E8 into E9, which is no longer a
    // relative call.
    changes.push_back({"start-up call", facts.startup.site, Kit::Check::EventCall});
    changes.push_back({"frame call", facts.frame.site, Kit::Check::EventCall});
    changes.push_back({"shut-down call", facts.shutdown.site, Kit::Check::EventCall});
    // This flips bit 0 of the call's distance, so the call leads one byte off the routine's start.
    changes.push_back({"call of the station-name routine", facts.stationNameCall + 1, Kit::Check::RoutineUncalled});
    // Each change gets a fresh image, so exactly one byte differs from the bound layout.
    for (const Change& change : changes) {
        FakeImage image;
        LayOut(image, facts);
        *image.At(change.address) ^= 0x01;
        const Kit::BindingPlan plan = Plan(facts, image);
        // Only one of SA's either-checks is broken here and the other still holds, so a table is
        // expected. The refusal check is not compared.
        if (change.oneOfEither) {
            EXPECT_NE(plan.table, nullptr) << change.what << " at " << std::hex << change.address;
            continue;
        }
        EXPECT_EQ(plan.table, nullptr) << change.what;
        EXPECT_EQ(plan.refusal.check, change.check) << change.what << ": " << Reason(plan);
    }
}

TEST_P(BoundBuild, AnImageTooSmallForTheTableIsNotBound) {
    const BuildFacts& facts = GetParam();
    FakeImage image;
    LayOut(image, facts);
    // The same bytes, but the header claims an image that ends before the host's variables.
    const Kit::HostImage cut(image.At(kBase), 0x300000);
    EXPECT_EQ(Kit::PlanBinding(facts.edition, cut).table, nullptr);
}

// Another module hooked the frame call first: the kit chains to its hook.
TEST_P(BoundBuild, ChainsToAnotherModulesHook) {
    const BuildFacts& facts = GetParam();
    FakeImage image;
    LayOut(image, facts);
    // The address lies far outside the image. The frame target is taken from the call as it
    // stands, not compared with the facts' callee.
    constexpr std::uint32_t kElsewhere = 0x6F000000;
    // Overwrites the laid-out frame call, so the call now leads to kElsewhere.
    image.Call(facts.frame.site, kElsewhere);
    const Kit::BindingPlan plan = Plan(facts, image);
    ASSERT_NE(plan.table, nullptr);
    EXPECT_EQ(plan.frameProcessTarget, kElsewhere);
}

// Another module took the station-name routine over first (a jump, a call or
// a return where the host's code begins): it is left to that module.
TEST_P(BoundBuild, AStationNameRoutineAnotherModuleOwnsIsLeftToIt) {
    const BuildFacts& facts = GetParam();
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* shown;
    } starts[] = {{{0xE9}, "E9"}, {{0xEB}, "EB"}, {{0xE8}, "E8"}, {{0xC3}, "C3"}, {{0xC2}, "C2"}, {{0xFF, 0x25}, "FF 25"}};
    // A fresh image per opening byte keeps the cases apart.
    for (const auto& start : starts) {
        FakeImage image;
        LayOut(image, facts);
        // Only the first one or two bytes are replaced. The rest of the host's first instruction
        // stays as LayOut wrote it.
        std::memcpy(image.At(facts.stationNameSite), start.bytes.data(), start.bytes.size());
        const Kit::BindingPlan plan = Plan(facts, image);
        EXPECT_EQ(plan.table, nullptr) << start.shown;
        char site[16];
        // Six hex digits, matching how the reason prints the site.
        std::snprintf(site, sizeof site, "0x%06X", facts.stationNameSite);
        EXPECT_EQ(Reason(plan), std::string("the station-name routine at ") + site + " begins with " + start.shown +
                                    ": another module has taken it over");
    }
    // FF with anything but 25 is the host's own code.
    FakeImage image;
    LayOut(image, facts);
    image.PutBytes(facts.stationNameSite, {0xFF, 0x15});
    EXPECT_NE(Plan(facts, image).table, nullptr);
}

// Test names come from each build's name field.
INSTANTIATE_TEST_SUITE_P(Kit, BoundBuild, testing::Values(kIII100, kVC100, kSA1001, kSA1002),
                         [](const auto& info) { return std::string(info.param.name); });

// VC and SA: the station-name call anywhere in the 2D routine's first 0x400
// bytes confirms the routine; past them nothing is bound.
class TwoDimensionalCall : public testing::TestWithParam<BuildFacts> {};

// 0x3FB is the last offset whose five-byte call ends by 0x400 (0x3FB + 5 = 0x400). A call at 0x3FC
// ends at 0x401, so it and the one at 0x400 are refused.
TEST_P(TwoDimensionalCall, CountsWhereverItStandsInTheFirst0x400Bytes) {
    const BuildFacts& facts = GetParam();
    const std::uint32_t routine = facts.twoDimensional;
    for (const std::uint32_t offset : {0x40u, 0x3FBu, 0x3FCu, 0x3FFu, 0x400u}) {
        FakeImage image;
        LayOut(image, facts);
        // Removes the laid-out call, so only the one placed below can confirm the routine.
        image.PutBytes(facts.stationNameCall, {0x90, 0x90, 0x90, 0x90, 0x90});  // the call moved away
        // This call may overwrite filler calls from LayOut, which lead to another routine and do
        // not count.
        image.Call(routine + offset, facts.stationNameSite);
        const Kit::BindingPlan plan = Plan(facts, image);
        const bool inside = offset + 5 <= 0x400;
        EXPECT_EQ(plan.table != nullptr, inside) << "call at +" << std::hex << offset;
        if (inside) continue;
        char expected[128];
        std::snprintf(expected, sizeof expected, "the 2D routine at 0x%06X holds no call of 0x%06X in its first 0x400 bytes",
                      routine, facts.stationNameSite);
        EXPECT_EQ(Reason(plan), expected);
    }
}

// III builds are left out, because their routine is confirmed at one caller, as the III entry in
// kRefusals shows.
INSTANTIATE_TEST_SUITE_P(Kit, TwoDimensionalCall, testing::Values(kVC100, kSA1001, kSA1002),
                         [](const auto& info) { return std::string(info.param.name); });

// Every refusal says which check failed, where, and what it found against
// what it expected.
struct Refusal {
    const char* what;
    const BuildFacts* facts;
    // Applied after LayOut, to turn the bound layout into the refused one.
    void (*change)(FakeImage& image);
    // The size the HostImage declares. It can be smaller than the buffer, to cut the image short.
    std::uint32_t imageSize;
    Kit::Check check;
    const char* reason;
};

// Each entry names the check and the exact reason expected. The III 100 cross-check entry writes
// kIII110's second identity value into III 100's image. The SA EU entry breaks both either-checks,
// so the reason lists both.
const Refusal kRefusals[] = {
    {"an unknown SA executable", &kSA1001, [](FakeImage& i) { i.Put32(0x401000, 0x12345678); }, kImageSize,
     Kit::Check::UnknownBuild, "not a version the plugin supports (0x401000 holds 0x12345678)"},
    {"III 110", &kIII110, [](FakeImage&) {}, kImageSize, Kit::Check::UnboundBuild,
     "build 110, a version the plugin does not bind (0x5C2130 holds 0x53E58955)"},
    {"VC 110", &kVC110, [](FakeImage&) {}, kImageSize, Kit::Check::UnboundBuild,
     "build 110, a version the plugin does not bind (0x667C40 holds 0x53E58955)"},
    {"a packed VC 120", &kVC110, [](FakeImage& i) { i.Put32(0x667C40, 0), i.Put32(0x61C11C, 0x24E58287); }, kImageSize,
     Kit::Check::PackedBuild,
     "the executable's code is still packed (0x61C11C holds 0x24E58287, as build 120 does before it unpacks itself)"},
    {"a packed III 120", &kIII110, [](FakeImage& i) { i.Put32(0x5C2130, 0), i.Put32(0x61C11C, 0x00FFFFFF); }, kImageSize,
     Kit::Check::PackedBuild,
     "the executable's code is still packed (0x61C11C holds 0x00FFFFFF, as build 120 does before it unpacks itself)"},
    {"a regional VC 100", &kVC100, [](FakeImage& i) { i.Put32(0x6339D0, 0xFFE8875C); }, kImageSize,
     Kit::Check::CrossCheck, "0x6339D0 holds 0xFFE8875C, expected 0xFFE8874C"},
    {"III 100's entry with 110's second value", &kIII100, [](FakeImage& i) { i.Put32(0x61C11C, 0x00598E40); }, kImageSize,
     Kit::Check::CrossCheck, "0x61C11C holds 0x00598E40, expected 0x00598B80"},
    // The EU executable holds the entry routine's value 0x40 bytes further on
    // and another pointer in its data part.
    {"SA 1.0 EU", &kSA1001,
     [](FakeImage& i) { i.Put32(0x82457C, 0), i.Put32(0x8245BC, 0x000094BF), i.Put32(0x8A4004, 0x00833A0A); },
     kImageSize, Kit::Check::EitherCheck,
     "none of the cross-checks holds, one must: 0x82457C holds 0x00000000, expected 0x000094BF; "
     "0x8A4004 holds 0x00833A0A, expected 0x008339CA"},
    {"an image that ends before the host's variables", &kIII100, [](FakeImage&) {}, 0x300000,
     Kit::Check::OutsideImage, "freezeFlagA at 0x95CD7C lies outside the image its header declares (0x400000 to 0x700000)"},
    {"no call at the frame call site", &kSA1002, [](FakeImage& i) { i.PutBytes(0x53E981, {0x90}); }, kImageSize,
     Kit::Check::EventCall, "frameProcessCall at 0x53E981 holds 90, not a relative call (E8)"},
    {"a jump at the start-up call site", &kVC100, [](FakeImage& i) { i.PutBytes(0x4A5B6B, {0xE9}); }, kImageSize,
     Kit::Check::EventCall, "rendererStartupCall at 0x4A5B6B holds E9, not a relative call (E8)"},
    {"III's one caller calls elsewhere", &kIII100, [](FakeImage& i) { i.Call(0x48E400, 0x57E6E0); }, kImageSize,
     Kit::Check::RoutineUncalled, "0x48E400 holds no call of 0x57E6D0"},
    {"SA's 2D routine calls another routine", &kSA1001, [](FakeImage& i) { i.Call(0x53E4FA, 0x507040); }, kImageSize,
     Kit::Check::RoutineUncalled, "the 2D routine at 0x53E230 holds no call of 0x507030 in its first 0x400 bytes"},
};

// The buffer always spans the full default size, but only refusal.imageSize of it is declared to
// the kit.
TEST(BindingPlan, EachRefusalSaysWhatFailed) {
    for (const Refusal& refusal : kRefusals) {
        FakeImage image;
        LayOut(image, *refusal.facts);
        refusal.change(image);
        const Kit::BindingPlan plan =
            Kit::PlanBinding(refusal.facts->edition, Kit::HostImage(image.At(kBase), refusal.imageSize));
        EXPECT_EQ(plan.table, nullptr) << refusal.what;
        EXPECT_EQ(plan.refusal.check, refusal.check) << refusal.what;
        EXPECT_EQ(Reason(plan), refusal.reason) << refusal.what;
    }
}

// A default HostImage holds no bytes, and it is refused at its header before any build is looked
// for.
TEST(BindingPlan, ANonExecutableIsRefusedForItsHeader) {
    const Kit::BindingPlan plan = Kit::PlanBinding(Edition::III, Kit::HostImage());
    EXPECT_EQ(plan.table, nullptr);
    EXPECT_EQ(Reason(plan), "the executable's header is not that of a 32-bit Windows program");
}

// The detected build is known also when a later check refused it, so that a
// report can name the version.
TEST(BindingPlan, NamesTheDetectedBuildWhenALaterCheckFails) {
    FakeImage image;
    LayOut(image, kSA1002);
    // 0x507030 is the routine SA's 2D routine must call, per the SA entry in kRefusals. An E9
    // there marks it as taken over, which is refused only after the build was detected.
    image.PutBytes(0x507030, {0xE9});
    const Kit::BindingPlan plan = Plan(kSA1002, image);
    ASSERT_NE(plan.detected, nullptr);
    EXPECT_EQ(plan.detected->build, 1002);
    EXPECT_STREQ(plan.detected->version, "1.0 US");
}

// Twelve bytes hold the eleven characters of "none of the" plus the terminator.
TEST(BindingPlan, AReasonIsCutToItsBuffer) {
    FakeImage image;
    LayOut(image, kSA1001);
    // Both of SA's either-checks are broken, so the refusal is EitherCheck, whose reason begins
    // with "none of the".
    image.Put32(0x82457C, 0), image.Put32(0x8A4004, 0);
    const Kit::BindingPlan plan = Plan(kSA1001, image);
    char text[12];
    // The x fill makes a missing terminator or an overrun show in the compared string.
    std::memset(text, 'x', sizeof text);
    Kit::DescribeRefusal(plan.refusal, plan.detected, text, sizeof text);
    EXPECT_STREQ(text, "none of the");
}

// VC 100's pending station steps: the counter the host increments after the
// restore-input call, beside a counter set to 20, that its station-name
// routine also reads.
class VCPendingSteps : public testing::Test {
protected:
    // Lies inside the default image (below 0xD00000), which ACounterOutsideTheImageIsNotTaken
    // relies on.
    static constexpr std::uint32_t kCounter = 0xA0FD40;
    static constexpr std::uint32_t kStepsCall = 0x5FB7D6;
    FakeImage image;
    // Lays out, after the steps call, the test and jump (+5 to +8), the counter's increment with
    // its address (+9 to +14), and the store of 20 into the counter 4 bytes above (+15 to +24). It
    // then adds a read of the counter at 0x5F9EE0 + 0x11.
    void SetUp() override {
        LayOut(image, kVC100);
        image.Call(kStepsCall, 0x4AA590);
        image.PutBytes(kStepsCall + 5, {0x84, 0xC0, 0x74, 0x10});  // test al, al; jz
        image.PutBytes(kStepsCall + 9, {0xFF, 0x05});
        image.Put32(kStepsCall + 11, kCounter);
        image.PutBytes(kStepsCall + 15, {0xC7, 0x05});
        image.Put32(kStepsCall + 17, kCounter + 4);
        image.Put32(kStepsCall + 21, 20);
        image.PutBytes(0x5F9EE0 + 0x10, {0xA1});
        image.Put32(0x5F9EE0 + 0x11, kCounter);
    }
    // Returns 0 when the kit finds no counter.
    std::uint32_t Found() { return Kit::PlanBinding(Edition::VC, image.Image()).pendingStationSteps; }
};

TEST_F(VCPendingSteps, IsFoundInTheHostsCode) { EXPECT_EQ(Found(), kCounter); }

// A load, increment and store form, whose neighbour, the counter 4 bytes below, is set after it at
// +22 to +31. The neighbour may lie on either side.
TEST_F(VCPendingSteps, ALoadIncrementAndStoreCountsToo) {
    image.PutBytes(kStepsCall + 9, {0x8B, 0x0D});  // mov ecx, [counter]; inc ecx; mov [counter], ecx
    image.Put32(kStepsCall + 11, kCounter);
    image.PutBytes(kStepsCall + 15, {0x41, 0x89, 0x0D});
    image.Put32(kStepsCall + 18, kCounter);
    image.PutBytes(kStepsCall + 22, {0xC7, 0x05});
    image.Put32(kStepsCall + 24, kCounter - 4);
    image.Put32(kStepsCall + 28, 20);
    EXPECT_EQ(Found(), kCounter);
}

// Each change breaks one part of the pattern. Setting the byte at +19 to 0x10 moves the neighbour
// from 0xA0FD44 to 0x10FD44. Changing the read's low byte from 0x40 to 0x44 points it at the
// neighbour instead of the counter.
TEST_F(VCPendingSteps, AnyDoubtGivesNone) {
    struct Change {
        const char* what;
        std::uint32_t address;
        std::uint8_t byte;
    };
    const Change changes[] = {
        {"the steps call leads elsewhere", kStepsCall + 1, 0x00},
        {"no increment", kStepsCall + 10, 0x06},
        {"the neighbour is set to 21", kStepsCall + 21, 21},
        {"the neighbour is far away", kStepsCall + 19, 0x10},
        {"the station-name routine reads another address", 0x5F9EE0 + 0x11, 0x44},
    };
    for (const Change& change : changes) {
        // Rewrites every byte the changes touch, which undoes the previous change on the same
        // image.
        SetUp();
        *image.At(change.address) = change.byte;
        const Kit::BindingPlan plan = Kit::PlanBinding(Edition::VC, image.Image());
        ASSERT_NE(plan.table, nullptr) << change.what;  // the binding stands, without the steps
        EXPECT_EQ(plan.pendingStationSteps, 0u) << change.what;
    }
}

// 0xD00100 lies just past the image's end, and every reference to the counter is moved there
// together.
TEST_F(VCPendingSteps, ACounterOutsideTheImageIsNotTaken) {
    const std::uint32_t outside = kBase + kImageSize + 0x100;
    image.Put32(kStepsCall + 11, outside);
    image.Put32(kStepsCall + 17, outside + 4);
    image.Put32(0x5F9EE0 + 0x11, outside);
    EXPECT_EQ(Found(), 0u);
}

// Builds the smallest header OfModule accepts. It puts the PE offset 0x80 at 0x3C, the signature,
// machine 0x014C, the PE32 magic 0x010B and SizeOfImage at offset 56 of the optional header. Holds
// counts addresses from kBase up to kBase + size.
TEST(HostImage, ReadsTheSizeFromAPe32Header) {
    std::vector<std::uint8_t> header(0x1000, 0);
    header[0] = 'M', header[1] = 'Z';
    const std::uint32_t pe = 0x80, size = 0x123000;
    std::memcpy(&header[0x3C], &pe, 4);
    std::memcpy(&header[pe], "PE\0\0", 4);
    header[pe + 4] = 0x4C, header[pe + 5] = 0x01;
    header[pe + 24] = 0x0B, header[pe + 25] = 0x01;
    std::memcpy(&header[pe + 24 + 56], &size, 4);
    const Kit::HostImage image = Kit::HostImage::OfModule(header.data());
    EXPECT_FALSE(image.Empty());
    // The last four bytes fit exactly. One byte later overruns by one, and one byte before kBase
    // is outside.
    EXPECT_TRUE(image.Holds(kBase + size - 4, 4));
    EXPECT_FALSE(image.Holds(kBase + size - 3, 4));
    EXPECT_FALSE(image.Holds(kBase - 1, 1));

    struct Break {
        const char* what;
        std::uint32_t offset;
        std::uint8_t byte;
    };
    // Writing 0x10 at 0x3D makes the PE offset 0x1080, past the first 0x1000 bytes. Setting 0x02
    // at pe + 25 makes the magic 0x020B.
    for (const Break& broken : {Break{"not MZ", 0, 'X'}, Break{"PE header past the first page", 0x3D, 0x10},
                                Break{"not PE", pe + 1, 'X'}, Break{"a 64-bit machine", pe + 4, 0x64},
                                Break{"a PE32+ optional header", pe + 25, 0x02}}) {
        // Each break is applied to its own copy, so only one field is wrong at a time.
        std::vector<std::uint8_t> copy = header;
        copy[broken.offset] = broken.byte;
        EXPECT_TRUE(Kit::HostImage::OfModule(copy.data()).Empty()) << broken.what;
    }
}

}  // namespace
