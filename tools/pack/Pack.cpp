// pack: a folder of PNG pictures into an edition's dictionary. Every picture
// is read and judged before anything is written; the dictionary written is
// read back, so that the lines show what the host will see.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <set>

#include "os/InputGuard.h"
#include "os/OutputFile.h"
#include "os/SystemPath.h"
#include "tools/pack/PngFile.h"
#include "tools/pack/PngLimits.h"
#include "tools/pack/Verbs.h"

namespace fs = std::filesystem;

namespace pack {
namespace {

using fileio::PathOf;
using fileio::TextOf;

bool IsPng(const fs::path& path) { return Lower(TextOf(path.extension())) == ".png"; }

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

// Whether --gray-from-colour makes a grey picture of the picture: it is a
// colour icon of the edition whose grey icon has no picture among the names.
bool MakesGreyOf(const EditionFormat& edition, const std::string& name, const std::set<std::string>& lowerNames) {
    const std::string* grey = naming::GreyIconOf(edition.edition, name);
    return grey != nullptr && lowerNames.count(Lower(*grey)) == 0;
}

// Every picture's declared size, and their running total (with the grey
// pictures --gray-from-colour makes), is checked before any pixel is
// decoded: a few small files may claim gigabytes.
int CheckSizes(const std::vector<fs::path>& files, const EditionFormat& edition, bool greyFromColour) {
    std::set<std::string> lowerNames;
    for (const fs::path& file : files) lowerNames.insert(Lower(TextOf(file.stem())));
    std::uint64_t total = 0;
    for (const fs::path& file : files) {
        std::uint32_t width = 0, height = 0;
        std::string error;
        const std::string path = TextOf(file);
        if (!ReadPngSize(path, &width, &height, &error)) return Fail(path, error);
        const bool grey = greyFromColour && MakesGreyOf(edition, TextOf(file.stem()), lowerNames);
        total += std::uint64_t(width) * height * 4 * (grey ? 2 : 1);
        if (total > kLimits.picturesBytes) {
            return Fail(path, "with this picture's " + SizeText(width, height) + " pixels" +
                                  (grey ? " (and the grey picture made from it)" : "") + " the pictures hold " +
                                  std::to_string(total >> 20) + " MiB as RGBA; a pack's pictures may hold at most " +
                                  std::to_string(kLimits.picturesBytes >> 20) + " MiB together");
        }
    }
    return 0;
}

// Reads every picture, each named after its file, and checks it against the
// encoding and the names before it; a fault is said with the file's path.
// With nameWarnings, a name that is no icon of the edition is warned about.
int LoadPictures(const std::vector<fs::path>& files, const EditionFormat& edition, const PackOptions& options,
                 bool nameWarnings, std::vector<Picture>* pictures) {
    if (int status = CheckSizes(files, edition, options.greyFromColour)) return status;
    std::map<std::string, std::string> taken;  // lower-case texture name -> its file
    for (const fs::path& file : files) {
        Picture picture{file, {}};
        std::string error;
        std::vector<std::string> warnings;
        const std::string path = TextOf(file);
        const bool read = ReadPng(path, &picture.image, &error, &warnings);
        for (const std::string& warning : warnings) Warn(path, warning);
        if (!read) return Fail(path, error);
        txd::Image& image = picture.image;
        image.name = TextOf(file.stem());
        if (const std::string problem = txd::ImageProblem(image, options.encoding); !problem.empty())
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
int AddGreyIcons(const EditionFormat& edition, std::vector<Picture>* pictures) {
    std::set<std::string> names;
    for (const Picture& picture : *pictures) names.insert(Lower(picture.image.name));
    for (std::size_t i = 0; i < pictures->size(); ++i) {
        const Picture& colour = (*pictures)[i];
        const std::string* grey = naming::GreyIconOf(edition.edition, colour.image.name);
        if (grey == nullptr || !names.insert(Lower(*grey)).second) continue;
        const std::string file = TextOf(colour.file);
        const std::string lacking = OutOfMemory(colour.image.width, colour.image.height);
        try {
            Picture made{colour.file, GreyOf(colour.image, *grey)};
            pictures->insert(pictures->begin() + static_cast<std::ptrdiff_t>(++i), std::move(made));
            std::printf("made %s from the colour picture %s\n", grey->c_str(), file.c_str());
        } catch (const std::bad_alloc&) {
            return Fail(file, "cannot make " + *grey + " from it: " + lacking);
        }
    }
    return 0;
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
        Warn(TextOf(grey->second->file), "the grey picture is " + SizeText(g.width, g.height) +
                                             " but its colour picture " + TextOf(colour.file) + " is " +
                                             SizeText(colour.image.width, colour.image.height) +
                                             "; packed all the same (keep a station's two pictures the same size)");
    }
}

// The edition whose plugin loads a file of that name, or null.
const EditionFormat* EditionLoading(const fs::path& path) {
    for (const EditionFormat& edition : naming::Editions()) {
        if (Lower(TextOf(path.filename())) == edition.fileName) return &edition;
    }
    return nullptr;
}

// The dictionary of the pictures written to out, the pictures' memory given
// back as soon as the dictionary's bytes hold them, and the bytes' as soon as
// the file does.
int WriteDictionary(std::vector<Picture> pictures, const EditionFormat& edition, const PackOptions& options,
                    const std::string& out) {
    std::uint64_t rgbaBytes = 0;
    std::vector<txd::Image> images;
    for (Picture& picture : pictures) {
        rgbaBytes += picture.image.rgba.size();
        images.push_back(std::move(picture.image));
    }
    pictures = {};
    std::vector<std::uint8_t> bytes;
    std::string error;
    try {
        if (!txd::Write(images, edition.edition, options.encoding, options.mipmaps, &bytes, &error))
            return Fail(out, error);
    } catch (const std::bad_alloc&) {
        return Fail(out, "not enough memory to write the dictionary of " + std::to_string(images.size()) +
                             " pictures (" + MibText(rgbaBytes) + " as RGBA); nothing written");
    }
    images = {};
    if (!fileio::WriteWholeFile(out, bytes, &error)) return Fail(out, error);
    return 0;
}

}  // namespace

int PackFolder(const EditionFormat& edition, const PackOptions& options, const std::string& folder,
               const std::string& out) {
    std::vector<fs::path> files;
    if (int status = ListPictures(folder, &files)) return status;
    if (const std::string occupant = fileio::OccupiedBy(out); !occupant.empty())
        return Fail(out, "cannot write the file: " + occupant);
    fileio::InputGuard inputs;
    for (const fs::path& file : files) inputs.Add("the picture", TextOf(file));
    if (const std::string refusal = inputs.Refusal("the dictionary", out); !refusal.empty()) return Refuse(refusal);
    std::error_code ignored;
    if (!options.overwrite && fs::exists(fs::symlink_status(PathOf(out), ignored)))
        return Fail(out, "exists already; nothing written (--overwrite replaces it)");
    std::vector<std::string> names;
    for (const fs::path& file : files) names.push_back(TextOf(file.stem()));
    const EditionFormat* other = OtherEdition(names, edition);
    if (other != nullptr && !options.force) {
        return Fail(folder, TheseAreNamesOf(*other) + "; nothing written (--force packs them for " + edition.name +
                                " all the same)");
    }
    if (other != nullptr) Warn(folder, TheseAreNamesOf(*other));
    std::vector<Picture> pictures;
    if (int status = LoadPictures(files, edition, options, other == nullptr, &pictures)) return status;
    WarnUnequalSizes(edition, pictures);
    if (options.greyFromColour) {
        if (int status = AddGreyIcons(edition, &pictures)) return status;
    }
    if (int status = WriteDictionary(std::move(pictures), edition, options, out)) return status;
    // Read back what was written: the lines show what the host will see.
    txd::Dictionary dictionary;
    std::string error;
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

}  // namespace pack
