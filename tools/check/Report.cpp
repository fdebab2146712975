/*
 * Turns a FolderReport into three outputs: a text report for players, a bug-report file and a JSON
 * object. ReportText walks the executables, the plugin's modules, the loaders, misplaced files,
 * settings and icon dictionaries in that order, and opens and closes with the same verdict line.
 * ReportFile puts the version and each executable's size and SHA-256 before ReportText with
 * evidence, then turns every line end into CR LF. ReportJson holds the same facts as fields, with
 * null wherever a fact is absent. Both outputs pass their strings through ValidUtf8 before
 * returning.
 */
#include "tools/check/Report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "host/DataFolder.h"
#include "host/Edition.h"
#include "kit/BindingPlan.h"
#include "settings/SliderSettings.h"
#include "tools/check/FolderFiles.h"
#include "tools/common/HexText.h"

namespace check {
namespace {



// Used for both the first and the last line of the text report, so the two always match; the
// reason is appended only when the plugin will not work.
std::string Verdict(const FolderReport& report) {
    return report.works ? "the plugin will work here" : "the plugin will not work here: " + report.reason;
}

// Every path in all three outputs goes through this one conversion, so a path reads the same in
// the text and in the JSON.
std::string Text(const std::filesystem::path& path) { return Utf8(path); }

// Stable ids for the JSON "kind" field; Other, and any value the switch does not name, falls
// through to "not the game".
const char* KindId(ExecutableKind kind) {
    switch (kind) {
        case ExecutableKind::Game: return "game";
        case ExecutableKind::Ours: return "ours";
        case ExecutableKind::Wide: return "64-bit";
        case ExecutableKind::Other: break;
    }
    return "not the game";
}

// Every string value made valid UTF-8 the way the text report makes it.
void MakeValid(nlohmann::json* value) {
    // Strings are replaced in place; arrays and objects recurse into each element; numbers,
    // booleans and null are left as they are. Iterating an object yields only its values, so
    // object keys are not touched here; the replace handler in ReportJson's dump covers those.
    if (value->is_string()) *value = ValidUtf8(value->get<std::string>());
    if (value->is_structured())
        for (nlohmann::json& child : *value) MakeValid(&child);
}

}  // namespace

std::string ReportText(const FolderReport& report, bool evidence) {
    std::string out = "radio-slider-check: " + Verdict(report) + "\n\nGame folder: " + Text(report.folder) + "\n";
    out += "\nExecutables\n";
    if (report.executables.empty()) out += "  none\n";
    for (const ExecutableReport& e : report.executables) {
        const bool notTheGame = e.kind == ExecutableKind::Other;
        out += "  " + Text(e.path.filename()) + ": " + (notTheGame ? "not the game: " : "") + e.summary + "\n";
        // The failed check gets its own line only when the executable does not bind, a reason
        // exists, and the summary does not already contain those words, so the same text is not
        // printed twice.
        if (!e.binds && !e.refused.empty() && e.summary.find(e.refused) == std::string::npos)
            out += "    the check that failed: " + e.refused + "\n";
        for (const std::string& note : e.notes) out += "    note: " + note + "\n";
        // Notes are always printed; evidence rows only when the caller asks for them and there are
        // any.
        if (!evidence || e.evidence.empty()) continue;
        out += "    evidence in its code (relative calls of each routine; 32-bit operands naming each variable):\n";
        for (const Evidence& row : e.evidence) {
            // A row marked as a routine counts calls and any other row counts operands; a count of
            // 0 is flagged as unconfirmed.
            out += "      " + std::string(row.role) + " " + HexText(row.address, 6) + ": " + std::to_string(row.count) +
                   (row.routine ? " calls" : " operands") + (row.count == 0 ? " (unconfirmed)" : "") + "\n";
        }
    }
    for (const std::string& skipped : report.skipped) out += "  skipped " + skipped + "\n";

    out += "\nThe plugin's modules\n";
    if (report.modules.empty()) out += "  none\n";
    for (const ModuleFile& module : report.modules)
        out += "  " + Text(module.path.lexically_relative(report.folder)) + ": the " + TraitsOf(module.edition).title +
               " module, version " + module.version + "\n";
    for (const std::string& warning : report.warnings) out += "  warning: " + warning + "\n";
    out += "\nPlugin loaders\n";
    if (report.loaders.empty()) out += "  none found\n";
    for (const std::string& loader : report.loaders) out += "  " + loader + "\n";
    if (!report.misplaced.empty()) out += "\nFiles in the wrong place\n";
    for (const std::string& move : report.misplaced) out += "  " + move + "\n";

    const SettingsReport& settings = report.settings;
    out += "\nSettings: " + std::string(SliderSettings::kRelativePath) + "\n";
    if (!settings.exists) out += "  missing: the plugin writes it with the built-in values at the first start\n";
    for (const SettingsProblem& problem : settings.problems)
        out += "  " + (problem.line > 0 ? "line " + std::to_string(problem.line) + ": " : std::string()) +
               (problem.key.empty() ? "" : problem.key + " ") + problem.message + "\n";
    out += "  values the plugin reads:";
    for (const auto& [key, value] : settings.values) out += " " + key + "=" + std::to_string(value);
    out += "\n";

    for (const DictionaryReport& d : report.dictionaries) {
        out += "\nIcons: " + std::string(kDataFolder) + "\\" + Text(d.path.filename()) + "\n";
        if (!d.problem.empty()) out += "  " + d.problem + "\n";
        // A dictionary that fails the structure check shows only its problem, with no version,
        // textures, warnings or icon lists.
        if (!d.passesCheck) continue;
        out += "  passes the structure check; format version " + HexText(d.version, 1) + ", " +
               std::to_string(d.textures.size()) + " textures\n";
        for (const std::string& warning : d.warnings) out += "  warning: " + warning + "\n";
        for (const auto& [name, nearest] : d.missing)
            out += "  missing " + name + (nearest.empty() ? "" : " (nearest it holds: " + nearest + ")") +
                   ": that icon will be a plain box\n";
        for (const std::string& name : d.unused) out += "  unused texture " + name + "\n";
    }
    out += "\n" + Verdict(report) + "\n";
    // One last pass over the whole text replaces any bytes that are not UTF-8, for instance from
    // file names in the folder.
    return ValidUtf8(out);
}

std::string ReportFile(const FolderReport& report, const std::string& version) {
    std::string text = version;
    text += '\n';
    for (const ExecutableReport& e : report.executables) {
        text += Text(e.path.filename());
        text += ": " + std::to_string(e.size) + " bytes, SHA-256 ";
        // An empty hash is how Sha256OfFile reports a file it could not read.
        text += e.sha256.empty() ? "(cannot be read)" : e.sha256;
        text += '\n';
    }
    text += "\n" + ReportText(report, true);
    std::string crlf;
    // The text is made valid UTF-8 first, and then a CR is put before each LF, so "a\nb" becomes
    // "a\r\nb".
    for (char c : ValidUtf8(text)) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

std::string ReportJson(const FolderReport& report) {
    using nlohmann::json;
    json out;
    // When the plugin works the reason is null, not an empty string, so tools can test for the
    // field's presence.
    out["verdict"] = report.works ? "works" : "stopped";
    out["reason"] = report.works ? json(nullptr) : json(report.reason);
    out["folder"] = Text(report.folder);
    out["executables"] = json::array();
    for (const ExecutableReport& e : report.executables) {
        json evidence = json::object();
        // The evidence object is keyed by role and holds only the counts; the addresses appear
        // only in the text report.
        for (const Evidence& row : e.evidence) evidence[row.role] = row.count;
        // Absent facts become null: no edition, an empty version, a build of 0, and a refusal
        // whenever the executable binds.
        out["executables"].push_back({
            {"path", Text(e.path)},
            {"kind", KindId(e.kind)},
            {"size", e.size},
            {"sha256", e.sha256},
            {"edition", e.edition ? json(EditionName(*e.edition)) : json(nullptr)},
            {"version", e.version.empty() ? json(nullptr) : json(e.version)},
            {"build", e.build != 0 ? json(e.build) : json(nullptr)},
            {"binds", e.binds},
            {"refused", e.binds ? json(nullptr) : json(e.refused)},
            {"summary", e.summary},
            {"notes", e.notes},
            {"evidence", evidence},
        });
    }
    out["skipped"] = report.skipped;
    out["modules"] = json::array();
    for (const ModuleFile& module : report.modules)
        out["modules"].push_back({{"path", Text(module.path)}, {"edition", EditionName(module.edition)},
                                  {"version", module.version}});
    out["warnings"] = report.warnings;
    out["loaders"] = report.loaders;
    out["misplaced"] = report.misplaced;
    const SettingsReport& settings = report.settings;
    json values = json::object();
    for (const auto& [key, value] : settings.values) values[key] = value;
    json problems = json::array();
    for (const SettingsProblem& problem : settings.problems)
        problems.push_back({{"line", problem.line}, {"key", problem.key}, {"message", problem.message}});
    out["settings"] = {{"path", Text(settings.path)}, {"exists", settings.exists}, {"values", values},
                       {"problems", problems}};
    // Every edition's dictionary under "dictionaries"; the one of the edition
    // the verdict rests on (or the first) under "dictionary".
    out["dictionaries"] = json::array();
    for (const DictionaryReport& d : report.dictionaries) {
        json missing = json::array();
        // The JSON lists only the missing names; the nearest names appear only in the text report.
        for (const auto& [name, nearest] : d.missing) missing.push_back(name);
        out["dictionaries"].push_back({{"path", Text(d.path)}, {"edition", EditionName(d.edition)},
                                       {"exists", d.exists}, {"passesCheck", d.passesCheck},
                                       {"problem", d.problem.empty() ? json(nullptr) : json(d.problem)},
                                       {"version", d.version}, {"platforms", d.platforms}, {"warnings", d.warnings},
                                       {"missing", missing}, {"unused", d.unused}});
    }
    out["dictionary"] = nullptr;
    // The first dictionary is taken, then replaced by any whose edition matches report.edition.
    // With [III, VC, SA] and edition VC, the first pass takes III, the second takes VC, and SA
    // then neither matches nor finds the field null, so VC stays. If none matches, the first
    // stays; with no dictionaries the field stays null.
    for (std::size_t i = 0; i < report.dictionaries.size(); ++i)
        if (out["dictionary"].is_null() || report.dictionaries[i].edition == report.edition)
            out["dictionary"] = out["dictionaries"][i];
    // Names and texts from the folder need not be UTF-8: bytes that are not
    // are replaced by U+FFFD, as in the text report.
    MakeValid(&out);
    // Indent of 2 with ensure_ascii off keeps non-ASCII text as UTF-8; the replace handler covers
    // any invalid bytes that are left, such as those in object keys; a final newline ends the
    // file.
    return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace check
