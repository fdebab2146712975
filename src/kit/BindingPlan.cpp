#include "kit/BindingPlan.h"

#include <cstring>
#include <initializer_list>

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

bool IdentityMatches(const HostBuildTable& table, const HostImage& image) {
    for (int i = 0; i < table.identityCount; ++i) {
        std::uint32_t value = 0;
        if (!image.ReadU32(table.identity[i].address, &value) || value != table.identity[i].value) return false;
    }
    return table.identityCount > 0;
}

bool HoldsAll(const HostImage& image, std::initializer_list<std::uint32_t> addresses, std::uint32_t size) {
    for (std::uint32_t address : addresses)
        if (address != 0 && !image.Holds(address, size)) return false;
    return true;
}

// Every address the binding will read, call or write lies in the image.
bool AddressesInImage(const HostBuildTable& t, const HostImage& image) {
    return HoldsAll(image, {t.freezeFlagA, t.freezeFlagB, t.freezeFlagD, t.gameTimeMs, t.frameTimeStep, t.screenWidth,
                            t.screenHeight, t.pendingStationSteps, t.renderEngine},
                    4) &&
           HoldsAll(image, {t.freezeObjectC, t.radioOutputObject, t.radioTuner}, kObjectExtent) &&
           HoldsAll(image, {t.audioObject}, 1) &&
           HoldsAll(image, {t.playerCharacter, t.playerVehicle, t.playerControls, t.isHideInputActive,
                            t.isRestoreInputActive, t.isRestoreInputActive2, t.isUserTrackAvailable,
                            t.currentRadioStation, t.setRadioOutputSetting, t.switchRadioStation, t.isRadioActive,
                            t.setRenderState, t.drawSprite, t.constructSprite, t.destroySprite,
                            t.loadTextureDictionary, t.openStream, t.findChunk, t.readTextureDictionary,
                            t.closeStream, t.createTextureDictionary, t.findTexture},
                    1) &&
           HoldsAll(image, {t.redirectSite, t.rendererStartupCall, t.frameProcessCall, t.rendererShutdownCall},
                    kCallSize);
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

BindingPlan PlanBinding(std::int32_t edition, const HostImage& image) {
    if (image.Empty()) return {};
    for (const HostBuildTable& table : kHostBuildTables) {
        if (table.edition != edition || !IdentityMatches(table, image)) continue;
        BindingPlan plan;
        if (!AddressesInImage(table, image) ||
            !RelativeCallTarget(image, table.rendererStartupCall, &plan.rendererStartupTarget) ||
            !RelativeCallTarget(image, table.frameProcessCall, &plan.frameProcessTarget) ||
            !RelativeCallTarget(image, table.rendererShutdownCall, &plan.rendererShutdownTarget) ||
            !RedirectConfirmed(table, image))
            return {};
        plan.pendingStationSteps =
            table.pendingStationSteps != 0 ? table.pendingStationSteps : FindPendingStepsVariable(table, image);
        plan.table = &table;
        return plan;
    }
    return {};
}

}  // namespace Kit
