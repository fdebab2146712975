// The check on game folders broken the ways players' folders break: one row
// per folder, each with the exit status and a phrase of the first line (the
// one a player reads), and no hexadecimal in the first or last line.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>

#include "sim/pe/PeHeaders.h"
#include "tests/check/CheckRun.h"
#include "tests/common/WineCommand.h"

namespace {

using namespace checktest;

// Reads the whole file in binary mode, so CR LF and zero bytes come back unchanged; a file that
// cannot be opened gives an empty string.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The release build of the check, under the directory the RADIO_SLIDER_RELEASE_BUILD macro names;
// the table copies it into folders and the shipped runs start it from there.
fs::path ShippedCheck() { return fs::path(RADIO_SLIDER_RELEASE_BUILD) / "bin" / "radio-slider-check.exe"; }

// The SA 1.0 US image with its detection value gone and another executable's
// value of the kit's recognition table written in.
void MakeOtherSa(const Folder& game, const std::string& address, const std::string& bytes) {
    // Both overrides use MakeGame's ADDR=HEX form: the first clears the detection value, and the
    // second joins the row's address and value, so "0x8252FC" and "BF940000" become
    // "0x8252FC=BF940000".
    MakeGame(game, "sa", 1001, {"0x401000=00000000", address + "=" + bytes});
}

void Move(const fs::path& from, const fs::path& to) {
    // fs::rename does not create missing parents, so the target's parent is made first; this lets
    // rows move a file or a whole folder several levels deep in one call.
    fs::create_directories(to.parent_path());
    fs::rename(from, to);
}

// The executable's headers turned into a 64-bit program's (PE32+, x86-64).
void MakeWide(const fs::path& exe) {
    // The file is edited as a byte string and written back whole, so only the two fields below
    // change.
    std::string bytes = FileBytes(exe);
    pe::Headers headers;
    // An ASSERT in a void helper returns from MakeWide alone; the caller's test goes on with the
    // file unchanged but is already marked as failed.
    ASSERT_EQ(pe::ReadHeaders(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &headers),
              pe::HeadersRead::Read);
    const std::uint16_t machine = pe::kMachineAmd64, magic = pe::kMagicPe32Plus;
    // Both fields are two bytes at the start of their header: the machine field opens the file
    // header and the magic opens the optional header. memcpy writes the host's byte order, which
    // matches the little-endian file.
    std::memcpy(&bytes[headers.FileHeaderOffset()], &machine, 2);
    std::memcpy(&bytes[headers.OptionalOffset()], &magic, 2);
    WriteText(exe, bytes);
}

// Which part of the folder a row is about; each part's rows run as a test
// suite of their own, so that the parts run side by side.
enum class Part { Executables, Programs, Versions, Loaders, Data, Input };

// One row of the table: make builds the folder, and the run must exit with exitCode and carry
// firstLine somewhere in its first line. Fields left out of a row's braces keep the defaults
// below.
struct FolderCase {
    Part part;
    // Used as the failure trace's label and as the key ShippedToo looks up, so it must match that
    // list exactly for the row to get a shipped run.
    const char* what;
    std::function<void(const Folder&)> make;
    int exitCode;
    const char* firstLine;          // a phrase of the first line
    const char* alsoSays = nullptr;  // a phrase elsewhere in the text report
    bool readOnlyData = false;       // the data folder on a read-only mount
    bool json = false;               // --json too: it parses, and its reason is the first line's
    const char* neverSays = nullptr;  // a phrase the text report must not hold
};

const std::vector<FolderCase>& FolderCases() {
    // Built once, on the first call; each CheckFolders call walks the whole list and keeps its own
    // part's rows.
    static const std::vector<FolderCase> cases = {
        {Part::Executables, "a supported game", [](const Folder& g) { MakeGame(g, "sa", 1001); }, 0, "the plugin will work here"},
        {Part::Executables, "a supported executable beside an unsupported one",
         [](const Folder& g) {
             MakeGame(g, "sa", 1001);
             // The second executable is written with an override so it reads as another build; the
             // row also asks for the JSON run, whose reason must match this first line.
             ASSERT_TRUE(WriteImage("sa", 1001, {"0x401000=00000000", "0x8252FC=BF940000"}, g.Path() / "backup.exe"));
         },
         1, "the plugin works when the game is started from game.exe; backup.exe is SA 1.01 US, which the plugin "
            "does not support", nullptr, false, true},
        {Part::Executables, "two supported executables",
         [](const Folder& g) {
             MakeGame(g, "sa", 1001);
             // A byte-for-byte copy, so both executables are supported and the verdict stays exit
             // 0.
             fs::copy_file(g.Path() / "game.exe", g.Path() / "copy.exe");
         },
         0, "the plugin will work here"},
        {Part::Programs, "the check inside the game folder",
         [](const Folder& g) {
             MakeGame(g, "vc", 100);
             // The check itself is an executable in the game folder; the row expects it to be
             // named as the radio slider's own program rather than taken for the game.
             fs::copy_file(ShippedCheck(), g.Path() / "radio-slider-check.exe");
         },
         0, "the plugin will work here", "radio-slider-check.exe: a program of the radio slider (radio-slider-check "
                                         RADIO_SLIDER_VERSION "), not the game"},
        {Part::Programs, "the check inside the unzipped download",
         [](const Folder& g) {
             // No MakeGame here: the folder holds only the check and the three editions'
             // subfolders, as a download unpacks.
             fs::copy_file(ShippedCheck(), g.Path() / "radio-slider-check.exe");
             for (const char* edition : {"iii", "vc", "sa"}) {
                 // Maps "iii", "vc" and "sa" to the upper-case folder names III, VC and SA.
                 const fs::path folder = g.Path() / (std::string(edition) == "iii" ? "III" : std::string(edition) == "vc" ? "VC" : "SA");
                 fs::create_directories(folder / "quarnsby_mods" / "Tovrala");
                 fs::copy_file(ReleaseModule(edition), folder / ReleaseModule(edition).filename());
                 // neverSays for this row requires that the report has no "Files in the wrong
                 // place" section for these subfolders.
                 fs::copy_file(DefaultPack(edition), folder / "quarnsby_mods" / "Tovrala" / DefaultPack(edition).filename());
             }
         },
         1, "this is the unzipped download, not the game's folder: copy radio-slider-check.exe into the game's folder",
         nullptr, false, false, "Files in the wrong place"},
        {Part::Loaders, "no loader",
         [](const Folder& g) {
             MakeGame(g, "sa", 1001);
             // MakeGame places dinput8.dll; removing it leaves no loader of any name.
             fs::remove(g.Path() / "dinput8.dll");
         },
         1, "no plugin loader seems present: the plugin's module is never loaded; install one (looked for dinput8.dll"},
        {Part::Loaders, "winmm.dll", [](const Folder& g) {
             MakeGame(g, "iii", 100);
             // Renamed in upper case, while alsoSays expects the report's listing as "
             // winmm.dll", so the expected loader line is lower case whatever the file's case.
             fs::rename(g.Path() / "dinput8.dll", g.Path() / "WINMM.DLL");
         }, 0, "the plugin will work here", "  winmm.dll\n"},
        {Part::Loaders, "d3d8.dll", [](const Folder& g) {
             MakeGame(g, "iii", 100);
             fs::rename(g.Path() / "dinput8.dll", g.Path() / "d3d8.dll");
         }, 0, "the plugin will work here"},
        {Part::Loaders, "d3d9.dll", [](const Folder& g) {
             MakeGame(g, "iii", 100);
             fs::rename(g.Path() / "dinput8.dll", g.Path() / "d3d9.dll");
         }, 0, "the plugin will work here"},
        {Part::Loaders, "dsound.dll", [](const Folder& g) {
             MakeGame(g, "iii", 100);
             fs::rename(g.Path() / "dinput8.dll", g.Path() / "dsound.dll");
         }, 0, "the plugin will work here"},
        {Part::Loaders, "version.dll", [](const Folder& g) {
             MakeGame(g, "iii", 100);
             fs::rename(g.Path() / "dinput8.dll", g.Path() / "version.dll");
         }, 0, "the plugin will work here"},
        {Part::Loaders, "the audio library's loader", [](const Folder& g) {
             MakeGame(g, "vc", 100);
             fs::rename(g.Path() / "dinput8.dll", g.Path() / "vorbisFile.dll");
             // The companion file's presence is what separates this row (exit 0) from the next
             // one, where vorbisFile.dll stands alone and exit 1 is expected.
             WriteText(g.Path() / "vorbisHooked.dll", "the game's own library, renamed");
         }, 0, "the plugin will work here", "  vorbisFile.dll with vorbisHooked.dll\n"},
        {Part::Loaders, "the game's own audio library alone", [](const Folder& g) {
             MakeGame(g, "vc", 100);
             fs::rename(g.Path() / "dinput8.dll", g.Path() / "vorbisFile.dll");
         }, 1, "no plugin loader seems present"},
        {Part::Loaders, "a mod loader with the module at depth", [](const Folder& g) {
             MakeGame(g, "sa", 1001);
             fs::remove(g.Path() / "dinput8.dll");
             WriteText(g.Path() / "modloader" / "modloader.asi", "the mod loader");
             // Move creates modloader\Radio Slider\bin, so the module sits three levels below the
             // mod loader's folder.
             Move(g.Path() / "radio_slider_sa.asi", g.Path() / "modloader" / "Radio Slider" / "bin" / "radio_slider_sa.asi");
         }, 0, "the plugin will work here", "  modloader\\ with modloader.asi\n"},
        {Part::Data, "another edition's icon file", [](const Folder& g) {
             MakeGame(g, "sa", 1001);
             // The VC default pack overwrites the SA icon file under the SA name, so only the
             // contents tell the edition.
             fs::copy_file(DefaultPack("vc"), g.Data() / "radio_sa.txd", fs::copy_options::overwrite_existing);
         }, 1, "quarnsby_mods\\Tovrala\\radio_sa.txd holds the VC icons: copy the SA data folder"},
        {Part::Data, "an icon file lacking most icons", [](const Folder& g) {
             MakeGame(g, "sa", 1001);
             std::string bytes = FileBytes(g.Data() / "radio_sa.txd");
             // Each occurrence's first byte becomes 'X'; the search restarts at at + 1, and the
             // changed byte means the same spot never matches again. The row expects all 26 icons
             // to be reported missing.
             for (const char* name : {"radio_", "off_button"})  // the start of every icon name
                 for (std::size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1))
                     bytes[at] = 'X';
             WriteText(g.Data() / "radio_sa.txd", bytes);
         }, 1, "quarnsby_mods\\Tovrala\\radio_sa.txd lacks 26 of the edition's 26 icons: copy the SA data folder"},
        {Part::Data, "a file in the data folder's place", [](const Folder& g) {
             MakeGame(g, "sa", 1001);
             fs::remove_all(g.Data());
             // Removing the folder and writing a file at its path leaves a plain file where the
             // data folder was.
             WriteText(g.Data(), "not a folder");
         }, 1, "radio_sa.txd is missing"},
        {Part::Data, "a read-only data folder without tovrala.ini", [](const Folder& g) { MakeGame(g, "sa", 1001); }, 1,
         "the plugin cannot write into quarnsby_mods\\Tovrala and tovrala.ini is not there", nullptr, true},
        {Part::Data, "a read-only data folder with tovrala.ini", [](const Folder& g) {
             MakeGame(g, "sa", 1001);
             // With tovrala.ini already present the read-only mount does not fail the check,
             // unlike the row above, which exits 1.
             WriteText(g.Data() / "tovrala.ini", "[Settings]\r\nIconGap=4\r\n");
         }, 0, "the plugin will work here", nullptr, true},
        {Part::Versions, "SA 1.0 EU", [](const Folder& g) { MakeOtherSa(g, "0x8245BC", "BF940000"); }, 1,
         "game.exe is SA 1.0 EU, which the plugin does not support: the plugin needs the 1.0 US executable"},
        {Part::Versions, "SA 1.01 US", [](const Folder& g) { MakeOtherSa(g, "0x8252FC", "BF940000"); }, 1,
         "game.exe is SA 1.01 US, which the plugin does not support"},
        {Part::Versions, "SA 1.01 EU", [](const Folder& g) { MakeOtherSa(g, "0x82533C", "BF940000"); }, 1,
         "game.exe is SA 1.01 EU, which the plugin does not support"},
        {Part::Versions, "SA 3.0", [](const Folder& g) { MakeOtherSa(g, "0x858D51", "33F63935"); }, 1,
         "game.exe is SA 3.0 (download store), which the plugin does not support"},
        {Part::Versions, "SA 3.0, the second build", [](const Folder& g) { MakeOtherSa(g, "0x858C61", "33F63935"); }, 1,
         "game.exe is SA 3.0 (download store, second build), which the plugin does not support"},
        {Part::Versions, "III 1.1", [](const Folder& g) { MakeGame(g, "iii", 110); }, 1,
         "game.exe is III 1.1, which the plugin does not support: the plugin needs the 1.0 executable"},
        {Part::Versions, "VC's download-store build", [](const Folder& g) { MakeGame(g, "vc", 120); }, 1,
         "game.exe is VC download-store version, which the plugin does not support"},
        {Part::Versions, "a packed image", [](const Folder& g) { MakeGame(g, "vc", 120, {"0x666BA0=00000000", "0x61C11C=8782E524"}); }, 1,
         "game.exe is VC download-store version with its code still packed"},
        {Part::Programs, "a 64-bit executable", [](const Folder& g) {
             MakeGame(g, "sa", 1001);
             // Runs after MakeGame, since it edits the executable MakeGame wrote.
             MakeWide(g.Path() / "game.exe");
         }, 1, "game.exe is a 64-bit program: the plugin is for the 32-bit game, and no module of ours can load into it; "
         "the plugin needs the 1.0 executable (for SA the 1.0 US one)"},
        // The simulated host writes images of the builds it knows only: this one's identifying bytes are another's.
        {Part::Programs, "an unknown program", [](const Folder& g) { MakeGame(g, "iii", 100, {"0x5C1E70=90909090"}); }, 1,
         "none of the executables here is a version of the game the check knows (game.exe)"},
        {Part::Executables, "a file patched at the station-name routine", [](const Folder& g) { MakeGame(g, "vc", 100, {"0x5F9EE0=C3"}); }, 1,
         "game.exe is VC 1.0, but this executable file has been patched where the game shows the station name: the "
         "plugin leaves that routine to whatever patched it", "cannot be seen in the file"},
        {Part::Data, "the edition's folder copied whole", [](const Folder& g) {
             MakeGame(g, "sa", 1001);
             // Both the module and the data folder move under SA\, as if the edition's folder were
             // copied in whole.
             Move(g.Path() / "radio_slider_sa.asi", g.Path() / "SA" / "radio_slider_sa.asi");
             Move(g.Path() / "quarnsby_mods", g.Path() / "SA" / "quarnsby_mods");
         }, 1, "move the contents of SA\\ into the game folder"},
        {Part::Data, "the data folder under scripts", [](const Folder& g) {
             MakeGame(g, "sa", 1001);
             Move(g.Path() / "quarnsby_mods", g.Path() / "scripts" / "quarnsby_mods");
         }, 1, "the data folder quarnsby_mods is in scripts\\: move it into the game folder"},
        {Part::Data, "tovrala.ini.txt", [](const Folder& g) {
             MakeGame(g, "sa", 1001);
             // The misnamed file is a warning, not a failure: exit stays 0 and alsoSays names the
             // file.
             WriteText(g.Data() / "tovrala.ini.txt", "[Settings]\r\n");
         }, 0, "the plugin will work here", "quarnsby_mods\\Tovrala\\tovrala.ini.txt: the plugin reads tovrala.ini; rename it"},
        {Part::Data, "tovrala.ini beside the executable", [](const Folder& g) {
             MakeGame(g, "sa", 1001);
             WriteText(g.Path() / "tovrala.ini", "[Settings]\r\n");
         }, 0, "the plugin will work here", "tovrala.ini is in the wrong folder: the plugin reads quarnsby_mods\\Tovrala\\tovrala.ini"},
        {Part::Loaders, "a module whose version resource cannot be read", [](const Folder& g) {
             MakeGame(g, "vc", 100);
             const std::string bytes = FileBytes(g.Path() / "radio_slider_vc.asi");
             // Keeps only the first 0x1000 bytes of the module, so the file exists but its version
             // resource is cut off.
             WriteText(g.Path() / "radio_slider_vc.asi", bytes.substr(0, 0x1000));
         }, 1, "radio_slider_vc.asi is there, but its version resource cannot be read"},
        {Part::Input, "a folder of more than 4096 entries", [](const Folder& g) {
             MakeGame(g, "iii", 100);
             // Each temporary ofstream creates an empty file and closes it at the end of the
             // statement; 5000 entries is more than the 4096 in the row's name.
             for (int i = 0; i < 5000; ++i) std::ofstream(g.Path() / ("save" + std::to_string(i) + ".txt"));
         }, 0, "the plugin will work here"},
        {Part::Input, "names and settings that are not UTF-8", [](const Folder& g) {
             MakeGame(g, "iii", 100);
             // A lone byte above 0x7F in the name is not valid UTF-8; alsoSays expects it in the
             // report as the three bytes of the Unicode replacement character.
             fs::copy_file(g.Path() / "game.exe", g.Path() / "copie\xE9.exe");
             // Invalid bytes sit in a key, a value and a section name; json is set so the JSON
             // output must still parse.
             WriteText(g.Data() / "tovrala.ini", "[Settings]\r\nIconG\xE4p=4\r\nIconGap=5 \xE9\r\n[Se\xFF]\r\n");
         }, 0, "the plugin will work here", "copie\xEF\xBF\xBD.exe: III 1.0 (build 100): the plugin binds", false, true},
    };
    return cases;
}

// The game's data folder on a read-only file system holding what it held.
class ReadOnlyData {
public:
    // Moves the data aside to kept-data, mounts an empty 4 MB tmpfs at the data path, copies each
    // kept entry in, and only then remounts read-only, since copying fails after that. If the
    // first mount fails (without privilege, for instance), the data path stays empty and the
    // caller skips the row.
    explicit ReadOnlyData(const Folder& game) : folder_(game.Data()) {
        const fs::path keep = game.Path() / "kept-data";
        fs::rename(folder_, keep);
        fs::create_directories(folder_);
        mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=4m") == 0;
        if (!mounted_) return;
        for (const fs::directory_entry& entry : fs::directory_iterator(keep))
            fs::copy(entry.path(), folder_ / entry.path().filename());
        // If the remount fails, Unmount undoes the tmpfs and returns false, so mounted_ ends false
        // and the caller skips the row.
        mounted_ = mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0 || Unmount();
    }
    // Unmounting first lets the Folder's cleanup remove the data path; kept-data stays inside the
    // game folder and is removed with it.
    ~ReadOnlyData() { Unmount(); }
    bool Mounted() const { return mounted_; }

private:
    // Always returns false so that it can end the || in the constructor; umount runs only when a
    // mount is still in place.
    bool Unmount() {
        if (mounted_) umount(folder_.c_str());
        mounted_ = false;
        return false;
    }
    fs::path folder_;
    bool mounted_ = false;
};

// The folders the shipped check also runs on under the 32-bit wine, one of
// each kind of verdict (each start costs about a second there).
bool ShippedToo(const std::string& what) {
    // The strings must equal rows' what fields exactly; a name with no matching row only means
    // that row gets no shipped run.
    static const std::set<std::string> kShipped = {
        "a supported game", "a supported executable beside an unsupported one", "the check inside the game folder",
        "the check inside the unzipped download", "no loader", "a mod loader with the module at depth",
        "another edition's icon file", "a read-only data folder without tovrala.ini", "SA 1.01 US", "a packed image",
        "a 64-bit executable", "a file patched at the station-name routine", "the data folder under scripts",
        "a module whose version resource cannot be read", "tovrala.ini.txt"};
    return kShipped.count(what) != 0;
}

// With no newline, find returns npos and substr keeps the whole text; empty text gives an empty
// line.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string LastLine(const std::string& text) {
    // Trailing newlines are dropped first. With text "a\nb\n\n", trimmed is "a\nb" and the result
    // is "b". For text that is all newlines, npos + 1 wraps to 0 and both become empty.
    const std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
    // When trimmed has no newline, rfind gives npos, which plus 1 wraps to 0, so the whole line is
    // returned.
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

void CheckFolders(Part part) {
    // "0x" followed by at least one hex digit, so any address written as 0x401000 in the two lines
    // a player reads fails the row.
    const std::regex hex("0x[0-9A-Fa-f]");
    for (const FolderCase& c : FolderCases()) {
        if (c.part != part) continue;
        SCOPED_TRACE(c.what);
        // A fresh folder per row; it is removed at the end of each pass of the loop.
        const Folder game;
        c.make(game);
        // Declared after game so it is destroyed first, unmounting the tmpfs before the folder is
        // removed.
        std::optional<ReadOnlyData> readOnly;
        if (c.readOnlyData) {
            readOnly.emplace(game);
            if (!readOnly->Mounted()) {
                // A printf and continue rather than GTEST_SKIP, so only this row is passed over
                // and the part's other rows still run.
                std::printf("skipped \"%s\": no read-only mount can be made here\n", c.what);
                continue;
            }
        }
        const CheckRun run = RunCheck({game.Path().string()});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.text << run.errors;
        const std::string first = FirstLine(run.text);
        // The row's phrase need only appear somewhere in the first line, not match it whole.
        EXPECT_NE(first.find(c.firstLine), std::string::npos) << run.text;
        EXPECT_FALSE(std::regex_search(first, hex)) << first;
        EXPECT_FALSE(std::regex_search(LastLine(run.text), hex)) << LastLine(run.text);
        if (c.alsoSays != nullptr) {
            EXPECT_NE(run.text.find(c.alsoSays), std::string::npos) << run.text;
        }
        if (c.neverSays != nullptr) {
            EXPECT_EQ(run.text.find(c.neverSays), std::string::npos) << run.text;
        }
        // The JSON run is needed when the row asks for it, and also for every shipped row, since
        // the shipped report is compared with json.report below.
        if (!c.json && !(ShippedToo(c.what) && HaveShippedCheck())) continue;
        const CheckRun json = RunCheckJson(game.Path());
        EXPECT_EQ(json.exitCode, c.exitCode);
        // is_discarded means the output did not parse; in that case, or when the reason is null,
        // only the exit code is compared. Otherwise the JSON reason must appear within the text's
        // first line.
        if (!json.report.is_discarded() && !json.report["reason"].is_null()) {
            EXPECT_NE(first.find(json.report["reason"].get<std::string>()), std::string::npos);
        }
        if (!ShippedToo(c.what) || !HaveShippedCheck()) continue;
        // A separate folder for the shipped program, where it writes its report file.
        const Folder program;
        const CheckRun shipped = RunShippedCheck(game.Path(), program.Path(), true);
        // An ASSERT here returns from CheckFolders, so later rows of the same part do not run
        // after an unparseable shipped report.
        ASSERT_FALSE(shipped.report.is_discarded()) << shipped.text << shipped.errors;
        EXPECT_EQ(shipped.exitCode, c.exitCode);
        // Both reports are normalised against the same game path before comparing, so the shipped
        // and built checks must agree field for field.
        EXPECT_EQ(Normalised(shipped.report, game.Path()), Normalised(json.report, game.Path()));
    }
}

// Each part runs only through its own TEST, so a new Part value needs a matching TEST or its rows
// never run.
TEST(GameFolderExecutables, EachGivesItsVerdictInPlayersWords) { CheckFolders(Part::Executables); }
TEST(GameFolderPrograms, EachGivesItsVerdictInPlayersWords) { CheckFolders(Part::Programs); }
TEST(GameFolderVersions, EachGivesItsVerdictInPlayersWords) { CheckFolders(Part::Versions); }
TEST(GameFolderLoaders, EachGivesItsVerdictInPlayersWords) { CheckFolders(Part::Loaders); }
TEST(GameFolderData, EachGivesItsVerdictInPlayersWords) { CheckFolders(Part::Data); }
TEST(GameFolderInput, EachGivesItsVerdictInPlayersWords) { CheckFolders(Part::Input); }

// The shipped check leaves its report beside itself for a bug report: CR LF
// line ends, its version first, then each executable's size and SHA-256; the
// console's last line says where it was written. Started from a console it
// does not wait for Enter.
TEST(ShippedCheck, WritesTheReportFileAndSaysWhere) {
    if (!HaveShippedCheck()) GTEST_SKIP() << "no 32-bit wine or shipped check is configured";
    const Folder game, program;
    MakeGame(game, "vc", 100);
    const CheckRun run = RunShippedCheck(game.Path(), program.Path(), false);
    EXPECT_EQ(run.exitCode, 0) << run.text << run.errors;
    const std::string report = FileBytes(program.Path() / "radio-slider-check.txt");
    const std::string exe = FileBytes(game.Path() / "game.exe");
    // For a 1000-byte game.exe the expected head is the version line, CR LF, then "game.exe: 1000
    // bytes, SHA-256 ".
    const std::string head = "radio-slider-check " RADIO_SLIDER_VERSION "\r\ngame.exe: " + std::to_string(exe.size()) +
                             " bytes, SHA-256 ";
    // A starts-with test: rfind at position 0 finds head only at the very start. It is an ASSERT
    // because the substr below reads the 64 characters after head.
    ASSERT_EQ(report.rfind(head, 0), 0u) << report.substr(0, 200);
    const Command sum = RunCommand("sha256sum " + ShellQuote((game.Path() / "game.exe").string()));
    // sha256sum prints 64 lower-case hex digits before the file name, so only those 64 characters
    // are compared.
    EXPECT_EQ(report.substr(head.size(), 64), sum.out.substr(0, 64));
    // at - 1 cannot underflow: the ASSERT above fixed the first bytes to the version line, so no
    // newline is at byte 0.
    for (std::size_t at = report.find('\n'); at != std::string::npos; at = report.find('\n', at + 1))
        ASSERT_EQ(report[at - 1], '\r') << "a bare LF at byte " << at;
    EXPECT_NE(report.find("\r\nradio-slider-check: the plugin will work here\r\n"), std::string::npos);
    std::string console = run.text;
    // Dropping every CR makes the console text LF-only, so LastLine and the comparisons below do
    // not have to deal with line ends.
    console.erase(std::remove(console.begin(), console.end(), '\r'), console.end());
    // The expected path comes from WinePath, the form in which the check under wine prints its own
    // report's place.
    EXPECT_EQ(LastLine(console), "The report was written to " + WinePath(program.Path() / "radio-slider-check.txt"));
    EXPECT_EQ(console.find("Press Enter"), std::string::npos);  // started from a console: no wait
}

// Double-clicked, the shipped check has a console of its own, which goes
// away with it: after its verdict and the report's place it waits for Enter,
// and ends with the verdict's status once Enter is given.
TEST(ShippedCheck, WaitsForEnterWhenItsConsoleIsItsOwn) {
    if (!HaveShippedCheck()) GTEST_SKIP() << "no 32-bit wine or shipped check is configured";
    const Folder game, program;
    MakeGame(game, "sa", 1001);
    const CheckRun run =
        RunShippedCheck(game.Path(), program.Path(), false, ShellQuote(WinePath(RADIO_SLIDER_OWN_CONSOLE)));
    EXPECT_EQ(run.exitCode, 0) << run.text << run.errors;
    std::string console = run.text;
    console.erase(std::remove(console.begin(), console.end(), '\r'), console.end());
    // A starts-with test on the first line, as in the table's verdicts.
    EXPECT_EQ(FirstLine(console).rfind("radio-slider-check: the plugin will work here", 0), 0u) << console;
    const std::size_t written = console.find("The report was written to ");
    const std::size_t prompt = console.find("Press Enter to close this window.");
    ASSERT_NE(prompt, std::string::npos) << console;
    // If the report line were missing, written would be npos, the largest size_t, and this
    // comparison would fail.
    EXPECT_LT(written, prompt) << console;
    // The run's error output must show the program still waiting after 1 s, which shows that it
    // waited for Enter rather than exiting at once.
    EXPECT_NE(run.errors.find("own-console: still waiting for Enter after 1 s"), std::string::npos) << run.errors;
    // The report file is still written in this mode, beside the program.
    EXPECT_TRUE(fs::exists(program.Path() / "radio-slider-check.txt"));
}

// A game folder named with characters outside any ANSI code page: the
// shipped check takes its command line as wide characters and finds it.
TEST(ShippedCheck, ReadsAFolderNamedOutsideTheCodePage) {
    if (!HaveShippedCheck()) GTEST_SKIP() << "no 32-bit wine or shipped check is configured";
    const Folder parent, program;
    // The folder name is given as UTF-8 byte escapes; the test header says its characters lie
    // outside any ANSI code page.
    const fs::path named = parent.Path() / "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0";
    fs::create_directory(named);
    // MakeGame builds in the parent's own path, so the four items it makes are then moved into the
    // named folder.
    MakeGame(parent, "iii", 100);
    for (const char* file : {"game.exe", "radio_slider_iii.asi", "dinput8.dll", "quarnsby_mods"})
        fs::rename(parent.Path() / file, named / file);
    const CheckRun run = RunShippedCheck(named, program.Path(), false);
    EXPECT_EQ(run.exitCode, 0) << run.text << run.errors;
    // Exit 0 and the working verdict show that the check found the game under the non-ANSI name.
    EXPECT_EQ(FirstLine(run.text).rfind("radio-slider-check: the plugin will work here", 0), 0u) << run.text;
}

}  // namespace
