#include "sim/emulated/RealLayout.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sim/emulated/EmulatedProcess.h"
#include "sim/emulated/Hex.h"

namespace emulated {
namespace {

using C = RealConvention;
constexpr RealRoutine kNone{0, C::Cdecl, 0};

// The routines of the three editions' bound builds, in RealRole order.
constexpr RealRoutine kIII100Routines[kRealRoles] = {
    {0x4A1150, C::Cdecl, 0},         // player character (takes no argument)
    {0x4A10C0, C::Cdecl, 0},         // player vehicle (takes no argument)
    {0x492F60, C::Cdecl, 1},         // player controls (index)
    {0x4935F0, C::ThisControls, 0},  // hide input
    {0x493870, C::ThisControls, 0},  // restore input
    kNone,
    {0x57C9F0, C::ThisAudio, 0},     // user tracks
    kNone,
    {0x57C8C0, C::ThisAudio, 1},     // radio output setting
    {0x57CE60, C::ThisAudio, 1},     // switch station
    kNone,
    {0x5A43C0, C::Cdecl, 2},         // render state
    {0x51ED50, C::ThisSprite, 2},    // draw
    kNone,
    kNone,
    {0x4765B0, C::Cdecl, 1},         // dictionary by path
    kNone,
    kNone,
    kNone,
    kNone,
    {0x5A7160, C::Cdecl, 0},         // empty dictionary
    {0x5A74D0, C::Cdecl, 2},         // texture by name
};

constexpr RealRoutine kVC100Routines[kRealRoles] = {
    {0x4BC120, C::Cdecl, 0},
    {0x4BC1E0, C::Cdecl, 0},
    {0x4AB060, C::Cdecl, 1},
    {0x4AA8F0, C::ThisControls, 0},
    {0x4AA590, C::ThisControls, 0},
    kNone,
    {0x5F9BB0, C::ThisAudio, 0},
    kNone,
    {0x5F9D20, C::ThisAudio, 1},
    {0x5F9730, C::ThisAudio, 1},
    kNone,
    {0x649BA0, C::Cdecl, 2},
    {0x578710, C::ThisSprite, 2},
    {0x578A60, C::ThisSprite, 0},
    {0x578A40, C::ThisSprite, 0},
    kNone,
    {0x6459C0, C::Cdecl, 3},         // open stream (kind, mode, path)
    {0x64FAC0, C::Cdecl, 4},         // find chunk (stream, type, length, version)
    {0x61E710, C::Cdecl, 1},         // read dictionary (stream)
    {0x6458F0, C::Cdecl, 2},         // close stream (stream, data)
    {0x64DCF0, C::Cdecl, 0},
    {0x64E060, C::Cdecl, 2},
};

constexpr RealRoutine kSARoutines[kRealRoles] = {
    {0x56E210, C::Cdecl, 1},         // player character (index)
    {0x56E0D0, C::Cdecl, 2},         // player vehicle (index, include remote)
    {0x53FB70, C::Cdecl, 1},
    {0x5400D0, C::ThisControls, 0},
    {0x5405B0, C::ThisControls, 0},
    {0x5405E0, C::ThisControls, 0},
    kNone,
    {0x507040, C::ThisAudio, 0},     // current station
    {0x506DE0, C::ThisAudio, 1},
    kNone,
    {0x4E9800, C::ThisTuner, 0},     // radio active
    {kSaEngineSetter, C::Cdecl, 2},  // reached through the engine block only
    {0x728350, C::ThisSprite, 2},
    {0x727230, C::ThisSprite, 0},
    kNone,
    {0x5B3860, C::Cdecl, 1},
    {0x7ECEF0, C::Cdecl, 3},
    {0x7ED2D0, C::Cdecl, 4},
    {0x730FC0, C::Cdecl, 1},
    {0x7ECE20, C::Cdecl, 2},
    {0x7F3600, C::Cdecl, 0},
    {0x7F39F0, C::Cdecl, 2},
};

constexpr RealRoutine kNoRoutines[kRealRoles] = {};

// Detection values: III's entry routine and its second test at 0x61C11C; VC's
// entry routine with its cross-checks; SA's first code bytes.
constexpr RealBuild kBuilds[] = {
    {SimEdition::III, 100, true, 0x5F0000, 0x5C1E70,
     {{0x5C1E70, 0x53E58955}, {0x61C11C, 0x00598B80}},
     {{0x48D52F, 0x48BBA0, 0x48D520}, {0x48E49B, 0x48C850, 0x48E480}, {0x48D540, 0x48BCB0, 0x48D540}},
     0x57E6D0, 0x48E400, 0x48E3F0,
     0x95CD7C, 0x95CDB1, 0x6FACF8, 0x95CD5B, 0x885B48, 0x8E2CB4, 0x8F4364, 0x8F4368, 0x650B80,
     0x5F2E4C, 4, 0x95CDBE, 0, 0, 0, 0, {}},
    {SimEdition::III, 110, false, 0x5F0000, 0x5C2130,
     {{0x5C2130, 0x53E58955}, {0x61C11C, 0x00598E40}},
     {{0x48D62F, 0x48BC90, 0x48D620}, {0x48E55B, 0x48C950, 0x48E540}, {0x48D640, 0x48BDA0, 0x48D640}},
     0x57EA20, 0x48E4C0, 0x48E4B0,
     0x95CF34, 0x95CF69, 0x6FACF8, 0x95CF13, 0x885AF8, 0x8E2D68, 0x8F4418, 0x8F441C, 0x650B80,
     0, 0, 0x95CF76, 0, 0, 0, 0, {}},
    {SimEdition::III, 120, false, 0x5F0000, 0x5C6FD0,
     {{0x5C6FD0, 0x53E58955}, {0x61C11C, 0x646E6957}},
     {{0x48D5BF, 0x48BC20, 0x48D5B0}, {0x48E4EB, 0x48C8E0, 0x48E4D0}, {0x48D5D0, 0x48BD30, 0x48D5D0}},
     0x57E920, 0x48E450, 0x48E440,
     0x96D074, 0x96D0A9, 0x70AE38, 0x96D053, 0x895C38, 0x8F2EA8, 0x904558, 0x90455C, 0x660B88,
     0, 0, 0x96D0B6, 0, 0, 0, 0, {}},
    {SimEdition::VC, 100, true, 0x680000, 0x667BF0,
     {{0x667BF0, 0x53E58955}, {0x667BF5, 0xB85548EC}, {0x6339D0, 0xFFE8874C}, {0x61C11C, 0x74FF5064}},
     {{0x4A5B6B, 0x4A51A0, 0x4A5AD0}, {0x4A5DA0, 0x4A4410, 0x4A5D80}, {0x4A5B8E, 0x4A5110, 0x4A5AD0}},
     0x5F9EE0, 0x4A61D0, 0x4A6190,
     0xA10B36, 0xA10B76, 0x7E4688, 0xA10AF6, 0x974B2C, 0x975424, 0x9B48DC, 0x9B48E0, 0x978A10,
     0x869630, kObjectSize, 0xA10B8A, 0, 0x5FB7D6, 0, 0, {}},
    {SimEdition::VC, 110, false, 0x680000, 0x667C40,
     {{0x667C40, 0x53E58955}, {0x667C45, 0xB85548EC}, {0x6339D0, 0x0000CC24}, {0x61C11C, 0x00408DC0}},
     {{0x4A5B8B, 0x4A51C0, 0x4A5AF0}, {0x4A5DC0, 0x4A4430, 0x4A5DA0}, {0x4A5BAE, 0x4A5130, 0x4A5AF0}},
     0x5F9F00, 0x4A61F0, 0x4A61B0,
     0xA10B3E, 0xA10B7F, 0x7E4690, 0xA10AFE, 0x974B34, 0x97542C, 0x9B48E4, 0x9B48E8, 0,
     0x869638, kObjectSize, 0xA10B93, 0, 0, 0, 0, {}},
    {SimEdition::VC, 120, false, 0x680000, 0x666BA0,
     {{0x666BA0, 0x53E58955}, {0x666BA5, 0xB85548EC}, {0x6339D0, 0x2710C781}, {0x61C11C, 0x00004824}},
     {{0x4A5A3B, 0x4A5070, 0x4A59A0}, {0x4A5C70, 0x4A42D0, 0x4A5C50}, {0x4A5A5E, 0x4A4FE0, 0x4A59A0}},
     0x5F9B40, 0x4A60A0, 0x4A6060,
     0xA0FB3F, 0xA0FB80, 0x7E3690, 0xA0FAFE, 0x973B34, 0x97442C, 0x9B38E4, 0x9B38E8, 0,
     0x868638, kObjectSize, 0xA0FB94, 0, 0, 0, 0, {}},
    {SimEdition::SA, 1001, true, 0x800000, 0x401000,
     {{0x401000, 0x53EC8B55}},
     {{0x5BF3A1, 0x5BD600, 0x5BF390}, {0x53E981, 0x53BEE0, 0x53E970}, {0x53D910, 0x53BB80, 0x53D910}},
     0x507030, 0x53E270, 0x53E230,
     0xB7CB49, 0xB7CB48, 0xB6F028, 0xA43088, 0xB7CB84, 0xB7CB5C, 0xC17044, 0xC17048, 0,
     0xBA6748, kObjectSize, 0xB6BC90, 0x8CB6F8, 0, 0xC97B24, 0xC98000, {}},
    {SimEdition::SA, 1002, true, 0x800000, 0x401000,
     {{0x401000, 0x16197BE9}},
     {{0x5BF3A1, 0x5BD600, 0x5BF390}, {0x53E981, 0x53BEE0, 0x53E970}, {0x53D910, 0x53BB80, 0x53D910}},
     0x507030, 0x53E270, 0x53E230,
     0xB7CB49, 0xB7CB48, 0xB6F028, 0xA43088, 0xB7CB84, 0xB7CB5C, 0xC17044, 0xC17048, 0,
     0xBA6748, kObjectSize, 0xB6BC90, 0x8CB6F8, 0, 0xC97B24, 0xC98000, {}},
};

// The routine tables, kept apart from the builds above for their length.
const RealRoutine* RoutinesOf(const RealBuild& build) {
    if (!build.bound) return kNoRoutines;
    switch (build.edition) {
        case SimEdition::III: return kIII100Routines;
        case SimEdition::VC: return kVC100Routines;
        case SimEdition::SA: break;
    }
    return kSARoutines;
}

struct Table {
    RealBuild builds[std::size(kBuilds)];
    Table() {
        for (std::size_t i = 0; i < std::size(kBuilds); ++i) {
            builds[i] = kBuilds[i];
            std::copy_n(RoutinesOf(kBuilds[i]), kRealRoles, builds[i].routines);
        }
    }
};

const Table& TheTable() {
    static const Table table;
    return table;
}

constexpr std::uint8_t kNop = 0x90, kRet = 0xC3, kInt3 = 0xCC;

void Put32(std::vector<std::uint8_t>& code, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The image as it is built: its bytes, and which of them a table item holds,
// so that two items that overlap show as a fault of the table.
class ImageBuilder {
public:
    ImageBuilder() : bytes_(kRealImageEnd - kRealImageBase, kInt3), used_(bytes_.size(), false) {}

    bool Place(std::uint32_t address, const std::vector<std::uint8_t>& code, const char* what, std::string* error) {
        if (address < kRealImageBase || std::uint64_t{address} + code.size() > kRealImageEnd) {
            *error = std::string(what) + " at " + HexAddress(address) + " lies outside the host's image";
            return false;
        }
        const std::uint32_t at = address - kRealImageBase;
        for (std::size_t i = 0; i < code.size(); ++i)
            if (used_[at + i] && bytes_[at + i] != code[i]) {
                *error = std::string(what) + " at " + HexAddress(address) + " overlaps another item of the host's image";
                return false;
            }
        std::copy(code.begin(), code.end(), bytes_.begin() + at);
        std::fill_n(used_.begin() + at, code.size(), true);
        return true;
    }
    // A region the host keeps its values in: zero bytes.
    bool Reserve(std::uint32_t address, std::uint32_t size, const char* what, std::string* error) {
        return address == 0 || Place(address, std::vector<std::uint8_t>(size, 0), what, error);
    }

    // A 5-byte relative call or jump at address to target.
    static std::vector<std::uint8_t> Relative(std::uint8_t opcode, std::uint32_t address, std::uint32_t target) {
        std::vector<std::uint8_t> code{opcode};
        Put32(code, target - (address + 5));
        return code;
    }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<bool> used_;
};

std::vector<std::uint8_t> Header(std::uint32_t entryPoint) {
    std::vector<std::uint8_t> header(0x200, 0);
    auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(header.data() + at, &v, 2); };
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(header.data() + at, &v, 4); };
    constexpr std::size_t pe = 0x80, optional = pe + 24;
    header[0] = 'M';
    header[1] = 'Z';
    put32(0x3C, pe);
    std::memcpy(header.data() + pe, "PE\0\0", 4);
    put16(pe + 4, 0x14C);   // i386
    put16(pe + 20, 0xE0);   // optional header size
    put16(pe + 22, 0x010F); // executable, 32-bit, no relocations
    put16(optional, 0x10B);
    put32(optional + 16, entryPoint == 0 ? 0 : entryPoint - kRealImageBase);
    put32(optional + 28, kRealImageBase);
    put32(optional + 32, 0x1000);  // section alignment
    put32(optional + 36, 0x200);   // file alignment
    put32(optional + 56, kRealImageEnd - kRealImageBase);  // size of image
    put32(optional + 60, 0x1000);  // size of headers
    put16(optional + 68, 2);       // windowed program
    put32(optional + 92, 16);      // data directories
    return header;
}

// The host's own station-name routine: (VC 100: a read of the pending steps,
// as its drawing needs them;) (SA: the tuner in ECX;) the flag set; ret.
std::vector<std::uint8_t> StationNameRoutine(const RealBuild* build, std::uint32_t flag) {
    std::vector<std::uint8_t> code;
    if (build != nullptr && build->edition == SimEdition::VC && build->pendingSteps != 0) {
        code.push_back(0xA1);  // mov eax, [pending]
        Put32(code, build->pendingSteps);
    }
    if (build != nullptr && build->radioTuner != 0) {
        code.push_back(0xB9);  // mov ecx, tuner
        Put32(code, build->radioTuner);
    }
    code.insert(code.end(), {0xC7, 0x05});  // mov dword [flag], 1
    Put32(code, flag);
    Put32(code, 1);
    code.push_back(kRet);
    return code;
}

// A routine from start holding calls at sites (ascending), NOP-filled up to
// each call. With two calls the routine's one stack argument picks the second
// (equal to secondSelector) or the first.
struct Call {
    std::uint32_t site;
    std::uint32_t target;
    bool storesResult;
};

bool PlaceRoutine(ImageBuilder& image, std::uint32_t start, const std::vector<Call>& calls, std::uint32_t secondSelector,
                  std::uint32_t resultWord, const char* what, std::string* error) {
    std::vector<std::uint8_t> code;
    auto at = [&] { return start + static_cast<std::uint32_t>(code.size()); };
    std::size_t jumpOperand = 0;
    if (calls.size() == 2) {
        code.insert(code.end(), {0x83, 0x7C, 0x24, 0x04, static_cast<std::uint8_t>(secondSelector)});  // cmp dword [esp+4], n
        code.insert(code.end(), {0x0F, 0x84});  // je second
        jumpOperand = code.size();
        Put32(code, 0);
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (at() > calls[i].site) {
            *error = std::string(what) + ": the call at " + HexAddress(calls[i].site) + " leaves no room before it";
            return false;
        }
        if (i == 1) {
            const std::uint32_t rel = at() - (start + static_cast<std::uint32_t>(jumpOperand) + 4);
            std::memcpy(code.data() + jumpOperand, &rel, 4);
        }
        code.resize(calls[i].site - start, kNop);
        const auto call = ImageBuilder::Relative(0xE8, calls[i].site, calls[i].target);
        code.insert(code.end(), call.begin(), call.end());
        if (calls[i].storesResult) {
            code.push_back(0xA3);  // mov [result], eax
            Put32(code, resultWord);
        }
        code.push_back(kRet);
    }
    return image.Place(start, code, what, error);
}

bool PlaceEvents(ImageBuilder& image, const RealBuild& build, const RealImageLinks& links, std::string* error) {
    for (int e = 0; e < kRealEvents; ++e) {
        const RealCall& event = build.events[e];
        if (!image.Place(event.callee, ImageBuilder::Relative(0xE9, event.callee, links.callee(static_cast<RealEvent>(e))),
                         "an event's host routine", error))
            return false;
    }
    std::vector<bool> placed(kRealEvents, false);
    for (int e = 0; e < kRealEvents; ++e) {
        if (placed[e]) continue;
        const RealCall& event = build.events[e];
        std::vector<std::pair<int, Call>> calls;
        for (int other = e; other < kRealEvents; ++other) {
            const RealCall& candidate = build.events[other];
            if (candidate.routine != event.routine) continue;
            placed[other] = true;
            std::uint32_t target = candidate.callee;
            if (other == static_cast<int>(RealEvent::FrameProcess) && links.foreignStub != 0) target = kForeignHook;
            calls.push_back({other, {candidate.site, target, other == static_cast<int>(RealEvent::RendererStartup)}});
        }
        std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.second.site < b.second.site; });
        std::vector<Call> ordered;
        for (const auto& call : calls) ordered.push_back(call.second);
        const std::uint32_t selector = calls.size() == 2 ? static_cast<std::uint32_t>(calls[1].first) : 0;
        if (!PlaceRoutine(image, event.routine, ordered, selector, links.startupResult, "an event's calling routine", error))
            return false;
    }
    if (links.foreignStub != 0) {
        // Another module's hook: it runs, then calls what the site called before.
        std::vector<std::uint8_t> hook = ImageBuilder::Relative(0xE8, kForeignHook, links.foreignStub);
        const std::uint32_t next = kForeignHook + 5;
        const auto chain = ImageBuilder::Relative(0xE8, next, build.events[1].callee);
        hook.insert(hook.end(), chain.begin(), chain.end());
        hook.push_back(kRet);
        if (!image.Place(kForeignHook, hook, "the foreign hook", error)) return false;
    }
    return true;
}

// VC: the host's call of its restore-input routine, then the pending steps
// counted up and a neighbouring counter set to 20 when the input was given.
bool PlaceRestoreInputCall(ImageBuilder& image, const RealBuild& build, const RealImageLinks& links,
                           std::string* error) {
    if (build.restoreInputCall == 0) return true;
    const std::uint32_t restore = build.routines[static_cast<int>(RealRole::IsRestoreInputActive)].address;
    const std::uint32_t start = build.restoreInputCall - 0x10;
    std::vector<std::uint8_t> code(0x10 - 5, kNop);
    code.push_back(0xB9);  // mov ecx, controls
    Put32(code, links.controlsRecord);
    const auto call = ImageBuilder::Relative(0xE8, build.restoreInputCall, restore);
    code.insert(code.end(), call.begin(), call.end());
    code.insert(code.end(), {0x84, 0xC0, 0x74, 0x10});  // test al, al; jz past the counters
    code.insert(code.end(), {0xFF, 0x05});              // inc dword [pending]
    Put32(code, build.pendingSteps);
    code.insert(code.end(), {0xC7, 0x05});              // mov dword [pending + 4], 20
    Put32(code, build.pendingSteps + 4);
    Put32(code, 20);
    code.push_back(kRet);
    return image.Place(start, code, "the restore-input call", error) &&
           image.Reserve(build.pendingSteps + 4, 4, "the pending steps' neighbour", error);
}

bool PlaceBuild(ImageBuilder& image, const RealBuild& build, const RealImageLinks& links, std::string* error) {
    for (const RealValue& value : build.detection) {
        if (value.address == 0) break;
        std::vector<std::uint8_t> bytes;
        Put32(bytes, value.value);
        if (!image.Place(value.address, bytes, "a detection value", error)) return false;
    }
    if (build.edition == SimEdition::VC) {
        // The byte between the entry routine's two detection values: sub esp, 0x48.
        if (!image.Place(build.detection[0].address + 4, {0x83}, "the entry routine", error)) return false;
    }
    if (!PlaceEvents(image, build, links, error)) return false;
    if (!image.Place(build.stationNameSite, StationNameRoutine(&build, links.ownDisplayFlag), "the station-name routine",
                     error))
        return false;
    // Its caller: the 2D pass calls it (III: from the call instruction itself).
    std::vector<Call> display{{build.stationNameCall, build.stationNameSite, false}};
    if (build.stationNameCall - build.stationNameCaller >= kRealSiteRoom ||
        !PlaceRoutine(image, build.stationNameCaller, display, 0, 0, "the station-name routine's caller", error)) {
        if (error->empty()) *error = "the station-name call lies outside its caller's first 512 bytes";
        return false;
    }
    const struct {
        std::uint32_t address, size;
        const char* what;
    } regions[] = {
        {build.freezeFlagA, 1, "freeze flag A"},
        {build.freezeFlagB, 1, "freeze flag B"},
        {build.freezeObjectC, kObjectSize, "freeze object C"},
        {build.freezeFlagD, 1, "freeze flag D"},
        {build.clock, 4, "the clock"},
        {build.timeStep, 4, "the time step"},
        {build.screenWidth, 4, "the screen width"},
        {build.screenHeight, 4, "the screen height"},
        {build.pendingSteps, 4, "the pending steps"},
        {build.radioOutputObject, build.radioOutputBytes, "the radio output object"},
        {build.audioObject, 1, "the audio object"},
        {build.radioTuner, kObjectSize, "the radio tuner"},
        {build.enginePointer, 4, "the engine pointer"},
        {build.engineBlock, 0x40, "the engine block"},
    };
    for (const auto& region : regions) {
        if (region.address != 0 && region.address < build.codeEnd) {
            *error = std::string(region.what) + " at " + HexAddress(region.address) + " lies in the code part";
            return false;
        }
        if (!image.Reserve(region.address, region.size, region.what, error)) return false;
    }
    if (!PlaceRestoreInputCall(image, build, links, error)) return false;
    for (int r = 0; r < kRealRoles; ++r) {
        const RealRoutine& routine = build.routines[r];
        if (routine.address == 0) continue;
        if (routine.address >= build.codeEnd) {
            *error = "a host routine at " + HexAddress(routine.address) + " lies in the data part";
            return false;
        }
        const std::uint32_t stub = links.routine(static_cast<RealRole>(r));
        if (!image.Place(routine.address, ImageBuilder::Relative(0xE9, routine.address, stub), "a host routine", error))
            return false;
    }
    return true;
}

}  // namespace

const RealBuild* FindRealBuild(SimEdition edition, std::int32_t build) {
    for (const RealBuild& candidate : TheTable().builds)
        if (candidate.edition == edition && candidate.build == build) return &candidate;
    return nullptr;
}

const RealBuild* RealBuilds(std::size_t* count) {
    *count = std::size(kBuilds);
    return TheTable().builds;
}

bool LayOutRealImage(EmulatedProcess& process, const RealBuild* build, SimEdition, std::uint32_t site,
                     const RealImageLinks& links, std::string* error) {
    ImageBuilder image;
    const std::uint32_t entry = build != nullptr ? build->entryPoint : 0;
    if (!image.Place(kRealImageBase, Header(entry), "the header", error)) return false;
    if (build != nullptr) {
        if (!PlaceBuild(image, *build, links, error)) return false;
    } else if (!image.Place(site, StationNameRoutine(nullptr, links.ownDisplayFlag), "the station-name routine", error)) {
        return false;
    }
    const std::uint32_t codeEnd = build != nullptr ? build->codeEnd : kRealImageEnd;
    const std::vector<std::uint8_t>& bytes = image.Bytes();
    constexpr std::uint32_t kHeaderPage = 0x1000;
    if (!process.Map(kRealImageBase, kRealImageEnd - kRealImageBase, kRead | kWrite) ||
        !process.Write(kRealImageBase, bytes.data(), bytes.size()) || !process.Protect(kRealImageBase, kHeaderPage, kRead) ||
        !process.Protect(kRealImageBase + kHeaderPage, codeEnd - kRealImageBase - kHeaderPage, kRead | kExecute)) {
        *error = "the emulated process cannot map the host's image";
        return false;
    }
    return true;
}

}  // namespace emulated
