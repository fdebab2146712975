// The real layout (--host-layout real): the image at 0x400000 is the host's
// own executable of the build as RealImageBuilder.h lays it out, no link is
// published, the host's values are copied to and from their fixed addresses
// around every call, each host routine row sits at its address with the
// build's convention, and the SimHost's calls of the moments and of the
// station-name routine run the routines that hold the host's own calls.
#include <cstddef>
#include <cstring>
#include <vector>

#include "sim/emulated/HostBridge.h"
#include "sim/emulated/Hex.h"
#include "sim/real/RealImageBuilder.h"
#include "sim/pe/ExecutableImage.h"

namespace emulated {
namespace {

// The image covers the host's addresses: its host data and records lie far above.
constexpr std::uint32_t kMemoryAddress = 0x30000000;
constexpr std::uint32_t kDataAddress = 0x30100000;
// What the start-up routine's 8-bit answer leaves in the rest of EAX.
constexpr std::uint32_t kResultGarbage = 0x5A5A5A00;

class RealLayout final : public EmulatedLayout {
public:
    explicit RealLayout(HostBridge& bridge) : bridge_(bridge) {}

    std::uint32_t MemoryAddress() const override { return kMemoryAddress; }
    std::uint32_t DataAddress() const override { return kDataAddress; }
    std::uint32_t LinkAddress() const override { return 0; }

    // The image of the build's executable, the host's values at their
    // addresses and the bytes the command line changes.
    bool LayOut(std::string* error) override {
        SimHost& host = bridge_.Host();
        EmulatedProcess& process = bridge_.Process();
        const EmulatedHostOptions& options = bridge_.Options();
        real_ = FindRealBuild(host.Edition(), host.Link().build);
        RealImageLinks links;
        links.ownDisplayFlag = kDataAddress + offsetof(HostData, ownDisplayRan);
        links.startupResult = kDataAddress + offsetof(HostData, startupResult);
        links.controlsRecord = kMemoryAddress + static_cast<std::uint32_t>(offsetof(HostMemory, controls));
        std::uint32_t callees[kRealEvents] = {};
        if (real_ != nullptr) {
            for (int e = 0; e < kRealEvents; ++e) callees[e] = AddCallee(static_cast<RealEvent>(e));
            if (options.foreignFrameHook)
                links.foreignStub = process.AddStub("another module's hook", 0, [this](EmulatedProcess&) {
                    bridge_.Count(HostCallee::ForeignHook);
                    return 0u;
                });
            for (const HostRoutine& row : kHostRoutineRows) {
                const RealRoutine& routine = real_->routines.*row.realRoutine;
                if (routine.address != 0) links.routines.push_back({routine.address, AddRoutine(row, routine)});
            }
        }
        links.callee = [&callees](RealEvent event) { return callees[static_cast<int>(event)]; };
        if (!LayOutRealImage(process, real_, host.Edition(), bridge_.Site(), links, error)) return false;
        if (real_ != nullptr && real_->engineBlock != 0)
            process.WriteU32(real_->engineBlock + kEngineSetter, real_->routines.setRenderState.address);
        bool headerChanged = false;
        for (const EmulatedHostOptions::Bytes& change : options.hostBytes) {
            if (change.address < kRealImageBase || change.address + change.bytes.size() > kRealImageEnd ||
                !process.Write(change.address, change.bytes.data(), change.bytes.size())) {
                *error = "the bytes at " + HexAddress(change.address) + " lie outside the host's image";
                return false;
            }
            headerChanged = headerChanged || change.address < kRealImageBase + kHeaderPage;
        }
        if (headerChanged && !LayOutByTheHeader(error)) return false;
        if (real_ == nullptr) return true;
        mirrors_ = MirrorsOf(*real_, host.Memory());
        process.SetHostSync([this] { SyncToEmulated(); }, [this] { SyncToHost(); });
        SyncToEmulated();
        return true;
    }
    void Publish() override {}  // the module finds the executable's own bytes

    // The routine holding the moment's call, given the moment as its argument
    // (VC's start-up and shut-down calls share one routine, which it picks between).
    void CallMoment(RealEvent moment) override {
        static constexpr const char* kWhat[kRealEvents] = {"the renderer start-up call", "the frame-processing call",
                                                           "the renderer shut-down call"};
        if (real_ == nullptr) return;  // an executable the table does not know: none of its calls is known
        const std::uint32_t routine = EventOf(*real_, moment).routine;
        HostData& data = bridge_.Data();
        if (moment == RealEvent::RendererStartup) data.startupResult = 0;
        bridge_.Process().Call(routine, {static_cast<std::uint32_t>(moment)}, 0, kWhat[static_cast<int>(moment)]);
        if (moment == RealEvent::RendererStartup) bridge_.SetLastStartupResult(data.startupResult);
    }
    // The host's 2D pass: the routine that calls the station-name routine.
    void CallStationName() override {
        const std::uint32_t routine = real_ != nullptr ? real_->twoDimensionalPass : bridge_.Site();
        bridge_.Process().Call(routine, {}, 0, "the station-name routine");
    }

    // ECX, which must be that object's fixed address (the controls record:
    // the one playerControls gives).
    void* Object(const RoutineInputs& in, HostObject kind, const char* routine) override {
        HostMemory& m = bridge_.Host().Memory();
        struct Expected {
            std::uint32_t address;
            void* native;
            const char* name;
        };
        const Expected expected[] = {
            {kMemoryAddress + static_cast<std::uint32_t>(offsetof(HostMemory, controls)), &m.controls,
             "player 0's controls record"},
            {real_->audioObject, &m.audioObject, "audio object"},
            {real_->radioTuner, m.tuner, "radio tuner"},
        };
        const Expected& want = expected[static_cast<int>(kind)];
        if (in.self != want.address || want.address == 0) {
            in.process.Fail(std::string(routine) + " was called with ECX " + HexAddress(in.self) +
                            ", where the host expects its " + want.name + " at " + HexAddress(want.address));
            return nullptr;
        }
        return want.native;
    }

    // ECX, which must be writable memory of the module's own (not null, not the host's image).
    bool SpriteSlot(const RoutineInputs& in, const char* routine) override {
        std::uint32_t protection = 0;
        const bool inImage = in.self >= kRealImageBase && in.self < kRealImageEnd;
        if (in.self == 0 || inImage || !in.process.ProtectionAt(in.self, &protection) || (protection & kWrite) == 0) {
            in.process.Fail(std::string(routine) + " was called with ECX " + HexAddress(in.self) +
                            ", where the host expects a sprite slot in writable memory");
            return false;
        }
        return true;
    }

    bool ChainForeignFrameHook(std::string* error) override {
        if (real_ == nullptr) {
            *error = "only the real layout of a known build has a frame call to hook";
            return false;
        }
        EmulatedProcess& process = bridge_.Process();
        const std::uint32_t site = real_->frameProcess.site;
        std::uint8_t call[5] = {};
        std::uint32_t distance = 0;
        if (!process.Read(site, call, sizeof call) || call[0] != 0xE8) {
            *error = "no relative call stands at the frame call " + HexAddress(site);
            return false;
        }
        std::memcpy(&distance, call + 1, 4);
        const std::uint32_t target = site + 5 + distance;
        const std::uint32_t stub = process.AddStub("another module's hook", 0, [this](EmulatedProcess&) {
            bridge_.Count(HostCallee::ForeignHook);
            return 0u;
        });
        // call stub; call target; ret
        std::uint8_t hook[11] = {0xE8, 0, 0, 0, 0, 0xE8, 0, 0, 0, 0, 0xC3};
        const std::uint32_t toStub = stub - (kLateForeignHook + 5), toTarget = target - (kLateForeignHook + 10);
        std::memcpy(hook + 1, &toStub, 4);
        std::memcpy(hook + 6, &toTarget, 4);
        const std::uint32_t toHook = kLateForeignHook - (site + 5);
        std::memcpy(call + 1, &toHook, 4);
        if (!process.WriteCode(kLateForeignHook, hook, sizeof hook) || !process.WriteCode(site, call, sizeof call)) {
            *error = "the host's image cannot be written";
            return false;
        }
        return true;
    }

    const std::vector<std::uint8_t>* ProgramFile() const override { return file_.empty() ? nullptr : &file_; }

private:
    // The image's first page holds the program's headers and section table.
    static constexpr std::uint32_t kHeaderPage = 0x1000;

    // The image as built is also the program's file (each section lies in the
    // file where it lies in the image). With its header changed, the file is
    // laid out anew by that header, as the Windows loader and the check lay it
    // out: the headers, each section's bytes from its place in the file, zero
    // elsewhere. A header Windows would start no program from, or one that
    // places the image elsewhere or makes it larger than the host's address
    // range, ends the run.
    bool LayOutByTheHeader(std::string* error) {
        EmulatedProcess& process = bridge_.Process();
        file_.assign(kRealImageEnd - kRealImageBase, 0);
        if (!process.Read(kRealImageBase, file_.data(), file_.size())) {
            *error = "the host's image cannot be read back";
            return false;
        }
        check::ExecutableImage image;
        std::string why;
        if (!image.ReadBytes(file_.data(), file_.size(), &why)) {
            *error = "the host's executable, as --host-bytes changes its header, would not start: " + why;
            return false;
        }
        if (image.PreferredBase() != kRealImageBase || image.Size() > file_.size()) {
            *error = "the host's executable, as --host-bytes changes its header, is laid out at " +
                     HexAddress(image.PreferredBase()) + " in " + HexAddress(image.Size()) +
                     " bytes, beyond the host's image at " + HexAddress(kRealImageBase) + " (" +
                     HexAddress(static_cast<std::uint32_t>(file_.size())) + " bytes)";
            return false;
        }
        std::vector<std::uint8_t> laid(file_.size(), 0);
        std::memcpy(laid.data(), image.Bytes(), image.Size());
        if (!process.Write(kRealImageBase, laid.data(), laid.size())) {
            *error = "the host's image cannot be written";
            return false;
        }
        return true;
    }

    void SyncToEmulated() {
        for (const RealMirror& mirror : mirrors_) bridge_.Process().Write(mirror.address, mirror.native, mirror.size);
    }
    void SyncToHost() {
        for (const RealMirror& mirror : mirrors_) bridge_.Process().Read(mirror.address, mirror.native, mirror.size);
    }

    // The host's own routines of the three events: counted; the start-up one
    // answers in AL and (SA) makes the engine block reachable, the shut-down
    // one takes it away again.
    std::uint32_t AddCallee(RealEvent event) {
        static const char* const kNames[kRealEvents] = {"the host's renderer start-up routine",
                                                        "the host's frame routine",
                                                        "the host's renderer shut-down routine"};
        return bridge_.Process().AddStub(kNames[static_cast<int>(event)], 0, [this, event](EmulatedProcess& p) {
            bridge_.Count(static_cast<HostCallee>(event));
            if (real_->enginePointer != 0) {
                if (event == RealEvent::RendererStartup) p.WriteU32(real_->enginePointer, real_->engineBlock);
                if (event == RealEvent::RendererShutdown) p.WriteU32(real_->enginePointer, 0);
            }
            return event == RealEvent::RendererStartup ? kResultGarbage | bridge_.Options().startupAnswer : 0u;
        });
    }

    // A routine row's stub with the build's convention: a thiscall routine
    // takes its object in ECX and pops its stack arguments; a cdecl one that
    // takes none ignores what the caller pushed.
    std::uint32_t AddRoutine(const HostRoutine& row, const RealRoutine& routine) {
        const bool thiscall = routine.convention != RealConvention::Cdecl;
        const std::uint16_t pop = thiscall ? static_cast<std::uint16_t>(4 * routine.stackArguments) : 0;
        HostBridge* bridge = &bridge_;
        const HostRoutine* work = &row;
        return bridge_.Process().AddStub(row.name, pop, [bridge, work, thiscall](EmulatedProcess& p) {
            return work->work(*bridge, RoutineInputs{p, thiscall ? p.ThisArgument() : 0, 0});
        });
    }

    HostBridge& bridge_;
    const RealBuild* real_ = nullptr;
    std::vector<std::uint8_t> file_;  // the program file, where a changed header lays it out anew
    std::vector<RealMirror> mirrors_;
};

}  // namespace

std::unique_ptr<EmulatedLayout> MakeRealLayout(HostBridge& bridge) { return std::make_unique<RealLayout>(bridge); }

}  // namespace emulated
