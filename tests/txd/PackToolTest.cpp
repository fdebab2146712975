// radio-slider-pack run as a process: pack a folder of PNGs, list and unpack
// the result, and the exit codes and messages for bad files and bad usage.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <zlib.h>

#include <cstdio>
#include <map>
#include <optional>

#include "tests/txd/PackToolFixture.h"

namespace fs = std::filesystem;
using namespace packtest;

namespace {

TEST_F(PackTool, PacksListsAndUnpacksAFolderOfPngs) {
    fs::create_directories(dir_ / "icons");
    // There are four pictures. "extra" is no vc icon name, and "fever" is 2x3 while "fever_gray"
    // is 1x1, which sets off the size warning checked below.
    const std::map<std::string, Png> images{
        {"emotion", RandomPng(8, 4, 1)}, {"fever_gray", RandomPng(1, 1, 2)}, {"extra", RandomPng(3, 5, 3)},
        {"fever", RandomPng(2, 3, 4)}};  // a size other than its grey picture's
    for (const auto& [name, image] : images) WritePng(dir_ / "icons" / (name + ".png"), image);
    // A file without the .png ending is ignored: the packed count below stays at 4.
    std::ofstream(dir_ / "icons" / "notes.txt") << "not an image";

    const ToolRun pack = Tool("pack --edition vc " + Path("icons") + " " + Path("radio_vc.txd"));
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_TRUE(HasLine(pack, "packed emotion 8x4 8888 1 level")) << pack.out;
    EXPECT_TRUE(HasLine(pack, "packed extra 3x5 8888 1 level")) << pack.out;
    EXPECT_TRUE(HasLine(pack, "packed fever_gray 1x1 8888 1 level")) << pack.out;
    EXPECT_TRUE(HasLine(pack, "packed fever 2x3 8888 1 level")) << pack.out;
    EXPECT_EQ(CountPrefix(pack, "packed "), 4u);
    // Three of the four pictures are vc icons ("extra" is not), leaving 24 - 3 = 21 missing icons.
    EXPECT_TRUE(HasLine(pack, "3 of 24 vc icons present")) << pack.out;
    EXPECT_EQ(CountPrefix(pack, "missing icon: "), 21u);
    EXPECT_TRUE(HasLine(pack, "missing icon: 810vcn (the colour icon of station 810)")) << pack.out;
    EXPECT_TRUE(HasLine(pack, "missing icon: wildstyle_gray (the grey icon of station WILD)")) << pack.out;
    EXPECT_EQ(CountPrefix(pack, "missing icon: emotion "), 0u);
    EXPECT_EQ(CountPrefix(pack, "missing icon: fever_gray "), 0u);
    EXPECT_NE(pack.err.find("radio-slider-pack: " + (dir_ / "icons" / "fever_gray.png").string() +
                            ": warning: the grey picture is 1x1 but its colour picture " +
                            (dir_ / "icons" / "fever.png").string() +
                            " is 2x3; packed all the same (keep a station's two pictures the same size)\n"),
              std::string::npos)
        << pack.err;
    // The size warning only pairs a grey picture with its colour one. "emotion" has no grey
    // picture, so standard error never names it.
    EXPECT_EQ(pack.err.find("emotion"), std::string::npos) << pack.err;  // no grey picture to differ from

    // --edition is accepted after the file argument as well as before it.
    const ToolRun list = Tool("list " + Path("radio_vc.txd") + " --edition vc");
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(HasLine(list, "emotion 8x4 8888 1 level")) << list.out;
    EXPECT_TRUE(HasLine(list, "extra 3x5 8888 1 level")) << list.out;
    EXPECT_TRUE(HasLine(list, "fever_gray 1x1 8888 1 level")) << list.out;
    EXPECT_EQ(CountPrefix(list, "missing icon: "), 21u);
    EXPECT_TRUE(HasLine(list, "missing icon: wildstyle_gray (the grey icon of station WILD)")) << list.out;

    const ToolRun plain = Tool("list " + Path("radio_vc.txd"));
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Without --edition there is no icon accounting: one dictionary line plus one line per
    // texture, 1 + 4 = 5.
    EXPECT_EQ(plain.lines.size(), 5u) << plain.out;
    EXPECT_EQ(plain.lines[0],
              "dictionary: version 0x34003, build 0xFFFF, platform 8 (the older PC platform), 4 textures");

    const ToolRun unpack = Tool("unpack " + Path("radio_vc.txd") + " " + Path("back"));
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    EXPECT_EQ(CountPrefix(unpack, "wrote "), 4u);
    // An 8888 texture round-trips exactly: each unpacked picture has the size and RGBA bytes that
    // were packed.
    for (const auto& [name, image] : images) {
        const Png back = ReadPng(dir_ / "back" / (name + ".png"));
        EXPECT_EQ(back.width, image.width) << name;
        EXPECT_EQ(back.height, image.height) << name;
        EXPECT_EQ(back.rgba, image.rgba) << name;
    }
}

TEST_F(PackTool, CompressesWithMipmapsAndMatchesIconNamesIgnoringCase) {
    fs::create_directories(dir_ / "icons");
    WritePng(dir_ / "icons" / "radio_kdst.png", RandomPng(8, 8, 4));
    // Both the icon name and the .PNG ending are matched regardless of letter case.
    WritePng(dir_ / "icons" / "OFF_BUTTON.PNG", RandomPng(4, 4, 5));
    const ToolRun pack = Tool("pack --edition sa --dxt5 --mipmaps " + Path("icons") + " " + Path("radio_sa.txd"));
    ASSERT_EQ(pack.status, 0) << pack.err;
    // Mipmaps halve down to 1 pixel: 8x8 gives 8, 4, 2, 1, which is 4 levels, and 4x4 gives 4, 2,
    // 1, which is 3 levels.
    EXPECT_TRUE(HasLine(pack, "packed radio_kdst 8x8 DXT5 4 levels")) << pack.out;
    EXPECT_TRUE(HasLine(pack, "packed OFF_BUTTON 4x4 DXT5 3 levels")) << pack.out;
    EXPECT_TRUE(HasLine(pack, "2 of 26 sa icons present")) << pack.out;
    EXPECT_EQ(CountPrefix(pack, "missing icon: radio_KDST "), 0u);
    EXPECT_TRUE(HasLine(pack, "missing icon: radio_KDST_gray (the grey icon of station KDST)")) << pack.out;

    // The same dictionary checked against iii's table: only OFF_BUTTON's texture is an iii icon.
    const ToolRun list = Tool("list --edition iii " + Path("radio_sa.txd"));
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(HasLine(list, "1 of 22 iii icons present")) << list.out;  // off_button is in both tables
}

// 4-bit palettised textures in both forms: one index a byte with depth 8, as
// public PC dictionaries store them, and two indices a byte with depth 4.
TEST_F(PackTool, ListsAndUnpacksFourBitPalettisedTexturesOfEitherForm) {
    // Entry i is R = 16 i, G = 7, B = 255 - i, opaque; the colour of index i in the unpacked picture.
    const auto entry = [](std::uint32_t i) {
        // Index 0 gives (0, 7, 255, 255) and index 15 gives (240, 7, 240, 255), so every index
        // used maps to a distinct colour.
        return std::vector<std::uint8_t>{std::uint8_t(i * 16), 7, std::uint8_t(255 - i), 255};
    };
    txdtest::Bytes palette;
    // The palette holds 32 entries of 4 bytes each.
    for (std::uint32_t i = 0; i < 32; ++i) {
        const std::vector<std::uint8_t> e = entry(i);
        palette.insert(palette.end(), e.begin(), e.end());
    }
    txdtest::Native wide;
    wide.name = "emotion";
    wide.raster = 0x4500;
    wide.width = 3;
    wide.height = 2;
    wide.depth = 8;
    wide.palette = palette;
    // In the wide form there is one index per byte: six bytes for the 3x2 pixels.
    wide.levels = {txdtest::Bytes{0, 1, 2, 13, 14, 15}};
    txdtest::Native packed = wide;
    packed.name = "fever";
    packed.depth = 4;
    // In the packed form there are two indices per byte, low nibble first: 0x10 gives 0 then 1,
    // 0xD2 gives 2 then 13, and 0xFE gives 14 then 15. That is the same index sequence as the wide
    // form.
    packed.levels = {txdtest::Bytes{0x10, 0xD2, 0xFE}};
    // The listing below shows this stamp as version 0x33002, build 0xFFFF.
    WriteBytes(dir_ / "radio_vc.txd", DictionaryWithStamp({wide, packed}, 0x0C02FFFF));

    const ToolRun list = Tool("list --edition vc " + Path("radio_vc.txd"));
    ASSERT_EQ(list.status, 0) << list.err;
    // Neither form draws a warning on standard error.
    EXPECT_EQ(list.err, "");
    EXPECT_TRUE(HasLine(list, "dictionary: version 0x33002, build 0xFFFF, platform 8 (the older PC platform), 2 "
                              "textures"))
        << list.out;
    EXPECT_TRUE(HasLine(list, "emotion 3x2 PAL4 1 level")) << list.out;
    EXPECT_TRUE(HasLine(list, "fever 3x2 PAL4 1 level")) << list.out;

    const ToolRun unpack = Tool("unpack " + Path("radio_vc.txd") + " " + Path("back"));
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    std::vector<std::uint8_t> expected;
    // The expected picture is built from the same index sequence through the same palette
    // function, so both textures must unpack to it.
    for (std::uint32_t index : {0, 1, 2, 13, 14, 15}) {
        const std::vector<std::uint8_t> e = entry(index);
        expected.insert(expected.end(), e.begin(), e.end());
    }
    for (const char* name : {"emotion", "fever"}) {
        const Png back = ReadPng(dir_ / "back" / (std::string(name) + ".png"));
        EXPECT_EQ(back.width, 3u) << name;
        EXPECT_EQ(back.rgba, expected) << name;
    }
}

// A folder, a pipe and a device among the pictures are skipped (a pipe never
// waited on), and so are links that lead nowhere; wine's folder listing
// holds no such link, so the Windows build's run has none of their lines.
class PackToolSkips : public PackTool {
protected:
    // The Linux and Windows tests share this body; windows_ decides which lines are expected.
    void SkipsFolderEntriesItCannotInspect() {
        fs::create_directories(dir_ / "icons");
        WritePng(dir_ / "icons" / "lips.png", RandomPng(2, 2, 7));
        // A link that points at itself cannot be resolved, and gone.png's link points at nothing.
        // Both are the "cannot inspect it" kind.
        fs::create_symlink("loop.png", dir_ / "icons" / "loop.png");
        fs::create_symlink("nowhere", dir_ / "icons" / "gone.png");
        fs::create_directories(dir_ / "icons" / "folder.png");
        // A pipe named like a picture: opening it for reading would block with no writer, so it
        // must be skipped without being opened.
        ASSERT_EQ(mkfifo((dir_ / "icons" / "pipe.png").c_str(), 0644), 0);
        // The device is reached through a link, so the kind of file is judged after the link is
        // followed.
        fs::create_symlink("/dev/null", dir_ / "icons" / "device.png");
        const ToolRun pack = Tool("pack --edition iii " + Path("icons") + " " + Path("radio_iii.txd"));
        ASSERT_EQ(pack.status, 0) << pack.err;
        EXPECT_EQ(CountPrefix(pack, "packed "), 1u) << pack.out;
        EXPECT_TRUE(HasLine(pack, "packed lips 2x2 8888 1 level")) << pack.out;
        std::vector<std::string> lines = {"folder.png: warning: skipped: not a regular file",
                                          "pipe.png: warning: skipped: not a regular file",
                                          "device.png: warning: skipped: not a regular file"};
        // These lines end in a system error text that varies, so only their fixed part is matched.
        if (!windows_) {
            lines.push_back("loop.png: warning: skipped: cannot inspect it: ");
            lines.push_back("gone.png: warning: skipped: cannot inspect it: ");
        }
        // Each expected line is searched for with the icons folder's path in front, as the tool
        // prints it.
        for (const std::string& line : lines)
            EXPECT_NE(pack.err.find((dir_ / "icons").string() + "/" + line), std::string::npos) << pack.err;
    }
};

TEST_F(PackToolSkips, FolderEntriesItCannotInspectWithAWarning) { SkipsFolderEntriesItCannotInspect(); }

TEST_F(PackToolSkips, FolderEntriesItCannotInspectWithAWarningOnWindows) {
    if (!HasWindowsBuild()) GTEST_SKIP() << "no Windows build of the pack tool (the release tree is not given)";
    UseWindowsBuild();
    SkipsFolderEntriesItCannotInspect();
}

// Every picture is read before anything is written: one bad picture among
// good ones is named, and the dictionary there stays as it was.
TEST_F(PackTool, OneBadPictureAmongGoodOnesIsNamedAndNothingIsWritten) {
    fs::create_directories(dir_ / "icons");
    WritePng(dir_ / "icons" / "kjah.png", RandomPng(2, 2, 13));
    // An empty lips.png sits between two good pictures.
    std::ofstream(dir_ / "icons" / "lips.png");
    WritePng(dir_ / "icons" / "rise.png", RandomPng(2, 2, 14));
    // --overwrite is given, so an existing dictionary is no bar; the refusal can only come from
    // the bad picture.
    std::ofstream(dir_ / "radio_iii.txd") << "the pack that was there";
    const ToolRun pack = Tool("pack --edition iii --overwrite " + Path("icons") + " " + Path("radio_iii.txd"));
    EXPECT_EQ(pack.status, 1);
    // Standard error holds exactly this one line: only the bad picture is named, and nothing is
    // said of the good ones or of writing.
    EXPECT_EQ(pack.err, "radio-slider-pack: " + (dir_ / "icons" / "lips.png").string() +
                            ": the file is empty, not a PNG picture\n");
    EXPECT_EQ(Slurp(dir_ / "radio_iii.txd"), "the pack that was there");
}

// The Windows build also meets the picture by a Windows path in other letters
// (wine finds names on drive Z: in any letter case, as Windows does).
class PackToolOverInput : public PackTool {
protected:
    void RefusesToWriteOverOneOfItsInputPictures() {
        fs::create_directories(dir_ / "icons");
        WritePng(dir_ / "icons" / "lips.png", RandomPng(2, 2, 8));
        WritePng(dir_ / "icons" / "rise.png", RandomPng(3, 1, 9));
        const std::string before = Slurp(dir_ / "icons" / "rise.png");
        // link.txd is a symbolic link to one of the input pictures.
        fs::create_symlink(dir_ / "icons" / "rise.png", dir_ / "link.txd");
        std::vector<std::string> outs;
        // The same picture reached three ways: directly, through "..", and through the link.
        for (const char* out : {"icons/rise.png", "icons/../icons/rise.png", "link.txd"}) outs.push_back(out);
        if (windows_) outs.push_back(WinePath(dir_) + "\\ICONS\\Rise.PNG");
        for (const std::string& out : outs) {
            // A path with backslashes is passed quoted as it stands, not joined to the test
            // folder.
            const bool windowsPath = out.find('\\') != std::string::npos;
            const ToolRun pack = Tool("pack --edition iii " + Path("icons") + " " + (windowsPath ? ShellQuote(out) : Path(out)));
            // Writing over an input ends with status 2, not the status 1 of the other refusals
            // here.
            EXPECT_EQ(pack.status, 2) << out;
            // On Windows only the message's two fixed parts are matched, not the paths in it.
            if (windows_) {
                EXPECT_NE(pack.err.find(" over the picture "), std::string::npos) << pack.err;
                EXPECT_NE(pack.err.find("; nothing written"), std::string::npos) << pack.err;
            } else {
                // The output is named as given (with ".." kept), and the picture by its own path.
                EXPECT_EQ(pack.err, "radio-slider-pack: cannot write the dictionary " + (dir_ / out).string() +
                                        " over the picture " + (dir_ / "icons" / "rise.png").string() +
                                        "; nothing written\n");
            }
            // The picture's bytes are unchanged after each attempt.
            EXPECT_EQ(Slurp(dir_ / "icons" / "rise.png"), before) << out;
        }
    }
};

TEST_F(PackToolOverInput, RefusesToWriteOverOneOfItsInputPictures) { RefusesToWriteOverOneOfItsInputPictures(); }

TEST_F(PackToolOverInput, RefusesToWriteOverOneOfItsInputPicturesOnWindows) {
    if (!HasWindowsBuild()) GTEST_SKIP() << "no Windows build of the pack tool (the release tree is not given)";
    UseWindowsBuild();
    RefusesToWriteOverOneOfItsInputPictures();
}

TEST_F(PackTool, UnpackGivesTexturesWhosePictureNamesMeetDistinctFiles) {
    // "a/b" comes first but "a_b" keeps its own name; "A_b~2" is taken too, ignoring case.
    WriteBytes(dir_ / "names.txd", DictionaryWithStamp({Flat("a/b", {1, 2, 3, 255}), Flat("a_b", {4, 5, 6, 255}),
                                                        Flat("A_b~2", {7, 8, 9, 255})},
                                                       0x1003FFFF));
    const ToolRun unpack = Tool("unpack " + Path("names.txd") + " " + Path("back"));
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    EXPECT_EQ(CountPrefix(unpack, "wrote "), 3u) << unpack.out;
    // Flat's bytes are BGRA, so {4, 5, 6, 255} unpacks as RGBA {6, 5, 4, 255}. The same swap holds
    // for the two checks below.
    EXPECT_EQ(ReadPng(dir_ / "back" / "a_b.png").rgba, (std::vector<std::uint8_t>{6, 5, 4, 255}));
    EXPECT_EQ(ReadPng(dir_ / "back" / "A_b~2.png").rgba, (std::vector<std::uint8_t>{9, 8, 7, 255}));
    // "a/b" becomes "a_b" with the slash replaced. That collides with the later "a_b", and "a_b~2"
    // collides with "A_b~2" ignoring case, so it is written as "a_b~3".
    EXPECT_EQ(ReadPng(dir_ / "back" / "a_b~3.png").rgba, (std::vector<std::uint8_t>{3, 2, 1, 255}));
    EXPECT_NE(unpack.err.find("warning: texture \"a/b\" is written as a_b~3.png"), std::string::npos) << unpack.err;
}

TEST_F(PackTool, UnpackReplacesNoFileThatIsThereUnlessToldTo) {
    WriteBytes(dir_ / "radio_iii.txd", DictionaryWithStamp({Flat("lips", {1, 2, 3, 255}), Flat("rise", {4, 5, 6, 255})},
                                                           0x0800FFFF));
    fs::create_directories(dir_ / "back");
    std::ofstream(dir_ / "back" / "rise.png") << "my own picture";
    // One existing file stops the whole unpack: lips.png is not written either, though only
    // rise.png was in the way.
    const ToolRun refused = Tool("unpack " + Path("radio_iii.txd") + " " + Path("back"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find((dir_ / "back" / "rise.png").string() + ": exists already; nothing written"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(Slurp(dir_ / "back" / "rise.png"), "my own picture");
    EXPECT_FALSE(fs::exists(dir_ / "back" / "lips.png"));

    // With --overwrite, the existing rise.png is replaced by the texture's picture.
    const ToolRun replaced = Tool("unpack --overwrite " + Path("radio_iii.txd") + " " + Path("back"));
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(ReadPng(dir_ / "back" / "rise.png").rgba, (std::vector<std::uint8_t>{6, 5, 4, 255}));
}

TEST_F(PackTool, PackReplacesNoDictionaryThatIsThereUnlessToldTo) {
    fs::create_directories(dir_ / "icons");
    WritePng(dir_ / "icons" / "lips.png", RandomPng(2, 2, 19));
    std::ofstream(dir_ / "radio_iii.txd") << "my own pack";
    const ToolRun refused = Tool("pack --edition iii " + Path("icons") + " " + Path("radio_iii.txd"));
    EXPECT_EQ(refused.status, 1);
    // Standard error is exactly this line, which names the option that would allow the write.
    EXPECT_EQ(refused.err, "radio-slider-pack: " + (dir_ / "radio_iii.txd").string() +
                               ": exists already; nothing written (--overwrite replaces it)\n");
    EXPECT_EQ(Slurp(dir_ / "radio_iii.txd"), "my own pack");

    const ToolRun replaced = Tool("pack --edition iii --overwrite " + Path("icons") + " " + Path("radio_iii.txd"));
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_TRUE(HasLine(replaced, "packed lips 2x2 8888 1 level")) << replaced.out;
}

TEST_F(PackTool, ControlCharactersInNamesAreEscaped) {
    // The third name is the first one in other letters, so the reader keeps only two textures. The
    // header below says "2 textures" though three are stored.
    WriteBytes(dir_ / "radio_iii.txd",
               DictionaryWithStamp({Flat("\x1b[2Jclear", {1, 2, 3, 255}), Flat("back\\slash\x7f", {1, 2, 3, 255}),
                                    Flat("\x1B[2jCLEAR", {1, 2, 3, 255})},
                                   0x310));
    const ToolRun list = Tool("list --edition iii " + Path("radio_iii.txd"));
    ASSERT_EQ(list.status, 0) << list.err;
    // This stamp is listed with no build part, unlike the stamps ending in FFFF elsewhere.
    EXPECT_TRUE(HasLine(list, "dictionary: version 0x310, platform 8 (the older PC platform), 2 textures")) << list.out;
    EXPECT_TRUE(HasLine(list, "\\u001b[2Jclear 1x1 8888 1 level")) << list.out;
    EXPECT_TRUE(HasLine(list, "back\\\\slash\\u007f 1x1 8888 1 level")) << list.out;
    // The reader's warning about the third (a name taken already) and the tool's about unknown names.
    EXPECT_NE(list.err.find("texture 3 \"\\u001b[2jCLEAR\": skipped"), std::string::npos) << list.err;
    EXPECT_NE(list.err.find("no iii icon is named \"\\u001b[2Jclear\""), std::string::npos) << list.err;
    // No raw ESC byte reaches either stream, so no escape sequence can act on the terminal.
    EXPECT_EQ(list.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(list.err.find('\x1b'), std::string::npos);
}

TEST_F(PackTool, WarnsWhereTheFormatOrANameDoesNotSuitTheEdition) {
    fs::create_directories(dir_ / "icons");
    WritePng(dir_ / "icons" / "fevr.png", RandomPng(2, 2, 10));
    WritePng(dir_ / "icons" / "FEVER_gray.png", RandomPng(2, 2, 11));
    // The edition "SA" is accepted in capitals, and the output file bears vc's name, which is what
    // draws the first warning below.
    const ToolRun sa = Tool("pack --edition SA " + Path("icons") + " " + Path("radio_vc.txd"));
    ASSERT_EQ(sa.status, 0) << sa.err;
    const std::string out = (dir_ / "radio_vc.txd").string();
    EXPECT_NE(sa.err.find(out + ": warning: this is the file vc loads, but the dictionary is written for sa"),
              std::string::npos)
        << sa.err;
    EXPECT_NE(sa.err.find("format version 0x36003 does not suit vc, whose files carry 0x33002 or 0x34003"),
              std::string::npos)
        << sa.err;
    // Both textures are counted in one message rather than warned about one by one.
    EXPECT_NE(sa.err.find("2 textures have platform 9, which does not suit vc (platform 8)"), std::string::npos)
        << sa.err;
    EXPECT_NE(sa.err.find("fevr.png: warning: no sa icon is named \"fevr\""), std::string::npos) << sa.err;

    const ToolRun asVc = Tool("list --edition Vc " + Path("radio_vc.txd"));
    ASSERT_EQ(asVc.status, 0) << asVc.err;
    EXPECT_TRUE(HasLine(asVc, "dictionary: version 0x36003, build 0xFFFF, platform 9 (the newer PC platform), 2 "
                              "textures"))
        << asVc.out;
    EXPECT_NE(asVc.err.find("format version 0x36003 does not suit vc"), std::string::npos) << asVc.err;
    EXPECT_NE(asVc.err.find("no vc icon is named \"fevr\" (nearest: \"fever\")"), std::string::npos) << asVc.err;
    // "FEVER_gray" is a vc icon name in other letters, so listing for vc says nothing of it.
    EXPECT_EQ(asVc.err.find("FEVER_gray"), std::string::npos) << asVc.err;  // a vc icon name, in other letters

    // Read as sa's, the same file draws no "does not suit" warning.
    const ToolRun asSa = Tool("list --edition sa " + Path("radio_vc.txd"));
    ASSERT_EQ(asSa.status, 0) << asSa.err;
    EXPECT_EQ(asSa.err.find("does not suit"), std::string::npos) << asSa.err;

    // Packed for vc over the same file, the format warnings go, but the unknown name still draws
    // its warning and suggestion.
    const ToolRun vc = Tool("pack --edition vc --overwrite " + Path("icons") + " " + Path("radio_vc.txd"));
    ASSERT_EQ(vc.status, 0) << vc.err;
    EXPECT_EQ(vc.err.find("does not suit"), std::string::npos) << vc.err;
    EXPECT_NE(vc.err.find("fevr.png: warning: no vc icon is named \"fevr\" (nearest: \"fever\")"), std::string::npos)
        << vc.err;
}

// A palette picture of 8 bits or fewer a pixel with a palette of that many
// colours (grey steps) and those indices, rows packed as PNG packs them.
void WritePalettePng(const fs::path& path, std::uint32_t width, std::uint32_t height, int bitDepth,
                     std::uint32_t colours, const std::vector<std::uint8_t>& indices) {
    std::string rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each row is a filter byte of 0 followed by the packed indices rounded up to whole bytes.
        // Width 3 at 1 bit gives (3 + 7) / 8 = 1 byte, so the row is 2 bytes.
        std::string row((width * bitDepth + 7) / 8 + 1, '\0');  // filter byte 0 first
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t bit = x * bitDepth;
            // Indices fill each byte from its high bits. At 1 bit, pixel x = 2 shifts by 8 - 1 - 2
            // = 5, so palette1's second row is 0x20.
            row[1 + bit / 8] = static_cast<char>(row[1 + bit / 8] | indices[y * width + x] << (8 - bitDepth - bit % 8));
        }
        rows += row;
    }
    // The buffer is sized to zlib's bound and then cut to the compressed length.
    uLongf packedSize = compressBound(rows.size());
    std::string packed(packedSize, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                       reinterpret_cast<const Bytef*>(rows.data()), rows.size()),
              Z_OK);
    packed.resize(packedSize);
    std::string palette;
    // Each palette entry is three equal bytes, i * 40: 4 colours give 0, 40, 80 and 120.
    for (std::uint32_t i = 0; i < colours; ++i) palette += std::string(3, static_cast<char>(i * 40));
    // Colour type 3 is palette; compression, filter and interlace are all 0.
    const std::string header = Be32(width) + Be32(height) + std::string{char(bitDepth), 3, 0, 0, 0};
    std::ofstream(path, std::ios::binary) << "\x89PNG\r\n\x1a\n" << PngChunk("IHDR", header)
                                          << PngChunk("PLTE", palette) << PngChunk("IDAT", packed)
                                          << PngChunk("IEND", "");
}

// A 44-byte PNG: its header, then a text chunk that claims 2 GiB and holds 3 bytes.
void WriteLongTextPng(const fs::path& path) {
    // The signature is 8 bytes and the IHDR chunk is 4 + 4 + 13 + 4 = 25. The length is 4 and
    // "tEXtabc" is 7, making 44. The chunk has no CRC and the file ends inside it.
    const std::string header = Be32(2) + Be32(2) + std::string("\x08\x06\0\0\0", 5);
    std::ofstream(path, std::ios::binary) << "\x89PNG\r\n\x1a\n" << PngChunk("IHDR", header)
                                          << Be32(0x7FFFFFFF) << "tEXtabc";
}

// A dictionary of one 4-bit palettised texture of width x height, two
// indices a byte, all zero: its headers are written and the file is then
// extended to its size (no disk is used for the zeros).
void WriteLargePal4Dictionary(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    // Two indices per byte, rounded up. 32768 x 32768 gives 536870912 bytes, and 23170 x 23170
    // gives 268424450.
    const std::uint64_t levelBytes = (std::uint64_t(width) * height + 1) / 2;
    txdtest::Native texture;
    texture.name = "lips";
    texture.raster = 0x4500;
    texture.width = width;
    texture.height = height;
    texture.depth = 4;
    texture.palette = txdtest::Bytes(32 * 4, 255);
    // A 4-byte placeholder whose bytes are the last 4 of the file after the trim below; the
    // level's size is written there.
    texture.raw = {0, 0, 0, 0};  // the level's byte count, set below
    txdtest::Bytes file = txdtest::DictionaryFile({texture});
    // The native's and the dictionary's empty extensions are left out: the level is last.
    file.resize(file.size() - 24);
    // The size the file will have once the zero indices are added.
    const std::uint64_t size = file.size() + levelBytes;
    // The chunks' sizes: the dictionary's (its header at 0), the native's (at
    // 28, after the dictionary's struct) and the native's struct's (at 40).
    txdtest::Set32(&file, 4, std::uint32_t(size - 12));
    // Each chunk's size counts what follows its 12-byte header. The native chunk at 28 covers from
    // 40 on, and its struct at 40 covers from 52 on.
    txdtest::Set32(&file, 28 + 4, std::uint32_t(size - 40));
    txdtest::Set32(&file, 40 + 4, std::uint32_t(size - 52));
    // The level's byte count goes into the last 4 bytes, where the placeholder lies.
    txdtest::Set32(&file, file.size() - 4, std::uint32_t(levelBytes));
    WriteBytes(path, file);
    // Extending the file leaves the level as zeros: every index is 0.
    fs::resize_file(path, size);
}

// What a run gives: its exit status and a part of its standard error.
struct Outcome {
    int status;
    std::string errPart;  // {dir} stands for the test's folder
};

// One row of the failure table; args and errPart are expanded with the test's folder before use.
struct FailureCase {
    std::string label;
    std::string args;  // {dir} stands for the test's folder
    int status;
    std::string errPart;  // {dir} likewise
    // The Windows build's outcome where it differs: a 32-bit process holds less.
    std::optional<Outcome> onWindows = std::nullopt;
    // False for a case only the Windows build is run on: the Linux build
    // would take the gigabytes it claims.
    bool onLinux = true;
};

class PackToolFails : public PackTool, public ::testing::WithParamInterface<FailureCase> {
protected:
    void Check(const FailureCase& c);
};

TEST_P(PackToolFails, WithItsExitCodeAndMessage) { Check(GetParam()); }

// Every fixture file is made for every row, so any row may name any of them.
void PackToolFails::Check(const FailureCase& c) {
    std::ofstream(dir_ / "garbage.txd") << "this is no texture dictionary at all";
    std::ofstream(dir_ / "empty.txd");
    ASSERT_EQ(mkfifo((dir_ / "pipe.txd").c_str(), 0644), 0);
    fs::create_directories(dir_ / "broken");
    std::ofstream(dir_ / "broken" / "bad.png") << "not a png";
    fs::create_directories(dir_ / "nopngs");
    fs::create_directories(dir_ / "odd");
    WritePng(dir_ / "odd" / "lips.png", RandomPng(3, 5, 6));
    fs::create_directories(dir_ / "huge");
    WriteLyingPng(dir_ / "huge" / "lips.png", 65535, 65535);
    fs::create_directories(dir_ / "hugecut");
    WriteLyingPng(dir_ / "hugecut" / "lips.png", 65535, 65535);
    // 8 + 25 bytes take the file through IHDR, and IDAT's data starts at 41. Cutting at 50 ends
    // the file inside that data.
    fs::resize_file(dir_ / "hugecut" / "lips.png", 50);  // within the IDAT chunk's data
    fs::create_directories(dir_ / "short");
    // 4000x4000 is within the 8192 limit, but the 68-byte file is far too short for it; this is
    // the row the "shorter than its size" message names.
    WriteLyingPng(dir_ / "short" / "lips.png", 4000, 4000);
    WriteBytes(dir_ / "one.txd", txdtest::DictionaryFile({Flat("lips", {1, 2, 3, 255})}));
    fs::create_directories(dir_ / "taken" / "lips.png");
    fs::create_directories(dir_ / "long");
    WritePng(dir_ / "long" / "lips.png", RandomPng(2, 2, 15));
    // The file's base name is 32 characters, one past the 31 allowed.
    WritePng(dir_ / "long" / "a_texture_name_of_32_characters_.png", RandomPng(2, 2, 16));
    fs::create_directories(dir_ / "twice");
    WritePng(dir_ / "twice" / "lips.png", RandomPng(2, 2, 17));
    // "lips" and "LIPS" give the same texture name ignoring case.
    WritePng(dir_ / "twice" / "LIPS.png", RandomPng(2, 2, 18));
    fs::create_directories(dir_ / "empty");
    std::ofstream(dir_ / "empty" / "lips.png");
    fs::create_directories(dir_ / "cut");
    WritePng(dir_ / "cut" / "lips.png", RandomPng(16, 16, 12));
    // The file is cut to half its size, so the pixel data ends early.
    fs::resize_file(dir_ / "cut" / "lips.png", fs::file_size(dir_ / "cut" / "lips.png") / 2);
    fs::create_directories(dir_ / "damaged");
    WriteLyingPng(dir_ / "damaged" / "lips.png", 2, 2);
    {
        std::fstream damaged(dir_ / "damaged" / "lips.png", std::ios::in | std::ios::out | std::ios::binary);
        // 8 signature bytes, then IHDR's length, type and 13 data bytes make 29: the offset where
        // its CRC starts.
        damaged.seekp(29);  // the IHDR chunk's CRC
        damaged.put('\x55');
    }

    fs::create_directories(dir_ / "palette");
    // Index 7 is used while the palette holds only 4 colours.
    WritePalettePng(dir_ / "palette" / "lips.png", 2, 2, 8, 4, {0, 1, 2, 7});
    fs::create_directories(dir_ / "palette1");
    // A 1-bit picture with one colour whose last pixel uses index 1.
    WritePalettePng(dir_ / "palette1" / "lips.png", 3, 2, 1, 1, {0, 0, 0, 0, 0, 1});
    fs::create_directories(dir_ / "longtext");
    WriteLongTextPng(dir_ / "longtext" / "lips.png");
    ASSERT_EQ(fs::file_size(dir_ / "longtext" / "lips.png"), 44u);
    fs::create_directories(dir_ / "largest");
    // Each copy declares 8192 x 8192, which is 256 MiB as RGBA, or 512 MiB with its made grey
    // picture. The third picture, vcpr, brings the total to 1536 MiB, past 1024. Under the Windows
    // limit of 256, the first picture already passes it.
    WriteBomb(dir_ / "largest" / "emotion.png", 8192, 8192);
    fs::copy_file(dir_ / "largest" / "emotion.png", dir_ / "largest" / "espantoso.png");
    fs::copy_file(dir_ / "largest" / "emotion.png", dir_ / "largest" / "vcpr.png");
    fs::create_directories(dir_ / "twolargest");
    fs::copy_file(dir_ / "largest" / "emotion.png", dir_ / "twolargest" / "lips.png");
    fs::copy_file(dir_ / "largest" / "emotion.png", dir_ / "twolargest" / "rise.png");
    // These files run to gigabytes of zeros. Only the rows with onLinux false list them, and those
    // rows are run only on Windows.
    if (windows_) {
        WriteLargePal4Dictionary(dir_ / "2gib.txd", 23170, 23170);
        WriteLargePal4Dictionary(dir_ / "4gib.txd", 32768, 32768);
    }

    // A row's onWindows outcome replaces its own only on a Windows run.
    const Outcome expected = windows_ && c.onWindows ? *c.onWindows : Outcome{c.status, c.errPart};
    const ToolRun run = Tool(Expand(c.args, dir_));
    EXPECT_EQ(run.status, expected.status) << run.out << run.err;
    // An empty errPart is found at position 0, so rows such as no_arguments check only the status.
    EXPECT_NE(run.err.find(Expand(expected.errPart, dir_)), std::string::npos) << run.err;
    // Status 1 errors must start with the program's name prefix; other statuses are not held to
    // that.
    if (expected.status == 1) {
        EXPECT_EQ(run.err.rfind("radio-slider-pack: ", 0), 0u) << run.err;
    }
}

const FailureCase kFailureCases[] = {
        FailureCase{"list_garbage", "list '{dir}/garbage.txd'", 1, "radio-slider-pack: {dir}/garbage.txd: chunk"},
        FailureCase{"list_empty", "list '{dir}/empty.txd'", 1, "radio-slider-pack: {dir}/empty.txd: the file is empty"},
        FailureCase{"list_missing", "list '{dir}/none.txd'", 1, "radio-slider-pack: {dir}/none.txd: cannot open"},
        FailureCase{"list_pipe", "list '{dir}/pipe.txd'", 1,
                    "radio-slider-pack: {dir}/pipe.txd: cannot read the file: it is no regular file"},
        FailureCase{"unpack_device", "unpack /dev/null '{dir}/out'", 1,
                    "radio-slider-pack: /dev/null: cannot read the file: it is no regular file"},
        FailureCase{"pack_pipe_as_folder", "pack --edition iii '{dir}/pipe.txd' '{dir}/x.txd'", 1,
                    "radio-slider-pack: {dir}/pipe.txd: not a folder"},
        FailureCase{"unpack_garbage", "unpack '{dir}/garbage.txd' '{dir}/out'", 1,
                    "radio-slider-pack: {dir}/garbage.txd: "},
        FailureCase{"pack_bad_png", "pack --edition iii '{dir}/broken' '{dir}/x.txd'", 1,
                    "radio-slider-pack: {dir}/broken/bad.png: "},
        FailureCase{"pack_text_as_png", "pack --edition iii '{dir}/broken' '{dir}/x.txd'", 1,
                    "radio-slider-pack: {dir}/broken/bad.png: the file is not a PNG picture (it does not start with "
                    "the PNG signature)"},
        FailureCase{"pack_empty_png", "pack --edition iii '{dir}/empty' '{dir}/x.txd'", 1,
                    "radio-slider-pack: {dir}/empty/lips.png: the file is empty, not a PNG picture"},
        FailureCase{"pack_png_cut_short", "pack --edition iii '{dir}/cut' '{dir}/x.txd'", 1,
                    "radio-slider-pack: {dir}/cut/lips.png: the file ends before the picture does"},
        FailureCase{"pack_damaged_png", "pack --edition iii '{dir}/damaged' '{dir}/x.txd'", 1,
                    "radio-slider-pack: {dir}/damaged/lips.png: the picture is damaged: IHDR: CRC error"},
        FailureCase{"pack_no_pngs", "pack --edition iii '{dir}/nopngs' '{dir}/x.txd'", 1, "no .png files"},
        FailureCase{"pack_no_folder", "pack --edition iii '{dir}/absent' '{dir}/x.txd'", 1, "not a folder"},
        FailureCase{"pack_dxt_odd_size", "pack --edition iii --dxt1 '{dir}/odd' '{dir}/x.txd'", 1,
                    "multiples of 4"},
        FailureCase{"pack_dxt_odd_size_names_the_picture", "pack --edition iii --dxt1 '{dir}/odd' '{dir}/x.txd'", 1,
                    "radio-slider-pack: {dir}/odd/lips.png: DXT1 needs a width and height that are multiples of 4, "
                    "not 3x5"},
        FailureCase{"pack_name_too_long", "pack --edition iii '{dir}/long' '{dir}/x.txd'", 1,
                    "radio-slider-pack: {dir}/long/a_texture_name_of_32_characters_.png: a name of 1 to 31 "
                    "characters is needed"},
        FailureCase{"pack_name_twice", "pack --edition iii '{dir}/twice' '{dir}/x.txd'", 1,
                    "radio-slider-pack: {dir}/twice/lips.png: its texture name \"lips\" is that of "
                    "{dir}/twice/LIPS.png (texture names are the same in any letter case)"},
        FailureCase{"pack_huge_png_header", "pack --edition iii '{dir}/huge' '{dir}/x.txd'", 1,
                    "{dir}/huge/lips.png: the picture claims 65535x65535 pixels; width and height must be 1 to 8192"},
        FailureCase{"pack_huge_png_cut_short", "pack --edition iii '{dir}/hugecut' '{dir}/x.txd'", 1,
                    "{dir}/hugecut/lips.png: the picture claims 65535x65535 pixels; width and height must be 1 to "
                    "8192"},
        FailureCase{"pack_png_shorter_than_its_size", "pack --edition iii '{dir}/short' '{dir}/x.txd'", 1,
                    "{dir}/short/lips.png: the picture claims 4000x4000 pixels, which take at least 1941 bytes; "
                    "the file holds 68"},
        FailureCase{"pack_unwritable", "pack --edition iii '{dir}/odd' '{dir}/absent/x.txd'", 1,
                    "{dir}/absent/x.txd: cannot write the file: No such file or directory"},
        FailureCase{"pack_onto_a_folder", "pack --edition iii '{dir}/odd' '{dir}/nopngs'", 1,
                    "{dir}/nopngs: cannot write the file: it is a folder"},
        FailureCase{"unpack_png", "unpack '{dir}/odd/lips.png' '{dir}/out'", 1,
                    "{dir}/odd/lips.png: the file is a PNG picture, not a texture dictionary"},
        FailureCase{"unpack_onto_a_folder", "unpack --overwrite '{dir}/one.txd' '{dir}/taken'", 1,
                    "{dir}/taken/lips.png: cannot write the file: it is a folder"},
        FailureCase{"unpack_under_a_file", "unpack '{dir}/one.txd' '{dir}/garbage.txd/out'", 1,
                    "{dir}/garbage.txd/out: cannot make the folder: "},
        FailureCase{"no_arguments", "", 2, ""},
        FailureCase{"unknown_subcommand", "squash '{dir}/garbage.txd'", 2, ""},
        FailureCase{"unknown_edition", "pack --edition xbox '{dir}/odd' '{dir}/x.txd'", 2, "xbox"},
        FailureCase{"missing_edition", "pack '{dir}/odd' '{dir}/x.txd'", 2, "--edition"},
        FailureCase{"two_encodings", "pack --edition vc --dxt1 --dxt5 '{dir}/odd' '{dir}/x.txd'", 2, "excludes"},
        FailureCase{"list_without_file", "list", 2, "FILE"},
        FailureCase{"pack_over_a_file", "pack --edition iii '{dir}/odd' '{dir}/garbage.txd'", 1,
                    "radio-slider-pack: {dir}/garbage.txd: exists already; nothing written (--overwrite replaces it)"},
        FailureCase{"pack_palette_index_past_the_palette", "pack --edition iii '{dir}/palette' '{dir}/x.txd'", 1,
                    "radio-slider-pack: {dir}/palette/lips.png: the picture is damaged: its pixels use palette index "
                    "7, but its palette holds 4 colours"},
        FailureCase{"pack_palette_index_past_a_one_bit_palette", "pack --edition iii '{dir}/palette1' '{dir}/x.txd'",
                    1,
                    "radio-slider-pack: {dir}/palette1/lips.png: the picture is damaged: its pixels use palette "
                    "index 1, but its palette holds 1 colour"},
        FailureCase{"pack_chunk_longer_than_the_file", "pack --edition iii '{dir}/longtext' '{dir}/x.txd'", 1,
                    "radio-slider-pack: {dir}/longtext/lips.png: the file ends before the picture does"},
        FailureCase{"pack_largest_pictures_with_their_grey_ones",
                    "pack --edition vc --gray-from-colour '{dir}/largest' '{dir}/x.txd'", 1,
                    "radio-slider-pack: {dir}/largest/vcpr.png: with this picture's 8192x8192 pixels (and the grey "
                    "picture made from it) the pictures hold 1536 MiB as RGBA; a pack's pictures may hold at most "
                    "1024 MiB together",
                    Outcome{1, "radio-slider-pack: {dir}/largest/emotion.png: with this picture's 8192x8192 pixels "
                               "(and the grey picture made from it) the pictures hold 512 MiB as RGBA; a pack's "
                               "pictures may hold at most 256 MiB together"}},
        FailureCase{"pack_two_largest_pictures_on_windows", "pack --edition iii '{dir}/twolargest' '{dir}/x.txd'", 1,
                    "radio-slider-pack: {dir}/twolargest/rise.png: with this picture's 8192x8192 pixels the "
                    "pictures hold 512 MiB as RGBA; a pack's pictures may hold at most 256 MiB together",
                    std::nullopt, false},
        FailureCase{"list_texture_of_2_gib_on_windows", "list '{dir}/2gib.txd'", 1,
                    "radio-slider-pack: {dir}/2gib.txd: not enough memory to read the dictionary and its textures",
                    std::nullopt, false},
        FailureCase{"list_texture_of_4_gib_on_windows", "list '{dir}/4gib.txd'", 0,
                    "radio-slider-pack: {dir}/4gib.txd: warning: texture 1 \"lips\": skipped: its 32768x32768 "
                    "pixels take 4096 MiB as RGBA, more than this build can hold",
                    std::nullopt, false},
};

// Keeps only the rows whose onLinux is true; the rows marked false would claim gigabytes.
std::vector<FailureCase> LinuxFailureCases() {
    std::vector<FailureCase> cases;
    for (const FailureCase& c : kFailureCases) {
        if (c.onLinux) cases.push_back(c);
    }
    return cases;
}

// Each instance is named by its row's label, so a failure names the case.
std::string CaseLabel(const ::testing::TestParamInfo<FailureCase>& info) { return info.param.label; }

// The Linux build runs the filtered rows.
INSTANTIATE_TEST_SUITE_P(PackTool, PackToolFails, ::testing::ValuesIn(LinuxFailureCases()), CaseLabel);

// The same rows against the Windows build: the same exit status and the same
// words, but where a row gives the Windows build's own.
class PackToolFailsOnWindows : public PackToolFails {
protected:
    // The skip comes before the base SetUp, so no folder is made for a skipped test.
    // UseWindowsBuild comes after it, so Check sees windows_ set and makes the large dictionaries.
    void SetUp() override {
        if (!HasWindowsBuild()) GTEST_SKIP() << "no Windows build of the pack tool (the release tree is not given)";
        PackToolFails::SetUp();
        UseWindowsBuild();
    }
};

TEST_P(PackToolFailsOnWindows, WithItsExitCodeAndMessage) { Check(GetParam()); }

// All rows run against the Windows build, including the ones kept from Linux.
INSTANTIATE_TEST_SUITE_P(PackTool, PackToolFailsOnWindows, ::testing::ValuesIn(kFailureCases), CaseLabel);

// The pack tool with these arguments under an address-space limit of limitBytes
// (as "ulimit -v" sets it; none for a sanitized build, whose shadow memory
// needs far more address space than it uses): exit status, standard error
// and the largest resident size the process reached.
struct MeasuredRun {
    int status = -1;
    std::string err;
    // ru_maxrss, which Linux reports in kilobytes.
    long peakKilobytes = 0;
};
// The tool is started with execv directly rather than through the shell, so the address-space
// limit set in the child applies to the tool itself.
MeasuredRun RunPackMeasured(const std::vector<std::string>& arguments, rlim_t limitBytes, const fs::path& errors) {
    MeasuredRun run;
    const pid_t child = fork();
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        const rlimit limit{limitBytes, limitBytes};
        // Soft and hard limits are set alike, and only in the child, so the test process keeps its
        // own address space.
        setrlimit(RLIMIT_AS, &limit);
#else
        (void)limitBytes;
#endif
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        // Standard error goes to the file named by errors, and standard output is discarded.
        dup2(err, 2);
        dup2(null, 1);
        std::vector<char*> argv{const_cast<char*>(RADIO_SLIDER_PACK)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(RADIO_SLIDER_PACK, argv.data());
        // Reached only if execv fails. _exit leaves the forked copy without running the parent's
        // exit handlers or flushing its buffers.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the child's peak resident size in the same call; if it fails, the status stays
    // at -1.
    if (wait4(child, &status, 0, &usage) != child) return run;
    // A process killed by a signal is reported as 128 plus the signal number, as a shell reports
    // it.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKilobytes = usage.ru_maxrss;
    run.err = Slurp(errors);
    return run;
}

// A 44-byte PNG whose text chunk claims 2 GiB: every chunk's length is held
// to what is left of the file before any of it is read or held, so the
// picture is refused in little memory.
TEST_F(PackTool, AChunkLongerThanItsFileIsRefusedInLittleMemory) {
    fs::create_directories(dir_ / "icons");
    WriteLongTextPng(dir_ / "icons" / "lips.png");
    const MeasuredRun pack = RunPackMeasured(
        {"pack", "--edition", "iii", (dir_ / "icons").string(), (dir_ / "radio_iii.txd").string()},
        rlim_t(3000) << 20, dir_ / "err.txt");
    EXPECT_EQ(pack.status, 1);
    EXPECT_EQ(pack.err, "radio-slider-pack: " + (dir_ / "icons" / "lips.png").string() +
                            ": the file ends before the picture does\n");
    EXPECT_FALSE(fs::exists(dir_ / "radio_iii.txd"));
    // The peak must stay under 160 MiB, far below the claimed 2 GiB.
    EXPECT_LT(pack.peakKilobytes, 160 * 1024);
}

// Twenty bombs of 8 KB claim 5 GiB of pixels together: every declared size,
// and their running total, is checked before any pixel is decoded, so the
// pack is refused naming the picture that passes the limit, in little memory,
// and under a 3 GB limit as without one.
TEST_F(PackTool, PngBombsAreRefusedBeforeAnyPixelIsDecoded) {
    fs::create_directories(dir_ / "bombs");
    WriteBomb(dir_ / "bombs" / "bomb00.png", 8192, 8192);
    // The 8192 x 8192 bomb must stay a small file, under 64 KiB.
    ASSERT_LT(fs::file_size(dir_ / "bombs" / "bomb00.png"), 64u * 1024);
    for (int i = 1; i < 20; ++i) {
        // The numbers are two digits, so the names sort as bomb00 to bomb19 and the fifth picture
        // is bomb04.
        const std::string name = std::string("bomb") + (i < 10 ? "0" : "") + std::to_string(i) + ".png";
        fs::copy_file(dir_ / "bombs" / "bomb00.png", dir_ / "bombs" / name);
    }
    const MeasuredRun pack = RunPackMeasured(
        {"pack", "--edition", "iii", "--dxt1", (dir_ / "bombs").string(), (dir_ / "radio_iii.txd").string()},
        rlim_t(3000) << 20, dir_ / "err.txt");
    // Four pictures of 256 MiB reach the limit of 1 GiB; the fifth passes it.
    EXPECT_EQ(pack.status, 1);
    // Five pictures of 256 MiB make 1280 MiB, the first total past 1024, so bomb04 is the one
    // named.
    EXPECT_EQ(pack.err, "radio-slider-pack: " + (dir_ / "bombs" / "bomb04.png").string() +
                            ": with this picture's 8192x8192 pixels the pictures hold 1280 MiB as RGBA; a pack's "
                            "pictures may hold at most 1024 MiB together\n");
    EXPECT_FALSE(fs::exists(dir_ / "radio_iii.txd"));
    // One decoded bomb alone would take 256 MiB.
    EXPECT_LT(pack.peakKilobytes, 160 * 1024);
}

}  // namespace
