#include "sim/game32/GameProcess.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "kit/BindingPlan.h"
#include "os/Win32SystemMessage.h"
#include "sim/real/HostRoutines.h"
#include "sim/real/RealBuildTable.h"
#include "sim/game32/GameImage.h"
#include "sim/program/SimProgram.h"

namespace {

using real::CallerMemory;
using real::HostObject;
using real::HostRoutine;
using real::RealBuild;
using real::RealEvent;
using real::RoutineInputs;

constexpr std::uint32_t kResultGarbage = 0x5A5A5A00;
constexpr std::size_t kSiteBytes = 16;
// How long one call into the image or the module may run before the run ends.
constexpr ULONGLONG kCallBudgetMs = 5000;

// Standard error as the system's handle: usable when the C runtime is not.
void SayAndEnd(const char* text) {
    DWORD written = 0;
    std::fflush(nullptr);
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), 1);
}

// What the main thread runs in the image or the module, and since when: the
// watchdog ends the run when one call takes longer than its budget.
struct Watch {
    std::atomic<ULONGLONG> since{0};
    std::atomic<const char*> what{nullptr};
};
Watch watch;

class Watched {
public:
    explicit Watched(const char* what) {
        watch.what = what;
        watch.since = GetTickCount64();
    }
    ~Watched() { watch.since = 0; }
};

DWORD WINAPI Watchdog(void*) {
    static char text[256];
    for (;;) {
        Sleep(20);
        const ULONGLONG since = watch.since;
        if (since == 0 || GetTickCount64() - since < kCallBudgetMs) continue;
        std::snprintf(text, sizeof text, "radio-slider-sim: %s did not end within %u s: the run ends\n",
                      watch.what.load() != nullptr ? watch.what.load() : "a call", unsigned(kCallBudgetMs / 1000));
        SayAndEnd(text);
    }
}

// "NAME+0xOFFSET" of the image an address lies in, or "the host's image".
void Place(std::uintptr_t address, char* out, std::size_t size) {
    if (address >= kHostImageBase && address < kHostImageEnd) {
        std::snprintf(out, size, "in the host's image");
        return;
    }
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH] = {};
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(address), &module) &&
        GetModuleFileNameW(module, path, MAX_PATH) != 0) {
        const wchar_t* name = std::wcsrchr(path, L'\\');
        std::snprintf(out, size, "in %ls+0x%X", name != nullptr ? name + 1 : path,
                      unsigned(address - reinterpret_cast<std::uintptr_t>(module)));
        return;
    }
    std::snprintf(out, size, "outside every loaded image");
}

// Whether a fault is one the run ends on: an access violation, an illegal
// instruction, a stack overflow or the like while the host runs a call into
// the image or the module, in whatever code it lies (a system function the
// module handed a bad range faults there). The system's loader would catch
// one in DllMain and only fail the load.
bool EndsTheRun(const EXCEPTION_RECORD& record) {
    switch (record.ExceptionCode) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_STACK_OVERFLOW:
        case EXCEPTION_INT_DIVIDE_BY_ZERO: break;
        default: return false;
    }
    return watch.since != 0;
}

LONG WINAPI OnFault(EXCEPTION_POINTERS* pointers);

LONG WINAPI OnFirstChance(EXCEPTION_POINTERS* pointers) {
    return EndsTheRun(*pointers->ExceptionRecord) ? OnFault(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI OnFault(EXCEPTION_POINTERS* pointers) {
    static char text[512];
    static char where[300];
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    const char* kind = "an exception";
    switch (record.ExceptionCode) {
        case EXCEPTION_ACCESS_VIOLATION: kind = "an access violation"; break;
        case EXCEPTION_ILLEGAL_INSTRUCTION: kind = "an illegal instruction"; break;
        case EXCEPTION_PRIV_INSTRUCTION: kind = "a privileged instruction"; break;
        case EXCEPTION_STACK_OVERFLOW: kind = "a stack overflow"; break;
        case EXCEPTION_INT_DIVIDE_BY_ZERO: kind = "a division by zero"; break;
        case EXCEPTION_BREAKPOINT: kind = "a breakpoint"; break;
        default: break;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    Place(at, where, sizeof where);
    const char* during = watch.since != 0 && watch.what.load() != nullptr ? watch.what.load() : "the host";
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        std::snprintf(text, sizeof text, "radio-slider-sim: %s (%s 0x%08X) at 0x%08X, %s, during %s\n", kind,
                      record.ExceptionInformation[0] == 0 ? "reading" : record.ExceptionInformation[0] == 8 ? "running" : "writing",
                      unsigned(record.ExceptionInformation[1]), unsigned(at), where, during);
    } else {
        std::snprintf(text, sizeof text, "radio-slider-sim: %s (0x%08X) at 0x%08X, %s, during %s\n", kind,
                      unsigned(record.ExceptionCode), unsigned(at), where, during);
    }
    SayAndEnd(text);
    return EXCEPTION_EXECUTE_HANDLER;
}

std::uint32_t Protection(DWORD protect) {
    if ((protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0) return 0;
    std::uint32_t bits = 0;
    if ((protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                    PAGE_EXECUTE_WRITECOPY)) != 0)
        bits |= 1;
    if ((protect & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0) bits |= 2;
    if ((protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0) bits |= 4;
    return bits;
}

// Whether [address, address + size) is committed memory with the protection bits asked for.
bool Accessible(std::uintptr_t address, std::size_t size, std::uint32_t wanted) {
    std::uintptr_t at = address;
    const std::uintptr_t end = address + size;
    if (end < address) return false;
    while (at < end || (size == 0 && at == address)) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info) == 0 || info.State != MEM_COMMIT ||
            (Protection(info.Protect) & wanted) != wanted)
            return false;
        at = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (size == 0) break;
    }
    return true;
}

// The module's caller side of a thunk: the process's own memory.
class NativeCaller final : public CallerMemory {
public:
    NativeCaller(const std::uint32_t* arguments, std::string* failure) : arguments_(arguments), failure_(failure) {}
    std::uint32_t Argument(int index) const override { return arguments_[index]; }
    bool Read(std::uint32_t address, void* out, std::size_t size) const override {
        if (!Accessible(address, size, 1)) return false;
        std::memcpy(out, reinterpret_cast<const void*>(address), size);
        return true;
    }
    bool Write(std::uint32_t address, const void* data, std::size_t size) override {
        if (!Accessible(address, size, 2)) return false;
        std::memcpy(reinterpret_cast<void*>(address), data, size);
        return true;
    }
    bool ReadText(std::uint32_t address, std::size_t limit, std::string* text) const override {
        text->clear();
        for (std::size_t i = 0; i < limit; ++i) {
            char c = 0;
            if (!Read(address + static_cast<std::uint32_t>(i), &c, 1)) return false;
            if (c == '\0') return true;
            text->push_back(c);
        }
        return false;
    }
    bool ProtectionAt(std::uint32_t address, std::uint32_t* protection) const override {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) == 0 || info.State != MEM_COMMIT)
            return false;
        *protection = Protection(info.Protect);
        return true;
    }
    void Fail(const std::string& reason) override {
        if (failure_->empty()) *failure_ = reason;
    }
    bool Failed() const override { return !failure_->empty(); }

private:
    const std::uint32_t* arguments_;
    std::string* failure_;
};

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(value));
    return text;
}

// The files a module uses, reported to the log as the Linux stand-ins report
// them: the module's imports of the system's file and profile calls lead
// through these, set in its import table when the loader has mapped it and
// bound its imports, before its DllMain runs.
HANDLE WINAPI WatchedCreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                DWORD flags, HANDLE templateFile) {
    HANDLE file = CreateFileA(path, access, share, security, disposition, flags, templateFile);
    const DWORD error = GetLastError();
    ReportModuleFileUse(path, (access & GENERIC_WRITE) != 0, file != INVALID_HANDLE_VALUE);
    SetLastError(error);
    return file;
}

bool IsRegularFile(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

DWORD WINAPI WatchedGetFileAttributes(LPCSTR path) {
    const DWORD attributes = GetFileAttributesA(path);
    const DWORD error = GetLastError();
    ReportModuleFileUse(path, 0, IsRegularFile(attributes));
    SetLastError(error);
    return attributes;
}

UINT WINAPI WatchedGetPrivateProfileInt(LPCSTR section, LPCSTR key, INT fallback, LPCSTR path) {
    ReportModuleFileUse(path, 0, IsRegularFile(GetFileAttributesA(path)));
    return GetPrivateProfileIntA(section, key, fallback, path);
}

BOOL WINAPI WatchedWritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR path) {
    const BOOL written = WritePrivateProfileStringA(section, key, text, path);
    const DWORD error = GetLastError();
    ReportModuleFileUse(path, 1, written != FALSE);
    SetLastError(error);
    return written;
}

// The key-state function the module looks up at run time: the host's, which
// answers from the script, or none where the script withdrew it.
SHORT WINAPI ScriptKeyState(int key);
bool KeyStatePresent();

FARPROC WINAPI WatchedGetProcAddress(HMODULE module, LPCSTR name) {
    if (HIWORD(reinterpret_cast<std::uintptr_t>(name)) != 0 && std::strcmp(name, "GetKeyState") == 0 &&
        module == GetModuleHandleW(L"user32.dll")) {
        if (KeyStatePresent()) return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&ScriptKeyState));
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return GetProcAddress(module, name);
}

// The C runtime's text files.
std::FILE* __cdecl WatchedFopen(const char* path, const char* mode) {
    std::FILE* file = std::fopen(path, mode);
    ReportModuleFileUse(path, mode != nullptr && mode[0] == 'w', file != nullptr);
    return file;
}

const struct {
    const char* library;
    const char* name;
    void* watched;
} kWatchedImports[] = {
    {"kernel32.dll", "CreateFileA", reinterpret_cast<void*>(&WatchedCreateFile)},
    {"kernel32.dll", "GetFileAttributesA", reinterpret_cast<void*>(&WatchedGetFileAttributes)},
    {"kernel32.dll", "GetPrivateProfileIntA", reinterpret_cast<void*>(&WatchedGetPrivateProfileInt)},
    {"kernel32.dll", "WritePrivateProfileStringA", reinterpret_cast<void*>(&WatchedWritePrivateProfileString)},
    {"kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&WatchedGetProcAddress)},
    {"msvcrt.dll", "fopen", reinterpret_cast<void*>(&WatchedFopen)},
};

// Leads a loaded module's imports of the watched calls through the watch.
void WatchImports(std::uint8_t* base) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return;
    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         library->Name != 0; ++library) {
        const char* libraryName = reinterpret_cast<const char*>(base + library->Name);
        if (library->OriginalFirstThunk == 0) continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + library->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            if ((names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) != 0) continue;
            const char* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            for (const auto& watched : kWatchedImports) {
                if (_stricmp(libraryName, watched.library) != 0 || std::strcmp(name, watched.name) != 0) continue;
                DWORD old = 0;
                VirtualProtect(&addresses->u1.Function, 4, PAGE_READWRITE, &old);
                addresses->u1.Function = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(watched.watched));
                VirtualProtect(&addresses->u1.Function, 4, old, &old);
            }
        }
    }
}

// The loader's notice of a module mapped into the process (its own layout).
struct LoadNotice {
    ULONG flags;
    const void* fullName;
    const void* baseName;
    void* base;
    ULONG size;
};
constexpr ULONG kModuleLoaded = 1;

void CALLBACK OnModuleLoaded(ULONG reason, const LoadNotice* notice, void*) {
    if (reason != kModuleLoaded || notice == nullptr) return;
    wchar_t path[MAX_PATH] = {}, system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (GetModuleFileNameW(static_cast<HMODULE>(notice->base), path, MAX_PATH) != 0 && length != 0 &&
        _wcsnicmp(path, system, length) == 0)
        return;  // the system's own libraries
    WatchImports(static_cast<std::uint8_t*>(notice->base));
}

void WatchModuleFiles() {
    using Register = LONG(NTAPI*)(ULONG, void(CALLBACK*)(ULONG, const LoadNotice*, void*), void*, void**);
    const auto registerNotice = reinterpret_cast<Register>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "LdrRegisterDllNotification")));
    void* cookie = nullptr;
    if (registerNotice != nullptr) registerNotice(0, &OnModuleLoaded, nullptr, &cookie);
}

class GameModule;
GameModule* current = nullptr;

// The host's side in the game process, and the module loaded into it.
class GameModule final : public LoadedModule, public real::RoutineHost {
public:
    GameModule(std::filesystem::path file, const HostLayoutOptions& options, Edition edition, std::int32_t build)
        : file_(std::move(file)), options_(options), real_(real::FindRealBuild(edition, build)), view_(*this) {
        current = this;
    }
    ~GameModule() override { current = nullptr; }

    bool Emulated() const override { return false; }
    void (*StationNameRoutine())() override {
        return [] { current->CallImage(current->TwoDimensionalPass(), 0, "the 2D pass"); };
    }
    volatile std::int32_t* OwnDisplayFlag() override {
        return reinterpret_cast<volatile std::int32_t*>(game32::kOwnDisplayFlag);
    }

    bool Load(SimHost& host, std::string* why) override {
        host_ = &host;
        // The words the host's own code writes lie in the data part; an
        // executable the table does not know has only a code part.
        DWORD old = 0;
        if (real_ == nullptr && !VirtualProtect(reinterpret_cast<void*>(game32::kGameData), 0x1000, PAGE_READWRITE, &old)) {
            *why = "the host's data page cannot be made writable: " + SystemMessage(GetLastError());
            return false;
        }
        if (real_ != nullptr) {
            mirrors_ = real::MirrorsOf(*real_, host.Memory());
            // VC: the host's own call of its restore-input routine loads the controls record into ECX.
            const std::uint32_t controls = To32(&host.Memory().controls);
            if (real_->restoreInputCall != 0 && !WriteImage(real_->restoreInputCall - 4, &controls, 4, why)) return false;
        }
        SyncToImage();
        HostLink& calls = host.Link();
        calls.rendererStartupCall = [] { current->CallMoment(RealEvent::RendererStartup); };
        calls.frameProcessCall = [] { current->CallMoment(RealEvent::FrameProcess); };
        calls.rendererShutdownCall = [] { current->CallMoment(RealEvent::RendererShutdown); };
        // The kit's plan for the image as it stands before the module loads.
        const Kit::BindingPlan plan = Kit::PlanBinding(host.Edition(),
                                                       Kit::HostImage::OfModule(reinterpret_cast<const std::uint8_t*>(kHostImageBase)));
        kitBinds_ = plan.table != nullptr;
        if (!kitBinds_) {
            char reason[256];
            Kit::DescribeRefusal(plan.refusal, plan.detected, reason, sizeof reason);
            refused_ = reason;
        }
        std::uint8_t before[kSiteBytes];
        std::memcpy(before, Site(), sizeof before);
        {
            Watched watched("loading the module");
            module_ = LoadLibraryW(file_.c_str());
        }
        if (module_ == nullptr) {
            *why = SystemMessage(GetLastError());
            return false;
        }
        held_ = true;
        redirected_ = std::memcmp(before, Site(), sizeof before) != 0;
        return true;
    }
    bool Redirected() const override { return redirected_; }
    bool FreeWhileRunning() override {
        if (!held_) return false;
        held_ = false;
        {
            Watched watched("freeing the module");
            FreeLibrary(module_);
        }
        return GetModuleHandleW(file_.c_str()) != nullptr;
    }
    void Unload() override { FreeWhileRunning(); }
    std::string Failure() const override { return failure_; }
    EmulatedModule* RealLayout() override { return &view_; }

    // RoutineHost: pointers are the process's own.
    const HostLink& Link() const override { return host_->Link(); }
    std::uint32_t To32(const void* native) override { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(native)); }
    void* ToNative(std::uint32_t address, const char*) override { return reinterpret_cast<void*>(address); }
    void Forget(std::uint32_t) override {}
    void* Object(const RoutineInputs& in, HostObject kind, const char* routine) override {
        HostMemory& m = host_->Memory();
        struct Expected {
            std::uint32_t address;
            void* native;
            const char* name;
        };
        const Expected expected[] = {
            {To32(&m.controls), &m.controls, "player 0's controls record"},
            {real_->audioObject, &m.audioObject, "audio object"},
            {real_->radioTuner, m.tuner, "radio tuner"},
        };
        const Expected& want = expected[static_cast<int>(kind)];
        if (in.self != want.address || want.address == 0) {
            in.process.Fail(std::string(routine) + " was called with ECX " + Hex(in.self) + ", where the host expects its " +
                            want.name + " at " + Hex(want.address));
            return nullptr;
        }
        return want.native;
    }
    bool SpriteSlot(const RoutineInputs& in, const char* routine) override {
        std::uint32_t protection = 0;
        const bool inImage = in.self >= kHostImageBase && in.self < kHostImageEnd;
        if (in.self == 0 || inImage || !in.process.ProtectionAt(in.self, &protection) || (protection & 2) == 0) {
            in.process.Fail(std::string(routine) + " was called with ECX " + Hex(in.self) +
                            ", where the host expects a sprite slot in writable memory");
            return false;
        }
        return true;
    }
    std::string HostPath(const std::string& modulePath) const override { return modulePath; }
    std::int16_t (*KeyStateFunction() const)(std::int32_t) {
        return host_ != nullptr ? host_->KeyStateFunction() : nullptr;
    }

    // A thunk of the image: a host routine row, an event routine of the host or another module's hook.
    std::uint32_t Routine(std::uint32_t number, std::uint32_t self, const std::uint32_t* arguments) {
        SyncToHost();
        std::uint32_t result = 0;
        if (real_ == nullptr) {
        } else if (number >= game32::kEventThunks) {
            result = EventRoutine(number - game32::kEventThunks);
        } else {
            std::uint32_t index = 0;
            for (const HostRoutine& row : real::kHostRoutineRows) {
                if (index++ != number) continue;
                const bool thiscall = (real_->routines.*row.realRoutine).convention != real::RealConvention::Cdecl;
                NativeCaller caller(arguments, &failure_);
                result = row.work(*this, RoutineInputs{caller, thiscall ? self : 0, 0});
            }
        }
        SyncToImage();
        return result;
    }

private:
    // The view of the real layout the program's log reads.
    class View final : public EmulatedModule {
    public:
        explicit View(GameModule& game) : game_(game) {}
        void (*StationNameRoutine())() override { return game_.StationNameRoutine(); }
        volatile std::int32_t* OwnDisplayFlag() override { return game_.OwnDisplayFlag(); }
        bool Load(SimHost&, const std::string&, const std::vector<std::uint8_t>&, const std::string&,
                  std::string* error) override {
            *error = "the game process loads its module itself";
            return false;
        }
        bool WriteHostImage(SimHost&, const std::string&, std::string* error) override {
            *error = "the game process runs its image";
            return false;
        }
        bool Redirected() const override { return game_.redirected_; }
        bool KitBinds(std::string* refused) const override {
            *refused = game_.refused_;
            return game_.kitBinds_;
        }
        void Unload() override { game_.Unload(); }
        bool UnloadWhileRunning() override { return game_.FreeWhileRunning(); }
        const std::string& Failure() const override { return game_.failure_; }
        bool ReadHostMemory(std::uint32_t address, void* out, std::size_t size) const override {
            if (!Accessible(address, size, 1)) return false;
            std::memcpy(out, reinterpret_cast<const void*>(address), size);
            return true;
        }
        bool WriteHostMemory(std::uint32_t address, const void* data, std::size_t size) override {
            std::string why;
            return game_.WriteImage(address, data, size, &why);
        }
        std::uint32_t CalleeCalls(HostCallee callee) const override { return game_.calls_[static_cast<int>(callee)]; }
        const std::vector<HostCallee>& CalleeOrder() const override { return game_.order_; }
        std::uint32_t LastStartupResult() const override { return game_.lastStartupResult_; }
        void SetStartupAnswer(std::uint8_t answer) override { game_.options_.startupAnswer = answer; }
        bool ChainForeignFrameHook(std::string* error) override {
            *error = "the game process lays out another module's hook before the module loads (--foreign-frame-hook)";
            return false;
        }
        bool CallHostRoutine(std::uint32_t, std::uint32_t, const std::vector<std::uint32_t>&, std::uint32_t,
                             std::uint32_t*) override {
            return false;
        }

    private:
        GameModule& game_;
    };

    static std::string SystemMessage(DWORD code) { return Win32SystemMessage(code); }

    const std::uint8_t* Site() const {
        return reinterpret_cast<const std::uint8_t*>(StationNameSite(host_->Edition(), host_->Link().build));
    }
    std::uint32_t TwoDimensionalPass() const {
        return real_ != nullptr ? real_->twoDimensionalPass : StationNameSite(host_->Edition(), host_->Link().build);
    }

    // Bytes written into the image whatever its protection, as the host's own start-up would.
    bool WriteImage(std::uint32_t address, const void* data, std::size_t size, std::string* why) {
        DWORD old = 0;
        void* at = reinterpret_cast<void*>(address);
        if (!VirtualProtect(at, size, PAGE_EXECUTE_READWRITE, &old)) {
            *why = "the host's image at " + Hex(address) + " cannot be written: " + SystemMessage(GetLastError());
            return false;
        }
        std::memcpy(at, data, size);
        VirtualProtect(at, size, old, &old);
        FlushInstructionCache(GetCurrentProcess(), at, size);
        return true;
    }

    void SyncToImage() {
        for (const real::RealMirror& mirror : mirrors_)
            std::memcpy(reinterpret_cast<void*>(mirror.address), mirror.native, mirror.size);
    }
    void SyncToHost() {
        for (const real::RealMirror& mirror : mirrors_)
            std::memcpy(mirror.native, reinterpret_cast<const void*>(mirror.address), mirror.size);
    }

    // Calls a routine of the image as the host's own code does (cdecl, one argument).
    void CallImage(std::uint32_t routine, std::uint32_t argument, const char* what) {
        if (!failure_.empty()) return;
        SyncToImage();
        {
            Watched watched(what);
            reinterpret_cast<void(__cdecl*)(std::uint32_t)>(routine)(argument);
        }
        SyncToHost();
    }
    // The routine holding the moment's call, given the moment as its argument.
    void CallMoment(RealEvent moment) {
        static constexpr const char* kWhat[real::kRealEvents] = {
            "the renderer start-up call", "the frame-processing call", "the renderer shut-down call"};
        if (real_ == nullptr) return;
        auto* result = reinterpret_cast<volatile std::uint32_t*>(game32::kStartupResult);
        if (moment == RealEvent::RendererStartup) *result = 0;
        CallImage(EventOf(*real_, moment).routine, static_cast<std::uint32_t>(moment), kWhat[static_cast<int>(moment)]);
        if (moment == RealEvent::RendererStartup) lastStartupResult_ = *result;
    }
    // The host's own routines of the three events, and another module's hook.
    std::uint32_t EventRoutine(std::uint32_t event) {
        const auto callee = static_cast<HostCallee>(event);
        ++calls_[event];
        if (order_.size() < 4096) order_.push_back(callee);
        if (event >= static_cast<std::uint32_t>(real::kRealEvents)) return 0;
        if (real_->enginePointer != 0) {
            auto* engine = reinterpret_cast<std::uint32_t*>(real_->enginePointer);
            if (callee == HostCallee::RendererStartup) *engine = real_->engineBlock;
            if (callee == HostCallee::RendererShutdown) *engine = 0;
        }
        return callee == HostCallee::RendererStartup ? kResultGarbage | options_.startupAnswer : 0u;
    }

    std::filesystem::path file_;
    HostLayoutOptions options_;
    const RealBuild* real_;
    View view_;
    SimHost* host_ = nullptr;
    std::vector<real::RealMirror> mirrors_;
    HMODULE module_ = nullptr;
    bool held_ = false;
    bool redirected_ = false;
    bool kitBinds_ = false;
    std::string refused_;
    std::string failure_;
    std::uint32_t calls_[4] = {};
    std::vector<HostCallee> order_;
    std::uint32_t lastStartupResult_ = 0;
};

SHORT WINAPI ScriptKeyState(int key) {
    auto* answer = current != nullptr ? current->KeyStateFunction() : nullptr;
    return answer != nullptr ? answer(key) : 0;
}
bool KeyStatePresent() { return current != nullptr && current->KeyStateFunction() != nullptr; }

// The host link of the game process: filled by the SimHost, published nowhere.
HostLink gameLink;

}  // namespace

std::unique_ptr<LoadedModule> OpenGameModule(const std::filesystem::path& file, const HostLayoutOptions& options,
                                             Edition edition, std::int32_t build, std::string*) {
    return std::make_unique<GameModule>(file, options, edition, build);
}

extern "C" std::uint32_t RadioSliderHostRoutine(std::uint32_t number, std::uint32_t self, const std::uint32_t* arguments) {
    return current != nullptr ? current->Routine(number, self, arguments) : 0;
}

extern "C" void RadioSliderGameMain() {
    // No dialog of the system or of wine for a fault or a missing file: the run says what happened.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(&OnFault);
    AddVectoredExceptionHandler(1, &OnFirstChance);
    WatchModuleFiles();
    CloseHandle(CreateThread(nullptr, 0, &Watchdog, nullptr, 0, nullptr));
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // In the system's code page, as the C runtime gives a program its arguments
    // (and as its file calls read narrow paths).
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_ACP, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    static volatile std::int32_t unused = 0;
    const HostCode code{[](Edition, std::int32_t) -> void (*)() { return nullptr; }, &unused, &gameLink};
    const int status = RunSimProgram(count, argv.data(), code);
    std::fflush(nullptr);
    // The launcher bounds what is left: the modules' part of the process's end.
    wchar_t handle[32] = {};
    if (GetEnvironmentVariableW(game32::kEndingEventVariable, handle, 32) != 0)
        SetEvent(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoul(handle, nullptr, 10))));
    ExitProcess(static_cast<UINT>(status));
}
