// radio-slider-pack: builds, lists and unpacks the slider's icon dictionaries.
//   pack --edition iii|vc|sa [--dxt1|--dxt3|--dxt5] [--mipmaps] FOLDER OUT.txd
//   unpack FILE.txd FOLDER
//   list FILE.txd [--edition iii|vc|sa]
// Exit status: 0 done, 1 a file could not be read or written, 2 bad usage.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "sim/txd/TextureDictionary.h"
#include "tools/pack/IconTables.h"
#include "tools/pack/PngFile.h"

namespace fs = std::filesystem;

namespace {

const std::map<std::string, txd::Edition> kEditions{
    {"iii", txd::Edition::III}, {"vc", txd::Edition::VC}, {"sa", txd::Edition::SA}};

int Fail(const std::string& path, const std::string& message) {
    std::fprintf(stderr, "radio-slider-pack: %s: %s\n", path.c_str(), message.c_str());
    return 1;
}

void PrintWarnings(const std::string& path, const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) {
        std::fprintf(stderr, "radio-slider-pack: %s: warning: %s\n", path.c_str(), warning.c_str());
    }
}

bool IsPng(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

// The edition's icon names that the dictionary lacks, one line each.
void PrintMissing(const txd::Dictionary& dictionary, const std::string& editionName) {
    const std::vector<std::string>& names = pack::IconNames(kEditions.at(editionName));
    std::vector<std::string> missing;
    for (const std::string& name : names) {
        if (!txd::Find(dictionary, name)) missing.push_back(name);
    }
    std::printf("%zu of %zu %s icons present\n", names.size() - missing.size(), names.size(),
                editionName.c_str());
    for (const std::string& name : missing) std::printf("missing icon: %s\n", name.c_str());
}

void PrintTexture(const char* verb, const txd::Texture& texture) {
    std::printf("%s%s %ux%u %s %u %s\n", verb, texture.name.c_str(), texture.width, texture.height,
                texture.format.c_str(), texture.levels, texture.levels == 1 ? "level" : "levels");
}

bool LoadDictionary(const std::string& path, txd::Dictionary* dictionary, std::string* error) {
    std::vector<std::string> warnings;
    const bool ok = txd::ReadFile(path, dictionary, error, &warnings);
    PrintWarnings(path, warnings);
    return ok;
}

int LoadImages(const std::string& folder, std::vector<txd::Image>* images) {
    std::error_code code;
    if (!fs::is_directory(folder, code)) return Fail(folder, "not a folder");
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, code)) {
        if (entry.is_regular_file() && IsPng(entry.path())) files.push_back(entry.path());
    }
    if (code) return Fail(folder, code.message());
    if (files.empty()) return Fail(folder, "no .png files in the folder");
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        txd::Image image;
        std::string error;
        if (!pack::ReadPng(file.string(), &image, &error)) return Fail(file.string(), error);
        image.name = file.stem().string();
        images->push_back(std::move(image));
    }
    return 0;
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

txd::Encoding EncodingOf(bool dxt1, bool dxt3, bool dxt5) {
    if (dxt1) return txd::Encoding::DXT1;
    if (dxt3) return txd::Encoding::DXT3;
    if (dxt5) return txd::Encoding::DXT5;
    return txd::Encoding::B8G8R8A8;
}

int Pack(const std::string& editionName, txd::Encoding encoding, bool mipmaps, const std::string& folder,
         const std::string& out) {
    std::vector<txd::Image> images;
    if (int status = LoadImages(folder, &images)) return status;
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!txd::Write(images, kEditions.at(editionName), encoding, mipmaps, &bytes, &error)) {
        return Fail(folder, error);
    }
    if (!WriteBytes(out, bytes)) return Fail(out, "cannot write the file");
    // Read back what was written: the lines show what the host will see.
    txd::Dictionary dictionary;
    if (!LoadDictionary(out, &dictionary, &error)) return Fail(out, error);
    for (const txd::Texture& texture : dictionary.textures) PrintTexture("packed ", texture);
    PrintMissing(dictionary, editionName);
    return 0;
}

// A texture name as a file name: no folder separators, no "." or "..".
std::string SafeFileName(std::string name) {
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) c = '_';
    }
    if (name == "." || name == "..") name = "_" + name;
    return name + ".png";
}

int Unpack(const std::string& file, const std::string& folder) {
    txd::Dictionary dictionary;
    std::string error;
    if (!LoadDictionary(file, &dictionary, &error)) return Fail(file, error);
    std::error_code code;
    fs::create_directories(folder, code);
    if (code) return Fail(folder, code.message());
    for (const txd::Texture& texture : dictionary.textures) {
        const std::string path = (fs::path(folder) / SafeFileName(texture.name)).string();
        if (!pack::WritePng(path, texture.width, texture.height, texture.rgba, &error)) return Fail(path, error);
        std::printf("wrote %s\n", path.c_str());
    }
    return 0;
}

int List(const std::string& file, const std::string& editionName) {
    txd::Dictionary dictionary;
    std::string error;
    if (!LoadDictionary(file, &dictionary, &error)) return Fail(file, error);
    for (const txd::Texture& texture : dictionary.textures) PrintTexture("", texture);
    if (!editionName.empty()) PrintMissing(dictionary, editionName);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Builds, lists and unpacks the radio slider's icon dictionaries", "radio-slider-pack"};
    app.require_subcommand(1);
    const auto editionCheck = CLI::IsMember({"iii", "vc", "sa"});

    std::string edition, folder, out, file;
    bool dxt1 = false, dxt3 = false, dxt5 = false, mipmaps = false;
    CLI::App* pack = app.add_subcommand("pack", "Packs every .png of a folder into a dictionary");
    pack->add_option("--edition", edition, "Edition: iii, vc or sa")->required()->check(editionCheck);
    CLI::Option* d1 = pack->add_flag("--dxt1", dxt1, "DXT1-compress (1-bit alpha)");
    CLI::Option* d3 = pack->add_flag("--dxt3", dxt3, "DXT3-compress")->excludes(d1);
    pack->add_flag("--dxt5", dxt5, "DXT5-compress")->excludes(d1)->excludes(d3);
    pack->add_flag("--mipmaps", mipmaps, "Store the full mipmap chain");
    pack->add_option("FOLDER", folder, "Folder of .png files")->required();
    pack->add_option("OUT", out, "Dictionary file to write")->required();

    CLI::App* unpack = app.add_subcommand("unpack", "Writes each texture of a dictionary as NAME.png");
    unpack->add_option("FILE", file, "Dictionary file")->required();
    unpack->add_option("FOLDER", folder, "Folder to write into")->required();

    CLI::App* list = app.add_subcommand("list", "Lists the textures of a dictionary");
    list->add_option("FILE", file, "Dictionary file")->required();
    list->add_option("--edition", edition, "Also list this edition's missing icons")->check(editionCheck);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    if (pack->parsed()) return Pack(edition, EncodingOf(dxt1, dxt3, dxt5), mipmaps, folder, out);
    if (unpack->parsed()) return Unpack(file, folder);
    return List(file, edition);
}
