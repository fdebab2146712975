// radio-slider-icons: writes the default station icons of an edition, a colour
// badge NAME.png and a grey one NAME_gray.png for every station, as 128 × 128
// PNG pictures with a transparent background. The stations' names and labels
// are the edition's icon table (src/host/StationTables.h).
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "BadgePainter.h"
#include "host/StationTables.h"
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

bool WriteSurface(cairo_surface_t* surface, const std::string& path) {
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "radio-slider-icons: %s: %s\n", path.c_str(), cairo_status_to_string(status));
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

bool WriteStation(const std::string& folder, const StationIcon& icon, BadgeColour colour) {
    cairo_surface_t* badge = PaintBadge(icon.label, colour);
    bool written = cairo_surface_status(badge) == CAIRO_STATUS_SUCCESS;
    if (written) written = WriteSurface(badge, folder + "/" + icon.name + ".png");
    if (written) {
        MakeGrey(badge, kGreyBrightness);
        written = WriteSurface(badge, folder + "/" + icon.name + "_gray.png");
    }
    cairo_surface_destroy(badge);
    return written;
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
    std::error_code failure;
    std::filesystem::create_directories(arguments.folder, failure);
    if (failure) {
        std::fprintf(stderr, "radio-slider-icons: %s: %s\n", arguments.folder.c_str(), failure.message().c_str());
        return 1;
    }
    const bool written = WriteEdition(*arguments.edition, arguments.folder);
    // Frees the font caches, so that a leak checker sees a clean exit.
    cairo_debug_reset_static_data();
    FcFini();
    return written ? 0 : 1;
}
