#include "tools/check/ExecutableCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kit/BindingPlan.h"
#include "tools/check/ExecutableImage.h"

namespace check {
namespace {

std::string Hex(std::uint32_t value, int digits = 6) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Versions that look like a supported one at first but are not, by values
// the public sources give for them.
struct LookAlike {
    std::int32_t edition;
    Kit::ImageValue mark;
    const char* name;
    const char* supported;
};

constexpr LookAlike kLookAlikes[] = {
    {.edition = 2, .mark = {.address = 0x8245BC, .value = 0x000094BF}, .name = "SA 1.0 EU", .supported = "SA 1.0 US"},
    {.edition = 2, .mark = {.address = 0x8A4004, .value = 0x00833A0A}, .name = "SA 1.0 EU", .supported = "SA 1.0 US"},
};

std::string VersionName(const Kit::HostBuildTable& table) {
    return std::string(Kit::EditionName(table.edition)) + " " + table.version + " (build " + std::to_string(table.build) +
           ")";
}

std::string Reason(const Kit::BindingPlan& plan) {
    char text[512];
    Kit::DescribeRefusal(plan.refusal, plan.detected, text, sizeof text);
    return text;
}

// How far a plan got: binding beats a detected build, which beats a
// recognised but unbound one, which beats nothing.
int Rank(const Kit::BindingPlan& plan) {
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

// The file's code, counted once per table address.
void CountEvidence(const ExecutableImage& image, const Kit::HostBuildTable& table, std::vector<Evidence>* evidence) {
    for (const Kit::TableRole& role : Kit::kTableRoles) {
        const std::uint32_t address = table.*role.field;
        if (address == 0 || role.kind == Kit::RoleKind::CallSite) continue;
        evidence->push_back({.role = role.name, .address = address, .routine = role.kind == Kit::RoleKind::Routine,
                             .count = 0});
    }
    if (evidence->empty()) return;
    // Nearly every byte of code is neither a call nor the start of an operand
    // within the table's addresses: one range test leaves the rows alone there.
    std::uint32_t lowest = evidence->front().address, highest = lowest;
    for (const Evidence& row : *evidence) {
        lowest = std::min(lowest, row.address);
        highest = std::max(highest, row.address);
    }
    for (const ExecutableSection& section : image.Sections()) {
        if (!section.executable || section.size < 5) continue;
        const std::uint8_t* code = image.Bytes() + section.rva;
        for (std::uint32_t i = 0; i + 4 <= section.size; ++i) {
            const std::uint32_t operand = U32(code + i);
            const bool relative = i + 5 <= section.size && (code[i] == 0xE8 || code[i] == 0xE9);
            if (!relative && operand - lowest > highest - lowest) continue;
            const std::uint32_t target =
                relative ? Kit::kPreferredImageBase + section.rva + i + 5 + U32(code + i + 1) : 0;
            for (Evidence& row : *evidence) {
                if (row.routine ? relative && target == row.address : operand == row.address) ++row.count;
            }
        }
    }
}

// Where the file's own calls of the host moments lead somewhere else than the
// host's routines, another module has hooked them in the file itself.
void NoteHooks(const Kit::BindingPlan& plan, std::vector<std::string>* notes) {
    const Kit::HostBuildTable& t = *plan.table;
    const struct {
        const char* role;
        std::uint32_t site, target, callee;
    } events[] = {
        {"rendererStartupCall", t.rendererStartupCall, plan.rendererStartupTarget, t.rendererStartupCallee},
        {"frameProcessCall", t.frameProcessCall, plan.frameProcessTarget, t.frameProcessCallee},
        {"rendererShutdownCall", t.rendererShutdownCall, plan.rendererShutdownTarget, t.rendererShutdownCallee},
    };
    for (const auto& event : events)
        if (event.callee != 0 && event.target != event.callee)
            notes->push_back(std::string(event.role) + " at " + Hex(event.site) + " calls " + Hex(event.target) +
                             ", not the game's routine at " + Hex(event.callee) +
                             ": another module's hook, which the plugin will call in turn");
}

}  // namespace

ExecutableReport CheckExecutable(const std::filesystem::path& path) {
    ExecutableReport report;
    report.path = path;
    ExecutableImage image;
    std::string error;
    if (!image.Read(path, &error)) {
        report.summary = "cannot be checked: " + error;
        report.refused = error;
        return report;
    }
    const Kit::HostImage host(image.Bytes(), image.Size());
    Kit::BindingPlan best;
    int bestEdition = -1;
    std::string unknown;
    for (int edition = 0; edition < 3; ++edition) {
        const Kit::BindingPlan plan = Kit::PlanBinding(edition, host);
        if (plan.refusal.check == Kit::Check::UnknownBuild) {
            // "not a version the plugin supports (0x... holds 0x...)": gather every edition's values.
            const std::string reason = Reason(plan);
            const std::size_t open = reason.find('(');
            if (open != std::string::npos)
                unknown += (unknown.empty() ? "" : ", ") + reason.substr(open + 1, reason.size() - open - 2);
        }
        if (bestEdition < 0 || Rank(plan) > Rank(best)) {
            best = plan;
            bestEdition = edition;
        }
    }
    if (Rank(best) == 0) {
        report.refused = unknown.empty() ? Reason(best) : "not a version the plugin supports (" + unknown + ")";
        report.summary = report.refused;
        return report;
    }
    report.edition = bestEdition;
    const Kit::HostBuildTable* table = best.table != nullptr ? best.table : best.detected;
    if (table != nullptr) {
        report.build = table->build;
        CountEvidence(image, *table, &report.evidence);
    } else {
        report.build = best.refusal.build;
    }
    const std::string name = table != nullptr ? VersionName(*table)
                                              : std::string(Kit::EditionName(bestEdition)) + " build " +
                                                    std::to_string(report.build);
    if (best.table != nullptr) {
        report.binds = true;
        report.summary = name + ": the plugin binds";
        NoteHooks(best, &report.notes);
        return report;
    }
    report.refused = Reason(best);
    if (best.refusal.check == Kit::Check::PackedBuild) {
        report.summary = name + ": the executable's code is still packed (an online-store build that unpacks itself "
                                "at start): not supported";
        return report;
    }
    if (best.refusal.check == Kit::Check::UnboundBuild) {
        report.summary = name + ": a version the plugin does not support";
        return report;
    }
    for (const LookAlike& other : kLookAlikes) {
        std::uint32_t value = 0;
        if (other.edition == bestEdition && host.ReadU32(other.mark.address, &value) && value == other.mark.value) {
            report.summary = std::string("this is ") + other.name + "; the plugin supports " + other.supported;
            report.notes.push_back(Hex(other.mark.address) + " holds " + Hex(value, 8) + ", as the " + other.name +
                                   " executable does");
            return report;
        }
    }
    report.summary = name + " as far as its first bytes tell, but the plugin binds nothing: " + report.refused;
    return report;
}

}  // namespace check
