// radio-slider-icons: writes the default station icons of an edition, a colour
// badge NAME.png and a grey one NAME_gray.png for every station, as 128 × 128
// PNG pictures with a transparent background. The stations' names and labels
// are the edition's icon table (src/host/StationTables.h).
// Exit status: 0 written; 1 the folder or a picture cannot be written (a
// picture's place that holds what no picture replaces, a folder or a pipe,
// stops it before anything is written); 2 bad usage.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "BadgePainter.h"
#include "host/StationTables.h"
#include "os/OutputFile.h"
#include "tools/ProgramVersion.h"

namespace {

// The colour icons of an edition, by name in icon-table order, with the short
// label each badge shows. The grey icon of a station is its name + "_gray".
struct StationIcon {
    const char* name;
    const char* label;
};

struct EditionIcons {
    const char* edition;
    std::vector<StationIcon> icons;
};

EditionIcons IconsOf(const char* name, Edition edition) {
    const IconTable table = IconTableOf(edition);
    EditionIcons icons{name, {}};
    for (int i = 0; i < table.count; i += 2) icons.icons.push_back({table.names[i], table.labels[i / 2]});
    return icons;
}

// The icons of an edition named "iii", "vc" or "sa"; nullptr for any other name.
const EditionIcons* FindEditionIcons(std::string_view edition) {
    static const EditionIcons editions[] = {
        IconsOf("iii", Edition::III),
        IconsOf("vc", Edition::VC),
        IconsOf("sa", Edition::SA),
    };
    for (const EditionIcons& entry : editions) {
        if (edition == entry.edition) return &entry;
    }
    return nullptr;
}

// The grey badge is a little darker than the colour one's luminance.
constexpr double kGreyBrightness = 0.82;

struct Arguments {
    const EditionIcons* edition = nullptr;
    std::string folder;
};

void PrintUsage(std::FILE* out) {
    std::fputs("usage: radio-slider-icons --edition iii|vc|sa OUTFOLDER\n       radio-slider-icons --version\n", out);
}

// Accepts "--edition NAME" or "--edition=NAME" and one folder, in any order.
bool ParseArguments(int argc, char** argv, Arguments* arguments) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const char* edition = nullptr;
        if (std::strcmp(argument, "--edition") == 0 && i + 1 < argc) {
            edition = argv[++i];
        } else if (std::strncmp(argument, "--edition=", 10) == 0) {
            edition = argument + 10;
        } else if (argument[0] != '-' && arguments->folder.empty()) {
            arguments->folder = argument;
            continue;
        } else {
            return false;
        }
        arguments->edition = FindEditionIcons(edition);
        if (arguments->edition == nullptr) return false;
    }
    return arguments->edition != nullptr && !arguments->folder.empty();
}

bool Fail(const std::string& path, const std::string& message) {
    std::fprintf(stderr, "radio-slider-icons: %s: %s\n", path.c_str(), message.c_str());
    return false;
}

// The pictures' files in the folder: NAME.png and NAME_gray.png.
std::string ColourPicture(const std::string& folder, const StationIcon& icon) {
    return folder + "/" + icon.name + ".png";
}
std::string GreyPicture(const std::string& folder, const StationIcon& icon) {
    return folder + "/" + icon.name + "_gray.png";
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The surface as a PNG file at path, written whole beside it and moved there.
bool WriteSurface(cairo_surface_t* surface, const std::string& path) {
    std::vector<std::uint8_t> png;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, AppendBytes, &png);
    if (status != CAIRO_STATUS_SUCCESS) return Fail(path, cairo_status_to_string(status));
    std::string error;
    if (!fileio::WriteWholeFile(path, png, &error)) return Fail(path, error);
    std::printf("wrote %s\n", path.c_str());
    return true;
}

bool WriteStation(const std::string& folder, const StationIcon& icon, BadgeColour colour) {
    cairo_surface_t* badge = PaintBadge(icon.label, colour);
    const cairo_status_t status = cairo_surface_status(badge);
    bool written = status == CAIRO_STATUS_SUCCESS;
    if (!written) Fail(ColourPicture(folder, icon), cairo_status_to_string(status));
    if (written) written = WriteSurface(badge, ColourPicture(folder, icon));
    if (written) {
        MakeGrey(badge, kGreyBrightness);
        written = WriteSurface(badge, GreyPicture(folder, icon));
    }
    cairo_surface_destroy(badge);
    return written;
}

// Nothing is written while any picture's place holds what no picture
// replaces (a folder, a pipe, a device); a regular file or a symbolic link
// there is replaced.
bool PlacesTakePictures(const EditionIcons& edition, const std::string& folder) {
    for (const StationIcon& icon : edition.icons) {
        for (const std::string& path : {ColourPicture(folder, icon), GreyPicture(folder, icon)}) {
            if (const std::string occupant = fileio::OccupiedBy(path); !occupant.empty())
                return Fail(path, "cannot write the file: " + occupant + "; nothing written");
        }
    }
    return true;
}

bool WriteEdition(const EditionIcons& edition, const std::string& folder) {
    const int count = static_cast<int>(edition.icons.size());
    for (int i = 0; i < count; ++i) {
        const StationIcon& icon = edition.icons[i];
        const bool off = std::strcmp(icon.name, "off_button") == 0;
        if (!WriteStation(folder, icon, BadgeColourFor(i, count, off))) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (PrintedVersion(argc, argv, "radio-slider-icons")) return 0;
    Arguments arguments;
    if (!ParseArguments(argc, argv, &arguments)) {
        PrintUsage(stderr);
        return 2;
    }
    if (const std::string occupant = fileio::NoFolderFor(arguments.folder); !occupant.empty()) {
        Fail(arguments.folder, "cannot write the pictures there: " + occupant);
        return 1;
    }
    std::error_code failure;
    std::filesystem::create_directories(arguments.folder, failure);
    if (failure) {
        Fail(arguments.folder, failure.message());
        return 1;
    }
    if (!PlacesTakePictures(*arguments.edition, arguments.folder)) return 1;
    const bool written = WriteEdition(*arguments.edition, arguments.folder);
    // Frees the font caches, so that a leak checker sees a clean exit.
    cairo_debug_reset_static_data();
    FcFini();
    return written ? 0 : 1;
}
