#include "kit/BindingPlan.h"

#include <cstring>

namespace Kit {
namespace {

constexpr std::uint8_t kCall = 0xE8;
constexpr std::uint32_t kCallSize = 5;
// How far after the steps call the host counts the steps, and how much of the
// station-name routine may read the counter.
constexpr std::uint32_t kStepsWindow = 64;
constexpr std::uint32_t kStationRoutineWindow = 64;
// The counter's neighbour that the host sets to 20 beside the count.
constexpr std::uint32_t kNeighbourReach = 0x10;
constexpr std::uint32_t kNeighbourValue = 20;

std::uint32_t U32(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

bool Holds(const HostImage& image, const ImageValue& expected, Reading* reading) {
    std::uint32_t value = 0;
    const bool read = image.ReadU32(expected.address, &value);
    *reading = {.address = expected.address, .found = value, .expected = expected.value};
    return read && value == expected.value;
}

// A refusal that read one value.
BindingPlan Refused(Check check, const HostBuildTable* detected, const Reading& reading, const char* role = nullptr) {
    BindingPlan plan;
    plan.detected = detected;
    plan.refusal.check = check;
    plan.refusal.role = role;
    plan.refusal.readings[0] = reading;
    plan.refusal.readingCount = 1;
    return plan;
}

// No bound build's detection value: a build the kit knows but never binds, a
// packed one, or an unknown one, with the values read.
BindingPlan NotABoundBuild(Edition edition, const HostImage& image) {
    Reading reading{};
    for (const UnboundBuild& other : kUnboundBuilds)
        if (other.edition == edition && Holds(image, other.detection, &reading)) {
            BindingPlan plan = Refused(Check::UnboundBuild, nullptr, reading);
            plan.refusal.build = other.build;
            return plan;
        }
    for (const PackedBuild& packed : kPackedBuilds)
        if (packed.edition == edition && Holds(image, packed.mark, &reading)) {
            BindingPlan plan = Refused(Check::PackedBuild, nullptr, reading);
            plan.refusal.build = packed.build;
            return plan;
        }
    BindingPlan plan;
    plan.refusal.check = Check::UnknownBuild;
    for (const HostBuildTable& table : kHostBuildTables) {
        if (table.edition != edition) continue;
        bool seen = false;
        for (int i = 0; i < plan.refusal.readingCount; ++i)
            seen = seen || plan.refusal.readings[i].address == table.detection.address;
        if (seen || plan.refusal.readingCount == Refusal::kMaxReadings) continue;
        Holds(image, table.detection, &plan.refusal.readings[plan.refusal.readingCount++]);
    }
    return plan;
}

// The cross-checks of the detected build: every one of the first list, and
// at least one of the second where it lists any.
bool CrossChecksHold(const HostBuildTable& table, const HostImage& image, BindingPlan* refused) {
    Reading reading{};
    for (const ImageValue& check : table.crossChecks) {
        if (check.address == 0) break;
        if (!Holds(image, check, &reading)) {
            *refused = Refused(Check::CrossCheck, &table, reading);
            return false;
        }
    }
    BindingPlan either;
    either.detected = &table;
    either.refusal.check = Check::EitherCheck;
    for (const ImageValue& check : table.eitherChecks) {
        if (check.address == 0) break;
        if (Holds(image, check, &either.refusal.readings[either.refusal.readingCount++])) return true;
    }
    if (either.refusal.readingCount == 0) return true;
    *refused = either;
    return false;
}

// Every address the binding will read, call or write lies in the image.
bool AddressesInImage(const HostBuildTable& table, const HostImage& image, BindingPlan* refused) {
    for (const TableRole& role : kTableRoles) {
        const std::uint32_t address = table.*role.field;
        if (address == 0 || image.Holds(address, RoleExtent(role.kind))) continue;
        *refused = Refused(Check::OutsideImage, &table, {.address = address, .found = 0, .expected = 0}, role.name);
        refused->refusal.imageSize = image.Size();
        return false;
    }
    return true;
}

// A relative call at each host moment's call site; where they lead.
bool EventCallsStand(const HostBuildTable& table, const HostImage& image, BindingPlan* plan) {
    const struct {
        const char* role;
        std::uint32_t site;
        std::uint32_t* target;
    } events[] = {
        {"rendererStartupCall", table.rendererStartupCall, &plan->rendererStartupTarget},
        {"frameProcessCall", table.frameProcessCall, &plan->frameProcessTarget},
        {"rendererShutdownCall", table.rendererShutdownCall, &plan->rendererShutdownTarget},
    };
    for (const auto& event : events) {
        if (RelativeCallTarget(image, event.site, event.target)) continue;
        std::uint8_t opcode = 0;
        image.Read(event.site, &opcode, 1);
        *plan = Refused(Check::EventCall, &table, {.address = event.site, .found = opcode, .expected = kCall},
                        event.role);
        return false;
    }
    return true;
}

// The first bytes of a routine that another module has taken over: a jump,
// a call or a return where the host's own code begins.
bool Taken(const std::uint8_t (&first)[2]) {
    constexpr std::uint8_t kTakenOpcodes[] = {0xE9, 0xEB, 0xE8, 0xC3, 0xC2};
    for (std::uint8_t opcode : kTakenOpcodes)
        if (first[0] == opcode) return true;
    return first[0] == 0xFF && first[1] == 0x25;  // jmp [address]
}

// The host calls the station-name routine: at the caller itself, or from
// within the first callerWindow bytes of the calling routine.
bool RedirectConfirmed(const HostBuildTable& table, const HostImage& image) {
    std::uint32_t target = 0;
    if (table.callerWindow == 0)
        return RelativeCallTarget(image, table.redirectCaller, &target) && target == table.redirectSite;
    for (std::uint32_t at = table.redirectCaller; at + kCallSize <= table.redirectCaller + table.callerWindow; ++at)
        if (RelativeCallTarget(image, at, &target) && target == table.redirectSite) return true;
    return false;
}

bool RedirectSiteFree(const HostBuildTable& table, const HostImage& image, BindingPlan* refused) {
    std::uint8_t first[2] = {};
    image.Read(table.redirectSite, first, sizeof first);
    if (Taken(first)) {
        const std::uint32_t found = first[0] == 0xFF ? 0xFF25u : first[0];
        *refused = Refused(Check::RoutineTaken, &table, {.address = table.redirectSite, .found = found, .expected = 0});
        return false;
    }
    if (!RedirectConfirmed(table, image)) {
        *refused = Refused(Check::RoutineUncalled, &table,
                           {.address = table.redirectCaller, .found = 0, .expected = table.redirectSite});
        return false;
    }
    return true;
}

// mov r32, [address]: A1 for EAX, else 8B with a disp32-only operand.
bool LoadsFrom(const std::uint8_t* at, std::uint32_t room, int* reg, std::uint32_t* address, std::uint32_t* size) {
    if (room >= 5 && at[0] == 0xA1) {
        *reg = 0, *address = U32(at + 1), *size = 5;
        return true;
    }
    if (room >= 6 && at[0] == 0x8B && (at[1] & 0xC7) == 0x05) {
        *reg = (at[1] >> 3) & 7, *address = U32(at + 2), *size = 6;
        return true;
    }
    return false;
}

// mov [address], r32: A3 for EAX, else 89 with a disp32-only operand.
bool StoresTo(const std::uint8_t* at, std::uint32_t room, int reg, std::uint32_t address) {
    if (reg == 0 && room >= 5 && at[0] == 0xA3 && U32(at + 1) == address) return true;
    return room >= 6 && at[0] == 0x89 && at[1] == (0x05 | (reg << 3)) && U32(at + 2) == address;
}

// An increment of one absolute 32-bit variable starting at at: inc dword
// [address], or a load, inc and store of the same address through one register.
bool IncrementsAt(const std::uint8_t* at, std::uint32_t room, std::uint32_t* address) {
    if (room >= 6 && at[0] == 0xFF && at[1] == 0x05) {
        *address = U32(at + 2);
        return true;
    }
    int reg = 0;
    std::uint32_t loaded = 0, size = 0;
    if (!LoadsFrom(at, room, &reg, &loaded, &size) || size + 1 > room || at[size] != 0x40 + reg) return false;
    if (!StoresTo(at + size + 1, room - size - 1, reg, loaded)) return false;
    *address = loaded;
    return true;
}

// mov dword [address], 20 close beside the counter.
bool SetsNeighbour(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t counter) {
    for (std::uint32_t i = 0; i + 10 <= size; ++i) {
        if (bytes[i] != 0xC7 || bytes[i + 1] != 0x05 || U32(bytes + i + 6) != kNeighbourValue) continue;
        const std::uint32_t neighbour = U32(bytes + i + 2);
        const std::uint32_t distance = neighbour > counter ? neighbour - counter : counter - neighbour;
        if (neighbour != counter && distance <= kNeighbourReach) return true;
    }
    return false;
}

bool Mentions(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t value) {
    for (std::uint32_t i = 0; i + 4 <= size; ++i)
        if (U32(bytes + i) == value) return true;
    return false;
}

}  // namespace

bool RelativeCallTarget(const HostImage& image, std::uint32_t site, std::uint32_t* target) {
    std::uint8_t call[kCallSize];
    if (!image.Read(site, call, sizeof call) || call[0] != kCall) return false;
    *target = site + kCallSize + U32(call + 1);
    return true;
}

std::uint32_t FindPendingStepsVariable(const HostBuildTable& table, const HostImage& image) {
    std::uint32_t callee = 0;
    if (table.stepsCall == 0 || !RelativeCallTarget(image, table.stepsCall, &callee) || callee != table.stepsCallee)
        return 0;
    std::uint8_t after[kStepsWindow];
    std::uint8_t routine[kStationRoutineWindow];
    if (!image.Read(table.stepsCall + kCallSize, after, sizeof after) ||
        !image.Read(table.redirectSite, routine, sizeof routine))
        return 0;
    std::uint32_t found = 0;
    for (std::uint32_t i = 0; i < sizeof after; ++i) {
        std::uint32_t counter = 0;
        if (!IncrementsAt(after + i, sizeof after - i, &counter)) continue;
        if (!image.Holds(counter, 4) || !SetsNeighbour(after, sizeof after, counter) ||
            !Mentions(routine, sizeof routine, counter))
            continue;
        if (found != 0 && found != counter) return 0;  // two candidates: no answer beyond doubt
        found = counter;
    }
    return found;
}

BindingPlan PlanBinding(Edition edition, const HostImage& image) {
    if (image.Empty()) {
        BindingPlan plan;
        plan.refusal.check = Check::Header;
        return plan;
    }
    for (const HostBuildTable& table : kHostBuildTables) {
        Reading reading{};
        if (table.edition != edition || !Holds(image, table.detection, &reading)) continue;
        BindingPlan plan;
        plan.detected = &table;
        if (!CrossChecksHold(table, image, &plan) || !AddressesInImage(table, image, &plan) ||
            !EventCallsStand(table, image, &plan) || !RedirectSiteFree(table, image, &plan))
            return plan;
        plan.pendingStationSteps =
            table.pendingStationSteps != 0 ? table.pendingStationSteps : FindPendingStepsVariable(table, image);
        plan.table = &table;
        return plan;
    }
    return NotABoundBuild(edition, image);
}

}  // namespace Kit
