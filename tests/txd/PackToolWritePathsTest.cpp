// Every file the pack tool writes (the dictionary of pack, each picture of
// unpack with and without --overwrite): a place that holds a pipe, a socket,
// a folder or a device is refused before anything is written, and nothing
// waits on a pipe; a symbolic link is replaced itself, never the file it
// points to; a new file takes the umask, a replaced one keeps its mode.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>

#include "tests/txd/PackToolFixture.h"

namespace fs = std::filesystem;
using namespace packtest;

namespace {

enum class Occupant { Pipe, Socket, Folder };

struct OccupantCase {
    const char* label;
    Occupant kind;
    const char* reason;  // in "cannot write the file: REASON"
    bool onWindows;      // Windows has this kind of file (through wine's drive Z:, a Unix socket is none)
};

const OccupantCase kOccupants[] = {
    {"pipe", Occupant::Pipe, "it is a pipe, not a regular file", true},
    {"socket", Occupant::Socket, "it is a socket, not a regular file", false},
    {"folder", Occupant::Folder, "it is a folder", true},
};

// A place the tool writes: the command ({dir} is the case's folder) and the
// file it writes there, which the case fills with its occupant.
struct WritePath {
    const char* label;
    const char* args;
    const char* place;
};

const WritePath kWritePaths[] = {
    {"pack", "pack --edition iii '{dir}/icons' '{dir}/radio_iii.txd'", "radio_iii.txd"},
    {"pack_overwrite", "pack --edition iii --overwrite '{dir}/icons' '{dir}/radio_iii.txd'", "radio_iii.txd"},
    {"unpack", "unpack '{dir}/two.txd' '{dir}/back'", "back/rise.png"},
    {"unpack_overwrite", "unpack --overwrite '{dir}/two.txd' '{dir}/back'", "back/rise.png"},
};

void MakeOccupant(const fs::path& path, Occupant kind) {
    switch (kind) {
        case Occupant::Pipe: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; break;
        case Occupant::Folder: fs::create_directories(path); break;
        case Occupant::Socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(path.string().size(), sizeof address.sun_path) << path;
            std::strcpy(address.sun_path, path.c_str());
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
            close(fd);  // the socket file stays
            break;
        }
    }
}

mode_t KindAt(const fs::path& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

// A folder for pack's input and a dictionary of two textures for unpack's.
void WriteInputs(const fs::path& dir) {
    fs::create_directories(dir / "icons");
    WritePng(dir / "icons" / "lips.png", RandomPng(2, 2, 20));
    WriteBytes(dir / "two.txd", DictionaryWithStamp({Flat("lips", {1, 2, 3, 255}), Flat("rise", {4, 5, 6, 255})},
                                                    0x0800FFFF));
    fs::create_directories(dir / "back");
}

// The Windows build (UseWindowsBuild) is run on the rows of the kinds Windows has.
class PackToolWritePaths : public PackTool {
protected:
    void RefuseWhatIsNoRegularFile();
    void ReplaceSymbolicLinks();
};

TEST_F(PackToolWritePaths, RefuseWhatIsNoRegularFile) { RefuseWhatIsNoRegularFile(); }

TEST_F(PackToolWritePaths, RefuseWhatIsNoRegularFileOnWindows) {
    if (!HasWindowsBuild()) GTEST_SKIP() << "no Windows build of the pack tool (the release tree is not given)";
    UseWindowsBuild();
    RefuseWhatIsNoRegularFile();
}

void PackToolWritePaths::RefuseWhatIsNoRegularFile() {
    for (const WritePath& write : kWritePaths) {
        for (const OccupantCase& occupant : kOccupants) {
            if (windows_ && !occupant.onWindows) continue;
            const std::string label = std::string(write.label) + " over a " + occupant.label;
            const fs::path dir = dir_ / (std::string(write.label) + "_" + occupant.label);
            WriteInputs(dir);
            const fs::path place = dir / write.place;
            MakeOccupant(place, occupant.kind);
            const mode_t before = KindAt(place);

            const ToolRun run = Tool(Expand(write.args, dir));
            EXPECT_EQ(run.status, 1) << label << ": " << run.err;
            EXPECT_NE(run.err.find(place.string() + ": cannot write the file: " + occupant.reason), std::string::npos)
                << label << ": " << run.err;
            EXPECT_EQ(KindAt(place), before) << label;
            EXPECT_FALSE(fs::exists(dir / "back" / "lips.png")) << label << ": a picture was written";
            std::size_t entries = 0;
            for (const auto& entry : fs::directory_iterator(place.parent_path())) entries += entry.path() != place;
            EXPECT_EQ(entries, place.parent_path() == dir ? 3u : 0u) << label << ": files were left beside it";
        }
    }
}

TEST_F(PackTool, PackRefusesToWriteIntoADevice) {
    WriteInputs(dir_);
    const ToolRun run = Tool("pack --edition iii " + Path("icons") + " /dev/null");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "radio-slider-pack: /dev/null: cannot write the file: it is a device, not a regular file\n");
    EXPECT_EQ(KindAt("/dev/null"), mode_t(S_IFCHR));
}

// A Unix device seen through wine's drive Z:, and Windows' own device name.
TEST_F(PackTool, PackRefusesToWriteIntoADeviceOnWindows) {
    if (!HasWindowsBuild()) GTEST_SKIP() << "no Windows build of the pack tool (the release tree is not given)";
    WriteInputs(dir_);
    UseWindowsBuild();
    for (const char* device : {"/dev/null", "Z:\\dev\\null", "NUL"}) {
        const ToolRun run = Tool("pack --edition iii " + Path("icons") + " " + ShellQuote(device));
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, std::string("radio-slider-pack: ") + device +
                               ": cannot write the file: it is a device, not a regular file\n");
    }
    EXPECT_EQ(KindAt("/dev/null"), mode_t(S_IFCHR));
}

TEST_F(PackToolWritePaths, ReplaceASymbolicLinkItselfNeverTheFileItPointsTo) { ReplaceSymbolicLinks(); }

TEST_F(PackToolWritePaths, ReplaceASymbolicLinkItselfNeverTheFileItPointsToOnWindows) {
    if (!HasWindowsBuild()) GTEST_SKIP() << "no Windows build of the pack tool (the release tree is not given)";
    UseWindowsBuild();
    ReplaceSymbolicLinks();
}

void PackToolWritePaths::ReplaceSymbolicLinks() {
    WriteInputs(dir_);
    std::ofstream(dir_ / "mine.png") << "my own picture";
    std::ofstream(dir_ / "mine.txd") << "my own pack";
    fs::create_symlink("../mine.png", dir_ / "back" / "rise.png");
    fs::create_symlink("../nowhere.png", dir_ / "back" / "lips.png");
    fs::create_symlink("mine.txd", dir_ / "radio_iii.txd");

    const ToolRun unpack = Tool("unpack --overwrite " + Path("two.txd") + " " + Path("back"));
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    EXPECT_EQ(KindAt(dir_ / "back" / "rise.png"), mode_t(S_IFREG));
    EXPECT_EQ(ReadPng(dir_ / "back" / "rise.png").rgba, (std::vector<std::uint8_t>{6, 5, 4, 255}));
    EXPECT_EQ(KindAt(dir_ / "back" / "lips.png"), mode_t(S_IFREG));
    EXPECT_EQ(Slurp(dir_ / "mine.png"), "my own picture");
    EXPECT_FALSE(fs::exists(dir_ / "nowhere.png"));

    const ToolRun pack = Tool("pack --edition iii --overwrite " + Path("icons") + " " + Path("radio_iii.txd"));
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(KindAt(dir_ / "radio_iii.txd"), mode_t(S_IFREG));
    EXPECT_TRUE(HasLine(pack, "packed lips 2x2 8888 1 level")) << pack.out;
    EXPECT_EQ(Slurp(dir_ / "mine.txd"), "my own pack");
}

TEST_F(PackTool, ANewFileTakesTheUmaskAndAReplacedOneKeepsItsMode) {
    WriteInputs(dir_);
    std::ofstream(dir_ / "back" / "rise.png") << "to be replaced";
    fs::permissions(dir_ / "back" / "rise.png", fs::perms(0640));
    const mode_t mask = umask(022);
    const ToolRun unpack = Tool("unpack --overwrite " + Path("two.txd") + " " + Path("back"));
    umask(mask);
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    EXPECT_EQ(fs::status(dir_ / "back" / "lips.png").permissions(), fs::perms(0644));
    EXPECT_EQ(fs::status(dir_ / "back" / "rise.png").permissions(), fs::perms(0640));
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_ / "back")) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"lips.png", "rise.png"}));
}

}  // namespace
