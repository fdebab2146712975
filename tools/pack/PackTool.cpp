/*
 * Helpers for the pack tool's command-line verbs. Diagnostics go to standard error with a fixed
 * prefix, and Fail, Refuse and Warn tie them to exit statuses 1, 2 and none. Dictionaries are
 * loaded so that running out of memory becomes an ordinary error. Texture lines and missing-icon
 * reports go to standard output. Names are matched, ignoring case, against each edition's icon
 * names, so a caller can spot names that belong to another edition and suggest it.
 */
#include "tools/pack/PackTool.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <new>

#include "host/StationTables.h"
#include "tools/common/HexText.h"
#include "tools/names/DictionaryText.h"

namespace fs = std::filesystem;

namespace pack {
namespace {

std::string Versions(const EditionFormat& edition) {
    std::string text;
    // Joins the edition's accepted versions with " or ": two versions A and B give "HexText(A) or
    // HexText(B)", and an empty list gives an empty string.
    for (std::uint32_t version : edition.versions) text += (text.empty() ? "" : " or ") + HexText(version);
    return text;
}

// "the grey icon of station FEVER": which icon of which station the icon
// name of that index is (the colour icon of pair k at 2k, its grey one at
// 2k + 1), the station named by the label of its default picture.
std::string IconOfStation(const EditionFormat& edition, std::size_t index) {
    // Index 5 is odd, so it is a grey icon, and 5 / 2 = 2 picks labels[2] for the station.
    const IconTable table = IconTableOf(edition.edition);
    return std::string(index % 2 == 0 ? "the colour icon" : "the grey icon") + " of station " +
           table.labels[index / 2];
}

}  // namespace

int Fail(const std::string& path, const std::string& message) {
    std::fprintf(stderr, "radio-slider-pack: %s: %s\n", path.c_str(), message.c_str());
    return 1;
}

int Refuse(const std::string& refusal) {
    std::fprintf(stderr, "radio-slider-pack: %s\n", refusal.c_str());
    return 2;
}

void Warn(const std::string& path, const std::string& message) {
    std::fprintf(stderr, "radio-slider-pack: %s: warning: %s\n", path.c_str(), message.c_str());
}

std::string Lower(std::string text) {
    // Each char goes through unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string InFolder(const std::string& folder, const std::string& name) {
    // An empty folder leaves the name as a relative path.
    if (folder.empty()) return name;
    // A trailing separator of either kind is not doubled.
    if (folder.back() == '/' || folder.back() == fs::path::preferred_separator) return folder + name;
    // A forward slash is used only when the folder already has one and no native separator. On
    // Windows "C:/out" gives "C:/out/x" but "out" gives "out\x"; on POSIX both separators are '/'.
    const bool slashesOnly =
        folder.find('/') != std::string::npos && folder.find(char(fs::path::preferred_separator)) == std::string::npos;
    return folder + (slashesOnly ? '/' : char(fs::path::preferred_separator)) + name;
}

bool LoadDictionary(const std::string& path, txd::Dictionary* dictionary, std::string* error) {
    std::vector<std::string> warnings;
    bool ok = false;
    try {
        ok = txd::ReadFile(path, dictionary, error, &warnings);
    } catch (const std::bad_alloc&) {
        *dictionary = {};
        *error = "not enough memory to read the dictionary and its textures";
    }
    // Warnings gathered before a failure are still printed.
    for (const std::string& warning : warnings) Warn(path, warning);
    return ok;
}

std::string Describe(const txd::Dictionary& dictionary) {
    const std::size_t count = dictionary.textures.size();
    return naming::FormatStamp(dictionary) + ", " + std::to_string(count) + (count == 1 ? " texture" : " textures");
}

void PrintTexture(const char* verb, const txd::Texture& texture) {
    std::printf("%s%s %ux%u %s %u %s\n", verb, txd::Printable(texture.name).c_str(), texture.width, texture.height,
                texture.format.c_str(), texture.levels, texture.levels == 1 ? "level" : "levels");
}

void PrintMissing(const txd::Dictionary& dictionary, const EditionFormat& edition) {
    const std::vector<std::string>& names = naming::IconNames(edition.edition);
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Indices are kept rather than names so IconOfStation can map each missing icon to its
        // station.
        if (!txd::Find(dictionary, names[i])) missing.push_back(i);
    }
    // The present count is the total minus the missing, so 3 missing out of 20 prints "17 of 20".
    std::printf("%zu of %zu %s icons present\n", names.size() - missing.size(), names.size(), edition.name);
    for (std::size_t i : missing)
        std::printf("missing icon: %s (%s)\n", names[i].c_str(), IconOfStation(edition, i).c_str());
}

void WarnUnsuited(const std::string& path, const txd::Dictionary& dictionary, const EditionFormat& edition) {
    // The version is taken from the stamp and must be one of the edition's accepted versions.
    const std::uint32_t version = txd::VersionOf(dictionary.versionStamp);
    if (std::find(edition.versions.begin(), edition.versions.end(), version) == edition.versions.end()) {
        Warn(path, "format version " + HexText(version) + " does not suit " + edition.name + ", whose files carry " +
                       Versions(edition));
    }
    // One warning for each foreign platform, counting how many textures carry it. The edition's
    // own platform is skipped.
    for (std::uint32_t platform : naming::Platforms(dictionary)) {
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
    // Both sides are lowered, so "Fever" matches "fever".
    return std::any_of(names.begin(), names.end(), [&](const std::string& icon) { return Lower(icon) == Lower(name); });
}

std::string NoSuchIcon(const EditionFormat& edition, const std::string& name) {
    return "no " + std::string(edition.name) + " icon is named \"" + txd::Printable(name) + "\" (nearest: \"" +
           naming::NearestIconName(edition.edition, name) + "\")";
}

const EditionFormat* OtherEdition(const std::vector<std::string>& names, const EditionFormat& chosen) {
    const auto iconsOf = [&](const EditionFormat& edition) {
        return static_cast<std::size_t>(std::count_if(
            names.begin(), names.end(), [&](const std::string& name) { return IsIconName(edition, name); }));
    };
    // Counting the chosen edition's own matches lets a name shared by every edition tip the result
    // toward no edition.
    const std::size_t own = iconsOf(chosen);
    for (const EditionFormat& other : naming::Editions()) {
        const std::size_t theirs = iconsOf(other);
        // A strict majority is needed: 10 names with 7 matching the other edition and 4 the chosen
        // one returns the other, since 14 > 10 and 7 > 4, but 5 of 10 does not, since 10 > 10
        // fails. The first such edition in Editions() order wins.
        if (&other != &chosen && 2 * theirs > names.size() && theirs > own) return &other;
    }
    return nullptr;
}

std::string TheseAreNamesOf(const EditionFormat& edition) {
    std::string shown = edition.name;
    // Upper-cased through unsigned char for the same reason as Lower.
    std::transform(shown.begin(), shown.end(), shown.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return "these are " + shown + " icon names; use --edition " + edition.name;
}

}  // namespace pack
