#include "sim/program/LoadedModule.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "os/SimProcess.h"
#include "sim/emulated/EmulatedModule.h"

namespace {

// A path as text for messages and for the host link (UTF-8 on every platform).
std::string Shown(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A module file's bytes when it is a 32-bit Windows module, which the host
// runs in its CPU emulator; false for any other file (the system's loader
// takes it and names what is wrong with it).
// Only the first 64 MiB are read: no module's headers and sections lie beyond.
bool ReadWindowsModule(const std::filesystem::path& path, std::vector<std::uint8_t>* bytes) {
    constexpr std::size_t kMaxModuleBytes = 64u << 20;
    std::ifstream in(path, std::ios::binary);
    char start[2] = {};
    if (!in.read(start, 2) || start[0] != 'M' || start[1] != 'Z') return false;
    in.seekg(0);
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    bytes->resize(code ? kMaxModuleBytes : static_cast<std::size_t>(std::min<std::uintmax_t>(size, kMaxModuleBytes)));
    in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    bytes->resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

// A module of this system's own: loaded by the system's loader, with the
// host's own station-name routine of the program's image.
class NativeModule final : public LoadedModule {
public:
    NativeModule(const std::filesystem::path& file, const HostCode& code, Edition edition, std::int32_t build)
        : file_(file), routine_(code.stationNameRoutine(edition, build)), ownDisplayRan_(code.ownDisplayRan) {
        std::memcpy(original_, reinterpret_cast<const void*>(routine_), sizeof original_);
    }

    bool Emulated() const override { return false; }
    void (*StationNameRoutine())() override { return routine_; }
    volatile std::int32_t* OwnDisplayFlag() override { return ownDisplayRan_; }
    bool Load(SimHost&, std::string* why) override {
        module_ = SimProcess::LoadModule(file_, why);
        if (module_ == nullptr) return false;
        held_ = true;
        return true;
    }
    bool Redirected() const override {
        return std::memcmp(original_, reinterpret_cast<const void*>(routine_), sizeof original_) != 0;
    }
    bool FreeWhileRunning() override {
        if (!held_) return false;
        held_ = false;
        return SimProcess::UnloadModule(module_, file_);
    }
    // A module that pinned itself stays until the process ends, and whatever
    // it does at the end runs then.
    void Unload() override { FreeWhileRunning(); }
    std::string Failure() const override { return {}; }
    RealHostView* RealLayout() override { return nullptr; }

private:
    static constexpr std::size_t kRoutineBytes = 16;

    std::filesystem::path file_;
    void (*routine_)();
    volatile std::int32_t* ownDisplayRan_;
    std::uint8_t original_[kRoutineBytes];
    void* module_ = nullptr;
    bool held_ = false;  // the host still holds the module it loaded
};

// A 32-bit Windows module in the CPU emulator, with the host laid out for it.
class EmulatedSide final : public LoadedModule {
public:
    EmulatedSide(std::unique_ptr<EmulatedModule> module, std::vector<std::uint8_t> bytes, std::string fileName,
                 std::string programPath, bool realLayout)
        : module_(std::move(module)),
          bytes_(std::move(bytes)),
          fileName_(std::move(fileName)),
          programPath_(std::move(programPath)),
          realLayout_(realLayout) {}

    bool Emulated() const override { return true; }
    void (*StationNameRoutine())() override { return module_->StationNameRoutine(); }
    volatile std::int32_t* OwnDisplayFlag() override { return module_->OwnDisplayFlag(); }
    bool Load(SimHost& host, std::string* why) override {
        return module_->Load(host, programPath_, bytes_, fileName_, why);
    }
    bool Redirected() const override { return module_->Redirected(); }
    bool FreeWhileRunning() override { return module_->UnloadWhileRunning(); }
    void Unload() override { module_->Unload(); }
    std::string Failure() const override { return module_->Failure(); }
    RealHostView* RealLayout() override { return realLayout_ ? module_.get() : nullptr; }

private:
    std::unique_ptr<EmulatedModule> module_;
    std::vector<std::uint8_t> bytes_;
    std::string fileName_;
    std::string programPath_;
    bool realLayout_;
};

}  // namespace

std::unique_ptr<LoadedModule> OpenModule(const std::filesystem::path& file, const HostLayoutOptions& options,
                                         Edition edition, std::int32_t build, const HostCode& code,
                                         const std::string& programPath, std::string* why) {
    std::vector<std::uint8_t> bytes;
    if (ReadWindowsModule(file, &bytes)) {
        std::unique_ptr<EmulatedModule> emulated = CreateEmulatedModule(StationNameSite(edition, build), options, why);
        if (!emulated) return nullptr;
        return std::make_unique<EmulatedSide>(std::move(emulated), std::move(bytes), Shown(file.filename()), programPath,
                                              options.realLayout);
    }
    return std::make_unique<NativeModule>(file, code, edition, build);
}
