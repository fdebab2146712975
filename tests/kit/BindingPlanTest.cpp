// The kit's checks of a real host executable before it binds: fake images
// laid out from the executables' facts, written here on their own, then
// changed one byte at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kit/BindingPlan.h"

namespace {

constexpr std::uint32_t kBase = 0x400000;
constexpr std::uint32_t kImageSize = 0x900000;

// An executable's image in the host's preferred address space.
class FakeImage {
public:
    explicit FakeImage(std::uint32_t size = kImageSize) : bytes_(size, 0xCC) {}
    void Put32(std::uint32_t address, std::uint32_t value) { std::memcpy(At(address), &value, 4); }
    void PutBytes(std::uint32_t address, std::initializer_list<std::uint8_t> bytes) {
        std::memcpy(At(address), bytes.begin(), bytes.size());
    }
    void Call(std::uint32_t site, std::uint32_t target) {
        *At(site) = 0xE8;
        Put32(site + 1, target - (site + 5));
    }
    std::uint8_t* At(std::uint32_t address) { return bytes_.data() + (address - kBase); }
    Kit::HostImage Image() const { return Kit::HostImage(bytes_.data(), static_cast<std::uint32_t>(bytes_.size())); }

private:
    std::vector<std::uint8_t> bytes_;
};

struct BuildFacts {
    const char* name;
    std::int32_t edition;
    std::int32_t build;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> identity;
    std::uint32_t startupCall, startupCallee, frameCall, frameCallee, shutdownCall, shutdownCallee;
    std::uint32_t stationRoutine, caller;  // the call to the station-name routine stands at caller
};

const BuildFacts kIII100{"iii_100", 0, 100, {{0x5C1E70, 0x53E58955}, {0x61C11C, 0x00598B80}},
                         0x48D52F, 0x48BBA0, 0x48E49B, 0x48C850, 0x48D540, 0x48BCB0, 0x57E6D0, 0x48E400};
const BuildFacts kVC100{"vc_100", 1, 100,
                        {{0x667BF0, 0x53E58955}, {0x667BF5, 0xB85548EC}, {0x6339D0, 0xFFE8874C}, {0x61C11C, 0x74FF5064}},
                        0x4A5B6B, 0x4A51A0, 0x4A5DA0, 0x4A4410, 0x4A5B8E, 0x4A5110, 0x5F9EE0, 0x4A6190 + 0x73};
const BuildFacts kSA1001{"sa_1001", 2, 1001, {{0x401000, 0x53EC8B55}},
                         0x5BF3A1, 0x5BD600, 0x53E981, 0x53BEE0, 0x53D910, 0x53BB80, 0x507030, 0x53E230 + 0x1F0};
const BuildFacts kSA1002{"sa_1002", 2, 1002, {{0x401000, 0x16197BE9}},
                         0x5BF3A1, 0x5BD600, 0x53E981, 0x53BEE0, 0x53D910, 0x53BB80, 0x507030, 0x53E230 + 0x10};
// Builds whose values the kit knows but never binds.
const BuildFacts kIII110{"iii_110", 0, 110, {{0x5C2130, 0x53E58955}, {0x61C11C, 0x00598E40}},
                         0x48D62F, 0x48BC90, 0x48E55B, 0x48C950, 0x48D640, 0x48BDA0, 0x57EA20, 0x48E4C0};
const BuildFacts kVC110{"vc_110", 1, 110,
                        {{0x667C40, 0x53E58955}, {0x667C45, 0xB85548EC}, {0x6339D0, 0x0000CC24}, {0x61C11C, 0x00408DC0}},
                        0x4A5B8B, 0x4A51C0, 0x4A5DC0, 0x4A4430, 0x4A5BAE, 0x4A5130, 0x5F9F00, 0x4A61B0 + 0x20};

void PrintTo(const BuildFacts& facts, std::ostream* out) { *out << facts.name; }

void LayOut(FakeImage& image, const BuildFacts& facts) {
    for (auto [address, value] : facts.identity) image.Put32(address, value);
    image.Call(facts.startupCall, facts.startupCallee);
    image.Call(facts.frameCall, facts.frameCallee);
    image.Call(facts.shutdownCall, facts.shutdownCallee);
    image.Call(facts.caller, facts.stationRoutine);
}

class BoundBuild : public testing::TestWithParam<BuildFacts> {};

TEST_P(BoundBuild, IsPlannedWithTheTargetsFoundAtItsCalls) {
    const BuildFacts& facts = GetParam();
    FakeImage image;
    LayOut(image, facts);
    const Kit::BindingPlan plan = Kit::PlanBinding(facts.edition, image.Image());
    ASSERT_NE(plan.table, nullptr);
    EXPECT_EQ(plan.table->build, facts.build);
    EXPECT_EQ(plan.table->redirectSite, facts.stationRoutine);
    EXPECT_EQ(plan.rendererStartupTarget, facts.startupCallee);
    EXPECT_EQ(plan.frameProcessTarget, facts.frameCallee);
    EXPECT_EQ(plan.rendererShutdownTarget, facts.shutdownCallee);
    // Another edition's module binds nothing here.
    EXPECT_EQ(Kit::PlanBinding((facts.edition + 1) % 3, image.Image()).table, nullptr);
}

// One changed byte anywhere the checks look: no plan at all.
TEST_P(BoundBuild, AnyFailedCheckPlansNothing) {
    const BuildFacts& facts = GetParam();
    std::vector<std::pair<const char*, std::uint32_t>> changes;
    for (auto [address, value] : facts.identity) changes.push_back({"identity value", address + 3});
    changes.push_back({"start-up call", facts.startupCall});
    changes.push_back({"frame call", facts.frameCall});
    changes.push_back({"shut-down call", facts.shutdownCall});
    changes.push_back({"call of the station-name routine", facts.caller + 1});
    for (auto [what, address] : changes) {
        FakeImage image;
        LayOut(image, facts);
        *image.At(address) ^= 0x01;
        EXPECT_EQ(Kit::PlanBinding(facts.edition, image.Image()).table, nullptr) << what;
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
    constexpr std::uint32_t kElsewhere = 0x6F000000;
    image.Call(facts.frameCall, kElsewhere);
    const Kit::BindingPlan plan = Kit::PlanBinding(facts.edition, image.Image());
    ASSERT_NE(plan.table, nullptr);
    EXPECT_EQ(plan.frameProcessTarget, kElsewhere);
}

INSTANTIATE_TEST_SUITE_P(Kit, BoundBuild, testing::Values(kIII100, kVC100, kSA1001, kSA1002),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BindingPlan, BuildsTheKitDoesNotBindAreNotPlanned) {
    for (const BuildFacts& facts : {kIII110, kVC110}) {
        FakeImage image;
        LayOut(image, facts);
        EXPECT_EQ(Kit::PlanBinding(facts.edition, image.Image()).table, nullptr) << facts.name;
    }
    FakeImage unknown;
    unknown.Put32(0x401000, 0x12345678);
    EXPECT_EQ(Kit::PlanBinding(2, unknown.Image()).table, nullptr);
    EXPECT_EQ(Kit::PlanBinding(0, Kit::HostImage()).table, nullptr);
}

// VC 100's pending station steps: the counter the host increments after the
// restore-input call, beside a counter set to 20, that its station-name
// routine also reads.
class VCPendingSteps : public testing::Test {
protected:
    static constexpr std::uint32_t kCounter = 0xA0FD40;
    static constexpr std::uint32_t kStepsCall = 0x5FB7D6;
    FakeImage image;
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
    std::uint32_t Found() { return Kit::PlanBinding(1, image.Image()).pendingStationSteps; }
};

TEST_F(VCPendingSteps, IsFoundInTheHostsCode) { EXPECT_EQ(Found(), kCounter); }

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
        SetUp();
        *image.At(change.address) = change.byte;
        const Kit::BindingPlan plan = Kit::PlanBinding(1, image.Image());
        ASSERT_NE(plan.table, nullptr) << change.what;  // the binding stands, without the steps
        EXPECT_EQ(plan.pendingStationSteps, 0u) << change.what;
    }
}

TEST_F(VCPendingSteps, ACounterOutsideTheImageIsNotTaken) {
    const std::uint32_t outside = kBase + kImageSize + 0x100;
    image.Put32(kStepsCall + 11, outside);
    image.Put32(kStepsCall + 17, outside + 4);
    image.Put32(0x5F9EE0 + 0x11, outside);
    EXPECT_EQ(Found(), 0u);
}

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
    EXPECT_TRUE(image.Holds(kBase + size - 4, 4));
    EXPECT_FALSE(image.Holds(kBase + size - 3, 4));
    EXPECT_FALSE(image.Holds(kBase - 1, 1));

    struct Break {
        const char* what;
        std::uint32_t offset;
        std::uint8_t byte;
    };
    for (const Break& broken : {Break{"not MZ", 0, 'X'}, Break{"PE header past the first page", 0x3D, 0x10},
                                Break{"not PE", pe + 1, 'X'}, Break{"a 64-bit machine", pe + 4, 0x64},
                                Break{"a PE32+ optional header", pe + 25, 0x02}}) {
        std::vector<std::uint8_t> copy = header;
        copy[broken.offset] = broken.byte;
        EXPECT_TRUE(Kit::HostImage::OfModule(copy.data()).Empty()) << broken.what;
    }
}

}  // namespace
