/*
 * Holds the host's side inside the game process. One GameModule, reached through the file-wide
 * current pointer, loads the plugin natively with LoadLibrary. It serves the image's thunks
 * through RunThunk and Routine, and runs the image's own routines at the host's moments. Around
 * every crossing, mirrors_ copy SimHost memory into the image and back, so both sides see the same
 * values. Load must come before any moment or thunk, since it sets host_, the mirrors and the
 * HostLink callbacks. Constructing an instance makes it current, and destroying any instance
 * clears current.
 */
#include "sim/game32/GameModule.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "os/Win32SystemMessage.h"
#include "sim/game32/GameImage.h"
#include "sim/game32/NativeMemory.h"
#include "sim/game32/WatchedCall.h"
#include "sim/pe/Hex.h"
#include "sim/real/RealHostRules.h"

namespace game32 {
namespace {

using real::HostObject;
using real::HostRoutine;
using real::RealBuild;
using real::RealEvent;
using real::RoutineInputs;

// Number of bytes at the station-name site compared before and after the module's load.
constexpr std::size_t kSiteBytes = 16;

class GameModule;
// HostLink slots and StationNameRoutine take plain function pointers, so their captureless lambdas
// reach the object only through this pointer.
GameModule* current = nullptr;

// The host's side in the game process, and the module loaded into it.
class GameModule final : public LoadedModule, public real::RoutineHost, public RealHostView {
public:
    // real_ is null when the table does not know this edition and build; every thunk then returns
    // 0.
    GameModule(std::filesystem::path file, const HostLayoutOptions& options, Edition edition, std::int32_t build)
        : file_(std::move(file)), real_(real::FindRealBuild(edition, build)), events_(options.startupAnswer) {
        current = this;
    }
    ~GameModule() override { current = nullptr; }

    bool Emulated() const override { return false; }
    void (*StationNameRoutine())() override {
        // Runs the image's 2D pass with argument 0 through CallImage, so the mirrors are synced
        // and failure_ is honoured.
        return [] { current->CallImage(current->TwoDimensionalPass(), 0, "the 2D pass"); };
    }
    volatile std::int32_t* OwnDisplayFlag() override {
        return reinterpret_cast<volatile std::int32_t*>(kOwnDisplayFlag);
    }

    bool Load(SimHost& host, std::string* why) override {
        host_ = &host;
        // The words the host's own code writes lie in the data part; an
        // executable the table does not know has only a code part.
        DWORD old = 0;
        // The 0x1000-byte page at kGameData holds both kOwnDisplayFlag and kStartupResult.
        if (real_ == nullptr && !VirtualProtect(reinterpret_cast<void*>(kGameData), 0x1000, PAGE_READWRITE, &old)) {
            *why = "the host's data page cannot be made writable: " + SystemMessage(GetLastError());
            return false;
        }
        if (real_ != nullptr) {
            // The mirrors are built before the first CopyToImage below; with real_ null they stay
            // empty and every copy does nothing.
            mirrors_ = real::MirrorsOf(*real_, host.Memory());
            // VC: the host's own call of its restore-input routine loads the controls record into ECX.
            const std::uint32_t controls = To32(&host.Memory().controls);
            // The 4 bytes just before restoreInputCall receive the record's address; a zero
            // restoreInputCall means there is no such call to patch.
            if (real_->restoreInputCall != 0 && !WriteImage(real_->restoreInputCall - 4, &controls, 4, why)) return false;
        }
        real::CopyToImage(mirrors_, image_);
        HostLink& calls = host.Link();
        calls.rendererStartupCall = [] { current->CallMoment(RealEvent::RendererStartup); };
        calls.frameProcessCall = [] { current->CallMoment(RealEvent::FrameProcess); };
        calls.rendererShutdownCall = [] { current->CallMoment(RealEvent::RendererShutdown); };
        // The verdict is taken from the image as it stands before the module's own start-up can
        // change it.
        verdict_ = real::PlanAsTheKit(host.Edition(), reinterpret_cast<const std::uint8_t*>(kHostImageBase));
        std::uint8_t before[kSiteBytes];
        // Snapshot of the site: when DLL_PROCESS_ATTACH changes any of its 16 bytes, redirected_
        // becomes true.
        std::memcpy(before, Site(), sizeof before);
        {
            WatchedCall watched("loading the module");
            module_ = LoadLibraryW(file_.c_str());
        }
        if (module_ == nullptr) {
            *why = SystemMessage(GetLastError());
            return false;
        }
        // held_ guards against a second FreeLibrary, since Unload and FreeWhileRunning share one
        // release.
        held_ = true;
        redirected_ = std::memcmp(before, Site(), sizeof before) != 0;
        return true;
    }
    bool Redirected() const override { return redirected_; }
    // Returns true when the module is still mapped after its own release, because some other
    // reference keeps it loaded. A second call returns false without freeing.
    bool FreeWhileRunning() override {
        if (!held_) return false;
        held_ = false;
        {
            WatchedCall watched("freeing the module");
            FreeLibrary(module_);
        }
        return GetModuleHandleW(file_.c_str()) != nullptr;
    }
    void Unload() override { FreeWhileRunning(); }
    std::string Failure() const override { return failure_; }
    RealHostView* RealLayout() override { return this; }

    // RealHostView.
    bool KitBinds(std::string* refused) const override {
        *refused = verdict_.refused;
        return verdict_.binds;
    }
    std::uint32_t CalleeCalls(HostCallee callee) const override { return events_.Calls(callee); }
    std::uint32_t LastStartupResult() const override { return events_.LastStartupResult(); }

    // RoutineHost: pointers are the process's own.
    const HostLink& Link() const override { return host_->Link(); }
    // In a 32-bit process a pointer fits a 32-bit address, so both conversions are the identity
    // and Forget has nothing to release.
    std::uint32_t To32(const void* native) override { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(native)); }
    void* ToNative(std::uint32_t address, const char*) override { return reinterpret_cast<void*>(address); }
    void Forget(std::uint32_t) override {}
    void* Object(const RoutineInputs& in, HostObject kind, const char* routine) override {
        // Dereferences real_, which Routine guarantees by reaching row work only when real_ is
        // non-null.
        return real::ObjectInEcx(*real_, host_->Memory(), To32(&host_->Memory().controls), in, kind, routine);
    }
    bool SpriteSlot(const RoutineInputs& in, const char* routine) override {
        return real::SpriteSlotInEcx(in, routine);
    }
    std::string HostPath(const std::string& modulePath) const override { return modulePath; }
    KeyStateFunction ScriptKeyState() const { return host_ != nullptr ? host_->KeyStateFunction() : nullptr; }

    // A thunk of the image: a host routine row, an event routine of the host or another module's hook.
    std::uint32_t Routine(std::uint32_t number, std::uint32_t self, const std::uint32_t* arguments) {
        // Image to host before the row and host to image after, so values the image's code wrote
        // reach the row and the row's writes reach the image.
        real::CopyToHost(mirrors_, image_);
        std::uint32_t result = 0;
        if (real_ == nullptr) {
        } else if (number == kForeignHookThunk) {
            events_.Count(HostCallee::ForeignHook);
        } else if (number >= kEventThunks) {
            // For example, thunk 66 runs RealEvent 2.
            result = events_.RunRoutine(*real_, static_cast<RealEvent>(number - kEventThunks), image_);
        } else if (number < real::kHostRoutineCount) {
            // Rows are indexed by thunk number; numbers from kHostRoutineCount up to 63 match no
            // branch and return 0.
            const HostRoutine& row = real::kHostRoutineRows.begin()[number];
            NativeCaller caller(arguments, &failure_);
            // ECX reaches the row only for routines the build calls as thiscall; all others see
            // self as 0.
            const bool thiscall = real::TakesThis(real_->routines.*row.realRoutine);
            result = row.work(*this, RoutineInputs{caller, thiscall ? self : 0, 0});
        }
        real::CopyToImage(mirrors_, image_);
        return result;
    }

private:
    static std::string SystemMessage(DWORD code) { return Win32SystemMessage(code); }

    const std::uint8_t* Site() const {
        // Needs host_, so it is valid only after Load.
        return reinterpret_cast<const std::uint8_t*>(StationNameSite(host_->Edition(), host_->Link().build));
    }
    std::uint32_t TwoDimensionalPass() const {
        // With no table entry, the station-name site itself is called as the 2D pass.
        return real_ != nullptr ? real_->twoDimensionalPass : StationNameSite(host_->Edition(), host_->Link().build);
    }

    // Bytes written into the image whatever its protection, as the host's own start-up would.
    bool WriteImage(std::uint32_t address, const void* data, std::size_t size, std::string* why) {
        DWORD old = 0;
        void* at = reinterpret_cast<void*>(address);
        if (!VirtualProtect(at, size, PAGE_EXECUTE_READWRITE, &old)) {
            *why = "the host's image at " + pe::HexAddress(address) +
                   " cannot be written: " + SystemMessage(GetLastError());
            return false;
        }
        std::memcpy(at, data, size);
        // The old protection is restored, and the instruction cache is flushed because the bytes
        // may be code.
        VirtualProtect(at, size, old, &old);
        FlushInstructionCache(GetCurrentProcess(), at, size);
        return true;
    }

    // Calls a routine of the image as the host's own code does (cdecl, one argument).
    void CallImage(std::uint32_t routine, std::uint32_t argument, const char* what) {
        // Once a failure is recorded, no further image routine runs.
        if (!failure_.empty()) return;
        real::CopyToImage(mirrors_, image_);
        {
            WatchedCall watched(what);
            reinterpret_cast<void(__cdecl*)(std::uint32_t)>(routine)(argument);
        }
        real::CopyToHost(mirrors_, image_);
    }
    void CallMoment(RealEvent moment) {
        // HostEvents chooses the image routine for the moment and keeps its result at
        // kStartupResult, while CallImage performs the actual call.
        events_.CallMoment(real_, moment, image_, kStartupResult,
                           [this](std::uint32_t routine, std::uint32_t argument, const char* what) {
                               CallImage(routine, argument, what);
                           });
    }

    std::filesystem::path file_;
    const RealBuild* real_;
    real::HostEvents events_;
    NativeImage image_;
    SimHost* host_ = nullptr;
    std::vector<real::RealMirror> mirrors_;
    HMODULE module_ = nullptr;
    bool held_ = false;
    bool redirected_ = false;
    real::KitVerdict verdict_;
    std::string failure_;
};

}  // namespace

std::unique_ptr<LoadedModule> OpenGameModule(const std::filesystem::path& file, const HostLayoutOptions& options,
                                             Edition edition, std::int32_t build, const std::string&, std::string*) {
    // Only constructs the module and makes it current; the library itself is loaded later, in
    // Load.
    return std::make_unique<GameModule>(file, options, edition, build);
}

KeyStateFunction OpenModuleKeyState() { return current != nullptr ? current->ScriptKeyState() : nullptr; }

std::uint32_t RunThunk(std::uint32_t number, std::uint32_t self, const std::uint32_t* arguments) {
    // With no open module every thunk answers 0.
    return current != nullptr ? current->Routine(number, self, arguments) : 0;
}

}  // namespace game32
