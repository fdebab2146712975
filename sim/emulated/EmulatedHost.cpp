// The emulated module: one emulated process with the system library, the
// host bridge and the module loaded into it.
#include <cstring>

#include "sim/EmulatedModule.h"
#include "sim/emulated/EmulatedProcess.h"
#include "sim/emulated/HostBridge.h"
#include "sim/emulated/Hex.h"
#include "sim/emulated/ModuleLoader.h"
#include "sim/emulated/SystemLibrary.h"

namespace emulated {
namespace {

// Where the module is mapped: not its preferred base, as under address space
// layout randomisation, so its relocations always apply.
constexpr std::uint32_t kModuleBase = 0x10000000;
// Bytes of the station-name site that are copied just before and just after the module loads.
// Redirected reports a change within these bytes only.
constexpr std::size_t kSiteBytes = 16;

class EmulatedHost final : public EmulatedModule {
public:
    // process_ is declared before bridge_, so it is constructed first, and the bridge is handed an
    // already built process.
    EmulatedHost(std::uint32_t site, const EmulatedHostOptions& options) : bridge_(process_, site, options) {}

    void (*StationNameRoutine())() override { return &HostBridge::StationNameRoutine; }
    volatile std::int32_t* OwnDisplayFlag() override { return bridge_.OwnDisplayFlag(); }

    // The steps run in a set order. host_ is set before the system library exists, since it can
    // call KeyState. The process opens and the bridge installs before the library is laid out over
    // them. The site is copied right before and after the module's load, so only that load's
    // writes count. Any failing step returns false with error set.
    bool Load(SimHost& host, const std::string& programPath, const std::vector<std::uint8_t>& file,
              const std::string& fileName, std::string* error) override {
        host_ = &host;
        if (!process_.Open(error) || !bridge_.Install(host, error)) return false;
        system_ = std::make_unique<SystemLibrary>(
            process_, HostProcessView{HostBridge::kImageBase, bridge_.LinkAddress(), SystemLibrary::WindowsPath(programPath),
                                      &KeyState, this});
        if (!system_->Install(error)) return false;
        std::uint8_t before[kSiteBytes] = {};
        bridge_.SiteBytes(before, sizeof before);
        loader_ = std::make_unique<ModuleLoader>(process_, *system_);
        if (!loader_->Load(file, fileName, kModuleBase, error)) return false;
        std::uint8_t after[kSiteBytes] = {};
        bridge_.SiteBytes(after, sizeof after);
        // Any differing byte counts as a redirect, for example a jump written over the routine's
        // start.
        redirected_ = std::memcmp(before, after, sizeof before) != 0;
        return true;
    }

    bool Redirected() const override { return redirected_; }
    // Passes true for the detach as the process ends, while UnloadWhileRunning passes false. Both
    // do nothing if Load never got far enough to create the loader.
    void Unload() override {
        if (loader_) loader_->Unload(true);
    }
    void UnloadWhileRunning() override {
        if (loader_) loader_->Unload(false);
    }
    const std::string& Failure() const override { return process_.Failure(); }

    bool ReadHostMemory(std::uint32_t address, void* out, std::size_t size) const override {
        return process_.Read(address, out, size);
    }
    bool WriteHostMemory(std::uint32_t address, const void* data, std::size_t size) override {
        return process_.Write(address, data, size);
    }
    std::uint32_t CalleeCalls(HostCallee callee) const override { return bridge_.CalleeCalls(callee); }
    const std::vector<HostCallee>& CalleeOrder() const override { return bridge_.CalleeOrder(); }
    std::uint32_t LastStartupResult() const override { return bridge_.LastStartupResult(); }
    void SetStartupAnswer(std::uint8_t answer) override { bridge_.SetStartupAnswer(answer); }
    // Goes through CallWithThis. That fails while another emulated call is running, and it checks
    // that ESP ends popBytes past the arguments and that the callee-saved registers are unchanged.
    // The text names this call in any failure message.
    bool CallHostRoutine(std::uint32_t address, std::uint32_t thisArgument, const std::vector<std::uint32_t>& arguments,
                         std::uint32_t popBytes, std::uint32_t* result) override {
        return process_.CallWithThis(address, thisArgument, arguments, popBytes, "a call of the host's routine at " +
                                     HexAddress(address), result);
    }

private:
    // The system library receives this as its opaque pointer and calls back here. It reads host_,
    // so it can only be reached once Load has set that field.
    static HostProcessView::KeyStateFunction KeyState(void* self) {
        return static_cast<EmulatedHost*>(self)->host_->KeyStateFunction();
    }

    EmulatedProcess process_;
    HostBridge bridge_;
    SimHost* host_ = nullptr;
    // Declared after process_, these objects built over it are destroyed before it.
    std::unique_ptr<SystemLibrary> system_;
    std::unique_ptr<ModuleLoader> loader_;
    bool redirected_ = false;
};

}  // namespace
}  // namespace emulated

// The error parameter is never written: creation here does not fail, and the site and options go
// straight to the host bridge.
std::unique_ptr<EmulatedModule> CreateEmulatedModule(std::uint32_t stationNameSite, const EmulatedHostOptions& options,
                                                     std::string*) {
    return std::make_unique<emulated::EmulatedHost>(stationNameSite, options);
}
