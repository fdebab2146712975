#include "sim/real/RealImageBuilder.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "sim/host/HostRecords.h"
#include "sim/pe/Hex.h"
#include "sim/pe/PeHeaders.h"

namespace real {
namespace {

constexpr std::uint8_t kNop = 0x90, kRet = 0xC3, kInt3 = 0xCC;
constexpr std::uint32_t kEngineBlockSize = 0x40;

void Put32(std::vector<std::uint8_t>& code, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void Put32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The image as it is built: its bytes, and which of them a table item holds,
// so that two items that overlap show as a fault of the table.
class ImageBuilder {
public:
    ImageBuilder() : bytes_(kRealImageEnd - kRealImageBase, kInt3), used_(bytes_.size(), false) {}

    bool Place(std::uint32_t address, const std::vector<std::uint8_t>& code, const char* what, std::string* error) {
        if (address < kRealImageBase || std::uint64_t{address} + code.size() > kRealImageEnd) {
            *error = std::string(what) + " at " + pe::HexAddress(address) + " lies outside the host's image";
            return false;
        }
        const std::uint32_t at = address - kRealImageBase;
        for (std::size_t i = 0; i < code.size(); ++i)
            if (used_[at + i] && bytes_[at + i] != code[i]) {
                *error = std::string(what) + " at " + pe::HexAddress(address) + " overlaps another item of the host's image";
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

    // The image's bytes, handed over once it is whole.
    std::vector<std::uint8_t> TakeBytes() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<bool> used_;
};

// The header of the executable, with a section table whose sections lie in
// the file where they lie in the image (the file is the image), so that the
// image can also be written out as the program file it stands for: the code
// part (read and execute) and the data part (read and write).
std::vector<std::uint8_t> Header(std::uint32_t entryPoint, std::uint32_t codeEnd, const RealImageLinks& links) {
    constexpr std::uint32_t kFirstSection = pe::kHeaderPage;
    pe::ProgramHeaders headers;
    headers.imageBase = kRealImageBase;
    headers.imageSize = kRealImageEnd - kRealImageBase;
    headers.entryRva = entryPoint == 0 ? 0 : entryPoint - kRealImageBase;
    headers.headersSize = kFirstSection;
    headers.fileAlignment = 0x1000;  // each section lies in the file where it lies in the image
    const struct {
        const char* name;
        std::uint32_t begin, end, flags;
    } parts[] = {
        {".text", kRealImageBase + kFirstSection, codeEnd, pe::kSectionCode | pe::kSectionExecute | pe::kSectionRead},
        {".data", codeEnd, kRealImageEnd, pe::kSectionInitialisedData | pe::kSectionRead | pe::kSectionWrite},
    };
    for (int i = 0; i < (codeEnd < kRealImageEnd ? 2 : 1); ++i) {
        const std::uint32_t rva = parts[i].begin - kRealImageBase, size = parts[i].end - parts[i].begin;
        headers.sections.push_back(
            {.name = parts[i].name, .virtualSize = size, .rva = rva, .rawSize = size, .rawOffset = rva, .flags = parts[i].flags});
    }
    for (const RealImageDirectory& directory : links.directories)
        headers.directories[directory.slot] = {.rva = directory.address - kRealImageBase, .size = directory.size};
    return pe::WriteProgramHeaders(headers, 0x400);
}

// The host's own station-name routine: (VC 100: a read of the pending steps,
// as its drawing needs them;) (SA: the tuner in ECX;) the flag set; ret.
std::vector<std::uint8_t> StationNameRoutine(const RealBuild* build, std::uint32_t flag) {
    std::vector<std::uint8_t> code;
    if (build != nullptr && build->edition == Edition::VC && build->pendingSteps != 0) {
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
            *error = std::string(what) + ": the call at " + pe::HexAddress(calls[i].site) + " leaves no room before it";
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
        const RealCall& event = EventOf(build, static_cast<RealEvent>(e));
        if (!image.Place(event.callee, ImageBuilder::Relative(0xE9, event.callee, links.callee(static_cast<RealEvent>(e))),
                         "an event's host routine", error))
            return false;
    }
    std::vector<bool> placed(kRealEvents, false);
    for (int e = 0; e < kRealEvents; ++e) {
        if (placed[e]) continue;
        const RealCall& event = EventOf(build, static_cast<RealEvent>(e));
        std::vector<std::pair<int, Call>> calls;
        for (int other = e; other < kRealEvents; ++other) {
            const RealCall& candidate = EventOf(build, static_cast<RealEvent>(other));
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
        const auto chain = ImageBuilder::Relative(0xE8, next, build.frameProcess.callee);
        hook.insert(hook.end(), chain.begin(), chain.end());
        hook.push_back(kRet);
        if (!image.Place(kForeignHook, hook, "the foreign hook", error)) return false;
    }
    return true;
}

// The host's 2D pass: its other drawing first (calls of a routine of its own,
// each followed by a few bytes of other code), so that whoever looks for the
// station-name call walks past other calls; then the call itself (SA: with
// the audio object loaded into ECX just before), the HUD's call where the
// executable has one right after it, and the return. The routine's own
// drawing calls land on that return.
bool PlaceTwoDimensionalPass(ImageBuilder& image, const RealBuild& build, std::string* error) {
    const std::uint32_t start = build.twoDimensionalPass;
    const std::uint32_t end = (build.hudCall != 0 ? build.hudCall : build.stationNameCall) + 5;
    const std::uint32_t objectLoad = build.stationNameObject != 0 ? build.stationNameCall - 5 : build.stationNameCall;
    if (start >= objectLoad || (build.hudCall != 0 && build.hudCall < build.stationNameCall + 5)) {
        *error = "the 2D pass at " + pe::HexAddress(start) + " leaves no room for its calls";
        return false;
    }
    std::vector<std::uint8_t> code;
    auto at = [&] { return start + static_cast<std::uint32_t>(code.size()); };
    constexpr std::uint32_t kDrawingStep = 8;  // a call and three bytes of other code
    while (at() + kDrawingStep <= objectLoad) {
        const auto call = ImageBuilder::Relative(0xE8, at(), end);
        code.insert(code.end(), call.begin(), call.end());
        code.insert(code.end(), {0x83, 0xC4, 0x00});  // add esp, 0
    }
    code.resize(objectLoad - start, kNop);
    if (build.stationNameObject != 0) {
        code.push_back(0xB9);  // mov ecx, object
        Put32(code, build.stationNameObject);
    }
    const auto call = ImageBuilder::Relative(0xE8, build.stationNameCall, build.stationNameSite);
    code.insert(code.end(), call.begin(), call.end());
    if (build.hudCall != 0) {
        code.resize(build.hudCall - start, kNop);
        const auto hud = ImageBuilder::Relative(0xE8, build.hudCall, end);
        code.insert(code.end(), hud.begin(), hud.end());
    }
    code.push_back(kRet);
    return image.Place(start, code, "the 2D pass", error);
}

// VC: the host's call of its restore-input routine, then the pending steps
// counted up and a neighbouring counter set to 20 when the input was given.
bool PlaceRestoreInputCall(ImageBuilder& image, const RealBuild& build, const RealImageLinks& links,
                           std::string* error) {
    if (build.restoreInputCall == 0) return true;
    const std::uint32_t restore = build.routines.isRestoreInputActive.address;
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
    if (build.edition == Edition::VC) {
        // The byte between the entry routine's two detection values: sub esp, 0x48.
        if (!image.Place(build.detection[0].address + 4, {0x83}, "the entry routine", error)) return false;
    }
    if (!PlaceEvents(image, build, links, error)) return false;
    if (!image.Place(build.stationNameSite, StationNameRoutine(&build, links.ownDisplayFlag), "the station-name routine",
                     error))
        return false;
    if (!PlaceTwoDimensionalPass(image, build, error)) return false;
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
        {build.engineBlock, kEngineBlockSize, "the engine block"},
    };
    for (const auto& region : regions) {
        if (region.address != 0 && region.address < build.codeEnd) {
            *error = std::string(region.what) + " at " + pe::HexAddress(region.address) + " lies in the code part";
            return false;
        }
        // SA: the engine block holds the host's own render-state setter.
        if (region.address != 0 && region.address == build.engineBlock) {
            std::vector<std::uint8_t> block(kEngineBlockSize, 0);
            Put32At(block, kEngineSetter, build.routines.setRenderState.address);
            if (!image.Place(region.address, block, region.what, error)) return false;
        } else if (!image.Reserve(region.address, region.size, region.what, error)) {
            return false;
        }
    }
    if (!PlaceRestoreInputCall(image, build, links, error)) return false;
    for (const RealRoutineStub& routine : links.routines) {
        if (routine.address >= build.codeEnd) {
            *error = "a host routine at " + pe::HexAddress(routine.address) + " lies in the data part";
            return false;
        }
        if (!image.Place(routine.address, ImageBuilder::Relative(0xE9, routine.address, routine.stub), "a host routine",
                         error))
            return false;
    }
    return true;
}

}  // namespace

bool BuildRealImage(const RealBuild* build, Edition, std::uint32_t site, const RealImageLinks& links,
                    std::vector<std::uint8_t>* bytes, std::string* error) {
    ImageBuilder image;
    const std::uint32_t entry = links.entryPoint != 0 ? links.entryPoint : build != nullptr ? build->entryPoint : 0;
    const std::uint32_t end = build != nullptr ? build->codeEnd : kRealImageEnd;
    if (!image.Place(kRealImageBase, Header(entry, end, links), "the header", error)) return false;
    if (build != nullptr) {
        if (!PlaceBuild(image, *build, links, error)) return false;
    } else if (!image.Place(site, StationNameRoutine(nullptr, links.ownDisplayFlag), "the station-name routine", error)) {
        return false;
    }
    for (const RealImagePiece& piece : links.pieces)
        if (!image.Place(piece.address, piece.bytes, piece.what, error)) return false;
    *bytes = image.TakeBytes();
    return true;
}

}  // namespace real
