/*
 * Tells what an executable file is to the plugin, asking in order whether it is one of the
 * project's own programs, a 64-bit program, a readable image, and then which game build.
 * Kit::PlanBinding is tried for every edition and the plan that got furthest by Rank is kept; its
 * table, detected build or refusal decides the version, the verdicts in said and summary, and
 * refused. Builds the kit refuses but its recognition table knows are reported as unsupported
 * versions by name, and for a known build CountEvidence and NoteHooks add what the code shows.
 */
#include "tools/check/ExecutableCheck.h"

#include <algorithm>
#include <cstring>

#include "kit/BindingPlan.h"
#include "sim/pe/ExecutableImage.h"
#include "tools/check/FolderFiles.h"
#include "tools/common/HexText.h"
#include "tools/check/ModuleFile.h"
#include "tools/check/Sha256.h"

namespace check {

using pe::ClassifyProgram;
using pe::CodeRanges;
using pe::ExecutableImage;
using pe::OverlappingSections;
using pe::ProgramKind;

namespace {

std::string Title(Edition edition) { return TraitsOf(edition).title; }

std::string VersionName(const Kit::HostBuildTable& table) {
    return Title(table.edition) + " " + table.version + " (build " + std::to_string(table.build) + ")";
}

// The players' name of a build the kit knows but never binds.
std::string UnboundVersion(Edition edition, std::int32_t build) {
    // The kit's list of unbound builds gives the version's name; a build not in it is named by its
    // number.
    for (const Kit::UnboundBuild& other : Kit::kUnboundBuilds)
        if (other.edition == edition && other.build == build) return Title(edition) + " " + other.version;
    return Title(edition) + " build " + std::to_string(build);
}

std::string Reason(const Kit::BindingPlan& plan) {
    char text[512];
    // The kit writes its wording of the refusal into a fixed buffer, which is copied into the
    // returned string.
    Kit::DescribeRefusal(plan.refusal, plan.detected, text, sizeof text);
    return text;
}

// How far a plan got: binding beats a detected build, which beats a
// recognised but unbound one, which beats nothing.
int Rank(const Kit::BindingPlan& plan) {
    // CheckExecutable keeps the plan with the highest rank across editions: 3 binds, 2 detected
    // but refused, 1 unbound or packed build, 0 nothing known.
    if (plan.table != nullptr) return 3;
    if (plan.detected != nullptr) return 2;
    if (plan.refusal.check == Kit::Check::UnboundBuild || plan.refusal.check == Kit::Check::PackedBuild) return 1;
    return 0;
}

std::uint32_t U32(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// The file's code, counted once per table address. Each byte of the image is
// scanned once, however the sections overlap.
void CountEvidence(const ExecutableImage& image, const Kit::HostBuildTable& table, std::vector<Evidence>* evidence) {
    // A row for each nonzero table address except call sites: routines are counted as targets of
    // relative calls or jumps, other roles as 32-bit operands equal to the address.
    for (const Kit::TableRole& role : Kit::kTableRoles) {
        const std::uint32_t address = table.*role.field;
        if (address == 0 || role.kind == Kit::RoleKind::CallSite) continue;
        evidence->push_back({.role = role.name, .address = address, .routine = role.kind == Kit::RoleKind::Routine,
                             .count = 0});
    }
    // Without rows there is nothing to count, and front() below needs a row.
    if (evidence->empty()) return;
    // Nearly every byte of code is neither a call nor the start of an operand
    // within the table's addresses: one range test leaves the rows alone there.
    std::uint32_t lowest = evidence->front().address, highest = lowest;
    for (const Evidence& row : *evidence) {
        lowest = std::min(lowest, row.address);
        highest = std::max(highest, row.address);
    }
    for (const auto& [begin, end] : CodeRanges(image)) {
        // A range shorter than 5 bytes cannot hold an opcode with its 4-byte operand.
        if (end - begin < 5) continue;
        const std::uint8_t* code = image.Bytes() + begin;
        const std::uint32_t size = end - begin;
        // Every byte offset is tried, without decoding instructions, and i + 4 <= size keeps each
        // 4-byte read inside the range.
        for (std::uint32_t i = 0; i + 4 <= size; ++i) {
            const std::uint32_t operand = U32(code + i);
            // E8 and E9 are the x86 call and jump with a 32-bit relative operand, which starts one
            // byte after the opcode, so the whole instruction needs five bytes.
            const bool relative = i + 5 <= size && (code[i] == 0xE8 || code[i] == 0xE9);
            // Unsigned wrap makes this one test for both bounds: with lowest 0x1000 and highest
            // 0x2000, an operand of 0xFFF gives 0xFFFFFFFF, above 0x1000, and is skipped.
            if (!relative && operand - lowest > highest - lowest) continue;
            // The target is the address after the instruction plus the displacement, at the kit's
            // preferred base, wrapping for negative displacements: begin 0x1000, i 0x10 and
            // displacement 0x20 give base + 0x1035.
            const std::uint32_t target = relative ? Kit::kPreferredImageBase + begin + i + 5 + U32(code + i + 1) : 0;
            for (Evidence& row : *evidence) {
                // Routine rows take only relative calls or jumps landing on them; the others take
                // exact operand matches, so one offset can add to several rows.
                if (row.routine ? relative && target == row.address : operand == row.address) ++row.count;
            }
        }
    }
}

// Where the file's own calls of the host moments lead somewhere else than the
// host's routines, another module has hooked them in the file itself.
void NoteHooks(const Kit::BindingPlan& plan, std::vector<std::string>* notes) {
    // Needs a bound plan: CheckExecutable calls this only when best.table is set.
    const Kit::HostBuildTable& t = *plan.table;
    const struct {
        const char* role;
        std::uint32_t site, target, callee;
    } events[] = {
        {"rendererStartupCall", t.rendererStartupCall, plan.rendererStartupTarget, t.rendererStartupCallee},
        {"frameProcessCall", t.frameProcessCall, plan.frameProcessTarget, t.frameProcessCallee},
        {"rendererShutdownCall", t.rendererShutdownCall, plan.rendererShutdownTarget, t.rendererShutdownCallee},
    };
    // A callee of 0 means the table names no routine for that moment, so nothing is compared.
    for (const auto& event : events)
        if (event.callee != 0 && event.target != event.callee)
            notes->push_back(std::string(event.role) + " at " + HexText(event.site, 6) + " calls " + HexText(event.target, 6) +
                             ", not the game's routine at " + HexText(event.callee, 6) +
                             ": another module's hook, which the plugin will call in turn");
}

// The executables of the kit's recognition table the image is, if any (of
// the edition, when one is given).
const Kit::RecognisedExecutable* Recognised(const Kit::HostImage& host, std::optional<Edition> edition) {
    // The first row whose mark address holds the mark value wins; a mark that cannot be read skips
    // the row.
    for (const Kit::RecognisedExecutable& row : Kit::kRecognisedExecutables) {
        std::uint32_t value = 0;
        if ((!edition || row.edition == *edition) && host.ReadU32(row.mark.address, &value) && value == row.mark.value)
            return &row;
    }
    return nullptr;
}

// Sets kind, version, said and summary together; the summary names
// NeededExecutable(report->edition), so the edition must be set before the call, as Recognise and
// CheckExecutable do.
void NotSupported(ExecutableReport* report, const std::string& version, const std::string& how) {
    report->kind = ExecutableKind::Game;
    report->version = version;
    report->said = "is " + version + how + ", which the plugin does not support";
    report->summary = version + how + ": a version the plugin does not support; it needs " + NeededExecutable(report->edition);
}

void Recognise(ExecutableReport* report, const Kit::RecognisedExecutable& row) {
    report->edition = row.edition;
    NotSupported(report, Title(row.edition) + " " + row.version, "");
    report->notes.push_back(HexText(row.mark.address, 6) + " holds " + HexText(row.mark.value, 8) + ", as the " +
                            report->version + " executable does");
}

// A detected build that a later check refused, in players' words.
std::string Refused(const Kit::BindingPlan& plan, const std::string& version) {
    // Maps the refusal's check to a sentence; any check without its own case gets the general one
    // about a modified executable or another version.
    switch (plan.refusal.check) {
        case Kit::Check::RoutineTaken:
            return "is " + version + ", but this executable file has been patched where the game shows the station "
                   "name: the plugin leaves that routine to whatever patched it";
        case Kit::Check::EventCall:
        case Kit::Check::RoutineUncalled:
            return "is " + version + ", but its code differs where the plugin hooks in (a patched or modified "
                   "executable), so the plugin binds nothing";
        case Kit::Check::OutsideImage:
            return "is " + version + " by its first bytes, but its image is too small for that version (a damaged "
                   "or modified executable), so the plugin binds nothing";
        default:
            return "is " + version + " by its first bytes, but it differs from that version where the plugin "
                   "checks it (a modified executable, or another version), so the plugin binds nothing";
    }
}

// The version of the edition's first bound build, or null.
const char* BoundVersion(Edition edition) {
    for (const Kit::HostBuildTable& table : Kit::kHostBuildTables)
        if (table.edition == edition) return table.version;
    return nullptr;
}

}  // namespace

std::string NeededExecutable(std::optional<Edition> edition) {
    // With an edition: its first bound version, or "another executable" when the kit binds none of
    // it.
    if (edition) {
        const char* version = BoundVersion(*edition);
        return version != nullptr ? std::string("the ") + version + " executable" : "another executable";
    }
    // "the 1.0 executable (for SA the 1.0 US one)": the first edition's
    // version, and each other edition's where it differs.
    const std::string common = BoundVersion(kEditions[0]);
    std::string others;
    // A later edition is added only when it has a bound version that differs from the first
    // edition's.
    for (Edition other : kEditions) {
        const char* version = BoundVersion(other);
        if (other != kEditions[0] && version != nullptr && common != version)
            others += (others.empty() ? " (for " : ", for ") + Title(other) + " the " + version + " one";
    }
    return "the " + common + " executable" + (others.empty() ? "" : others + ")");
}

ExecutableReport CheckExecutable(const std::filesystem::path& path) {
    ExecutableReport report;
    report.path = path;
    std::error_code code;
    report.size = std::filesystem::file_size(path, code);
    report.sha256 = Sha256OfFile(path);
    VersionStrings strings;
    std::string why;
    // The project's own programs are ruled out first, by their version strings, before any game
    // check.
    if (ReadVersionStrings(path, &strings, &why) == VersionRead::Read && IsOurs(strings)) {
        report.kind = ExecutableKind::Ours;
        report.summary = "a program of the radio slider (" + strings.internalName + " " + strings.fileVersion +
                         "), not the game";
        report.said = "is a program of the radio slider, not the game";
        return report;
    }
    if (ClassifyProgram(path) == ProgramKind::Program64) {
        report.kind = ExecutableKind::Wide;
        report.said = "is a 64-bit program: the plugin is for the 32-bit game, and no module of ours can load into it";
        report.summary = "a 64-bit program: the plugin is for the 32-bit game, and no module of ours can load into it";
        report.refused = "a 64-bit program";
        return report;
    }
    ExecutableImage image;
    std::string error;
    if (!image.Read(path, &error)) {
        report.summary = "cannot be checked: " + error;
        report.said = "cannot be checked (it is damaged or no program of the game)";
        report.refused = error;
        return report;
    }
    // Only the first overlapping pair is named and the rest counted: three pairs read as the first
    // and "2 more pairs".
    const std::vector<std::string> overlaps = OverlappingSections(image);
    if (!overlaps.empty())
        report.notes.push_back("its sections overlap (" + overlaps.front() +
                               (overlaps.size() > 1 ? ", and " + std::to_string(overlaps.size() - 1) + " more pairs" : "") +
                               "): each byte of the image is scanned once");
    const Kit::HostImage host(image.Bytes(), image.Size());
    Kit::BindingPlan best;
    std::optional<Edition> bestEdition;
    std::string unknown;
    for (Edition edition : kEditions) {
        const Kit::BindingPlan plan = Kit::PlanBinding(edition, host);
        if (plan.refusal.check == Kit::Check::UnknownBuild) {
            // Readings from every edition that found no known build are gathered, so the refusal
            // lists all the addresses tried.
            for (int i = 0; i < plan.refusal.readingCount; ++i)
                unknown += (unknown.empty() ? "" : ", ") + HexText(plan.refusal.readings[i].address, 6) + " holds " +
                           HexText(plan.refusal.readings[i].found, 8);
        }
        // Strictly greater, so on equal rank the earlier edition's plan is kept; the first edition
        // is always taken, so bestEdition is set after the loop.
        if (!bestEdition || Rank(plan) > Rank(best)) {
            best = plan;
            bestEdition = edition;
        }
    }
    // Rank 0: no edition got a build, so the recognition table is searched across all editions
    // before giving up.
    if (Rank(best) == 0) {
        report.refused = unknown.empty() ? Reason(best) : "not a version the plugin supports (" + unknown + ")";
        if (const Kit::RecognisedExecutable* row = Recognised(host, std::nullopt)) {
            Recognise(&report, *row);
            return report;
        }
        report.summary = "no version of the game the check knows: " + report.refused;
        report.said = "is no version of the game the check knows";
        return report;
    }
    report.edition = bestEdition;
    report.kind = ExecutableKind::Game;
    // A refused plan may still carry its detected table; a rank 1 plan has neither, and its build
    // comes from the refusal.
    const Kit::HostBuildTable* table = best.table != nullptr ? best.table : best.detected;
    if (table != nullptr) {
        report.build = table->build;
        report.version = Title(*bestEdition) + " " + table->version;
        CountEvidence(image, *table, &report.evidence);
    } else {
        report.build = best.refusal.build;
        report.version = UnboundVersion(*bestEdition, report.build);
    }
    if (best.table != nullptr) {
        report.binds = true;
        report.summary = VersionName(*table) + ": the plugin binds";
        report.said = "is " + report.version;
        NoteHooks(best, &report.notes);
        return report;
    }
    // From here the plan is refused; packed and unbound builds are named as unsupported versions.
    report.refused = Reason(best);
    if (best.refusal.check == Kit::Check::PackedBuild) {
        NotSupported(&report, report.version, " with its code still packed (it unpacks itself at start)");
        return report;
    }
    if (best.refusal.check == Kit::Check::UnboundBuild) {
        NotSupported(&report, report.version, "");
        return report;
    }
    // On an EitherCheck or CrossCheck refusal the edition's recognition table may still name the
    // executable; build is reset to 0, dropping the detected table's build.
    if (best.refusal.check == Kit::Check::EitherCheck || best.refusal.check == Kit::Check::CrossCheck) {
        if (const Kit::RecognisedExecutable* row = Recognised(host, bestEdition)) {
            report.build = 0;
            Recognise(&report, *row);
            return report;
        }
    }
    // Rank 1 plans have returned above, so table is the detected one here and not null.
    report.said = Refused(best, report.version);
    report.summary = VersionName(*table) + " as far as its first bytes tell, but the plugin binds nothing: " + report.refused;
    if (best.refusal.check == Kit::Check::RoutineTaken) {
        // For RoutineTaken the first reading is the routine's start, whose bytes the summary
        // shows.
        const Kit::Reading& first = best.refusal.readings[0];
        report.summary = VersionName(*table) + ": this executable file has been patched where the game shows the "
                         "station name (the routine at " + HexText(first.address, 6) + " begins with " +
                         HexBytes(first.found) +
                         "): the plugin leaves that routine to whatever patched it";
        report.notes.push_back("a module that patches the game in memory when it starts cannot be seen in the file: "
                               "the check reads only the file");
    }
    return report;
}

}  // namespace check
