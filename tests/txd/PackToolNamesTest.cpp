// The pack tool and the names of pictures and textures: names that belong to
// another edition are said once (and pack writes nothing without --force),
// nearest-name suggestions keep to the colour or grey variant the name asks
// for, and --gray-from-colour makes a station's missing grey icon.
#include "tests/txd/PackToolFixture.h"

namespace fs = std::filesystem;
using namespace packtest;

namespace {

// Names and the edition they are packed or listed for.
struct EditionCase {
    // The case's own subfolder under the test's folder, so each row packs its pictures and writes
    // out.txd apart from the rows before it.
    const char* label;
    std::vector<std::string> names;
    const char* command;        // "pack --edition vc" or "list --edition vc"
    // The exit status expected: 1 where pack refuses another edition's names without --force, 0
    // where it goes on or only lists.
    int status;
    const char* once;           // said exactly once on standard error, or ""
    std::size_t nameWarnings;   // "no ... icon is named" warnings
    bool written;               // pack wrote its dictionary
};

// SA icon names with the off button, which every edition has, and one of
// nobody's: six of seven are SA's.
const std::vector<std::string> kSaNames = {"off_button", "radio_KDST", "radio_KDST_gray", "radio_csr",
                                           "radio_csr_gray", "radio_WCTR", "my_own"};
// Half of them VC's, half SA's: no edition has most of them.
const std::vector<std::string> kHalfAndHalf = {"emotion", "fever", "radio_csr", "radio_KDST"};

// In every row where the edition message is expected, no "icon is named" warning is: the one
// message stands in for them. Under pack_sa_names_for_vc, six of the seven names are no vc icon's,
// yet the count is 0. Under pack_sa_names_for_sa, only my_own is unknown, so the count is 1. Under
// pack_half_and_half, radio_csr and radio_KDST are no vc names, so it is 2.
const EditionCase kEditionCases[] = {
    {.label = "pack_sa_names_for_vc", .names = kSaNames, .command = "pack --edition vc", .status = 1,
     .once = "these are SA icon names; use --edition sa", .nameWarnings = 0, .written = false},
    {.label = "pack_sa_names_for_vc_forced", .names = kSaNames, .command = "pack --force --edition vc", .status = 0,
     .once = "warning: these are SA icon names; use --edition sa", .nameWarnings = 0, .written = true},
    {.label = "pack_sa_names_for_iii", .names = kSaNames, .command = "pack --edition iii", .status = 1,
     .once = "these are SA icon names; use --edition sa", .nameWarnings = 0, .written = false},
    {.label = "pack_iii_names_for_sa", .names = {"kjah", "kjah_gray", "lips", "rise_gray", "my_own"},
     .command = "pack --edition sa", .status = 1, .once = "these are III icon names; use --edition iii",
     .nameWarnings = 0, .written = false},
    {.label = "pack_sa_names_for_sa", .names = kSaNames, .command = "pack --edition sa", .status = 0, .once = "",
     .nameWarnings = 1, .written = true},
    {.label = "pack_half_and_half", .names = kHalfAndHalf, .command = "pack --edition vc", .status = 0, .once = "",
     .nameWarnings = 2, .written = true},
    {.label = "list_sa_names_for_vc", .names = kSaNames, .command = "list --edition vc", .status = 0,
     .once = "warning: these are SA icon names; use --edition sa", .nameWarnings = 0, .written = false},
    {.label = "list_half_and_half", .names = kHalfAndHalf, .command = "list --edition vc", .status = 0, .once = "",
     .nameWarnings = 2, .written = false},
};

// Counts matches that may overlap, because the search resumes one past each match's start: "aa" is
// found twice in "aaa". Each use here passes a non-empty part.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST_F(PackTool, NamesOfAnotherEditionAreSaidOnce) {
    for (const EditionCase& c : kEditionCases) {
        // One subfolder per row inside the single test folder; the rows run in turn within one
        // test and share the fixture's out.txt and err.txt.
        const fs::path dir = dir_ / c.label;
        fs::create_directories(dir / "icons");
        std::vector<txdtest::Native> natives;
        for (const std::string& name : c.names) {
            // Every picture gets the same 2x2 random pixels; only the file names matter to these
            // checks.
            WritePng(dir / "icons" / (name + ".png"), RandomPng(2, 2, 30));
            natives.push_back(Flat(name, {1, 2, 3, 255}));
        }
        // The dictionary holds the same names as the pictures, so the list rows see the names the
        // pack rows see.
        WriteBytes(dir / "listed.txd", DictionaryWithStamp(natives, 0x1003FFFF));
        // A prefix test: pack rows get the icons folder and an output path, and list rows get
        // listed.txd alone.
        const bool packs = std::string(c.command).rfind("pack", 0) == 0;
        const std::string out = "'" + (dir / "out.txd").string() + "'";
        const ToolRun run = Tool(std::string(c.command) + " " +
                                 (packs ? "'" + (dir / "icons").string() + "' " + out
                                        : "'" + (dir / "listed.txd").string() + "'"));
        EXPECT_EQ(run.status, c.status) << c.label << ": " << run.err;
        // An empty once means no edition message may appear at all; the shared tail "icon names;
        // use --edition" matches the message for any edition, with or without "warning: ".
        if (*c.once != '\0') {
            EXPECT_EQ(Occurrences(run.err, c.once), 1u) << c.label << ": " << run.err;
        } else {
            EXPECT_EQ(Occurrences(run.err, "icon names; use --edition"), 0u) << c.label << ": " << run.err;
        }
        EXPECT_EQ(Occurrences(run.err, "icon is named"), c.nameWarnings) << c.label << ": " << run.err;
        // Only pack writes out.txd. Where written is false, the refusal is shown to leave no
        // dictionary behind.
        if (packs) {
            EXPECT_EQ(fs::exists(dir / "out.txd"), c.written) << c.label;
        }
    }
}

// A picture's name and the icon name suggested for it.
struct NearestCase {
    const char* name;
    const char* nearest;
};

// The suggestions hold across letter case, "grey" for "gray", a hyphen or space for the
// underscore, a missing separator, and swapped letters.
const NearestCase kNearestCases[] = {
    {"radio_KDST copy", "radio_KDST"},           // not the grey variant, though fewer edits away
    {"radio_KDST_gray copy", "radio_KDST_gray"},
    {"radio_kdst_grey", "radio_KDST_gray"},
    {"Radio_CSR-Grey", "radio_csr_gray"},
    {"radio_csrgray", "radio_csr_gray"},
    {"radoi_wctr", "radio_WCTR"},
    {"off button", "off_button"},
};

TEST_F(PackTool, NearestNamesKeepToTheColourOrGreyVariantTheNameAsksFor) {
    fs::create_directories(dir_ / "icons");
    // All pictures are 1x1 with one seed; only their names are under test.
    for (const NearestCase& c : kNearestCases)
        WritePng(dir_ / "icons" / (std::string(c.name) + ".png"), RandomPng(1, 1, 31));
    // Unknown names are warnings only, so the pack still exits 0.
    const ToolRun pack = Tool("pack --edition sa " + Path("icons") + " " + Path("radio_sa.txd"));
    ASSERT_EQ(pack.status, 0) << pack.err;
    for (const NearestCase& c : kNearestCases) {
        // The whole warning is matched: the picture's path, the edition in lower case, the name as
        // written and the suggestion in quotes.
        const std::string warning = (dir_ / "icons").string() + "/" + c.name + ".png: warning: no sa icon is named \"" +
                                    c.name + "\" (nearest: \"" + c.nearest + "\")";
        EXPECT_NE(pack.err.find(warning), std::string::npos) << warning << "\n" << pack.err;
    }
}

// The luma of an 8-bit colour: (299 R + 587 G + 114 B) / 1000, rounded half up.
std::uint8_t Luma(const std::uint8_t* rgb) {
    // Adding 500 before the integer division rounds half up. For (10, 20, 30): 2990 + 11740 + 3420
    // = 18150, plus 500 is 18650, giving 18. White (255, 255, 255) gives 255500 / 1000 = 255.
    return static_cast<std::uint8_t>((299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2] + 500) / 1000);
}

TEST_F(PackTool, GrayFromColourMakesOnlyTheGreyIconsThatHaveNoPicture) {
    fs::create_directories(dir_ / "icons");
    const Png kdst = RandomPng(4, 3, 32);
    WritePng(dir_ / "icons" / "radio_KDST.png", kdst);
    // The picture is named in capitals. The grey icon made from it is reported as off_button_gray,
    // while the message gives the picture's path as it stands.
    WritePng(dir_ / "icons" / "OFF_BUTTON.png", RandomPng(2, 2, 33));
    const Png ownGrey = RandomPng(2, 2, 34);
    // radio_csr has its own grey picture, which must survive unchanged rather than be made from
    // the colour one.
    WritePng(dir_ / "icons" / "radio_csr.png", RandomPng(2, 2, 35));
    WritePng(dir_ / "icons" / "radio_csr_gray.png", ownGrey);
    // The grey picture of RLS is spelled in other letters and still counts as present, so nothing
    // is made for it. "made " therefore appears only for KDST and off_button.
    WritePng(dir_ / "icons" / "radio_RLS.png", RandomPng(2, 2, 36));
    WritePng(dir_ / "icons" / "RADIO_rls_GRAY.png", RandomPng(2, 2, 37));
    // my_own is no sa icon name, so no grey picture is made from it.
    WritePng(dir_ / "icons" / "my_own.png", RandomPng(2, 2, 38));

    // Without --gray-from-colour nothing is made, and the grey icon of KDST is still reported
    // missing.
    const ToolRun plain = Tool("pack --edition sa " + Path("icons") + " " + Path("plain.txd"));
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(CountPrefix(plain, "made "), 0u) << plain.out;
    EXPECT_TRUE(HasLine(plain, "missing icon: radio_KDST_gray (the grey icon of station KDST)")) << plain.out;

    const ToolRun pack = Tool("pack --gray-from-colour --edition sa " + Path("icons") + " " + Path("radio_sa.txd"));
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(CountPrefix(pack, "made "), 2u) << pack.out;
    EXPECT_TRUE(HasLine(pack, "made radio_KDST_gray from the colour picture " +
                                  (dir_ / "icons" / "radio_KDST.png").string()))
        << pack.out;
    EXPECT_TRUE(HasLine(pack, "made off_button_gray from the colour picture " +
                                  (dir_ / "icons" / "OFF_BUTTON.png").string()))
        << pack.out;
    // The made grey texture keeps its colour picture's 4x3 size and is stored as 8888 with one
    // level.
    EXPECT_TRUE(HasLine(pack, "packed radio_KDST_gray 4x3 8888 1 level")) << pack.out;
    EXPECT_EQ(CountPrefix(pack, "missing icon: radio_KDST_gray "), 0u) << pack.out;

    const ToolRun unpack = Tool("unpack " + Path("radio_sa.txd") + " " + Path("back"));
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    const Png grey = ReadPng(dir_ / "back" / "radio_KDST_gray.png");
    ASSERT_EQ(grey.rgba.size(), kdst.rgba.size());
    // The pixels are RGBA with a stride of 4. Each grey pixel's R, G and B equal the colour
    // pixel's luma, and its alpha is copied unchanged.
    for (std::size_t i = 0; i < kdst.rgba.size(); i += 4) {
        const std::uint8_t luma = Luma(&kdst.rgba[i]);
        EXPECT_EQ(grey.rgba[i], luma) << "pixel " << i / 4;
        EXPECT_EQ(grey.rgba[i + 1], luma) << "pixel " << i / 4;
        EXPECT_EQ(grey.rgba[i + 2], luma) << "pixel " << i / 4;
        EXPECT_EQ(grey.rgba[i + 3], kdst.rgba[i + 3]) << "pixel " << i / 4;
    }
    // The grey picture supplied for radio_csr comes back byte for byte, so it was packed as given.
    EXPECT_EQ(ReadPng(dir_ / "back" / "radio_csr_gray.png").rgba, ownGrey.rgba);
    EXPECT_FALSE(fs::exists(dir_ / "back" / "radio_RLS_gray.png"));
    EXPECT_FALSE(fs::exists(dir_ / "back" / "my_own_gray.png"));
}

}  // namespace
