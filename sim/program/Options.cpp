/*
 * Turns the command line into ProgramOptions with CLI11, then checks what CLI11 cannot: the
 * background picture, each --host-bytes change, the options that only the real layout takes, and
 * the --write-image combination. ParseOptions returns false with *exitCode set whenever the
 * program should stop there, and a bad command line always gives 2 with its message on standard
 * error. FindGameFolder takes the parsed options afterwards to settle which folder the game files
 * live in.
 */
#include "sim/program/Options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <vector>

#include "os/SimProcess.h"
#include "os/SystemPath.h"
#include "sim/program/SimPictures.h"
#include "sim/real/RealBuildTable.h"

namespace {

// ADDR=HEX of --host-bytes: a hexadecimal address (0x optional) and an even
// number of hexadecimal digits, every byte inside the host's image.
bool ParseHostBytes(const std::string& text, HostLayoutOptions::Bytes* out, std::string* why) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        *why = "is not ADDR=HEX";
        return false;
    }
    std::string address = text.substr(0, equals);
    const std::string hex = text.substr(equals + 1);
    // The prefix is stripped only when digits follow it, so a bare "0x" keeps its 'x' and fails
    // the digit check below.
    if (address.size() > 2 && address[0] == '0' && (address[1] == 'x' || address[1] == 'X')) address = address.substr(2);
    auto digit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // At most eight digits, so the value fits 32 bits and std::stoul below cannot throw; "=90"
    // fails here for its empty address.
    if (address.empty() || address.size() > 8 || !std::all_of(address.begin(), address.end(), digit)) {
        *why = "has no hexadecimal address before '='";
        return false;
    }
    // Each byte takes two digits: "A000=9" and "A000=" are both refused.
    if (hex.empty() || hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), digit)) {
        *why = "needs an even number of hexadecimal digits after '='";
        return false;
    }
    out->address = static_cast<std::uint32_t>(std::stoul(address, nullptr, 16));
    out->bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2)
        out->bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    // The sum is widened to 64 bits so it cannot wrap, and kHostImageEnd is exclusive: a two-byte
    // change starting at kHostImageEnd - 1 ends one byte past the image and is refused.
    if (out->address < kHostImageBase || std::uint64_t{out->address} + out->bytes.size() > kHostImageEnd) {
        char range[64];
        // The message gives the last byte inside the image, so one is taken off the exclusive end.
        std::snprintf(range, sizeof range, "0x%X..0x%X", kHostImageBase, kHostImageEnd - 1);
        *why = std::string("lies outside the host's image (") + range + ")";
        return false;
    }
    return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, ProgramOptions* options, int* exitCode) {
    CLI::App app{"Simulated host game: loads a radio slider module and runs a script of host moments."};
    app.set_version_flag("--version", "radio-slider-sim " RADIO_SLIDER_VERSION);
    app.allow_windows_style_options(false);  // a path such as /tmp/script.txt is no option on Windows either
    std::string& editionName = options->editionName;
    std::int32_t& build = options->build;
    std::string& background = options->background;
    // Where the process plays the real executable, "real" is both the default and, by the check
    // below, the only value taken.
    std::string hostLayout = SimProcess::kPlaysRealExecutable ? "real" : "link";
    std::vector<std::string> hostBytes;
    // The range check keeps the answer within 0..255, so the narrowing cast further down loses
    // nothing.
    int startupAnswer = 1;
    bool foreignFrameHook = false;
    std::vector<std::string> editionNames;
    // Only these names pass --edition, which is why the EditionNamed call further down needs no
    // check of its result.
    for (Edition edition : kEditions) editionNames.push_back(EditionName(edition));
    app.add_option("--edition", editionName, "Host edition")->required()->check(CLI::IsMember(editionNames));
    app.add_option("--build", build, "Host build number (default 100 for III and VC, 1001 for SA)");
    app.add_option("--module", options->modulePath, "Module file to load instead of the edition's own");
    app.add_option("--game-dir", options->gameDir, "Game directory (default: the program's folder)")
        ->check(CLI::Validator([](std::string& dir) { return dir.empty() ? "is empty" : ""; }, "DIR"));
    app.add_option("--log", options->logPath, "Write the JSON-lines log here instead of standard output (- for standard output)");
    app.add_option("--background", background, "Screenshot to draw under the strip");
    app.add_option("--host-layout", hostLayout,
                   "link: the host publishes its link table (default); real: a Windows module in the emulator finds "
                   "the host's executable laid out as the build's own, and no link table")
        ->check(SimProcess::kPlaysRealExecutable ? CLI::IsMember({"real"}) : CLI::IsMember({"link", "real"}));
    app.add_option("--host-bytes", hostBytes, "Real layout: ADDR=HEX bytes written over the host's image before the "
                                              "module loads (repeatable)")
        ->allow_extra_args(false);  // one value each: the script may follow
    app.add_option("--startup-answer", startupAnswer, "Real layout: what the host's renderer start-up routine answers")
        ->check(CLI::Range(0, 255));
    app.add_flag("--foreign-frame-hook", foreignFrameHook,
                 "Real layout: another module's hook at the frame call, laid out before the module loads");
    app.add_option("--write-image", options->writeImage,
                   "Real layout: write the host's executable as laid out (with --host-bytes) to this file and exit");
    app.add_option("SCRIPT", options->scriptPath, "Script of host moments, or - for standard input");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, the version or the error and returns 0 for help and version;
        // every other code becomes 2.
        const int code = app.exit(e);
        *exitCode = code == 0 ? 0 : 2;
        return false;
    }
    // Checked before anything loads; in a build without pictures CheckBackground always fails, so
    // any --background is refused there.
    if (!background.empty()) {
        std::string why;
        if (!CheckBackground(background, &why)) {
            std::cerr << "radio-slider-sim: --background " << background << ": " << why << '\n';
            *exitCode = 2;
            return false;
        }
    }

    HostLayoutOptions& hostOptions = options->host;
    hostOptions.realLayout = hostLayout == "real";
    hostOptions.startupAnswer = static_cast<std::uint8_t>(startupAnswer);
    hostOptions.foreignFrameHook = foreignFrameHook;
    // Every change is parsed even before the layout check below, so a malformed ADDR=HEX is named
    // for its own fault first.
    for (const std::string& text : hostBytes) {
        HostLayoutOptions::Bytes change;
        std::string why;
        if (!ParseHostBytes(text, &change, &why)) {
            std::cerr << "radio-slider-sim: --host-bytes " << text << ": " << why << '\n';
            *exitCode = 2;
            return false;
        }
        hostOptions.hostBytes.push_back(std::move(change));
    }
    // app.count is asked for --startup-answer because its default of 1 cannot be told apart from
    // an explicit 1.
    if (!hostOptions.realLayout && (!hostBytes.empty() || app.count("--startup-answer") != 0 || foreignFrameHook)) {
        std::cerr << "radio-slider-sim: --host-bytes, --startup-answer and --foreign-frame-hook need --host-layout real\n";
        *exitCode = 2;
        return false;
    }

    EditionNamed(editionName, &options->edition);  // one of the names the option takes
    // Only an absent --build takes the edition's default; an explicit --build 0 stays 0.
    if (app.count("--build") == 0) build = RecordsOf(options->edition).defaultBuild;
    if (!options->writeImage.empty()) {
        // --write-image ends the program after writing the image, so a module or a script would
        // never be used.
        if (!hostOptions.realLayout || !options->scriptPath.empty() || !options->modulePath.empty()) {
            std::cerr << "radio-slider-sim: --write-image takes --host-layout real, and neither a module nor a script\n";
            *exitCode = 2;
            return false;
        }
        // A build the real layout does not know would be written with
        // another build's layout under its number.
        const std::vector<std::int32_t> known = RealLayoutBuilds(options->edition);
        // An empty list of known builds lets any build through.
        if (!known.empty() && std::find(known.begin(), known.end(), build) == known.end()) {
            std::string builds;
            // Joined with ", " between numbers, e.g. "100, 101".
            for (std::int32_t each : known) builds += (builds.empty() ? "" : ", ") + std::to_string(each);
            std::cerr << "radio-slider-sim: --write-image: the real layout knows no " << editionName << " build "
                      << build << "; its " << editionName << " builds are " << builds << '\n';
            *exitCode = 2;
            return false;
        }
        // A script is not needed here: SCRIPT stays empty with --write-image.
        return true;
    }
    // CLI11 takes SCRIPT as optional so that --write-image can leave it out; every other run needs
    // it.
    if (options->scriptPath.empty()) {
        std::cerr << "radio-slider-sim: SCRIPT is required\nRun with --help for more information.\n";
        *exitCode = 2;
        return false;
    }
    return true;
}

bool FindGameFolder(const ProgramOptions& options, std::filesystem::path* folder) {
    std::error_code folderError;
    const std::filesystem::path given = fileio::PathOf(options.gameDir);
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception; the caller gives exit status 2.
    if (!options.gameDir.empty() && !std::filesystem::is_directory(given, folderError)) {
        std::cerr << "radio-slider-sim: --game-dir " << options.gameDir << " is not a folder\n";
        return false;
    }
    *folder = options.gameDir.empty() ? SimProcess::ProgramPath().parent_path()
                                      : std::filesystem::absolute(given, folderError);
    return true;
}
