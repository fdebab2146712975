// radio-slider-sheet: lays PNG pictures out on one contact sheet with a caption
// under each, the pictures scaled down where the sheet would be wider than
// --max-width. Usage: radio-slider-sheet [--columns N] [--max-width PIXELS] OUT.png CAPTION=PICTURE.png...
// Exit status: 0 written; 1 a picture cannot be read or the sheet cannot be
// made or written (nothing is written then); 2 bad usage, or OUT is one of
// the pictures.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "os/InputGuard.h"
#include "os/OutputFile.h"
#include "sim/render/ContactSheet.h"
#include "sim/render/FrameCanvas.h"

namespace {

int Fail(const std::string& message) {
    std::cerr << "radio-slider-sheet: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Lays PNG pictures out on one contact sheet, a caption under each."};
    app.set_version_flag("--version", "radio-slider-sheet " RADIO_SLIDER_VERSION);
    int columns = 4;
    int maxWidth = kSheetMaxWidth;
    std::string out;
    std::vector<std::string> entries;
    app.add_option("--columns", columns, "Pictures a row")->check(CLI::Range(1, 64));
    app.add_option("--max-width", maxWidth, "Widest sheet in pixels; wider pictures are scaled down (2560)")
        ->check(CLI::Range(1, FrameCanvas::kMaxSize));
    app.add_option("OUT", out, "The sheet to write (PNG)")->required();
    app.add_option("PICTURES", entries, "CAPTION=PICTURE.png, in order")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    std::vector<std::pair<std::string, std::string>> pictures;
    for (const std::string& entry : entries) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            std::cerr << "radio-slider-sheet: " << entry << ": expected CAPTION=PICTURE.png\n";
            return 2;
        }
        pictures.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
    // What stands at the sheet's place and at the pictures' is judged before
    // anything is opened: a pipe is never waited on, a device never written.
    if (const std::string occupant = fileio::OccupiedBy(out); !occupant.empty())
        return Fail(out + ": cannot write the file: " + occupant);
    fileio::InputGuard inputs;
    for (const auto& picture : pictures) inputs.Add("the picture", picture.second);
    if (const std::string refusal = inputs.Refusal("the sheet", out); !refusal.empty()) {
        std::cerr << "radio-slider-sheet: " << refusal << '\n';
        return 2;
    }
    for (const auto& picture : pictures) {
        if (const std::string reason = fileio::NoFileToRead(picture.second); !reason.empty())
            return Fail(picture.second + ": cannot read the file: " + reason);
    }
    std::string error;
    std::vector<std::uint8_t> png;
    const bool made = ContactSheetPng(pictures, columns, &png, &error, maxWidth);
    ReleaseRenderCaches();
    if (!made) return Fail(error);
    if (!fileio::WriteWholeFile(out, png, &error)) return Fail(out + ": " + error);
    std::cout << "wrote " << out << " (" << pictures.size() << " pictures)\n";
    return 0;
}
