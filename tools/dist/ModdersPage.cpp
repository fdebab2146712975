// radio-slider-modders-page: writes the modders' page of the install folder
// from the plugin's own station rings and icon tables and from the default
// icon packs as built, so that the page says what the modules look up and
// what the packs hold. Every line ends in CR LF (players read it on Windows).
// Usage: radio-slider-modders-page PACKS_FOLDER OUT.txt
// Exit status: 0 written; 1 a pack is missing, unreadable or lacks a texture
// the plugin looks up, or the page cannot be written (its place holds a
// folder, a pipe or a device: nothing is read or written then); 2 bad usage,
// or OUT is one of the packs.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/DataFolder.h"
#include "host/Edition.h"
#include "host/StationTables.h"
#include "os/InputGuard.h"
#include "os/OutputFile.h"
#include "sim/txd/TextureDictionary.h"
#include "tools/ProgramVersion.h"
#include "tools/names/DictionaryText.h"
#include "tools/pack/PngLimits.h"

namespace {


// "radio_iii.txd", the file name of the edition's dictionary.
std::string DictionaryName(const EditionTraits& traits) { return DictionaryFileName(traits.edition); }

// Pads to a column of `width` characters; text that already fills it gets one space instead, so
// columns never run together: Padded("user tracks", 8) is "user tracks ".
std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// Only the table's even name entries are searched, and the label at half that index is returned,
// so names[4] pairs with labels[2]; a texture at an odd index or absent from the table gives "-".
const char* BadgeLabel(const EditionTraits& traits, const char* texture) {
    const IconTable icons = IconTableOf(traits.edition);
    for (int i = 0; i < icons.count; i += 2)
        if (std::string(icons.names[i]) == texture) return icons.labels[i / 2];
    return "-";
}

// One row per station of the fullest ring (with the user-track station in
// III and VC), in strip order: its numbers without and with user tracks.
struct StationRow {
    // The plain ring's number, then ", " and the full ring's number where they differ: plain 3 and
    // full 4 give "3, 4".
    std::string numbers;
    std::string station;
    // Names from the icon table; the grey one is "(none)" for an entry whose grey index is
    // negative.
    std::string colour;
    std::string grey;
};

// Each entry of the full ring is matched to the plain ring's entry with the same colour icon,
// whose number comes first; if several share that icon the last one wins. An entry with no match
// in the plain ring is taken as the user-track station and numbered from the full ring alone.
// Where the edition has no user tracks, both lookups take the same arguments, so every row has one
// number.
std::vector<StationRow> StationRows(Edition edition) {
    const EditionTraits& traits = TraitsOf(edition);
    const IconTable icons = IconTableOf(edition);
    const StationRing& plain = StationRing::Of(edition, false);
    const StationRing& full = StationRing::Of(edition, traits.hasUserTracks);
    std::vector<StationRow> rows;
    for (std::int32_t i = 0; i < full.count; ++i) {
        const StationEntry& entry = full.entries[i];
        const StationEntry* same = nullptr;
        for (std::int32_t j = 0; j < plain.count; ++j)
            if (plain.entries[j].colorIcon == entry.colorIcon) same = &plain.entries[j];
        StationRow row;
        row.colour = icons.names[entry.colorIcon];
        row.grey = entry.grayIcon >= 0 ? icons.names[entry.grayIcon] : "(none)";
        if (same == nullptr) {
            row.numbers = std::to_string(entry.stationId);
            row.station = "user tracks";
        } else {
            row.numbers = std::to_string(same->stationId);
            if (same->stationId != entry.stationId) row.numbers += ", " + std::to_string(entry.stationId);
            // The off station is found by its plain-ring number and named "radio off" instead of
            // its badge label.
            row.station = same->stationId == traits.offStationBase ? "radio off"
                                                                    : BadgeLabel(traits, icons.names[entry.colorIcon]);
        }
        rows.push_back(row);
    }
    return rows;
}

// The table's texture names that no station shows.
std::vector<std::string> UnshownTextures(Edition edition) {
    // Every colour and grey index of the full ring is marked shown; a negative grey index also
    // goes into the set but matches no table index, so it hides nothing.
    const IconTable icons = IconTableOf(edition);
    const StationRing& full = StationRing::Of(edition, TraitsOf(edition).hasUserTracks);
    std::set<int> shown;
    for (std::int32_t i = 0; i < full.count; ++i) {
        shown.insert(full.entries[i].colorIcon);
        shown.insert(full.entries[i].grayIcon);
    }
    std::vector<std::string> names;
    for (int i = 0; i < icons.count; ++i)
        if (shown.count(i) == 0) names.push_back(icons.names[i]);
    return names;
}

// The default pack's sizes and formats, e.g. "128 x 128 pixels, 8888, 1 level".
std::string PackShapes(const txd::Dictionary& pack) {
    // A set keeps each distinct shape once, in sorted text order, so a uniform pack gives one
    // shape and a mixed one lists them joined by "; ".
    std::set<std::string> shapes;
    for (const txd::Texture& texture : pack.textures) {
        shapes.insert(std::to_string(texture.width) + " x " + std::to_string(texture.height) + " pixels, " +
                      texture.format + ", " + std::to_string(texture.levels) +
                      (texture.levels == 1 ? " level" : " levels"));
    }
    std::string text;
    for (const std::string& shape : shapes) text += (text.empty() ? "" : "; ") + shape;
    return text;
}

// Reads the edition's pack from the packs folder and checks that it holds every name of the icon
// table before any line of the edition is written; on either failure it prints the reason to the
// errors and returns false.
bool WriteEdition(std::ostream& page, Edition edition, const std::filesystem::path& packs) {
    const EditionTraits& traits = TraitsOf(edition);
    const std::string dictionary = DictionaryName(traits);
    const std::string packPath = (packs / dictionary).string();
    txd::Dictionary pack;
    std::string error;
    std::vector<std::string> warnings;
    if (!txd::ReadFile(packPath, &pack, &error, &warnings)) {
        std::fprintf(stderr, "radio-slider-modders-page: %s: %s\n", packPath.c_str(), error.c_str());
        return false;
    }
    const IconTable icons = IconTableOf(edition);
    for (int i = 0; i < icons.count; ++i) {
        if (txd::Find(pack, icons.names[i]) == nullptr) {
            std::fprintf(stderr, "radio-slider-modders-page: %s: the default pack lacks %s\n", packPath.c_str(),
                         icons.names[i]);
            return false;
        }
    }

    // The underline is as long as the title, so "Vice City: radio_vc.txd" would get 23 dashes.
    const std::string title = std::string(traits.title) + ": " + traits.dictionaryFile;
    page << title << "\n" << std::string(title.size(), '-') << "\n";
    page << "Format, as the game's own dictionaries and as radio-slider-pack list shows it:\n  "
         << naming::FormatStamp(pack) << "\nDefault pack: " << pack.textures.size() << " textures, "
         << PackShapes(pack) << ".\n\n";
    // The column widths 8, 13 and 20 are the same as in the rows below, so each heading stands
    // over its values.
    page << "  " << Padded("Number", 8) << Padded("Station", 13) << Padded("Colour texture", 20) << "Grey texture\n";
    for (const StationRow& row : StationRows(edition)) {
        page << "  " << Padded(row.numbers, 8) << Padded(row.station, 13) << Padded(row.colour, 20) << row.grey
             << "\n";
    }
    // The line appears only when some name of the table is on no station of the full ring.
    const std::vector<std::string> unshown = UnshownTextures(edition);
    if (!unshown.empty()) {
        page << "Loaded but never shown:";
        for (const std::string& name : unshown) page << " " << name;
        page << "\n";
    }
    page << "\n";
    return true;
}

// The pack tool Windows modders run, first: where it is, its three commands
// as typed in a console in the pictures' folder, and the limits of a 32-bit
// program.
void WriteWindowsTool(std::ostream& page) {
    // Shifting the byte budgets right by 20 gives whole MiB, rounding down.
    const pack::PictureLimits& windows = pack::kWindowsLimits;
    const std::string side = std::to_string(windows.side) + " x " + std::to_string(windows.side);
    // Only the path of the starting pack is built from the data folder and VC's dictionary name;
    // the sample commands name radio_vc.txd and VC as literal text.
    page << "The pack tool for Windows\n"
            "-------------------------\n"
            "radio-slider-pack.exe, beside this page in the download, makes, lists and\n"
            "unpacks the plugin's icon dictionaries. It checks each picture's name against\n"
            "the edition's icon names (and names the nearest one for a typo), can make a\n"
            "station's grey icon from its colour picture, and writes over no file unless\n"
            "told to. Copy it into the folder of your pictures, with the pack you start\n"
            "from ("
         << kDataFolder << "\\" << DictionaryName(TraitsOf(Edition::VC))
         << " for VC), open a console there (type\n"
            "cmd in the address bar of that folder's window) and type:\n"
            "  radio-slider-pack unpack radio_vc.txd .\n"
            "      writes every texture of the pack into the folder as NAME.png\n"
            "  radio-slider-pack pack --edition vc --overwrite . radio_vc.txd\n"
            "      packs every .png of the folder into radio_vc.txd, replacing the pack\n"
            "      there (without --overwrite it replaces no file); with\n"
            "      --gray-from-colour a station's missing grey icon is made from its colour\n"
            "      picture\n"
            "  radio-slider-pack list radio_vc.txd --edition vc\n"
            "      shows each texture's size and format and names the icons it lacks\n"
            "Use iii, vc or sa for your edition. With --dxt1, --dxt3 or --dxt5 it\n"
            "compresses the textures, to the same bytes as the Linux build; without, it\n"
            "writes 8888 textures, which every edition reads.\n"
            "It is a 32-bit program: it packs pictures of up to "
         << side << " pixels,\nat most " << (windows.picturesBytes >> 20)
         << " MiB of them together as RGBA (4 bytes a pixel: one picture of\n"
         << side << "), where the Linux build takes " << (pack::kLinuxLimits.picturesBytes >> 20)
         << " MiB. It refuses paths of\n260 characters or more.\n\n";
}

// The title gets an underline of "=" as long as itself; the Windows tool's section comes before
// the notes on icons and tables.
void WriteIntroduction(std::ostream& page) {
    const std::string title = "Radio slider " RADIO_SLIDER_VERSION ": icons for modders";
    page << title << "\n" << std::string(title.size(), '=') << "\n\n";
    WriteWindowsTool(page);
    page << "The icons\n"
            "---------\n";
    page << "Each edition's plugin reads its icons from one texture dictionary in the game's\n"
            "own format under the game folder. For every station it draws a colour texture\n"
            "(the station in the centre of the strip) and a grey one (the others, with the\n"
            "built-in ColorType 2). Texture names match without regard to case. A texture\n"
            "the dictionary lacks shows as a plain box in its place. The strip scales every\n"
            "icon to its place on the screen, so the size of the pictures is yours to choose.\n"
            "Keep a station's colour and grey pictures the same size and shape: the centre\n"
            "icon draws the grey one under the colour one while it cross-fades between them,\n"
            "so any part of the grey picture outside the colour one shows round it.\n"
            "\n"
            "Any editor that writes the game's texture dictionaries makes a pack the plugin\n"
            "reads: the names, the format and the platform below are all it looks for.\n"
            "Our radio-slider-pack (above, and at the end of this page) is one such tool.\n"
            "\n"
            "The tables list each edition's stations in strip order, left to right; after\n"
            "the last comes the first again. Number is the game's own number of the\n"
            "station, Station the badge of the default pack. The user-track station is on\n"
            "the strip only while the game has user tracks; where two numbers are given,\n"
            "the second one holds then.\n\n";
}

// Ends the page with the Linux commands and the copy instruction that names the data folder.
void WriteHowTo(std::ostream& page) {
    page << "Starting from the default pack\n"
            "------------------------------\n"
            "The commands below are those of the Linux build of the tools, which come with\n"
            "the plugin's sources (build/bin/); radio-slider-pack.exe takes the same ones,\n"
            "and radio-slider-icons is Linux only.\n"
            "  radio-slider-pack unpack radio_vc.txd icons\n"
            "      writes every texture of the pack as icons/NAME.png\n"
            "  radio-slider-icons --edition vc icons\n"
            "      or draws the default pictures anew, NAME.png and NAME_gray.png\n"
            "Edit or replace the pictures (PNG with transparency), keeping the names, then\n"
            "  radio-slider-pack pack --edition vc [--dxt1|--dxt3|--dxt5] [--mipmaps] icons radio_vc.txd\n"
            "      makes the edition's dictionary: 8888 pixels, or DXT-compressed; with\n"
            "      --gray-from-colour a station needs only its colour picture, and its\n"
            "      missing grey icon is made from it\n"
            "  radio-slider-pack list radio_vc.txd --edition vc\n"
            "      shows each texture's size and format and names the icons it lacks\n"
            "Copy the new dictionary over the one in "
         << kDataFolder << ".\n";
}

}  // namespace

int main(int argc, char** argv) {
    // --version is answered before the argument count is checked, so it works with no other
    // arguments.
    if (PrintedVersion(argc, argv, "radio-slider-modders-page")) return 0;
    if (argc != 3) {
        std::fputs("usage: radio-slider-modders-page PACKS_FOLDER OUT.txt\n       radio-slider-modders-page --version\n", stderr);
        return 2;
    }
    const std::string out = argv[2];
    // Every edition's pack path is registered with the guard, so Refusal rejects an OUT that names
    // one of them with exit 2, before anything is read.
    fileio::InputGuard inputs;
    for (const Edition edition : kEditions)
        inputs.Add("the pack", (std::filesystem::path(argv[1]) / DictionaryName(TraitsOf(edition))).string());
    if (const std::string refusal = inputs.Refusal("the page", out); !refusal.empty()) {
        std::fprintf(stderr, "radio-slider-modders-page: %s\n", refusal.c_str());
        return 2;
    }
    // A page path that holds a folder, pipe or device is refused here, before any pack is read,
    // with exit 1.
    if (const std::string occupant = fileio::OccupiedBy(out); !occupant.empty()) {
        std::fprintf(stderr, "radio-slider-modders-page: %s: cannot write the file: %s\n", out.c_str(),
                     occupant.c_str());
        return 1;
    }
    // The page is built whole in memory first, so an edition that fails returns 1 without writing
    // any part of the file.
    std::ostringstream page;
    WriteIntroduction(page);
    for (const Edition edition : kEditions)
        if (!WriteEdition(page, edition, argv[1])) return 1;
    WriteHowTo(page);

    std::vector<std::uint8_t> text;
    // A CR goes before every LF, so "a\nb" becomes "a\r\nb".
    for (const char c : page.str()) {
        if (c == '\n') text.push_back('\r');
        text.push_back(static_cast<std::uint8_t>(c));
    }
    std::string error;
    // WriteWholeFile puts the bytes in place by rename, so OUT holds either its old text or the
    // whole new page.
    if (!fileio::WriteWholeFile(out, text, &error)) {
        std::fprintf(stderr, "radio-slider-modders-page: %s: %s\n", out.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
