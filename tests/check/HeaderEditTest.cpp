// Bytes changed in the executable's headers (the PE header and the section
// table) lay the image out by the changed header, in the simulated host as in
// the check and the Windows loader: the check's verdict on the written file
// and the module's load line in the emulated host agree on each edit, and a
// header Windows would start no program from starts no run.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/check/CheckRun.h"
#include "tests/common/WineCommand.h"

namespace checktest {
namespace {

struct HeaderEdit {
    const char* what;
    const char* edition;
    int build;
    const char* bytes;  // ADDR=HEX; the header lies at 0x400000, the PE header at 0x400080, the section table at 0x400178
    bool starts;        // whether Windows would start the program at all
};

const HeaderEdit kEdits[] = {
    {"a byte of the DOS stub", "iii", 100, "0x400040=41", true},
    {"headers of 0x200 bytes, the section table still inside", "iii", 100, "0x4000D4=00020000", true},
    {"no entry point", "vc", 100, "0x4000A8=00000000", true},
    {"the code section not marked executable", "sa", 1001, "0x40019C=40000040", true},
    {"one section of the two: no data part", "iii", 100, "0x400086=0100", true},
    {"one section of the two", "sa", 1001, "0x400086=0100", true},
    {"the code section read from another file offset", "iii", 100, "0x40018C=00200000", true},
    {"the code section read from another file offset", "vc", 100, "0x40018C=00200000", true},
    {"the code section holding one page of the file", "iii", 100, "0x400188=00100000", true},
    {"the code section at another address", "iii", 100, "0x400184=00200000", true},
    {"the data section read from another file offset", "sa", 1001, "0x4001B4=00100000", true},
    {"a broken PE signature", "iii", 100, "0x400080=50450001", false},
    {"a 64-bit machine", "vc", 100, "0x400084=6486", false},
    {"a 64-bit optional header", "iii", 100, "0x400098=0B02", false},
    {"an image smaller than its sections", "sa", 1001, "0x4000D0=00008000", false},
};

TEST(HeaderEdits, TheChecksVerdictAndTheModulesLoadLineAgree) {
    for (const HeaderEdit& edit : kEdits) {
        SCOPED_TRACE(std::string(edit.what) + " (" + edit.edition + " " + std::to_string(edit.build) + ", " + edit.bytes +
                     ")");
        const Folder game;
        MakeGame(game, edit.edition, edit.build, {edit.bytes});
        const CheckRun check = RunCheckJson(game.Path());
        const nlohmann::json& executables = check.report["executables"];
        const bool checkBinds = executables.size() == 1 && executables[0]["binds"].get<bool>();

        const std::string module = (game.Path() / ("radio_slider_" + std::string(edit.edition) + ".asi")).string();
        const Command run = RunCommand("printf '' | " + ShellQuote(RADIO_SLIDER_SIM) + " --edition " +
                                       edit.edition + " --build " + std::to_string(edit.build) +
                                       " --host-layout real --host-bytes " + edit.bytes + " --module " +
                                       ShellQuote(module) + " --game-dir " + ShellQuote(game.Path()) + " -");
        if (!edit.starts) {
            EXPECT_FALSE(checkBinds);
            EXPECT_EQ(run.exitCode, 1) << run.errors;
            EXPECT_NE(run.errors.find("the host's executable, as --host-bytes changes its header, would not start: "),
                      std::string::npos)
                << run.errors;
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        std::istringstream lines(run.out);
        std::string first;
        std::getline(lines, first);
        const nlohmann::json load = nlohmann::json::parse(first, nullptr, false);
        ASSERT_TRUE(load.is_object() && load["event"] == "load") << run.out;
        EXPECT_EQ(load["bound"].get<bool>(), checkBinds) << "check: " << check.text << check.report.dump();
    }
}

}  // namespace
}  // namespace checktest
