/*
 * Builds a DictionaryReport by going from the cheapest question to the dearest: whether the path
 * exists and is a regular file, whether DictionaryCheck::IsSound accepts it, and only then
 * ReadHeaders for the version stamp, platforms and texture names. The names are then compared
 * case-insensitively with the edition's icon table, and with every other edition's, to fill
 * missing, unused, warnings and the one problem that says the file cannot serve.
 */
#include "tools/check/DictionaryReport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "host/DictionaryCheck.h"
#include "host/Edition.h"
#include "sim/txd/TextureDictionary.h"
#include "host/StationTables.h"
#include "kit/BindingPlan.h"
#include "tools/check/FolderFiles.h"
#include "tools/common/HexText.h"
#include "tools/check/SettingsCheck.h"
#include "tools/names/IconTables.h"

namespace check {
namespace {

// More textures than any icon pack holds; a file with more is listed that far.
constexpr std::size_t kMaxTextures = 4096;
// A texture's header as read here: platform in its first four bytes, name in the 32 bytes from
// offset 8, measured with strnlen so a name filling all 32 still ends.
constexpr std::uint64_t kNameAt = 8, kNameBytes = 32;

// Reads of the file at any offset, as the structure check asks for them.
class FileSource {
public:
    explicit FileSource(const std::filesystem::path& path) : in_(path, std::ios::binary) {}
    bool Read(std::uint64_t offset, void* out, std::size_t size) {
        // clear() drops the eof or fail state a short read left, without which every later seek
        // and read would fail.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
        return static_cast<std::size_t>(in_.gcount()) == size;
    }

private:
    std::ifstream in_;
};

std::uint32_t U32(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);  // the file's order is little-endian, as the machines the check runs on
    return value;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The version stamp, the platforms and the names of a dictionary that passed the check.
void ReadHeaders(FileSource& source, std::uint64_t size, DictionaryReport* report) {
    std::uint8_t header[12];
    source.Read(0, header, sizeof header);
    // The version stamp is the header's third 32-bit word, bytes 8 to 11.
    report->version = txd::VersionOf(U32(header + 8));
    DictionaryCheck::ForEachTexture(source, size, [&](std::uint64_t at) {
        std::uint8_t native[kNameAt + kNameBytes];
        // The callback answers false once kMaxTextures names are held or a header cannot be read
        // whole, and true after each name it keeps.
        if (report->textures.size() >= kMaxTextures || !source.Read(at, native, sizeof native)) return false;
        const std::uint32_t platform = U32(native);
        if (std::find(report->platforms.begin(), report->platforms.end(), platform) == report->platforms.end())
            report->platforms.push_back(platform);
        const char* name = reinterpret_cast<const char*>(native + kNameAt);
        report->textures.emplace_back(name, strnlen(name, kNameBytes));
        return true;
    });
}

}  // namespace

DictionaryReport CheckDictionary(const std::filesystem::path& gameFolder, Edition edition) {
    const std::string relative = TraitsOf(edition).dictionaryFile;
    return CheckDictionaryFile(FindInFolder(gameFolder, relative), edition);
}

DictionaryReport CheckDictionaryFile(const std::filesystem::path& path, Edition edition) {
    DictionaryReport report;
    report.edition = edition;
    report.path = path;
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    if (code || !std::filesystem::exists(status)) {
        report.problem = "is missing: every icon will be a plain box";
        return report;
    }
    report.exists = true;
    // exists stays true here, so a folder or device at the path is told apart from a missing file.
    if (!std::filesystem::is_regular_file(status)) {
        report.problem = "is not a regular file: the plugin does not read it, and every icon will be a plain box";
        return report;
    }
    const std::uint64_t size = std::filesystem::file_size(path, code);
    FileSource source(path);
    // A failed file_size also fails the check, so IsSound is only given a size that was read.
    report.passesCheck = !code && DictionaryCheck::IsSound(source, size);
    if (!report.passesCheck) {
        report.problem = "fails the structure check the plugin makes before the game may read it (a broken or "
                         "foreign file): the game never reads it, and every icon will be a plain box";
        return report;
    }
    ReadHeaders(source, size, &report);

    const naming::EditionFormat& format = naming::Editions()[EditionIndex(edition)];
    // A version or platform the edition does not read is only a warning, not a problem.
    if (std::find(format.versions.begin(), format.versions.end(), report.version) == format.versions.end())
        report.warnings.push_back("its format version " + HexText(report.version) + " is not one the " +
                                  std::string(EditionName(edition)) + " edition reads");
    for (std::uint32_t platform : report.platforms)
        if (platform != format.platform)
            report.warnings.push_back("it holds textures of platform " + std::to_string(platform) + "; the edition reads platform " +
                                      std::to_string(format.platform));

    const IconTable icons = IconTableOf(edition);
    std::vector<std::string> iconNames(icons.names, icons.names + icons.count);
    std::vector<std::string> held;
    for (const std::string& name : report.textures) held.push_back(Lower(name));
    // Each missing icon is paired with the nearest texture name, or with an empty one when the
    // file holds no textures.
    for (const std::string& icon : iconNames)
        if (std::find(held.begin(), held.end(), Lower(icon)) == held.end())
            report.missing.push_back({icon, report.textures.empty() ? std::string() : Nearest(icon, report.textures)});
    for (const std::string& name : report.textures) {
        const bool used = std::any_of(iconNames.begin(), iconNames.end(), [&](const std::string& icon) { return Lower(icon) == Lower(name); });
        if (!used) report.unused.push_back(name);
    }
    // The host finds icons by name only: a file that holds another edition's
    // names, or lacks most of this edition's, shows plain boxes where the
    // icons should be.
    const auto heldOf = [&](Edition other) {
        const IconTable table = IconTableOf(other);
        std::size_t count = 0;
        for (int i = 0; i < table.count; ++i)
            count += std::find(held.begin(), held.end(), Lower(table.names[i])) != held.end() ? 1 : 0;
        return count;
    };
    // have is the number of this edition's icons the file holds.
    const std::size_t have = iconNames.size() - report.missing.size();
    Edition holder = edition;
    std::size_t most = have;
    // Only an edition holding strictly more of its own icons takes over, so ties keep this
    // edition; with 3 of this edition's icons held and 8 of another's, the problem names the
    // other.
    for (Edition other : kEditions)
        if (other != edition && heldOf(other) > most) holder = other, most = heldOf(other);
    // Otherwise fewer than half present is a problem: of 10 icons, 4 held gives 8 < 10 and a
    // problem, 5 held gives 10 < 10 and none.
    if (holder != edition)
        report.problem = "holds the " + std::string(TraitsOf(holder).title) + " icons";
    else if (2 * have < iconNames.size())
        report.problem = "lacks " + std::to_string(report.missing.size()) + " of the edition's " +
                         std::to_string(iconNames.size()) + " icons";
    return report;
}

}  // namespace check
