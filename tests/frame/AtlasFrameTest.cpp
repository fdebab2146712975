// The icon atlas in-process: loading the edition's dictionary through the
// host, clearing it, and the slots' life in the host's sprite operations.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "plugin/RadioSliderPlugin.h"
#include "tests/frame/FrameFixture.h"

namespace frame {
namespace {

namespace fs = std::filesystem;

constexpr txd::Edition kPackEdition = static_cast<txd::Edition>(static_cast<int>(kModuleEdition));

class AtlasTest : public ::testing::Test {
protected:
    fs::path game = [] {
        char pattern[] = "/tmp/radio-slider-atlas-unit-XXXXXX";
        return fs::path(mkdtemp(pattern));
    }();
    volatile std::int32_t ownDisplayRan = 0;
    SimHost host{kSimEdition, kBuild, (game / "host").string(), &RadioSlider::DrawModuleFrame, &ownDisplayRan};

    void SetUp() override {
        fs::create_directories(game / "quarnsby_mods" / "Tovrala");
        ASSERT_TRUE(Kit::Attach(&host.Link(), static_cast<std::int32_t>(kModuleEdition)));
        theIconAtlas = IconAtlas{};
    }
    void TearDown() override {
        Kit::Detach();
        std::error_code ignored;
        fs::remove_all(game, ignored);
    }

    void WriteDictionary(const std::vector<std::string>& names) {
        std::vector<txd::Image> images;
        for (const std::string& name : names) images.push_back({name, 4, 4, std::vector<std::uint8_t>(64, 90)});
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(txd::Write(images, kPackEdition, txd::Encoding::B8G8R8A8, false, &bytes, &error)) << error;
        const std::string file = std::string("radio_") + ModuleTraits().name + ".txd";
        std::ofstream(game / "quarnsby_mods" / "Tovrala" / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(AtlasTest, EachSlotHoldsTheTextureOfItsName) {
    const IconTable icons = IconTableOf(kModuleEdition);
    std::vector<std::string> names;
    for (int i = 0; i < icons.count; i += 3) names.push_back(icons.names[i]);  // every third icon
    WriteDictionary(names);
    theIconAtlas.Load();
    ASSERT_NE(theIconAtlas.dictionary, nullptr);
    for (int i = 0; i < icons.count; ++i) {
        const txd::Texture* texture = host.TextureAt(theIconAtlas.slots[i].texture);
        if (i % 3 == 0) {
            ASSERT_NE(texture, nullptr) << icons.names[i];
            EXPECT_EQ(texture->name, icons.names[i]);
        } else {
            EXPECT_EQ(theIconAtlas.slots[i].texture, nullptr) << icons.names[i];
        }
    }
}

TEST_F(AtlasTest, WithoutAFileTheDictionaryIsEmptyAndClearStillEmptiesIt) {
    theIconAtlas.Load();
    EXPECT_NE(theIconAtlas.dictionary, nullptr);
    for (const HostGame::Sprite& slot : theIconAtlas.slots) EXPECT_EQ(slot.texture, nullptr);
    theIconAtlas.Clear();
    EXPECT_EQ(theIconAtlas.dictionary, nullptr);
}

TEST_F(AtlasTest, ClearEmptiesEverySlotAndTwiceDoesNothingMore) {
    WriteDictionary({IconTableOf(kModuleEdition).names[0], IconTableOf(kModuleEdition).names[1]});
    theIconAtlas.Load();
    ASSERT_NE(theIconAtlas.slots[0].texture, nullptr);
    theIconAtlas.Clear();
    for (const HostGame::Sprite& slot : theIconAtlas.slots) EXPECT_EQ(slot.texture, nullptr);
    // A slot set by hand after a clear shows that a second clear, with no
    // dictionary held, changes nothing.
    int marker = 0;
    theIconAtlas.slots[3].texture = &marker;
    theIconAtlas.Clear();
    EXPECT_EQ(theIconAtlas.slots[3].texture, &marker);
}

// The host owns the dictionaries made while its renderer runs until the
// renderer stops, after the shutdown handler (which may still look into them);
// those made before it started live on.
TEST_F(AtlasTest, DictionariesOfARendererRunAreReleasedWhenItStops) {
    const std::string name = IconTableOf(kModuleEdition).names[0];
    WriteDictionary({name});
    const std::string file = (game / "quarnsby_mods" / "Tovrala" / (std::string("radio_") + ModuleTraits().name + ".txd")).string();
    HostLink& link = host.Link();
    const void* before = link.findTexture(link.loadTextureDictionary(file.c_str()), name.c_str());
    ASSERT_NE(host.TextureAt(before), nullptr);

    static const void* during = nullptr;
    static SimHost* running = nullptr;
    static bool seenAtShutdown = false;
    static void (*moduleShutdown)() = nullptr;
    running = &host;
    moduleShutdown = link.rendererShutdownCall;
    link.rendererShutdownCall = [] {
        moduleShutdown();
        seenAtShutdown = running->TextureAt(during) != nullptr;
    };
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        host.StartRenderer();
        during = link.findTexture(link.loadTextureDictionary(file.c_str()), name.c_str());
        ASSERT_NE(host.TextureAt(during), nullptr);
        seenAtShutdown = false;
        host.StopRenderer();
        EXPECT_TRUE(seenAtShutdown) << "the shutdown handler still sees the dictionary";
        EXPECT_EQ(host.TextureAt(during), nullptr) << "released when the renderer stopped";
        EXPECT_NE(host.TextureAt(before), nullptr) << "made before the renderer started";
    }
}

TEST_F(AtlasTest, SlotsLiveInTheHostsSpriteOperationsByEdition) {
    { IconSlotLifetime life; }
    const auto& operations = host.SpriteOperations();
    const int n = IconAtlas::kSlotCount;
    const int constructed = kModuleEdition == Edition::III ? 0 : n;
    const int destroyed = kModuleEdition == Edition::VC ? n : 0;
    ASSERT_EQ(operations.size(), static_cast<std::size_t>(constructed + destroyed));
    for (int i = 0; i < constructed; ++i) {
        EXPECT_TRUE(operations[i].first);
        EXPECT_EQ(operations[i].second, &theIconAtlas.slots[i]);  // from the first slot up
    }
    for (int i = 0; i < destroyed; ++i) {
        EXPECT_FALSE(operations[constructed + i].first);
        EXPECT_EQ(operations[constructed + i].second, &theIconAtlas.slots[n - 1 - i]);  // from the last down
    }
}

}  // namespace
}  // namespace frame
