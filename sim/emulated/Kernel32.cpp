// kernel32 as an emulated module sees it: modules and their handles, the
// last error, thread-local slots, page protections, the settings file and
// files read whole, through the project's Linux stand-ins of the Windows calls.
#include <algorithm>
#include <cstdint>
#include <string>

#include "kit/HostLink.h"
#include "platform/Platform.h"
#include "sim/emulated/SystemHandlers.h"

namespace emulated {
namespace {

// Handles of the binary files the module opens with CreateFileA: in unmapped memory.
constexpr std::uint32_t kBinaryFileHandles = 0xF1000000;
constexpr std::uint32_t kInvalidHandle = 0xFFFFFFFF;
constexpr std::uint32_t kGenericRead = 0x80000000;
constexpr std::uint32_t kOpenExisting = 3;
constexpr std::uint32_t kFileBegin = 0;
constexpr std::uint32_t kFileTypeDisk = 1;

constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorModNotFound = 126;
constexpr std::uint32_t kErrorProcNotFound = 127;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kErrorInvalidAddress = 487;
constexpr std::uint32_t kErrorNoAccess = 998;

// Windows page protections and the emulator's.
struct Protection {
    std::uint32_t windows;
    std::uint32_t emulated;
};
constexpr Protection kProtections[] = {
    {0x01, 0},
    {0x02, kRead},
    {0x04, kRead | kWrite},
    {0x08, kRead | kWrite},
    {0x10, kExecute},
    {0x20, kRead | kExecute},
    {0x40, kRead | kWrite | kExecute},
    {0x80, kRead | kWrite | kExecute},
};

bool EmulatedProtection(std::uint32_t windows, std::uint32_t* emulated) {
    for (const Protection& p : kProtections)
        if (p.windows == (windows & 0xFF)) {
            *emulated = p.emulated;
            return true;
        }
    return false;
}

std::uint32_t WindowsProtection(std::uint32_t emulated) {
    for (const Protection& p : kProtections)
        if (p.emulated == emulated) return p.windows;
    return 0x01;
}

}  // namespace

struct SystemLibrary::Kernel32 : SystemLibrary::Handlers {
    static std::uint32_t CreateSemaphore(S& s) { return s.nextHandle_++; }
    static std::uint32_t FlushInstructionCache(S&) { return 1; }
    static std::uint32_t GetCurrentProcess(S&) { return 0xFFFFFFFF; }
    static std::uint32_t GetLastError(S& s) {
        std::uint32_t code = 0;
        s.process_.ReadU32(addresses::kThreadBlock + addresses::kLastError, &code);
        return code;
    }
    static std::uint32_t SetLastErrorCall(S& s) {
        s.SetLastError(s.Argument(0));
        return 0;
    }

    static std::uint32_t GetFileAttributes(S& s) {
        const std::string path = s.Text(s.Argument(0), "GetFileAttributesA's path");
        if (s.process_.Failed()) return 0;
        const std::uint32_t attributes = Platform::FileAttributes(NativePath(path).c_str());
        if (attributes == Platform::kInvalidFileAttributes) s.SetLastError(kErrorFileNotFound);
        return attributes;
    }

    static std::uint32_t DeleteFile(S& s) {
        const std::string path = s.Text(s.Argument(0), "DeleteFileA's path");
        if (s.process_.Failed()) return 0;
        if (Platform::RemoveFile(NativePath(path).c_str())) return 1;
        s.SetLastError(kErrorFileNotFound);
        return 0;
    }

    static std::uint32_t GetPrivateProfileInt(S& s) {
        const std::string section = s.Text(s.Argument(0), "GetPrivateProfileIntA's section");
        const std::string key = s.Text(s.Argument(1), "GetPrivateProfileIntA's key");
        const std::string path = s.Text(s.Argument(3), "GetPrivateProfileIntA's file name");
        if (s.process_.Failed()) return 0;
        return static_cast<std::uint32_t>(Platform::ReadProfileInt(
            section.c_str(), key.c_str(), static_cast<std::int32_t>(s.Argument(2)), NativePath(path).c_str()));
    }

    static std::uint32_t WritePrivateProfileString(S& s) {
        const std::string section = s.Text(s.Argument(0), "WritePrivateProfileStringA's section");
        const std::string key = s.Text(s.Argument(1), "WritePrivateProfileStringA's key");
        const std::string text = s.Text(s.Argument(2), "WritePrivateProfileStringA's value");
        const std::string path = s.Text(s.Argument(3), "WritePrivateProfileStringA's file name");
        if (s.process_.Failed()) return 0;
        return Platform::WriteProfileText(section.c_str(), key.c_str(), text.c_str(), NativePath(path).c_str()) ? 1 : 0;
    }

    static std::uint32_t ModuleHandle(S& s, std::uint32_t nameAddress, bool wide) {
        if (nameAddress == 0) return s.host_.imageBase;
        std::string name;
        const bool read = wide ? s.process_.ReadWideText(nameAddress, 260, &name)
                               : s.process_.ReadText(nameAddress, 260, &name);
        if (!read) {
            s.SetLastError(kErrorInvalidParameter);
            return 0;
        }
        name = Lower(name);
        if (name.find('.') == std::string::npos) name += ".dll";
        if (const Library* library = LibraryNamed(name)) return library->handle;
        if (!s.moduleFile_.empty() && name == Lower(s.moduleFile_)) return s.moduleBase_;
        s.SetLastError(kErrorModNotFound);
        return 0;
    }
    static std::uint32_t GetModuleHandleA(S& s) { return ModuleHandle(s, s.Argument(0), false); }
    static std::uint32_t GetModuleHandleW(S& s) { return ModuleHandle(s, s.Argument(0), true); }

    // GetModuleHandleExW(flags, name or address, module out): with the
    // from-address flag the module whose image holds the address (the
    // module's own only); with the pin flag that module stays loaded until the
    // process ends, whatever unloads it later.
    static std::uint32_t GetModuleHandleEx(S& s) {
        constexpr std::uint32_t kPin = 0x1, kFromAddress = 0x4;
        const std::uint32_t flags = s.Argument(0), name = s.Argument(1), out = s.Argument(2);
        if (out == 0) {
            s.SetLastError(kErrorInvalidParameter);
            return 0;
        }
        std::uint32_t module = 0;
        if ((flags & kFromAddress) != 0) {
            if (s.moduleSize_ != 0 && name - s.moduleBase_ < s.moduleSize_) module = s.moduleBase_;
            else s.SetLastError(kErrorModNotFound);
        } else {
            module = ModuleHandle(s, name, true);
        }
        if (!s.process_.WriteU32(out, module)) {
            s.process_.Fail("GetModuleHandleExW was given a result in unmapped memory at " + pe::HexAddress(out));
            return 0;
        }
        if (module == 0) return 0;
        if ((flags & kPin) != 0 && module == s.moduleBase_) s.pinned_ = true;
        return 1;
    }

    static std::uint32_t LoadLibrary(S& s) {
        s.SetLastError(kErrorModNotFound);
        return 0;
    }

    static std::uint32_t GetModuleFileName(S& s) {
        const std::uint32_t module = s.Argument(0), buffer = s.Argument(1), size = s.Argument(2);
        std::string path;
        if (module == 0 || module == s.host_.imageBase) path = s.host_.programPath;
        else if (module == s.moduleBase_) path = WindowsPath(s.moduleFile_);
        else {
            s.SetLastError(kErrorModNotFound);
            return 0;
        }
        if (size == 0) {
            s.SetLastError(kErrorInsufficientBuffer);
            return 0;
        }
        // A cut name is cut to size - 1 characters and ended, as current Windows does.
        const std::uint32_t copied = std::min<std::uint32_t>(static_cast<std::uint32_t>(path.size()), size - 1);
        const std::string ended = path.substr(0, copied) + '\0';
        if (!Store(s, "buffer", buffer, ended.data(), ended.size())) return 0;
        if (copied < path.size()) {
            s.SetLastError(kErrorInsufficientBuffer);
            return size;
        }
        return copied;
    }

    static std::uint32_t GetProcAddress(S& s) {
        const std::uint32_t module = s.Argument(0), nameAddress = s.Argument(1);
        if (nameAddress < 0x10000) {  // by ordinal: none is offered
            s.SetLastError(kErrorProcNotFound);
            return 0;
        }
        const std::string name = s.Text(nameAddress, "GetProcAddress's function name");
        if (s.process_.Failed()) return 0;
        std::uint32_t found = 0;
        if (module == s.host_.imageBase && name == kHostLinkSymbol) {
            found = s.host_.hostLinkAddress;
        } else if (module == kUser32Handle && name == "GetKeyState") {
            // The host's keyboard as it is now; a module that found the function keeps it.
            s.keyState_ = s.host_.keyStateFunction(s.host_.keyStateContext);
            found = s.keyState_ != nullptr ? s.keyStateStub_ : 0;
        } else if (const Library* library = LibraryAt(module)) {
            found = s.StubOf(*library, name);
        }
        if (found == 0) s.SetLastError(kErrorProcNotFound);
        return found;
    }

    static std::uint32_t TlsAlloc(S& s) {
        for (std::uint32_t slot = 0; slot < 64; ++slot)
            if ((s.tlsUsed_ & (std::uint64_t{1} << slot)) == 0) {
                s.tlsUsed_ |= std::uint64_t{1} << slot;
                s.process_.WriteU32(addresses::kThreadBlock + addresses::kTlsSlots + 4 * slot, 0);
                return slot;
            }
        return 0xFFFFFFFF;
    }
    static std::uint32_t TlsFree(S& s) {
        const std::uint32_t slot = s.Argument(0);
        if (slot >= 64) return 0;
        s.tlsUsed_ &= ~(std::uint64_t{1} << slot);
        return 1;
    }
    static std::uint32_t TlsGetValue(S& s) {
        const std::uint32_t slot = s.Argument(0);
        std::uint32_t value = 0;
        if (slot >= 64) {
            s.SetLastError(kErrorInvalidParameter);
            return 0;
        }
        s.process_.ReadU32(addresses::kThreadBlock + addresses::kTlsSlots + 4 * slot, &value);
        s.SetLastError(0);
        return value;
    }
    static std::uint32_t TlsSetValue(S& s) {
        const std::uint32_t slot = s.Argument(0);
        if (slot >= 64) return 0;
        return s.process_.WriteU32(addresses::kThreadBlock + addresses::kTlsSlots + 4 * slot, s.Argument(1)) ? 1 : 0;
    }

    static std::uint32_t VirtualProtect(S& s) {
        const std::uint32_t address = s.Argument(0), size = s.Argument(1), wanted = s.Argument(2),
                            oldOut = s.Argument(3);
        std::uint32_t now = 0, next = 0;
        if (!EmulatedProtection(wanted, &next)) {
            s.SetLastError(kErrorInvalidParameter);
            return 0;
        }
        std::uint32_t last = 0;
        if (!s.process_.ProtectionAt(address + (size == 0 ? 0 : size - 1), &last) ||
            !s.process_.ProtectionAt(address, &now)) {
            s.SetLastError(kErrorInvalidAddress);
            return 0;
        }
        if (!s.process_.WriteU32(oldOut, WindowsProtection(now))) {
            s.SetLastError(kErrorNoAccess);
            return 0;
        }
        if (!s.process_.Protect(address, size == 0 ? 1 : size, next)) {
            s.SetLastError(kErrorInvalidAddress);
            return 0;
        }
        return 1;
    }

    // Binary files, read only: CreateFileA, GetFileType, GetFileSizeEx,
    // SetFilePointerEx, ReadFile and CloseHandle on our Linux stand-ins.
    static SystemLibrary::BinaryFile* BinaryFileOf(S& s, std::uint32_t handle) {
        const std::uint32_t index = (handle - kBinaryFileHandles) / 4;
        if (handle < kBinaryFileHandles || index >= s.binaryFiles_.size() || s.binaryFiles_[index].file == nullptr)
            return nullptr;
        return &s.binaryFiles_[index];
    }
    static Platform::BinaryFile* Opened(SystemLibrary::BinaryFile* file) {
        return static_cast<Platform::BinaryFile*>(file->file);
    }
    static std::uint32_t CreateFile(S& s) {
        const std::string path = s.Text(s.Argument(0), "CreateFileA's path");
        if (s.process_.Failed()) return kInvalidHandle;
        if (s.Argument(1) != kGenericRead || s.Argument(4) != kOpenExisting) {
            s.process_.Fail("the module called CreateFileA for other than reading an existing file, which the emulated "
                            "host does not provide");
            return kInvalidHandle;
        }
        Platform::BinaryFile* file = Platform::OpenBinaryFile(NativePath(path).c_str());
        if (file == nullptr) {
            s.SetLastError(kErrorFileNotFound);
            return kInvalidHandle;
        }
        s.binaryFiles_.push_back({file, 0});
        return kBinaryFileHandles + static_cast<std::uint32_t>(s.binaryFiles_.size() - 1) * 4;
    }
    static std::uint32_t GetFileType(S& s) { return BinaryFileOf(s, s.Argument(0)) != nullptr ? kFileTypeDisk : 0; }
    static std::uint32_t GetFileSizeEx(S& s) {
        SystemLibrary::BinaryFile* file = BinaryFileOf(s, s.Argument(0));
        if (file == nullptr) return 0;
        const std::uint64_t size = Platform::BinaryFileSize(Opened(file));
        return Store(s, "size", s.Argument(1), &size, sizeof size) ? 1 : 0;
    }
    static std::uint32_t SetFilePointerEx(S& s) {
        SystemLibrary::BinaryFile* file = BinaryFileOf(s, s.Argument(0));
        if (file == nullptr || s.Argument(4) != kFileBegin || s.Argument(3) != 0) return 0;
        file->position = std::uint64_t{s.Argument(2)} << 32 | s.Argument(1);
        return 1;
    }
    // The whole buffer the module names is checked, as Windows checks it
    // before reading; then the file is read into it in pieces.
    static std::uint32_t ReadFile(S& s) {
        SystemLibrary::BinaryFile* file = BinaryFileOf(s, s.Argument(0));
        const std::uint32_t buffer = s.Argument(1), asked = s.Argument(2);
        if (file == nullptr || s.Argument(4) != 0) return 0;
        if (!Reachable(s, "buffer", buffer, asked, kWrite)) return 0;
        const std::uint64_t size = Platform::BinaryFileSize(Opened(file));
        const std::uint64_t left = file->position < size ? size - file->position : 0;
        const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(asked, left));
        std::uint8_t piece[kPiece];
        for (std::uint32_t done = 0; done < count;) {
            const std::uint32_t length = std::min(kPiece, count - done);
            if (!Platform::ReadBlock(Opened(file), file->position + done, piece, length)) return 0;
            s.process_.Write(buffer + done, piece, length);
            done += length;
        }
        if (!Store(s, "count of bytes read", s.Argument(3), &count, sizeof count)) return 0;
        file->position += count;
        return 1;
    }
    static std::uint32_t CloseHandle(S& s) {
        if (SystemLibrary::BinaryFile* file = BinaryFileOf(s, s.Argument(0))) {
            Platform::CloseBinaryFile(Opened(file));
            file->file = nullptr;
        }
        return 1;
    }
};

namespace {

using K = SystemLibrary::Kernel32;

// stdcall: each pops its arguments.
constexpr SystemLibrary::Function kFunctions[] = {
    {"CloseHandle", 4, &K::CloseHandle},
    {"CreateFileA", 28, &K::CreateFile},
    {"CreateSemaphoreW", 16, &K::CreateSemaphore},
    {"DeleteCriticalSection", 4, &K::Zero},
    {"DeleteFileA", 4, &K::DeleteFile},
    {"EnterCriticalSection", 4, &K::Zero},
    {"FlushInstructionCache", 12, &K::FlushInstructionCache},
    {"FreeLibrary", 4, &K::One},
    {"GetCurrentProcess", 0, &K::GetCurrentProcess},
    {"GetCurrentThreadId", 0, &K::One},
    {"GetFileAttributesA", 4, &K::GetFileAttributes},
    {"GetFileSizeEx", 8, &K::GetFileSizeEx},
    {"GetFileType", 4, &K::GetFileType},
    {"GetLastError", 0, &K::GetLastError},
    {"GetModuleFileNameA", 12, &K::GetModuleFileName},
    {"GetModuleHandleA", 4, &K::GetModuleHandleA},
    {"GetModuleHandleW", 4, &K::GetModuleHandleW},
    {"GetModuleHandleExW", 12, &K::GetModuleHandleEx},
    {"GetPrivateProfileIntA", 16, &K::GetPrivateProfileInt},
    {"GetProcAddress", 8, &K::GetProcAddress},
    {"InitializeCriticalSection", 4, &K::Zero},
    {"LeaveCriticalSection", 4, &K::Zero},
    {"LoadLibraryA", 4, &K::LoadLibrary},
    {"LoadLibraryW", 4, &K::LoadLibrary},
    {"ReadFile", 20, &K::ReadFile},
    {"ReleaseSemaphore", 12, &K::One},
    {"SetFilePointerEx", 20, &K::SetFilePointerEx},
    {"SetLastError", 4, &K::SetLastErrorCall},
    {"Sleep", 4, &K::Zero},
    {"TlsAlloc", 0, &K::TlsAlloc},
    {"TlsFree", 4, &K::TlsFree},
    {"TlsGetValue", 4, &K::TlsGetValue},
    {"TlsSetValue", 8, &K::TlsSetValue},
    {"VirtualProtect", 16, &K::VirtualProtect},
    {"WaitForSingleObject", 8, &K::Zero},
    {"WritePrivateProfileStringA", 16, &K::WritePrivateProfileString},
};

}  // namespace

const SystemLibrary::Library kKernel32Library = {
    .name = "kernel32.dll",
    .handle = kKernel32Handle,
    .functions = kFunctions,
    .install = nullptr,
    .data = nullptr,
};

}  // namespace emulated
