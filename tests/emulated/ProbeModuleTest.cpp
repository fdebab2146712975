// The emulated host against a test module that probes it (ProbeModule.cpp):
// the module, copied under the name of a case, does what the name says in its
// DllMain. What a module may not do stops the run with exit 1 and a message
// that names it and where; what it may do runs as the C runtime and Windows
// run it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/ScratchFolder.h"
#include "tests/common/WineCommand.h"
#include "tests/scenario/SimRun.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProbeModule = RADIO_SLIDER_RELEASE_BUILD "/test-modules/probe_module.dll";

// A case: the name the module is copied under, and the message the run stops
// with, where "*" stands for a number the module's layout decides; an empty
// message: the module loads and the run goes on.
struct Probe {
    const char* name;
    const char* message;
};

void PrintTo(const Probe& probe, std::ostream* out) { *out << probe.name; }

// Whether the text holds the message, a "*" of it matching a number
// (hexadecimal or decimal digits, at least one).
bool Says(const std::string& text, const std::string& message) {
    const auto matchesAt = [&](std::size_t at) {
        for (char c : message) {
            if (c != '*') {
                if (at >= text.size() || text[at] != c) return false;
                ++at;
                continue;
            }
            const std::size_t digits = at;
            while (at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])) && !std::islower(text[at])) ++at;
            if (at == digits) return false;
        }
        return true;
    };
    for (std::size_t at = 0; at < text.size(); ++at)
        if (matchesAt(at)) return true;
    return false;
}

class ProbeGameFolder : public ScratchFolder {
public:
    ProbeGameFolder() : ScratchFolder("radio-slider-probe") {}
};

SimRun RunProbe(const Probe& probe) {
    ProbeGameFolder game;
    const fs::path module = game.Path() / (std::string(probe.name) + ".dll");
    fs::copy_file(kProbeModule, module);
    return RunSim("sa", "frames 2\n", {"--module", module.string(), "--game-dir", game.Path().string()});
}

void ExpectOutcome(const Probe& probe, const SimRun& run) {
    if (probe.message[0] == '\0') {
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.frames.size(), 2u);
        return;
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Says(run.errors, probe.message)) << run.errors;
    EXPECT_TRUE(run.frames.empty());
}

// Every system function that takes a pointer and a length. The host checks
// the whole range before it reads, writes or allocates anything, and copies
// in pieces: a length of nearly 4 GiB stops the run at once, naming the
// function, the range and where it leaves the emulated process's memory.
const Probe kSystemCalls[] = {
    {"memcpy_length", "memcpy's source (4294967280 bytes at 0x*) runs into unmapped memory at 0x*"},
    {"memcpy_destination", "memcpy's destination (16 bytes at 0x00000010) runs into unmapped memory at 0x00000010"},
    {"memcpy_into_code", "memcpy's destination (16 bytes at 0x*) runs into write-protected memory at 0x*"},
    {"memmove_length", "memmove's source (4294967280 bytes at 0x*) runs into unmapped memory at 0x*"},
    {"memset_length", "memset's destination (4294967280 bytes at 0x*) runs into write-protected memory at 0x*"},
    {"memcmp_length", "memcmp's first block (4294967280 bytes at 0x*) runs into unmapped memory at 0x*"},
    {"memcmp_second", "memcmp's second block (4 bytes at 0x00000010) runs into unmapped memory at 0x00000010"},
    {"memchr_length", "memchr's bytes (4294967280 bytes at 0x*) runs into unmapped memory at 0x*"},
    {"strncpy_length", "strncpy's destination (4294967280 bytes at 0x*) runs into write-protected memory at 0x*"},
    {"strncpy_source", "strncpy's source (8 bytes at 0x00000010) runs into unmapped memory at 0x00000010"},
    {"strncmp_text", "strncmp's second text (4 bytes at 0x00000010) runs into unmapped memory at 0x00000010"},
    {"fgets_buffer", "fgets's buffer (* bytes at 0x00000010) runs into unmapped memory at 0x00000010"},
    {"fwrite_length", "fwrite's bytes (4294967280 bytes at 0x*) runs into unmapped memory at 0x*"},
    {"fwrite_count_times_size", "fwrite's bytes (4294967296 bytes at 0x*) runs into unmapped memory at 0x*"},
    {"readfile_buffer", "ReadFile's buffer (4294967280 bytes at 0x*) runs into write-protected memory at 0x*"},
    {"readfile_count", "ReadFile's count of bytes read (4 bytes at 0x00000010) runs into unmapped memory at 0x00000010"},
    {"getmodulefilename_buffer",
     "GetModuleFileNameA's buffer (* bytes at 0x00000010) runs into unmapped memory at 0x00000010"},
    {"getfilesizeex_size", "GetFileSizeEx's size (8 bytes at 0x00000010) runs into unmapped memory at 0x00000010"},
    // Zero lengths anywhere; functions that stop at what they find, given
    // lengths past the end of memory; copies, fills, lines and reads longer
    // than a piece; more heap than there is (calloc and realloc answer NULL);
    // memory protection of a range not all mapped (an error, as in Windows).
    {"zero_lengths", ""},
    {"stop_at_what_they_find", ""},
    {"long_copies", ""},
    {"long_line", ""},
    {"long_read", ""},
    {"too_much_heap", ""},
    {"protect_unmapped", ""},
};

class SystemCalls : public testing::TestWithParam<Probe> {};

TEST_P(SystemCalls, CheckEachRangeBeforeTheyTouchIt) { ExpectOutcome(GetParam(), RunProbe(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Probes, SystemCalls, testing::ValuesIn(kSystemCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// Instructions a module may not run at the user's privilege level, and the
// direct system calls: each stops the run with its name and where it stands
// (hlt among them, which would otherwise look like an endless loop). What
// the user's level may run (cpuid, rdtsc, the flags) runs.
const Probe kInstructions[] = {
    {"lgdt", "the module ran the privileged instruction lgdt at lgdt.dll+0x*"},
    {"lidt", "the module ran the privileged instruction lidt at lidt.dll+0x*"},
    {"lldt", "the module ran the privileged instruction lldt at lldt.dll+0x*"},
    {"ltr", "the module ran the privileged instruction ltr at ltr.dll+0x*"},
    {"lmsw", "the module ran the privileged instruction lmsw at lmsw.dll+0x*"},
    {"in_port", "the module ran the privileged instruction in at in_port.dll+0x*"},
    {"in_dx", "the module ran the privileged instruction in at in_dx.dll+0x*"},
    {"out_port", "the module ran the privileged instruction out at out_port.dll+0x*"},
    {"out_dx", "the module ran the privileged instruction out at out_dx.dll+0x*"},
    {"insb", "the module ran the privileged instruction ins at insb.dll+0x*"},
    {"outsb", "the module ran the privileged instruction outs at outsb.dll+0x*"},
    {"cli", "the module ran the privileged instruction cli at cli.dll+0x*"},
    {"sti", "the module ran the privileged instruction sti at sti.dll+0x*"},
    {"hlt", "the module ran the privileged instruction hlt at hlt.dll+0x*"},
    {"sysexit", "the module ran the privileged instruction sysexit at sysexit.dll+0x*"},
    {"rdmsr", "the module ran the privileged instruction rdmsr at rdmsr.dll+0x*"},
    {"wrmsr", "the module ran the privileged instruction wrmsr at wrmsr.dll+0x*"},
    {"read_cr0", "the module ran the privileged instruction mov from a control register at read_cr0.dll+0x*"},
    {"write_cr3", "the module ran the privileged instruction mov to a control register at write_cr3.dll+0x*"},
    {"write_dr7", "the module ran the privileged instruction mov to a debug register at write_dr7.dll+0x*"},
    {"invlpg", "the module ran the privileged instruction invlpg at invlpg.dll+0x*"},
    {"wbinvd", "the module ran the privileged instruction wbinvd at wbinvd.dll+0x*"},
    {"invd", "the module ran the privileged instruction invd at invd.dll+0x*"},
    {"clts", "the module ran the privileged instruction clts at clts.dll+0x*"},
    {"rdpmc", "the module ran the privileged instruction rdpmc at rdpmc.dll+0x*"},
    {"sysenter", "the module ran the system-call instruction sysenter at sysenter.dll+0x*"},
    {"syscall", "the module ran the system-call instruction syscall at syscall.dll+0x*"},
    {"system_interrupt", "the module ran the system-call instruction int 0x2E at system_interrupt.dll+0x*"},
    {"user_level_instructions", ""},
};

class Instructions : public testing::TestWithParam<Probe> {};

TEST_P(Instructions, ThatFaultAtTheUsersLevelStopTheRunWithTheirName) { ExpectOutcome(GetParam(), RunProbe(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Probes, Instructions, testing::ValuesIn(kInstructions),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The module's standard output and standard error go to the program's
// standard error, a line at a time after a marker, while the log is on
// standard output (as it is without --log): the log stays JSON lines.
TEST(ModuleStreams, GoToStandardErrorMarkedAndNeverIntoTheLog) {
    ProbeGameFolder game;
    const fs::path module = game.Path() / "standard_streams.dll";
    fs::copy_file(kProbeModule, module);
    const fs::path script = game.Path() / "script.txt", out = game.Path() / "out.txt", errors = game.Path() / "errors.txt";
    std::ofstream(script) << "frames 2\n";
    const std::string command = ShellQuote(RADIO_SLIDER_SIM) + " --edition sa --module " + ShellQuote(module) +
                                " --game-dir " + ShellQuote(game.Path()) + " " + ShellQuote(script) + " >" +
                                ShellQuote(out) + " 2>" + ShellQuote(errors) + " </dev/null";
    const int status = std::system(command.c_str());
    std::string said;
    for (const std::string& line : Lines(errors)) said += line + "\n";
    ASSERT_EQ(status, 0) << said;

    int frames = 0;
    for (const std::string& line : Lines(out)) {
        const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << line;
        EXPECT_NE(parsed.value("event", ""), "the module's own") << line;
        frames += parsed.contains("frame") ? 1 : 0;
    }
    EXPECT_EQ(frames, 2);

    std::vector<std::string> marked;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("[module ")) marked.push_back(line);
    const std::vector<std::string> expected = {
        "[module stdout] one",
        "[module stdout] two",
        "[module stdout] three",
        "[module stderr] to standard error",
        "[module stdout] {\"event\":\"the module's own\"}",
        "[module stdout] " + std::string(4096, 'y'),
        "[module stdout] " + std::string(5000 - 4096, 'y'),
        "[module stdout] unfinished",
    };
    EXPECT_EQ(marked, expected);
}

}  // namespace
