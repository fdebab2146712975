// unpack: a dictionary's textures back to PNG pictures, one file each, none
// of them written while any picture's place is taken.
#include <cstdio>
#include <filesystem>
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

// The texture as a PNG file at the path; false with the reason.
bool WritePicture(const txd::Texture& texture, const std::string& path, std::string* error) {
    std::vector<std::uint8_t> picture;
    try {
        if (!EncodePng(texture.width, texture.height, texture.rgba, &picture, error)) return false;
    } catch (const std::bad_alloc&) {
        *error = OutOfMemory(texture.width, texture.height);
        return false;
    }
    return fileio::WriteWholeFile(path, picture, error);
}

}  // namespace

int UnpackDictionary(const std::string& file, const std::string& folder, bool overwrite) {
    txd::Dictionary dictionary;
    std::string error;
    if (!LoadDictionary(file, &dictionary, &error)) return Fail(file, error);
    const std::vector<std::string> names = PictureNames(dictionary.textures, file);
    std::error_code code;
    fs::create_directories(fileio::PathOf(folder), code);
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
        if (!overwrite && fs::exists(fs::symlink_status(fileio::PathOf(path), ignored)))
            return Fail(path, "exists already; nothing written (--overwrite replaces such files)");
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string path = InFolder(folder, names[i]);
        if (!WritePicture(dictionary.textures[i], path, &error)) return Fail(path, error);
        std::printf("wrote %s\n", path.c_str());
    }
    return 0;
}

}  // namespace pack
