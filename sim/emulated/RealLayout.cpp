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
#include "sim/pe/ExecutableImage.h"
#include "sim/pe/Hex.h"
#include "sim/pe/PeHeaders.h"
#include "sim/real/RealHostRules.h"
#include "sim/real/RealImageBuilder.h"

namespace emulated {

using real::BuildRealImage;
using real::EventOf;
using real::FindRealBuild;
using real::HostObject;
using real::HostRoutine;
using real::kHostRoutineRows;
using real::kLateForeignHook;
using real::kRealEvents;
using real::kRealImageBase;
using real::kRealImageEnd;
using real::MirrorsOf;
using real::RealBuild;
using real::RealEvent;
using real::RealImageLinks;
using real::RealRoutine;
using real::RoutineInputs;

namespace {

// The image covers the host's addresses: its host data and records lie far above.
constexpr std::uint32_t kMemoryAddress = 0x30000000;
constexpr std::uint32_t kDataAddress = 0x30100000;
// Player 0's controls record, where the host's memory is mapped.
constexpr std::uint32_t kControlsRecord = kMemoryAddress + static_cast<std::uint32_t>(offsetof(HostMemory, controls));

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
        const HostLayoutOptions& options = bridge_.Options();
        real_ = FindRealBuild(host.Edition(), host.Link().build);
        RealImageLinks links;
        links.ownDisplayFlag = kDataAddress + offsetof(HostData, ownDisplayRan);
        links.startupResult = kDataAddress + offsetof(HostData, startupResult);
        links.controlsRecord = kControlsRecord;
        std::uint32_t callees[kRealEvents] = {};
        if (real_ != nullptr) {
            for (int e = 0; e < kRealEvents; ++e) callees[e] = AddCallee(static_cast<RealEvent>(e));
            if (options.foreignFrameHook)
                links.foreignStub = process.AddStub("another module's hook", 0, [this](EmulatedProcess&) {
                    bridge_.Events().Count(HostCallee::ForeignHook);
                    return 0u;
                });
            for (const HostRoutine& row : kHostRoutineRows) {
                const RealRoutine& routine = real_->routines.*row.realRoutine;
                if (routine.address != 0) links.routines.push_back({routine.address, AddRoutine(row, routine)});
            }
        }
        links.callee = [&callees](RealEvent event) { return callees[static_cast<int>(event)]; };
        if (!LayOutRealImage(process, real_, host.Edition(), bridge_.Site(), links, error)) return false;
        bool headerChanged = false;
        for (const HostLayoutOptions::Bytes& change : options.hostBytes) {
            if (change.address < kRealImageBase || change.address + change.bytes.size() > kRealImageEnd ||
                !process.Write(change.address, change.bytes.data(), change.bytes.size())) {
                *error = "the bytes at " + pe::HexAddress(change.address) + " lie outside the host's image";
                return false;
            }
            headerChanged = headerChanged || change.address < kRealImageBase + pe::kHeaderPage;
        }
        if (headerChanged && !LayOutByTheHeader(error)) return false;
        if (real_ == nullptr) return true;
        mirrors_ = MirrorsOf(*real_, host.Memory());
        process.SetHostSync([this] { real::CopyToImage(mirrors_, bridge_.Process()); },
                            [this] { real::CopyToHost(mirrors_, bridge_.Process()); });
        real::CopyToImage(mirrors_, process);
        return true;
    }
    void Publish() override {}  // the module finds the executable's own bytes

    void CallMoment(RealEvent moment) override {
        EmulatedProcess& process = bridge_.Process();
        bridge_.Events().CallMoment(real_, moment, process, kDataAddress + offsetof(HostData, startupResult),
                                    [&process](std::uint32_t routine, std::uint32_t argument, const char* what) {
                                        process.Call(routine, {argument}, 0, what);
                                    });
    }
    // The host's 2D pass: the routine that calls the station-name routine.
    void CallStationName() override {
        const std::uint32_t routine = real_ != nullptr ? real_->twoDimensionalPass : bridge_.Site();
        bridge_.Process().Call(routine, {}, 0, "the station-name routine");
    }

    void* Object(const RoutineInputs& in, HostObject kind, const char* routine) override {
        return real::ObjectInEcx(*real_, bridge_.Host().Memory(), kControlsRecord, in, kind, routine);
    }
    bool SpriteSlot(const RoutineInputs& in, const char* routine) override {
        return real::SpriteSlotInEcx(in, routine);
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
            *error = "no relative call stands at the frame call " + pe::HexAddress(site);
            return false;
        }
        std::memcpy(&distance, call + 1, 4);
        const std::uint32_t target = site + 5 + distance;
        const std::uint32_t stub = process.AddStub("another module's hook", 0, [this](EmulatedProcess&) {
            bridge_.Events().Count(HostCallee::ForeignHook);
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
        pe::ExecutableImage image;
        std::string why;
        if (!image.ReadBytes(file_.data(), file_.size(), &why)) {
            *error = "the host's executable, as --host-bytes changes its header, would not start: " + why;
            return false;
        }
        if (image.PreferredBase() != kRealImageBase || image.Size() > file_.size()) {
            *error = "the host's executable, as --host-bytes changes its header, is laid out at " +
                     pe::HexAddress(image.PreferredBase()) + " in " + pe::HexAddress(image.Size()) +
                     " bytes, beyond the host's image at " + pe::HexAddress(kRealImageBase) + " (" +
                     pe::HexAddress(static_cast<std::uint32_t>(file_.size())) + " bytes)";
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


    // The host's own routines of the three events (HostEvents::RunRoutine).
    std::uint32_t AddCallee(RealEvent event) {
        static const char* const kNames[kRealEvents] = {"the host's renderer start-up routine",
                                                        "the host's frame routine",
                                                        "the host's renderer shut-down routine"};
        return bridge_.Process().AddStub(kNames[static_cast<int>(event)], 0, [this, event](EmulatedProcess& p) {
            return bridge_.Events().RunRoutine(*real_, event, p);
        });
    }

    // A routine row's stub with the build's convention: a thiscall routine
    // takes its object in ECX and pops its stack arguments; a cdecl one that
    // takes none ignores what the caller pushed.
    std::uint32_t AddRoutine(const HostRoutine& row, const RealRoutine& routine) {
        const bool thiscall = real::TakesThis(routine);
        HostBridge* bridge = &bridge_;
        const HostRoutine* work = &row;
        return bridge_.Process().AddStub(row.name, real::PoppedBytes(routine), [bridge, work, thiscall](EmulatedProcess& p) {
            return work->work(*bridge, RoutineInputs{p, thiscall ? p.ThisArgument() : 0, 0});
        });
    }

    HostBridge& bridge_;
    const RealBuild* real_ = nullptr;
    std::vector<std::uint8_t> file_;  // the program file, where a changed header lays it out anew
    std::vector<real::RealMirror> mirrors_;
};

}  // namespace

bool LayOutRealImage(EmulatedProcess& process, const RealBuild* build, Edition edition, std::uint32_t site,
                     const RealImageLinks& links, std::string* error) {
    std::vector<std::uint8_t> bytes;
    if (!BuildRealImage(build, edition, site, links, &bytes, error)) return false;
    const std::uint32_t codeEnd = build != nullptr ? build->codeEnd : kRealImageEnd;
    // The image's bytes become the process's memory as they are: nothing is
    // copied, and the module's protecting of a code page copies nothing.
    if (!process.MapOwned(kRealImageBase, std::move(bytes),
                          {{.size = pe::kHeaderPage, .protection = kRead},
                           {.size = codeEnd - kRealImageBase - pe::kHeaderPage, .protection = kRead | kExecute},
                           {.size = kRealImageEnd - codeEnd, .protection = kRead | kWrite}})) {
        *error = "the emulated process cannot map the host's image";
        return false;
    }
    return true;
}

std::unique_ptr<EmulatedLayout> MakeRealLayout(HostBridge& bridge) { return std::make_unique<RealLayout>(bridge); }

}  // namespace emulated
