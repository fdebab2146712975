// The link layout (--host-layout link, the default): the host's image at
// 0x400000 is int3 everywhere but for the station-name routine at its site
// (mov dword [ownDisplayRan], 1; ret) and the host's own routines of the
// three moments (ret), and the host publishes its link in its 32-bit layout,
// every routine a cdecl stub that takes the object first where there is one.
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "sim/emulated/HostBridge.h"
#include "sim/pe/Hex.h"

namespace emulated {

using real::HostLink32;
using real::HostObject;
using real::HostRoutine;
using real::kHostRoutineRows;
using real::RealEvent;
using real::RoutineInputs;

namespace {

constexpr std::uint32_t kImageSize = 0x00200000;
constexpr std::uint32_t kDataAddress = 0x00700000;
constexpr std::uint32_t kMemoryAddress = 0x00800000;
// The host's own routines of the three moments: they do nothing.
constexpr std::uint32_t kOwnRendererStartup = 0x00401000;
constexpr std::uint32_t kOwnFrameProcess = 0x00401010;
constexpr std::uint32_t kOwnRendererShutdown = 0x00401020;

class LinkLayout final : public EmulatedLayout {
public:
    explicit LinkLayout(HostBridge& bridge) : bridge_(bridge) {}

    std::uint32_t MemoryAddress() const override { return kMemoryAddress; }
    std::uint32_t DataAddress() const override { return kDataAddress; }
    std::uint32_t LinkAddress() const override { return kDataAddress + offsetof(HostData, link); }

    bool LayOut(std::string* error) override {
        const std::uint32_t site = bridge_.Site();
        const std::uint32_t base = HostBridge::kImageBase;
        if (site < base + 0x2000 || site > base + kImageSize - 16) {
            *error = "the station-name site " + pe::HexAddress(site) + " lies outside the emulated host's image";
            return false;
        }
        std::vector<std::uint8_t> image(kImageSize, 0xCC);
        const std::uint32_t flag = kDataAddress + offsetof(HostData, ownDisplayRan);
        const std::uint8_t routine[] = {0xC7,
                                        0x05,
                                        static_cast<std::uint8_t>(flag),
                                        static_cast<std::uint8_t>(flag >> 8),
                                        static_cast<std::uint8_t>(flag >> 16),
                                        static_cast<std::uint8_t>(flag >> 24),
                                        0x01,
                                        0x00,
                                        0x00,
                                        0x00,
                                        0xC3};
        std::memcpy(image.data() + (site - base), routine, sizeof routine);
        for (std::uint32_t own : {kOwnRendererStartup, kOwnFrameProcess, kOwnRendererShutdown}) image[own - base] = 0xC3;
        EmulatedProcess& process = bridge_.Process();
        // The image's bytes become the process's memory: the module's protecting
        // of the page it redirects then copies nothing.
        if (!process.MapOwned(base, std::move(image), {{.size = kImageSize, .protection = kRead | kExecute}})) {
            *error = "the emulated process cannot map the host's image";
            return false;
        }
        return true;
    }

    // The link: the host's values as the module sees them, a cdecl stub per
    // routine row, and the host's own routines at the three moments' calls.
    void Publish() override {
        const HostLink& native = bridge_.Link();
        HostLink32& link = bridge_.Data().link;
        link = HostLink32{};
        link.size = sizeof(HostLink32);
        link.edition = native.edition;
        link.build = native.build;
        link.mainModulePath = 0;  // the module asks GetModuleFileNameA, as in the game
        link.freezeFlagA = bridge_.To32(native.freezeFlagA);
        link.freezeFlagB = bridge_.To32(native.freezeFlagB);
        link.freezeObjectC = bridge_.To32(native.freezeObjectC);
        link.freezeFlagD = bridge_.To32(native.freezeFlagD);
        link.gameTimeMs = bridge_.To32(native.gameTimeMs);
        link.frameTimeStep = bridge_.To32(native.frameTimeStep);
        link.screenWidth = bridge_.To32(native.screenWidth);
        link.screenHeight = bridge_.To32(native.screenHeight);
        link.pendingStationSteps = bridge_.To32(native.pendingStationSteps);
        link.radioOutputObject = bridge_.To32(native.radioOutputObject);
        link.audioObject = bridge_.To32(native.audioObject);
        link.radioTuner = bridge_.To32(native.radioTuner);
        for (const HostRoutine& row : kHostRoutineRows) {
            HostBridge* bridge = &bridge_;
            const HostRoutine* routine = &row;
            link.*row.linkField = bridge_.Process().AddStub(row.name, 0, [bridge, routine](EmulatedProcess& p) {
                const bool takesObject = routine->takesObject;
                return routine->work(*bridge, RoutineInputs{p, takesObject ? p.Argument(0) : 0, takesObject ? 1 : 0});
            });
        }
        link.rendererStartupCall = kOwnRendererStartup;
        link.frameProcessCall = kOwnFrameProcess;
        link.rendererShutdownCall = kOwnRendererShutdown;
    }

    void CallMoment(RealEvent moment) override {
        static constexpr struct {
            std::uint32_t HostLink32::*call;
            const char* what;
        } kMoments[] = {
            {&HostLink32::rendererStartupCall, "the renderer start-up call"},
            {&HostLink32::frameProcessCall, "the frame-processing call"},
            {&HostLink32::rendererShutdownCall, "the renderer shut-down call"},
        };
        const auto& call = kMoments[static_cast<int>(moment)];
        bridge_.Process().Call(bridge_.Data().link.*call.call, {}, 0, call.what);
    }
    void CallStationName() override { bridge_.Process().Call(bridge_.Site(), {}, 0, "the station-name routine"); }

    // The module's pointer as it is.
    void* Object(const RoutineInputs& in, HostObject, const char* routine) override {
        return bridge_.ToNative(in.self, routine);
    }
    bool SpriteSlot(const RoutineInputs&, const char*) override { return true; }

    bool ChainForeignFrameHook(std::string* error) override {
        *error = "only the real layout of a known build has a frame call to hook";
        return false;
    }

private:
    HostBridge& bridge_;
};

}  // namespace

std::unique_ptr<EmulatedLayout> MakeLinkLayout(HostBridge& bridge) { return std::make_unique<LinkLayout>(bridge); }

}  // namespace emulated
