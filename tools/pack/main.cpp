// radio-slider-pack: builds, lists and unpacks the slider's icon dictionaries.
//   pack --edition iii|vc|sa [--dxt1|--dxt3|--dxt5] [--mipmaps] [--gray-from-colour] [--force] [--overwrite]
//        FOLDER OUT.txd
//   unpack [--overwrite] FILE.txd FOLDER
//   list FILE.txd [--edition iii|vc|sa]
// Exit status: 0 done, 1 a file could not be read or written (or pack's
// pictures are named for another edition, without --force, or its dictionary
// is there, without --overwrite), 2 bad usage or an output named for one of
// the inputs. The verbs are Pack.cpp, Unpack.cpp and List.cpp.
// Paths are UTF-8 (wide-character file calls on Windows).
// Warnings (on standard error) leave the status at 0.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>

#include "os/SystemPath.h"
#include "tools/pack/Verbs.h"

namespace {

using naming::EditionFormat;

txd::Encoding EncodingOf(bool dxt1, bool dxt3, bool dxt5) {
    if (dxt1) return txd::Encoding::DXT1;
    if (dxt3) return txd::Encoding::DXT3;
    if (dxt5) return txd::Encoding::DXT5;
    return txd::Encoding::B8G8R8A8;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Builds, lists and unpacks the radio slider's icon dictionaries", "radio-slider-pack"};
    app.set_version_flag("--version", "radio-slider-pack " RADIO_SLIDER_VERSION);
    app.require_subcommand(1);
    // Options are --name on every system, so that a path such as /icons is
    // a path on Windows too.
    app.allow_windows_style_options(false);
    const CLI::Validator editionCheck(
        [](std::string& value) {
            const EditionFormat* edition = naming::FindEdition(value);
            if (edition == nullptr) return "edition " + value + " is none of iii, vc, sa";
            value = edition->name;
            return std::string();
        },
        "iii|vc|sa (any case)");

    std::string edition, folder, out, file;
    bool dxt1 = false, dxt3 = false, dxt5 = false, mipmaps = false, overwrite = false, force = false,
         greyFromColour = false;
    CLI::App* packCommand = app.add_subcommand("pack", "Packs every .png of a folder into a dictionary");
    packCommand->add_option("--edition", edition, "Edition: iii, vc or sa")->required()->transform(editionCheck);
    CLI::Option* d1 = packCommand->add_flag("--dxt1", dxt1, "DXT1-compress (1-bit alpha)");
    CLI::Option* d3 = packCommand->add_flag("--dxt3", dxt3, "DXT3-compress")->excludes(d1);
    packCommand->add_flag("--dxt5", dxt5, "DXT5-compress")->excludes(d1)->excludes(d3);
    packCommand->add_flag("--mipmaps", mipmaps, "Store the full mipmap chain");
    packCommand->add_flag("--gray-from-colour", greyFromColour,
                   "Make each station's missing grey icon from its colour picture (its luminance, the same alpha)");
    packCommand->add_flag("--force", force, "Pack pictures named for another edition all the same");
    packCommand->add_flag("--overwrite", overwrite, "Replace the dictionary if it is there");
    packCommand->add_option("FOLDER", folder, "Folder of .png files")->required();
    packCommand->add_option("OUT", out, "Dictionary file to write")->required();

    CLI::App* unpackCommand = app.add_subcommand("unpack", "Writes each texture of a dictionary as NAME.png");
    unpackCommand->add_flag("--overwrite", overwrite, "Replace pictures already in the folder");
    unpackCommand->add_option("FILE", file, "Dictionary file")->required();
    unpackCommand->add_option("FOLDER", folder, "Folder to write into")->required();

    CLI::App* listCommand = app.add_subcommand("list", "Lists the version, platform and textures of a dictionary");
    listCommand->add_option("FILE", file, "Dictionary file")->required();
    listCommand->add_option("--edition", edition, "Also check it against this edition and list its missing icons")
        ->transform(editionCheck);

    // The arguments as UTF-8, whatever the system's code page.
    std::vector<std::string> arguments = fileio::ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    for (const std::string* path : {&folder, &out, &file}) {
        if (const std::string reason = fileio::PathTooLong(*path); !path->empty() && !reason.empty())
            return pack::Fail(*path, reason);
    }
    const EditionFormat* chosen = edition.empty() ? nullptr : naming::FindEdition(edition);
    try {
        if (packCommand->parsed()) {
            const pack::PackOptions options{.encoding = EncodingOf(dxt1, dxt3, dxt5),
                                            .mipmaps = mipmaps,
                                            .force = force,
                                            .greyFromColour = greyFromColour,
                                            .overwrite = overwrite};
            return pack::PackFolder(*chosen, options, folder, out);
        }
        if (unpackCommand->parsed()) return pack::UnpackDictionary(file, folder, overwrite);
        return pack::ListDictionary(file, chosen);
    } catch (const std::bad_alloc&) {
        // Each verb says which file's memory could not be had; this is the
        // last word for any other allocation.
        std::fputs("radio-slider-pack: not enough memory\n", stderr);
        return 1;
    }
}
