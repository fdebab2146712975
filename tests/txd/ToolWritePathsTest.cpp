// Every Linux tool that writes a file (pack, sheet, icons, the modders' page)
// run as a process over what may stand at the place of its output: a pipe, a
// folder or a device is refused with the place and what stands there named
// (exit 1), nothing is written and nothing waits; a symbolic link, to a file
// outside or to a device, is replaced by the new file, and what it points to
// stays as it was. The sheet's pictures, which it reads, are judged the same
// way. Every run is bounded by timeout(1), so that a pipe waited on fails the
// row instead of hanging the test.
#include <sys/stat.h>
#include <sys/types.h>

#include "tests/txd/PackToolFixture.h"

namespace toolwrites {

namespace fs = std::filesystem;
using packtest::ToolRun;

constexpr int kTimedOut = 124;  // timeout(1)'s status when it stopped the program

// What the case puts in the output's place.
enum class InTheWay { Pipe, Folder, Device, LinkToFile, LinkToDevice };

struct Kind {
    const char* label;
    InTheWay thing;
    const char* reason;  // in "cannot write the file: REASON"; empty where the write succeeds
};

const Kind kKinds[] = {
    {"pipe", InTheWay::Pipe, "it is a pipe, not a regular file"},
    {"folder", InTheWay::Folder, "it is a folder"},
    {"device", InTheWay::Device, "it is a device, not a regular file"},
    {"link_to_file", InTheWay::LinkToFile, ""},
    {"link_to_device", InTheWay::LinkToDevice, ""},
};

// A program that writes: its command line ({dir} is the case's folder, {out}
// the output argument), its output argument under {dir}, and, for a program
// that writes into a folder, the file in that folder the case fills.
struct Program {
    const char* name;
    const char* path;
    const char* args;
    const char* out;
    const char* fileInOut;  // nullptr: the output argument is the file
    const char* refusalEnd;  // after the reason of a refused place
};

const Program kPrograms[] = {
    {"radio-slider-pack", RADIO_SLIDER_PACK, "pack --edition iii --overwrite '{dir}/pictures' '{out}'",
     "written/radio_iii.txd",
     nullptr, ""},
    {"radio-slider-sheet", RADIO_SLIDER_SHEET, "'{out}' 'lips={dir}/pictures/lips.png'", "written/sheet.png",
     nullptr, ""},
    // rise_gray.png is the last picture the tool writes.
    {"radio-slider-icons", RADIO_SLIDER_ICONS, "--edition iii '{out}'", "written", "rise_gray.png",
     "; nothing written"},
    {"radio-slider-modders-page", RADIO_SLIDER_MODDERS_PAGE, "'" RADIO_SLIDER_PACKS "' '{out}'",
     "written/MODDING.txt", nullptr, ""},
};

mode_t KindAt(const fs::path& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

std::string Replaced(std::string text, const std::string& field, const std::string& value) {
    for (std::size_t at; (at = text.find(field)) != std::string::npos;) text.replace(at, field.size(), value);
    return text;
}

// The files of the folder whose names begin with a dot: a temporary file left behind.
std::vector<std::string> HiddenFiles(const fs::path& folder) {
    std::vector<std::string> hidden;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') hidden.push_back(name);
    }
    return hidden;
}

class ToolWritePaths : public packtest::PackTool {
protected:
    // The program under timeout(1), its output and error in the case's folder.
    ToolRun Run(const char* program, const std::string& args) {
        ToolRun run;
        const std::string command = std::string("timeout 20 '") + program + "' " + args + " >'" +
                                    (dir_ / "out.txt").string() + "' 2>'" + (dir_ / "err.txt").string() + "'";
        const int status = std::system(command.c_str());
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = packtest::Slurp(dir_ / "out.txt");
        run.err = packtest::Slurp(dir_ / "err.txt");
        return run;
    }

    // pack's folder of pictures and the sheet's picture.
    void WriteInputs(const fs::path& dir) {
        fs::create_directories(dir / "pictures");
        packtest::WritePng(dir / "pictures" / "lips.png", packtest::RandomPng(2, 2, 20));
    }
};

TEST_F(ToolWritePaths, EveryProgramRefusesWhatIsNoRegularFileAndReplacesALinkItself) {
    for (const Program& program : kPrograms) {
        for (const Kind& kind : kKinds) {
            const std::string label = std::string(program.name) + " over a " + kind.label;
            const fs::path dir = dir_ / (std::string(program.name) + "_" + kind.label);
            WriteInputs(dir);
            fs::create_directories(dir / "written");
            fs::create_directories(dir / "outside");
            std::ofstream(dir / "outside" / "mine.txt") << "my own file";

            // A device cannot be made here: /dev/null is the place, or the folder.
            const bool device = kind.thing == InTheWay::Device;
            const fs::path out = device ? fs::path("/dev/null") : dir / program.out;
            const fs::path place = device || program.fileInOut == nullptr ? out : out / program.fileInOut;
            switch (kind.thing) {
                case InTheWay::Pipe: ASSERT_EQ(mkfifo(place.c_str(), 0644), 0) << label; break;
                case InTheWay::Folder: fs::create_directories(place); break;
                case InTheWay::Device: break;
                case InTheWay::LinkToFile: fs::create_symlink(dir / "outside" / "mine.txt", place); break;
                case InTheWay::LinkToDevice: fs::create_symlink("/dev/null", place); break;
            }
            const mode_t before = KindAt(place);

            const ToolRun run = Run(program.path, packtest::Expand(Replaced(program.args, "{out}", out.string()), dir));
            if (run.status == kTimedOut) {
                ADD_FAILURE() << label << ": the program waited until it was stopped";
                continue;
            }
            EXPECT_EQ(KindAt("/dev/null"), mode_t(S_IFCHR)) << label;
            EXPECT_TRUE(packtest::Slurp(dir / "outside" / "mine.txt") == "my own file")
                << label << ": the file outside was written";
            if (kind.reason[0] == '\0') {
                EXPECT_EQ(run.status, 0) << label << ": " << run.err;
                EXPECT_EQ(KindAt(place), mode_t(S_IFREG)) << label << ": the link was not replaced";
                EXPECT_FALSE(packtest::Slurp(place).empty()) << label;
                EXPECT_EQ(HiddenFiles(place.parent_path()), std::vector<std::string>{}) << label;
                continue;
            }
            // The folder icons writes into is itself /dev/null.
            const std::string refusal =
                device && program.fileInOut != nullptr
                    ? std::string("cannot write the pictures there: it is a device, not a folder")
                    : std::string("cannot write the file: ") + kind.reason + program.refusalEnd;
            EXPECT_EQ(run.status, 1) << label << ": " << run.err;
            EXPECT_EQ(run.err, std::string(program.name) + ": " + place.string() + ": " + refusal + "\n") << label;
            EXPECT_EQ(KindAt(place), before) << label;
            // Nothing written: the folder of the output holds only what was put there.
            std::vector<std::string> written;
            for (const auto& entry : fs::directory_iterator(dir / "written"))
                if (entry.path() != place) written.push_back(entry.path().filename().string());
            EXPECT_EQ(written, std::vector<std::string>{}) << label << ": files were written";
        }
    }
}

// The sheet reads the pictures it is given only when each is a regular file
// (a symbolic link to one is read): a pipe, a folder or a device is refused
// unopened, with its path and what it is named, and no sheet is written.
TEST_F(ToolWritePaths, TheSheetRefusesAPictureThatIsNoRegularFile) {
    WriteInputs(dir_);
    fs::create_directories(dir_ / "in");
    ASSERT_EQ(mkfifo((dir_ / "in" / "pipe.png").c_str(), 0644), 0);
    fs::create_directories(dir_ / "in" / "folder.png");
    fs::create_symlink(dir_ / "pictures" / "lips.png", dir_ / "in" / "link.png");
    struct Input {
        const char* label;
        std::string picture;
        const char* reason;  // in "cannot read the file: REASON"; empty where the sheet is made
    };
    const Input inputs[] = {
        {"pipe", (dir_ / "in" / "pipe.png").string(), "it is a pipe, not a regular file"},
        {"folder", (dir_ / "in" / "folder.png").string(), "it is a folder"},
        {"device", "/dev/null", "it is a device, not a regular file"},
        {"link to a picture", (dir_ / "in" / "link.png").string(), ""},
    };
    for (const Input& input : inputs) {
        const fs::path sheet = dir_ / (std::string("sheet_") + input.label + ".png");
        const ToolRun run = Run(RADIO_SLIDER_SHEET, "'" + sheet.string() + "' 'lips=" +
                                                        (dir_ / "pictures" / "lips.png").string() + "' 'it=" +
                                                        input.picture + "'");
        if (run.status == kTimedOut) {
            ADD_FAILURE() << input.label << ": the sheet waited until it was stopped";
            continue;
        }
        if (input.reason[0] == '\0') {
            EXPECT_EQ(run.status, 0) << input.label << ": " << run.err;
            EXPECT_EQ(KindAt(sheet), mode_t(S_IFREG)) << input.label;
            continue;
        }
        EXPECT_EQ(run.status, 1) << input.label << ": " << run.err;
        EXPECT_EQ(run.err, "radio-slider-sheet: " + input.picture + ": cannot read the file: " + input.reason + "\n")
            << input.label;
        EXPECT_FALSE(fs::exists(fs::symlink_status(sheet))) << input.label << ": a sheet was written";
    }
    EXPECT_EQ(KindAt(dir_ / "in" / "pipe.png"), mode_t(S_IFIFO));
    EXPECT_EQ(KindAt("/dev/null"), mode_t(S_IFCHR));
}

}  // namespace toolwrites
