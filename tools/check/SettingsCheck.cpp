/*
 * Checks the plugin's settings file in two passes. First the values: every key starts at the
 * built-in value of a default SliderSettings and is overwritten by whatever
 * SliderSettings::LoadFrom reads, so report.values is what the plugin ends up with. Then the
 * lines: Ini::LineReader splits the file, and Ini::SectionName and Ini::KeyName classify each line
 * against the plugin's rules (the first [Settings] section only, known keys, the first line of a
 * repeated key, plain whole numbers). Effect and OutOfRange describe what the value the plugin
 * read will do, not what the line's text says.
 */
#include "tools/check/SettingsCheck.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/IniLines.h"
#include "settings/SliderSettings.h"
#include "tools/check/FolderFiles.h"
#include "tools/names/IconTables.h"

namespace check {
namespace {

// Far more than a settings file holds; a bigger file is not read at all.
constexpr std::uintmax_t kMaxSettingsBytes = 1u << 20;
// The cap applies to each kind of problem separately; lines beyond it are only counted, and a
// summary line reports them at the end.
constexpr std::size_t kProblemsListed = 100;

std::string Lower(std::string text) {
    // The cast to unsigned char keeps bytes above 127 out of the negative range that std::tolower
    // does not accept.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A whole number, optionally followed by a comment after "#", as the plugin
// itself writes its values ("162 #Key to reload configuration").
bool PlainInteger(const std::string& value) {
    // For "162 #Key": no sign, digits run to index 3, the space is skipped, and '#' gives true.
    // "-" and "abc" have no digits and give false; "12abc" and "0x10" stop at a letter and give
    // false; "+7  " reaches the end and gives true.
    std::size_t i = 0;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    const std::size_t digits = i;
    while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) ++i;
    if (i == digits) return false;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    return i == value.size() || value[i] == '#';
}

// What a key's value does, in players' words: "the strip stays up 4 ms".
std::string Effect(const std::string& key, std::int32_t value) {
    // With IconGap 4 this reads "the icons stand screen height / 4 / 2 apart"; any key not named
    // here is treated as a switch: nonzero is on, zero is off.
    const std::string shown = std::to_string(value);
    if (key == "RadioSliderTimeout")
        return value >= 0 ? "the strip stays up " + shown + " ms" : "a time already past: the strip is hidden";
    if (key == "IconGap")
        return value == 0 ? "the strip is hidden" : value < 0 ? "the strip is laid out backwards"
                                                              : "the icons stand screen height / " + shown + " / 2 apart";
    if (key == "IconSizeMultiplier")
        return value <= 0 ? "no icon is drawn as meant" : "the icons are drawn at " + shown + " percent";
    if (key == "Alpha1stNonActive" || key == "Alpha2ndNonActive")
        return "the icons' opacity is " + std::to_string(value & 0xFF) + " of 255";
    if (key == "ColorType") {
        constexpr const char* kSchemes[] = {"every icon in colour", "the centre in colour and the rest grey", "every icon grey"};
        // The schemes are indexed from 1, so ColorType 2 picks the second entry.
        return value >= 1 && value <= 3 ? kSchemes[value - 1] : "no colour scheme has it";
    }
    if (key == "ReloadKey") return value < 1 ? "the reload key is off" : "the reload key has virtual-key code " + shown;
    if (key == "RadioSliderAnimSpeed") return "the strip scrolls at " + shown + " hundredths";
    return value != 0 ? "on" : "off";
}

// Where a key's value read means nothing sensible: what it does instead.
std::string OutOfRange(const std::string& key, std::int32_t value) {
    // An empty result means the value is in range; the caller adds a problem only for a non-empty
    // one. ReloadKey 0 or less is not flagged, because that turns the key off.
    const std::string shown = std::to_string(value);
    if ((key == "Alpha1stNonActive" || key == "Alpha2ndNonActive") && (value < 0 || value > 255))
        return shown + " is outside 0-255: the opacity wraps round to " + std::to_string(value & 0xFF);
    if (key == "ColorType" && (value < 1 || value > 3)) return shown + " is outside 1-3: no colour scheme has it";
    if (key == "IconGap" && value == 0) return "0 hides the strip";
    if (key == "IconGap" && value < 0) return shown + " lays the strip out backwards";
    if (key == "IconSizeMultiplier" && value <= 0) return shown + " is 0 or less: no icon is drawn as meant";
    if (key == "RadioSliderTimeout" && value < 0) return shown + " is a time already past: the strip is hidden";
    if (key == "ReloadKey" && value > 254) return shown + " is outside 1-254: no key has that code (0 or less turns the key off)";
    return {};
}

}  // namespace

std::string Nearest(const std::string& name, const std::vector<std::string>& names) {
    std::string best;
    std::size_t bestDistance = SIZE_MAX;
    for (const std::string& candidate : names) {
        const std::size_t distance = naming::EditDistance(name, candidate);
        // The strict comparison keeps the earlier name on a tie; with no names the result is
        // empty.
        if (distance < bestDistance) best = candidate, bestDistance = distance;
    }
    return best;
}

SettingsReport CheckSettings(const std::filesystem::path& gameFolder) {
    const std::string relative = SliderSettings::kRelativePath;
    // Two paths for one file: the one found in the folder is opened directly here, and the one as
    // the plugin names it is handed to the plugin's own loader.
    return CheckSettingsFile(FindInFolder(gameFolder, relative), PluginPath(gameFolder, relative));
}

SettingsReport CheckSettingsFile(const std::filesystem::path& path, const std::string& pathAsThePluginNamesIt) {
    SettingsReport report;
    report.path = path;
    int count = 0;
    const SettingKey* keys = SliderSettings::Keys(&count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(keys[i].name);
    const SliderSettings builtIn;
    // Fills values in the order of SliderSettings::Keys, which later lookups rely on: index i in
    // values is key i.
    auto builtInValues = [&] {
        report.values.clear();
        for (int i = 0; i < count; ++i) report.values.push_back({keys[i].name, builtIn.*keys[i].field});
    };
    builtInValues();

    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    // A missing file, or one whose status cannot be read, leaves exists false and the built-in
    // values, with no problems listed.
    if (code || !std::filesystem::exists(status)) return report;  // written at the first start
    report.exists = true;
    if (!std::filesystem::is_regular_file(status)) {
        const char* what = std::filesystem::is_directory(status) ? "a folder" : "not a regular file (a pipe or a device)";
        report.problems.push_back({0, "", std::string("is ") + what + ": the plugin cannot read it and keeps its built-in values"});
        return report;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    // A size that cannot be read and a file larger than 1 MiB both stop the check here, with the
    // built-in values kept.
    if (code || size > kMaxSettingsBytes) {
        report.problems.push_back({0, "", "is " + std::to_string(size) + " bytes, far more than a settings file: not checked"});
        return report;
    }

    // The values as the plugin reads them, with its own code.
    SliderSettings read;
    // If LoadFrom fails, the built-in values stay; otherwise each value is overwritten by its
    // index, matching the key order.
    if (read.LoadFrom(pathAsThePluginNamesIt.c_str()))
        for (int i = 0; i < count; ++i) report.values[static_cast<std::size_t>(i)].second = read.*keys[i].field;

    // The lines as the stand-in for the profile calls reads them: its own grammar.
    std::vector<std::string> lines;
    // If the file cannot be opened, no lines are read, the encoding stays Bytes, and no line
    // problems are found.
    Ini::Encoding encoding = Ini::Encoding::Bytes;
    if (std::FILE* file = OpenToRead(path)) {
        Ini::LineReader reader(file);
        std::string_view text;
        bool ended = false;
        while (reader.Next(&text, &ended)) lines.emplace_back(text);
        encoding = reader.FileEncoding();
        std::fclose(file);
    }
    constexpr const char* kEncodings[] = {"", "UTF-8 text with a byte-order mark", "UTF-16 text, little-endian",
                                          "UTF-16 text, big-endian"};
    if (encoding != Ini::Encoding::Bytes)
        report.problems.push_back({1, "", std::string("the file is ") + kEncodings[static_cast<int>(encoding)] +
                                              "; the plugin reads it so, but plain text is safer"});

    // Each kind of problem is listed for its first kProblemsListed lines; the
    // rest are counted, so that a file of bad lines gives a report of bounded size.
    static constexpr const char* kKinds[] = {"second [Settings] sections", "keys outside the first [Settings]",
                                             "unknown keys", "repeated keys", "keys without a value",
                                             "values that are not plain whole numbers", "values outside their meaning"};
    // Each counter matches the kKinds entry of the same index; add counts every problem but stores
    // only the first kProblemsListed.
    std::size_t counts[std::size(kKinds)] = {};
    const auto add = [&](std::size_t kind, SettingsProblem problem) {
        if (++counts[kind] <= kProblemsListed) report.problems.push_back(std::move(problem));
    };
    std::string section;
    bool inSettings = false;
    // Zero means no [Settings] header has been seen yet; line numbers start at 1, so 0 cannot be a
    // real line.
    int settingsHeader = 0;
    std::map<std::string, int> firstLine;  // key in lower case -> the line read
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        std::string_view name, text;
        if (Ini::SectionName(lines[i], &name)) {
            section = std::string(name);
            const bool settings = Lower(section) == "settings";
            if (settings && settingsHeader != 0) {
                add(0, {number, "", "a second [Settings] section: the plugin reads only the first, at line " +
                                                           std::to_string(settingsHeader)});
            }
            inSettings = settings && settingsHeader == 0;
            if (settings && settingsHeader == 0) settingsHeader = number;
            continue;
        }
        // Lines that are neither sections nor keys, such as blanks and comments, give no problem.
        if (!Ini::KeyName(lines[i], &name, &text)) continue;
        const std::string key(name), value(text);
        // Names are matched ignoring case, and *known keeps the plugin's spelling for Effect and
        // OutOfRange.
        const auto known = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return Lower(n) == Lower(key); });
        if (!inSettings) {
            // Outside the first [Settings], only the plugin's own keys are reported; unknown keys
            // there are ignored.
            if (known == names.end()) continue;
            std::string where;
            if (section.empty()) where = "stands before any section: the plugin reads it only under [Settings]";
            else if (Lower(section) == "settings")
                where = "stands in a second [Settings] section: the plugin reads only the first";
            else where = "stands in [" + section + "]: the plugin reads it only in the first [Settings]";
            add(1, {number, key, where});
            continue;
        }
        if (known == names.end()) {
            add(2, {number, key, "is no key of the plugin's; the nearest is " + Nearest(key, names)});
            continue;
        }
        // emplace fails for a key already seen, and seen then points to its first line, which is
        // the line the message cites.
        const auto [seen, first] = firstLine.emplace(Lower(key), number);
        if (!first) {
            add(3, {number, key, "repeats the key of line " + std::to_string(seen->second) +
                                                        ": the plugin reads line " + std::to_string(seen->second)});
            continue;
        }
        // names was built in key order, so the offset of known is also the key's index in values.
        const std::int32_t got = report.values[static_cast<std::size_t>(known - names.begin())].second;
        // Empty and non-numeric values both quote the value the plugin actually read. There is no
        // continue here, so the range check below still runs for them.
        if (value.empty()) {
            add(4, {number, key, "has no value: the plugin keeps " + std::to_string(got) + ": " + Effect(*known, got)});
        } else if (!PlainInteger(value)) {
            add(5, {number, key, "reads " + std::to_string(got) + " ('" + value + "' is not a plain whole number): " +
                                     Effect(*known, got)});
        }
        const std::string range = OutOfRange(*known, got);
        if (!range.empty()) add(6, {number, key, range});
    }
    for (std::size_t kind = 0; kind < std::size(kKinds); ++kind)
        if (counts[kind] > kProblemsListed)
            report.problems.push_back({0, "", std::to_string(counts[kind] - kProblemsListed) + " more lines of " +
                                                  kKinds[kind] + " are not listed (the first " +
                                                  std::to_string(kProblemsListed) + " are)"});
    return report;
}

}  // namespace check
