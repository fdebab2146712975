// radio-slider-pack: builds, lists and unpacks the slider's icon dictionaries.
//   pack --edition iii|vc|sa [--dxt1|--dxt3|--dxt5] [--mipmaps] [--gray-from-colour] [--force] FOLDER OUT.txd
//   unpack [--overwrite] FILE.txd FOLDER
//   list FILE.txd [--edition iii|vc|sa]
// Exit status: 0 done, 1 a file could not be read or written (or pack's
// pictures are named for another edition, without --force), 2 bad usage,
// an output named for one of the inputs, or a DXT option to the Windows
// build, which writes no DXT.
// Paths are UTF-8 (wide-character file calls on Windows).
// Warnings (on standard error) leave the status at 0.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "host/StationTables.h"
#include "os/InputGuard.h"
#include "os/OutputFile.h"
#include "os/SystemPath.h"
#include "sim/txd/Dxt.h"
#include "sim/txd/TextureDictionary.h"
#include "tools/common/HexText.h"
#include "tools/names/DictionaryText.h"
#include "tools/names/IconTables.h"
#include "tools/pack/PngFile.h"

namespace fs = std::filesystem;

namespace {

using naming::EditionFormat;
using naming::Platforms;
using fileio::PathOf;
using fileio::TextOf;

int Fail(const std::string& path, const std::string& message) {
    std::fprintf(stderr, "radio-slider-pack: %s: %s\n", path.c_str(), message.c_str());
    return 1;
}

// An output named for one of the inputs: refused before anything is written.
int Refuse(const std::string& refusal) {
    std::fprintf(stderr, "radio-slider-pack: %s\n", refusal.c_str());
    return 2;
}

void Warn(const std::string& path, const std::string& message) {
    std::fprintf(stderr, "radio-slider-pack: %s: warning: %s\n", path.c_str(), message.c_str());
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsPng(const fs::path& path) { return Lower(TextOf(path.extension())) == ".png"; }

// The file of that name in the folder, joined by the separator the folder's
// path uses already (a Windows user's path may use either).
std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/' || folder.back() == fs::path::preferred_separator) return folder + name;
    const bool slashesOnly =
        folder.find('/') != std::string::npos && folder.find(char(fs::path::preferred_separator)) == std::string::npos;
    return folder + (slashesOnly ? '/' : char(fs::path::preferred_separator)) + name;
}

std::string Versions(const EditionFormat& edition) {
    std::string text;
    for (std::uint32_t version : edition.versions) text += (text.empty() ? "" : " or ") + HexText(version);
    return text;
}

// "version 0x34003, build 0xFFFF, platform 8, 3 textures"
std::string Describe(const txd::Dictionary& dictionary) {
    const std::size_t count = dictionary.textures.size();
    return naming::FormatStamp(dictionary) + ", " + std::to_string(count) + (count == 1 ? " texture" : " textures");
}

// Warns when the dictionary's version or a texture's platform is not what the edition reads.
void WarnUnsuited(const std::string& path, const txd::Dictionary& dictionary, const EditionFormat& edition) {
    const std::uint32_t version = txd::VersionOf(dictionary.versionStamp);
    if (std::find(edition.versions.begin(), edition.versions.end(), version) == edition.versions.end()) {
        Warn(path, "format version " + HexText(version) + " does not suit " + edition.name + ", whose files carry " +
                       Versions(edition));
    }
    for (std::uint32_t platform : Platforms(dictionary)) {
        if (platform == edition.platform) continue;
        const auto count = std::count_if(dictionary.textures.begin(), dictionary.textures.end(),
                                         [&](const txd::Texture& t) { return t.platform == platform; });
        Warn(path, std::to_string(count) + (count == 1 ? " texture has" : " textures have") + " platform " +
                       std::to_string(platform) + ", which does not suit " + edition.name + " (platform " +
                       std::to_string(edition.platform) + ")");
    }
}

bool IsIconName(const EditionFormat& edition, const std::string& name) {
    const std::vector<std::string>& names = naming::IconNames(edition.edition);
    return std::any_of(names.begin(), names.end(), [&](const std::string& icon) { return Lower(icon) == Lower(name); });
}

std::string NoSuchIcon(const EditionFormat& edition, const std::string& name) {
    return "no " + std::string(edition.name) + " icon is named \"" + txd::Printable(name) + "\" (nearest: \"" +
           naming::NearestIconName(edition.edition, name) + "\")";
}

// The edition the names belong to when it is not the chosen one: more than
// half of them are its icon names, and more than are the chosen edition's
// (the off button's are everyone's); or null.
const EditionFormat* OtherEdition(const std::vector<std::string>& names, const EditionFormat& chosen) {
    const auto iconsOf = [&](const EditionFormat& edition) {
        return static_cast<std::size_t>(std::count_if(
            names.begin(), names.end(), [&](const std::string& name) { return IsIconName(edition, name); }));
    };
    const std::size_t own = iconsOf(chosen);
    for (const EditionFormat& other : naming::Editions()) {
        const std::size_t theirs = iconsOf(other);
        if (&other != &chosen && 2 * theirs > names.size() && theirs > own) return &other;
    }
    return nullptr;
}

// "these are SA icon names; use --edition sa"
std::string TheseAreNamesOf(const EditionFormat& edition) {
    std::string shown = edition.name;
    std::transform(shown.begin(), shown.end(), shown.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return "these are " + shown + " icon names; use --edition " + edition.name;
}

// "the grey icon of station FEVER": which icon of which station the icon
// name of that index is (the colour icon of pair k at 2k, its grey one at
// 2k + 1), the station named by the label of its default picture.
std::string IconOfStation(const EditionFormat& edition, std::size_t index) {
    const IconTable table = IconTableOf(edition.edition);
    return std::string(index % 2 == 0 ? "the colour icon" : "the grey icon") + " of station " +
           table.labels[index / 2];
}

// The edition's icon names that the dictionary lacks, one line each with its station.
void PrintMissing(const txd::Dictionary& dictionary, const EditionFormat& edition) {
    const std::vector<std::string>& names = naming::IconNames(edition.edition);
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!txd::Find(dictionary, names[i])) missing.push_back(i);
    }
    std::printf("%zu of %zu %s icons present\n", names.size() - missing.size(), names.size(), edition.name);
    for (std::size_t i : missing)
        std::printf("missing icon: %s (%s)\n", names[i].c_str(), IconOfStation(edition, i).c_str());
}

void PrintTexture(const char* verb, const txd::Texture& texture) {
    std::printf("%s%s %ux%u %s %u %s\n", verb, txd::Printable(texture.name).c_str(), texture.width, texture.height,
                texture.format.c_str(), texture.levels, texture.levels == 1 ? "level" : "levels");
}

bool LoadDictionary(const std::string& path, txd::Dictionary* dictionary, std::string* error) {
    std::vector<std::string> warnings;
    const bool ok = txd::ReadFile(path, dictionary, error, &warnings);
    for (const std::string& warning : warnings) Warn(path, warning);
    return ok;
}

// The .png files of the folder, sorted. An entry that cannot be inspected (a
// symbolic link loop, a link to nothing) or is no regular file is skipped
// with a warning.
int ListPictures(const std::string& folder, std::vector<fs::path>* files) {
    std::error_code code;
    if (!fs::is_directory(PathOf(folder), code)) return Fail(folder, "not a folder");
    fs::directory_iterator entries(PathOf(folder), code);
    for (; !code && entries != fs::directory_iterator(); entries.increment(code)) {
        if (!IsPng(entries->path())) continue;
        const fs::path path = PathOf(InFolder(folder, TextOf(entries->path().filename())));
        std::error_code inspect;
        const fs::file_status status = fs::status(path, inspect);
        // Windows' file calls cannot inspect a pipe or device seen through
        // wine's drive Z:, which the output files' rules judge.
        if (inspect && fileio::NoFileToRead(TextOf(path)).empty()) {
            Warn(TextOf(path), "skipped: cannot inspect it: " + inspect.message());
        } else if (inspect || !fs::is_regular_file(status)) {
            Warn(TextOf(path), "skipped: not a regular file");
        } else {
            files->push_back(path);
        }
    }
    if (code) return Fail(folder, "cannot list the folder: " + code.message());
    if (files->empty()) return Fail(folder, "no .png files in the folder");
    std::sort(files->begin(), files->end());
    return 0;
}

// A picture to pack and the file it comes from.
struct Picture {
    fs::path file;
    txd::Image image;
};

// Reads every picture, each named after its file, and checks it against the
// encoding and the names before it; a fault is said with the file's path.
// With nameWarnings, a name that is no icon of the edition is warned about.
int LoadPictures(const std::vector<fs::path>& files, const EditionFormat& edition, txd::Encoding encoding,
                 bool nameWarnings, std::vector<Picture>* pictures) {
    // Every picture's declared size, and their running total, is checked
    // before any pixel is decoded: a few small files may claim gigabytes.
    std::uint64_t total = 0;
    for (const fs::path& file : files) {
        std::uint32_t width = 0, height = 0;
        std::string error;
        if (!pack::ReadPngSize(file.string(), &width, &height, &error)) return Fail(file.string(), error);
        total += std::uint64_t(width) * height * 4;
        if (total > pack::kMaxPicturesBytes) {
            return Fail(file.string(), "with this picture's " + std::to_string(width) + "x" + std::to_string(height) +
                                           " pixels the pictures hold " + std::to_string(total >> 20) +
                                           " MiB as RGBA; a pack's pictures may hold at most " +
                                           std::to_string(pack::kMaxPicturesBytes >> 20) + " MiB together");
        }
    }
    std::map<std::string, std::string> taken;  // lower-case texture name -> its file
    for (const fs::path& file : files) {
        Picture picture{file, {}};
        std::string error;
        std::vector<std::string> warnings;
        const std::string path = TextOf(file);
        const bool read = pack::ReadPng(path, &picture.image, &error, &warnings);
        for (const std::string& warning : warnings) Warn(path, warning);
        if (!read) return Fail(path, error);
        txd::Image& image = picture.image;
        image.name = TextOf(file.stem());
        if (const std::string problem = txd::ImageProblem(image, encoding); !problem.empty())
            return Fail(path, problem);
        const auto [first, fresh] = taken.emplace(Lower(image.name), path);
        if (!fresh) {
            return Fail(path, "its texture name \"" + txd::Printable(image.name) + "\" is that of " + first->second +
                                  " (texture names are the same in any letter case)");
        }
        if (nameWarnings && !IsIconName(edition, image.name)) Warn(path, NoSuchIcon(edition, image.name));
        pictures->push_back(std::move(picture));
    }
    return 0;
}

// A grey picture of the colour one: each pixel's luminance (0.299 R + 0.587 G
// + 0.114 B, rounded, as the default icons' grey is made), its alpha kept.
txd::Image GreyOf(const txd::Image& colour, const std::string& name) {
    txd::Image grey{name, colour.width, colour.height, colour.rgba};
    for (std::size_t i = 0; i + 3 < grey.rgba.size(); i += 4) {
        const unsigned luminance =
            (299u * grey.rgba[i] + 587u * grey.rgba[i + 1] + 114u * grey.rgba[i + 2] + 500) / 1000;
        grey.rgba[i] = grey.rgba[i + 1] = grey.rgba[i + 2] = static_cast<std::uint8_t>(luminance);
    }
    return grey;
}

// --gray-from-colour: after each colour icon of the edition whose grey icon
// has no picture, a grey picture made from it; a line says so.
void AddGreyIcons(const EditionFormat& edition, std::vector<Picture>* pictures) {
    std::set<std::string> names;
    for (const Picture& picture : *pictures) names.insert(Lower(picture.image.name));
    for (std::size_t i = 0; i < pictures->size(); ++i) {
        const std::string* grey = naming::GreyIconOf(edition.edition, (*pictures)[i].image.name);
        if (grey == nullptr || !names.insert(Lower(*grey)).second) continue;
        Picture made{(*pictures)[i].file, GreyOf((*pictures)[i].image, *grey)};
        std::printf("made %s from the colour picture %s\n", grey->c_str(), TextOf(made.file).c_str());
        pictures->insert(pictures->begin() + static_cast<std::ptrdiff_t>(++i), std::move(made));
    }
}

std::string SizeOf(const txd::Image& image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height);
}

// A warning for each station whose colour and grey pictures differ in size:
// the centre icon draws the grey one under the colour one while it fades
// between them, so the grey one shows round a smaller colour one.
void WarnUnequalSizes(const EditionFormat& edition, const std::vector<Picture>& pictures) {
    std::map<std::string, const Picture*> byName;  // lower-case texture name
    for (const Picture& picture : pictures) byName.emplace(Lower(picture.image.name), &picture);
    for (const Picture& colour : pictures) {
        const std::string* greyName = naming::GreyIconOf(edition.edition, colour.image.name);
        if (greyName == nullptr) continue;
        const auto grey = byName.find(Lower(*greyName));
        if (grey == byName.end()) continue;
        const txd::Image& g = grey->second->image;
        if (g.width == colour.image.width && g.height == colour.image.height) continue;
        Warn(TextOf(grey->second->file), "the grey picture is " + SizeOf(g) + " but its colour picture " +
                                             TextOf(colour.file) + " is " + SizeOf(colour.image) +
                                             "; packed all the same (keep a station's two pictures the same size)");
    }
}

txd::Encoding EncodingOf(bool dxt1, bool dxt3, bool dxt5) {
    if (dxt1) return txd::Encoding::DXT1;
    if (dxt3) return txd::Encoding::DXT3;
    if (dxt5) return txd::Encoding::DXT5;
    return txd::Encoding::B8G8R8A8;
}

// The edition whose plugin loads a file of that name, or null.
const EditionFormat* EditionLoading(const fs::path& path) {
    for (const EditionFormat& edition : naming::Editions()) {
        if (Lower(TextOf(path.filename())) == edition.fileName) return &edition;
    }
    return nullptr;
}

struct PackOptions {
    txd::Encoding encoding;
    bool mipmaps;
    bool force;           // pack another edition's names all the same
    bool greyFromColour;  // make missing grey icons from the colour ones
};

int Pack(const EditionFormat& edition, const PackOptions& options, const std::string& folder, const std::string& out) {
    std::vector<fs::path> files;
    if (int status = ListPictures(folder, &files)) return status;
    if (const std::string occupant = fileio::OccupiedBy(out); !occupant.empty())
        return Fail(out, "cannot write the file: " + occupant);
    fileio::InputGuard inputs;
    for (const fs::path& file : files) inputs.Add("the picture", TextOf(file));
    if (const std::string refusal = inputs.Refusal("the dictionary", out); !refusal.empty()) return Refuse(refusal);
    std::vector<std::string> names;
    for (const fs::path& file : files) names.push_back(TextOf(file.stem()));
    const EditionFormat* other = OtherEdition(names, edition);
    if (other != nullptr && !options.force) {
        return Fail(folder, TheseAreNamesOf(*other) + "; nothing written (--force packs them for " + edition.name +
                                " all the same)");
    }
    if (other != nullptr) Warn(folder, TheseAreNamesOf(*other));
    std::vector<Picture> pictures;
    if (int status = LoadPictures(files, edition, options.encoding, other == nullptr, &pictures)) return status;
    WarnUnequalSizes(edition, pictures);
    if (options.greyFromColour) AddGreyIcons(edition, &pictures);
    std::vector<txd::Image> images;
    for (Picture& picture : pictures) images.push_back(std::move(picture.image));
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!txd::Write(images, edition.edition, options.encoding, options.mipmaps, &bytes, &error))
        return Fail(folder, error);
    if (!fileio::WriteWholeFile(out, bytes, &error)) return Fail(out, error);
    // Read back what was written: the lines show what the host will see.
    txd::Dictionary dictionary;
    if (!LoadDictionary(out, &dictionary, &error)) return Fail(out, error);
    const EditionFormat* loader = EditionLoading(PathOf(out));
    if (loader != nullptr && loader != &edition) {
        Warn(out, std::string("this is the file ") + loader->name + " loads, but the dictionary is written for " +
                      edition.name);
        WarnUnsuited(out, dictionary, *loader);
    }
    for (const txd::Texture& texture : dictionary.textures) PrintTexture("packed ", texture);
    PrintMissing(dictionary, edition);
    return 0;
}

// A texture name as a file name: no folder separators, no "." or "..".
std::string SafeFileName(std::string name) {
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32 || c == 0x7F) c = '_';
    }
    if (name == "." || name == "..") name = "_" + name;
    return name;
}

// A picture file name for each texture, none used twice (ignoring case, for
// folders that ignore it): names that stay as they are come first, and a
// name taken already gets "~2", "~3"... before ".png".
std::vector<std::string> PictureNames(const std::vector<txd::Texture>& textures, const std::string& file) {
    std::vector<std::string> names(textures.size());
    std::set<std::string> taken;
    for (bool unchanged : {true, false}) {
        for (std::size_t i = 0; i < textures.size(); ++i) {
            const std::string base = SafeFileName(textures[i].name);
            if ((base == textures[i].name) != unchanged) continue;
            std::string name = base + ".png";
            for (int n = 2; taken.count(Lower(name)) != 0; ++n) name = base + "~" + std::to_string(n) + ".png";
            if (name != base + ".png") {
                Warn(file, "texture \"" + txd::Printable(textures[i].name) + "\" is written as " + name + ": " + base +
                               ".png is taken by another texture");
            }
            taken.insert(Lower(name));
            names[i] = name;
        }
    }
    return names;
}

int Unpack(const std::string& file, const std::string& folder, bool overwrite) {
    txd::Dictionary dictionary;
    std::string error;
    if (!LoadDictionary(file, &dictionary, &error)) return Fail(file, error);
    const std::vector<std::string> names = PictureNames(dictionary.textures, file);
    std::error_code code;
    fs::create_directories(PathOf(folder), code);
    if (code) return Fail(folder, "cannot make the folder: " + code.message());
    // Nothing is written while any picture's place holds what no picture
    // replaces (a folder, a pipe), or, without --overwrite, anything at all.
    fileio::InputGuard inputs;
    inputs.Add("the dictionary", file);
    for (const std::string& name : names) {
        const std::string path = InFolder(folder, name);
        if (const std::string refusal = inputs.Refusal("the picture", path); !refusal.empty()) return Refuse(refusal);
        if (const std::string occupant = fileio::OccupiedBy(path); !occupant.empty())
            return Fail(path, "cannot write the file: " + occupant + "; nothing written");
        std::error_code ignored;
        if (!overwrite && fs::exists(fs::symlink_status(PathOf(path), ignored)))
            return Fail(path, "exists already; nothing written (--overwrite replaces such files)");
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const txd::Texture& texture = dictionary.textures[i];
        const std::string path = InFolder(folder, names[i]);
        std::vector<std::uint8_t> picture;
        if (!pack::EncodePng(texture.width, texture.height, texture.rgba, &picture, &error) ||
            !fileio::WriteWholeFile(path, picture, &error))
            return Fail(path, error);
        std::printf("wrote %s\n", path.c_str());
    }
    return 0;
}

int List(const std::string& file, const EditionFormat* edition) {
    txd::Dictionary dictionary;
    std::string error;
    if (!LoadDictionary(file, &dictionary, &error)) return Fail(file, error);
    if (edition != nullptr) {
        WarnUnsuited(file, dictionary, *edition);
        std::vector<std::string> names;
        for (const txd::Texture& texture : dictionary.textures) names.push_back(texture.name);
        if (const EditionFormat* other = OtherEdition(names, *edition)) {
            Warn(file, TheseAreNamesOf(*other));
        } else {
            for (const std::string& name : names) {
                if (!IsIconName(*edition, name)) Warn(file, NoSuchIcon(*edition, name));
            }
        }
    }
    std::printf("dictionary: %s\n", Describe(dictionary).c_str());
    for (const txd::Texture& texture : dictionary.textures) PrintTexture("", texture);
    if (edition != nullptr) PrintMissing(dictionary, *edition);
    return 0;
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
    CLI::App* pack = app.add_subcommand("pack", "Packs every .png of a folder into a dictionary");
    pack->add_option("--edition", edition, "Edition: iii, vc or sa")->required()->transform(editionCheck);
    CLI::Option* d1 = pack->add_flag("--dxt1", dxt1, "DXT1-compress (1-bit alpha)");
    CLI::Option* d3 = pack->add_flag("--dxt3", dxt3, "DXT3-compress")->excludes(d1);
    pack->add_flag("--dxt5", dxt5, "DXT5-compress")->excludes(d1)->excludes(d3);
    pack->add_flag("--mipmaps", mipmaps, "Store the full mipmap chain");
    pack->add_flag("--gray-from-colour", greyFromColour,
                   "Make each station's missing grey icon from its colour picture (its luminance, the same alpha)");
    pack->add_flag("--force", force, "Pack pictures named for another edition all the same");
    pack->add_option("FOLDER", folder, "Folder of .png files")->required();
    pack->add_option("OUT", out, "Dictionary file to write")->required();

    CLI::App* unpack = app.add_subcommand("unpack", "Writes each texture of a dictionary as NAME.png");
    unpack->add_flag("--overwrite", overwrite, "Replace pictures already in the folder");
    unpack->add_option("FILE", file, "Dictionary file")->required();
    unpack->add_option("FOLDER", folder, "Folder to write into")->required();

    CLI::App* list = app.add_subcommand("list", "Lists the version, platform and textures of a dictionary");
    list->add_option("FILE", file, "Dictionary file")->required();
    list->add_option("--edition", edition, "Also check it against this edition and list its missing icons")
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
            return Fail(*path, reason);
    }
    const EditionFormat* chosen = edition.empty() ? nullptr : naming::FindEdition(edition);
    const txd::Encoding encoding = EncodingOf(dxt1, dxt3, dxt5);
    if (pack->parsed() && encoding != txd::Encoding::B8G8R8A8 && !txd::dxt::kEncodes) {
        const char* flag = dxt1 ? "--dxt1" : dxt3 ? "--dxt3" : "--dxt5";
        std::fprintf(stderr,
                     "radio-slider-pack: %s: this build of the tool writes no DXT textures (it has no DXT encoder); "
                     "pack without %s for uncompressed 8888 textures, which every edition reads, or with the "
                     "Linux build of the tool\n",
                     flag, flag);
        return 2;
    }
    if (pack->parsed()) return Pack(*chosen, {encoding, mipmaps, force, greyFromColour}, folder, out);
    if (unpack->parsed()) return Unpack(file, folder, overwrite);
    return List(file, chosen);
}
