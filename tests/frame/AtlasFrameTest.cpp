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

// The dictionaries written here are encoded for the same edition the module runs as, so the file
// the atlas loads matches the edition it expects.
constexpr Edition kPackEdition = kModuleEdition;

// Every test gets a fresh temporary game folder, a SimHost rooted at its "host" subfolder, the kit
// attached to that host's link and an empty global atlas. TearDown undoes these steps in reverse
// order.
class AtlasTest : public ::testing::Test {
protected:
    // mkdtemp replaces the trailing Xs with a unique suffix and creates the directory. The lambda
    // runs during member initialization, and members initialize in declaration order, so game is
    // ready before host uses it.
    fs::path game = [] {
        char pattern[] = "/tmp/radio-slider-atlas-unit-XXXXXX";
        return fs::path(mkdtemp(pattern));
    }();
    // Declared before host because host is given its address when it is constructed.
    volatile std::int32_t ownDisplayRan = 0;
    // The host gets the module's edition and build, its own folder under game, the module's frame
    // routine and the address of ownDisplayRan.
    SimHost host{kModuleEdition, kBuild, (game / "host").string(), &RadioSlider::DrawModuleFrame, &ownDisplayRan};

    // The mod folder made here is where WriteDictionary puts its file. A failed attach stops the
    // test. theIconAtlas is global, so it is reset here to keep slots and dictionary from an
    // earlier test out of this one.
    void SetUp() override {
        fs::create_directories(game / "quarnsby_mods" / "Tovrala");
        ASSERT_TRUE(Kit::Attach(&host.Link(), kModuleEdition));
        theIconAtlas = IconAtlas{};
    }
    // The kit is detached before the folder goes. remove_all takes an error_code so that a folder
    // that cannot be deleted does not throw out of TearDown.
    void TearDown() override {
        Kit::Detach();
        std::error_code ignored;
        fs::remove_all(game, ignored);
    }

    // Builds one image per name, encodes all of them with txd::Write for kPackEdition as B8G8R8A8,
    // and writes the bytes to radio_<module name>.txd in the mod folder. If encoding fails, the
    // test fails and shows the writer's message.
    void WriteDictionary(const std::vector<std::string>& names) {
        std::vector<txd::Image> images;
        // Each image is 4 × 4 pixels at 4 bytes per pixel, which gives 64 bytes, all of them 90.
        for (const std::string& name : names) images.push_back({name, 4, 4, std::vector<std::uint8_t>(64, 90)});
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(txd::Write(images, kPackEdition, txd::Encoding::B8G8R8A8, false, &bytes, &error)) << error;
        // CheckedDictionaryTest::File builds the same path, so the two must change together.
        const std::string file = std::string("radio_") + ModuleTraits().name + ".txd";
        std::ofstream(game / "quarnsby_mods" / "Tovrala" / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

// Only icons 0, 3, 6, ... go into the file, so the file's second texture belongs to slot 3. A slot
// that gets the right name shows that slots are filled by name lookup, not by their position in
// the file.
TEST_F(AtlasTest, EachSlotHoldsTheTextureOfItsName) {
    const IconTable icons = IconTableOf(kModuleEdition);
    std::vector<std::string> names;
    for (int i = 0; i < icons.count; i += 3) names.push_back(icons.names[i]);  // every third icon
    WriteDictionary(names);
    theIconAtlas.Load();
    // ASSERT because the slot checks below would mean nothing without a dictionary.
    ASSERT_NE(theIconAtlas.dictionary, nullptr);
    for (int i = 0; i < icons.count; ++i) {
        const txd::Texture* texture = host.TextureAt(theIconAtlas.slots[i].texture);
        if (i % 3 == 0) {
            ASSERT_NE(texture, nullptr) << icons.names[i];
            EXPECT_EQ(texture->name, icons.names[i]);
        } else {
            // An icon that is not in the file leaves its slot null rather than holding some other
            // texture.
            EXPECT_EQ(theIconAtlas.slots[i].texture, nullptr) << icons.names[i];
        }
    }
}

// With no file on disk, Load still gives a dictionary that is not null and has every slot empty.
// Clear then sets the dictionary back to null.
TEST_F(AtlasTest, WithoutAFileTheDictionaryIsEmptyAndClearStillEmptiesIt) {
    theIconAtlas.Load();
    EXPECT_NE(theIconAtlas.dictionary, nullptr);
    for (const HostGame::Sprite& slot : theIconAtlas.slots) EXPECT_EQ(slot.texture, nullptr);
    theIconAtlas.Clear();
    EXPECT_EQ(theIconAtlas.dictionary, nullptr);
}

TEST_F(AtlasTest, ClearEmptiesEverySlotAndTwiceDoesNothingMore) {
    // Two textures are enough to prove that Clear empties slots that were really filled.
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
    // The texture is looked up through the link's own calls, not through the atlas, so only the
    // host's ownership of dictionaries is tested here.
    const std::string name = IconTableOf(kModuleEdition).names[0];
    WriteDictionary({name});
    const std::string file = (game / "quarnsby_mods" / "Tovrala" / (std::string("radio_") + ModuleTraits().name + ".txd")).string();
    HostLink& link = host.Link();
    // This dictionary is made before any renderer start, so every stop in the loop below must
    // leave it alone.
    const void* before = link.findTexture(link.loadTextureDictionary(file.c_str()), name.c_str());
    ASSERT_NE(host.TextureAt(before), nullptr);

    // These are static because the replacement handler is a lambda with no captures, which lets it
    // become a plain function pointer like moduleShutdown. The lambda can reach the test's state
    // only through statics.
    static const void* during = nullptr;
    static SimHost* running = nullptr;
    static bool seenAtShutdown = false;
    static void (*moduleShutdown)() = nullptr;
    running = &host;
    // The module's own shutdown handler is saved and called first inside the replacement. The
    // module therefore shuts down as usual, and only then does the replacement check whether this
    // run's texture is still there.
    moduleShutdown = link.rendererShutdownCall;
    link.rendererShutdownCall = [] {
        moduleShutdown();
        seenAtShutdown = running->TextureAt(during) != nullptr;
    };
    // Three start/stop cycles, each loading a new dictionary, show that the release happens again
    // on every run and not only the first time.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        host.StartRenderer();
        during = link.findTexture(link.loadTextureDictionary(file.c_str()), name.c_str());
        ASSERT_NE(host.TextureAt(during), nullptr);
        // Reset before each stop, so a true value can only come from this run's shutdown call.
        seenAtShutdown = false;
        host.StopRenderer();
        EXPECT_TRUE(seenAtShutdown) << "the shutdown handler still sees the dictionary";
        EXPECT_EQ(host.TextureAt(during), nullptr) << "released when the renderer stopped";
        EXPECT_NE(host.TextureAt(before), nullptr) << "made before the renderer started";
    }
}

// Constructing and destroying IconSlotLifetime in an empty scope records the host's sprite calls.
// For any edition except III, all n slots are constructed from the first up. Only VC also destroys
// them, from the last down. So III records 0 operations and VC records 2n.
TEST_F(AtlasTest, SlotsLiveInTheHostsSpriteOperationsByEdition) {
    { IconSlotLifetime life; }
    const auto& operations = host.SpriteOperations();
    const int n = IconAtlas::kSlotCount;
    const int constructed = kModuleEdition == Edition::III ? 0 : n;
    const int destroyed = kModuleEdition == Edition::VC ? n : 0;
    // The total count is checked first, so the index loops below stay inside the vector.
    ASSERT_EQ(operations.size(), static_cast<std::size_t>(constructed + destroyed));
    for (int i = 0; i < constructed; ++i) {
        EXPECT_TRUE(operations[i].construction);
        EXPECT_EQ(operations[i].sprite, &theIconAtlas.slots[i]);  // from the first slot up
    }
    for (int i = 0; i < destroyed; ++i) {
        EXPECT_FALSE(operations[constructed + i].construction);
        EXPECT_EQ(operations[constructed + i].sprite, &theIconAtlas.slots[n - 1 - i]);  // from the last down
    }
}

// The host's sprite destructor releases the sprite's texture, which belongs to
// the dictionary: every slot reaches it empty, though the atlas is loaded.
TEST_F(AtlasTest, UnloadEmptiesEachSlotBeforeTheHostsDestructorGetsIt) {
    const IconTable icons = IconTableOf(kModuleEdition);
    // Every icon goes into the file, so every slot has a texture when the lifetime object ends.
    WriteDictionary(std::vector<std::string>(icons.names, icons.names + icons.count));
    {
        IconSlotLifetime life;
        theIconAtlas.Load();
        for (const HostGame::Sprite& slot : theIconAtlas.slots) ASSERT_NE(host.TextureAt(slot.texture), nullptr);
    }
    // Once the scope has closed, each destruction the host recorded must carry a null texture,
    // even though Load filled every slot.
    int destroyed = 0;
    for (const SimHost::SpriteOperation& operation : host.SpriteOperations()) {
        if (operation.construction) continue;
        ++destroyed;
        // The failing slot's index is the pointer distance from the start of theIconAtlas.slots.
        EXPECT_EQ(operation.texture, nullptr) << "slot " << (static_cast<const HostGame::Sprite*>(operation.sprite) - theIconAtlas.slots);
    }
    // Only VC destroys the slots, so every other edition must record no destruction at all.
    EXPECT_EQ(destroyed, kModuleEdition == Edition::VC ? IconAtlas::kSlotCount : 0);
}

// ------------------------------------------------------- checked dictionaries

// Offsets in a file that txd::Write makes: the dictionary chunk, its 4-byte
// struct, then the first texture native with its struct and 88-byte header.
constexpr std::size_t kDictionarySize = 4;
// Each chunk header is 12 bytes, with the size at +4. The dictionary header sits at 0, so its size
// is at 4. The struct header is at 12, with its size at 16 and its 4 data bytes at 24. The first
// texture native follows at 28.
constexpr std::size_t kDictionaryStructSize = 16;
constexpr std::size_t kTextureCount = 24;
constexpr std::size_t kNative = 28;
constexpr std::size_t kNativeStruct = kNative + 12;
constexpr std::size_t kNativeHeader = kNativeStruct + 12;
// The flags sit 72 bytes into the native's header, the level count byte at 85, and level 0's byte
// size at 88, right after the 88-byte header.
constexpr std::size_t kRasterFlags = kNativeHeader + 72;
constexpr std::size_t kLevelCount = kNativeHeader + 85;
constexpr std::size_t kLevel0Bytes = kNativeHeader + 88;

// Reads four bytes little-endian, so 04 00 00 00 gives 4. There is no bounds check, so at + 4 must
// not exceed the vector's size.
std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}
// The inverse of U32At: byte i receives bits 8i to 8i+7 of value.
void SetU32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A breakage has a label for SCOPED_TRACE and a function that damages a copy of a sound file in
// place.
struct Breakage {
    const char* what;
    void (*apply)(std::vector<std::uint8_t>& bytes);
};

const Breakage kBreakages[] = {
    {"dictionary struct claims 8 bytes",
     [](std::vector<std::uint8_t>& b) { SetU32At(b, kDictionaryStructSize, 8); }},
    {"dictionary struct holds 8 bytes, every size consistent",
     [](std::vector<std::uint8_t>& b) {
         // The struct now claims 8 bytes. The dictionary's size grows by 4, and 4 zero bytes go in
         // where the native used to start, so every size agrees with the file. Only the struct's
         // length differs from what the writer makes.
         SetU32At(b, kDictionaryStructSize, 8);
         SetU32At(b, kDictionarySize, U32At(b, kDictionarySize) + 4);
         b.insert(b.begin() + kNative, 4, 0);
     }},
    {"dictionary struct claims 2 bytes", [](std::vector<std::uint8_t>& b) { SetU32At(b, kDictionaryStructSize, 2); }},
    {"dictionary struct claims 4 GB", [](std::vector<std::uint8_t>& b) { SetU32At(b, kDictionaryStructSize, 0xFFFFFFFF); }},
    {"first child is no struct", [](std::vector<std::uint8_t>& b) { SetU32At(b, 12, 0x03); }},
    {"the file is no dictionary chunk", [](std::vector<std::uint8_t>& b) { SetU32At(b, 0, 0x15); }},
    {"dictionary runs past the file", [](std::vector<std::uint8_t>& b) { SetU32At(b, kDictionarySize, U32At(b, kDictionarySize) + 1); }},
    {"file cut by one byte", [](std::vector<std::uint8_t>& b) { b.pop_back(); }},
    {"a header cut short at the dictionary's end",
     [](std::vector<std::uint8_t>& b) {
         // The 5 zero bytes added inside the dictionary are fewer than a 12-byte chunk header, so
         // the dictionary ends partway through a header.
         SetU32At(b, kDictionarySize, U32At(b, kDictionarySize) + 5);
         b.insert(b.end(), 5, 0);
     }},
    {"texture native runs past the dictionary", [](std::vector<std::uint8_t>& b) { SetU32At(b, kNative + 4, 0x10000000); }},
    {"texture struct smaller than its header", [](std::vector<std::uint8_t>& b) { SetU32At(b, kNativeStruct + 4, 80); }},
    {"level 0 claims a byte more than the struct holds",
     [](std::vector<std::uint8_t>& b) { SetU32At(b, kLevel0Bytes, U32At(b, kLevel0Bytes) + 1); }},
    {"two levels declared, one present", [](std::vector<std::uint8_t>& b) { b[kLevelCount] = 2; }},
    {"no level declared", [](std::vector<std::uint8_t>& b) { b[kLevelCount] = 0; }},
    {"an 8-bit palette that the struct lacks",
     [](std::vector<std::uint8_t>& b) { SetU32At(b, kRasterFlags, U32At(b, kRasterFlags) | 0x2000); }},
    {"a texture's extension runs past the texture",
     [](std::vector<std::uint8_t>& b) {
         // The native's struct data starts 12 bytes after kNativeStruct and runs for the size
         // stored at kNativeStruct + 4. The chunk after it, the extension, has its size field
         // raised by one.
         const std::size_t extension = kNativeStruct + 12 + U32At(b, kNativeStruct + 4);
         SetU32At(b, extension + 4, U32At(b, extension + 4) + 1);
     }},
    {"more textures counted than present",
     [](std::vector<std::uint8_t>& b) { b[kTextureCount] = static_cast<std::uint8_t>(b[kTextureCount] + 1); }},
    {"an empty file", [](std::vector<std::uint8_t>& b) { b.clear(); }},
    {"a file of 11 bytes", [](std::vector<std::uint8_t>& b) { b.resize(11); }},
};

// Adds helpers for one file path. Sound writes a full dictionary and returns its bytes, Put
// overwrites the file, and FilledSlots counts slots the host can resolve.
class CheckedDictionaryTest : public AtlasTest {
protected:
    fs::path File() const {
        return game / "quarnsby_mods" / "Tovrala" / (std::string("radio_") + ModuleTraits().name + ".txd");
    }
    std::vector<std::uint8_t> Sound() {
        const IconTable icons = IconTableOf(kModuleEdition);
        WriteDictionary(std::vector<std::string>(icons.names, icons.names + icons.count));
        std::ifstream in(File(), std::ios::binary);
        // The extra parentheses around the first iterator stop the line being parsed as a function
        // declaration.
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The offsets above fit the file the writer makes.
        EXPECT_EQ(U32At(bytes, 0), 0x16u);
        EXPECT_EQ(U32At(bytes, 12), 0x01u);
        EXPECT_EQ(U32At(bytes, kDictionaryStructSize), 4u);
        EXPECT_EQ(U32At(bytes, kNative), 0x15u);
        EXPECT_EQ(U32At(bytes, kNativeStruct), 0x01u);
        // The 4 × 4 images are written with one mip level of 64 bytes.
        EXPECT_EQ(bytes[kLevelCount], 1u);
        EXPECT_EQ(U32At(bytes, kLevel0Bytes), 64u);
        return bytes;
    }
    // trunc makes sure a shorter, broken file fully replaces the previous contents.
    void Put(const std::vector<std::uint8_t>& bytes) {
        std::ofstream(File(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A slot counts only if host.TextureAt resolves it, so a pointer the host does not know counts
    // as empty.
    int FilledSlots() const {
        int filled = 0;
        for (const HostGame::Sprite& slot : theIconAtlas.slots) filled += host.TextureAt(slot.texture) != nullptr;
        return filled;
    }
};

// A sound file reaches the host: III by path, VC and SA through one stream,
// closed once.
TEST_F(CheckedDictionaryTest, ASoundFileIsReadByTheHostsOwnRoutines) {
    Put(Sound());
    theIconAtlas.Load();
    const std::vector<std::string> expected =
        kModuleEdition == Edition::III ? std::vector<std::string>{"load"}
                                       : std::vector<std::string>{"open", "find", "read", "close"};
    // The whole call log must match, so any extra or repeated call fails the test, including a
    // second close.
    EXPECT_EQ(host.DictionaryCalls(), expected);
    EXPECT_EQ(FilledSlots(), IconAtlas::kSlotCount);
}

TEST_F(CheckedDictionaryTest, ABrokenFileNeverReachesTheHostAndGivesAnEmptyDictionary) {
    const std::vector<std::uint8_t> sound = Sound();
    for (const Breakage& breakage : kBreakages) {
        SCOPED_TRACE(breakage.what);
        std::vector<std::uint8_t> bytes = sound;
        breakage.apply(bytes);
        Put(bytes);
        // The host's call log grows across iterations, so only the calls made after this point are
        // compared.
        const std::size_t before = host.DictionaryCalls().size();
        // The atlas is reset so that each Load starts without the previous iteration's dictionary.
        theIconAtlas = IconAtlas{};
        theIconAtlas.Load();
        const std::vector<std::string> calls(host.DictionaryCalls().begin() + static_cast<std::ptrdiff_t>(before),
                                             host.DictionaryCalls().end());
        // Only "create" may appear: the host makes an empty dictionary and never opens or loads
        // the broken file.
        EXPECT_EQ(calls, std::vector<std::string>{"create"});
        EXPECT_NE(theIconAtlas.dictionary, nullptr);
        EXPECT_EQ(FilledSlots(), 0);
    }
}

TEST_F(CheckedDictionaryTest, AFolderInThePlaceOfTheFileNeverReachesTheHost) {
    // A directory at the file's path must be treated like a missing file: only an empty dictionary
    // is created.
    fs::create_directory(File());
    theIconAtlas.Load();
    EXPECT_EQ(host.DictionaryCalls(), std::vector<std::string>{"create"});
    EXPECT_EQ(FilledSlots(), 0);
}

}  // namespace
}  // namespace frame
