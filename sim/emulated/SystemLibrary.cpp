#include "sim/emulated/SystemLibrary.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/HostLink.h"
#include "platform/Platform.h"
#include "sim/emulated/Hex.h"

namespace emulated {
namespace {

// Where the C runtime's data and the heap live.
constexpr std::uint32_t kRuntimeData = 0x00310000;
constexpr std::uint32_t kHeapBase = 0x02000000;
constexpr std::uint32_t kHeapSize = 0x01000000;

// Module handles of the system libraries: known addresses with nothing mapped
// there, so that a module that reads them stops with the address.
constexpr std::uint32_t kKernel32 = 0x7C800000;
constexpr std::uint32_t kUser32 = 0x7E410000;
constexpr std::uint32_t kMsvcrt = 0x77C10000;

// FILE pointers the module gets from fopen: handles in unmapped memory.
constexpr std::uint32_t kFileHandles = 0xF0000000;
constexpr std::uint32_t kFileStructSize = 32;  // msvcrt's FILE, for _iob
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

// _initterm(begin, end) as real code: it calls back into the module, which a
// stub cannot do from the host side.
//   push esi; push edi; mov esi,[esp+12]; mov edi,[esp+16]
//   next: cmp esi,edi; jae done; mov eax,[esi]; test eax,eax; jz skip; call eax
//   skip: add esi,4; jmp next
//   done: pop edi; pop esi; ret
constexpr std::uint8_t kInitTermCode[] = {
    0x56, 0x57, 0x8B, 0x74, 0x24, 0x0C, 0x8B, 0x7C, 0x24, 0x10,  // 0: the two saved registers and the bounds
    0x39, 0xFE, 0x73, 0x0D,                                      // 10: next
    0x8B, 0x06, 0x85, 0xC0, 0x74, 0x02, 0xFF, 0xD0,              // 14
    0x83, 0xC6, 0x04, 0xEB, 0xEF,                                // 22: skip
    0x5F, 0x5E, 0xC3};                                           // 27: done

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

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

// A system function: its module (lower case), name, the bytes its convention
// pops on return, and the host-side work.
struct SystemLibrary::Function {
    const char* module;
    const char* name;
    std::uint16_t popBytes;
    std::uint32_t (*handler)(SystemLibrary& system);
};

struct SystemLibrary::Handlers {
    using S = SystemLibrary;

    static std::uint32_t Zero(S&) { return 0; }
    static std::uint32_t One(S&) { return 1; }

    // kernel32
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
        if (name == "kernel32.dll") return kKernel32;
        if (name == "user32.dll") return kUser32;
        if (name == "msvcrt.dll") return kMsvcrt;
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
            s.process_.Fail("GetModuleHandleExW was given a result in unmapped memory at " + HexAddress(out));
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
        } else if (module == kUser32 && name == "GetKeyState") {
            // The host's keyboard as it is now; a module that found the function keeps it.
            s.keyState_ = s.host_.keyStateFunction(s.host_.keyStateContext);
            found = s.keyState_ != nullptr ? s.keyStateStub_ : 0;
        } else {
            const char* library = module == kKernel32 ? "kernel32.dll" : module == kUser32 ? "user32.dll"
                                                    : module == kMsvcrt ? "msvcrt.dll" : nullptr;
            if (library != nullptr) {
                const auto stub = s.stubs_.find(std::string(library) + "!" + name);
                if (stub != s.stubs_.end()) found = stub->second;
            }
        }
        if (found == 0) s.SetLastError(kErrorProcNotFound);
        return found;
    }

    static std::uint32_t GetKeyState(S& s) {
        const std::int16_t state = s.keyState_(static_cast<std::int32_t>(s.Argument(0)));
        // A SHORT result: the upper half of EAX is not part of it.
        return 0xA5A50000u | static_cast<std::uint16_t>(state);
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

    // user32
    static std::uint32_t MessageBox(S& s) {
        const std::string text = s.Text(s.Argument(1), "MessageBoxA's text");
        const std::string caption = s.Text(s.Argument(2), "MessageBoxA's caption");
        if (s.process_.Failed()) return 0;
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return 1;  // IDOK
    }

    // msvcrt
    static std::uint32_t Errno(S&) { return addresses::kErrno; }
    static std::uint32_t Abort(S& s) {
        s.process_.Fail("the module called abort");
        return 0;
    }
    static std::uint32_t AmsgExit(S& s) {
        s.process_.Fail("the module's C runtime gave up with message " + std::to_string(s.Argument(0)));
        return 0;
    }

    static std::uint32_t Malloc(S& s) { return s.heap_.Allocate(s.Argument(0)); }
    static std::uint32_t Calloc(S& s) {
        const std::uint64_t total = std::uint64_t{s.Argument(0)} * s.Argument(1);
        if (total > 0xFFFFFFFFull) return 0;
        const std::uint32_t block = s.heap_.Allocate(static_cast<std::uint32_t>(total));
        if (block != 0) Fill(s, block, 0, total);
        return block;
    }
    static std::uint32_t Free(S& s) {
        const std::uint32_t block = s.Argument(0);
        if (block != 0 && !s.heap_.Free(block)) s.process_.Fail("the module freed " + HexAddress(block) + ", which is no heap block");
        return 0;
    }
    static std::uint32_t Realloc(S& s) {
        const std::uint32_t block = s.Argument(0), size = s.Argument(1);
        if (block == 0) return s.heap_.Allocate(size);
        std::uint32_t old = 0;
        if (!s.heap_.SizeOf(block, &old)) {
            s.process_.Fail("the module reallocated " + HexAddress(block) + ", which is no heap block");
            return 0;
        }
        if (size == 0) {
            s.heap_.Free(block);
            return 0;
        }
        const std::uint32_t moved = s.heap_.Allocate(size);
        if (moved == 0) return 0;
        Copy(s, moved, block, std::min(old, size));
        s.heap_.Free(block);
        return moved;
    }

    // Memory and string functions over emulated memory. Every range a
    // function is given is checked against the emulated process's memory
    // before anything is read or written, and a range that is not all there
    // stops the run, as the real function would fault; the host then copies
    // in pieces of a fixed size, never as much as the module names at once.
    // Functions that stop at a byte they find (memchr, strncmp, strncpy's
    // source) read as far as they get, as C defines them.
    static constexpr std::uint32_t kPiece = 16 * 1024;

    // How much of a range lies in memory with the access, from its start.
    struct Reach {
        std::uint64_t length;   // bytes from the start that may be accessed
        bool whole;             // all of the range
        bool mapped;            // where it stops, memory without the access lies (else none)
    };
    static Reach ReachOf(S& s, std::uint32_t address, std::uint64_t size, std::uint32_t access) {
        std::uint64_t at = 0;
        bool mapped = false;
        if (!s.process_.FirstInaccessible(address, size, access, &at, &mapped)) return {size, true, false};
        return {at - address, false, mapped};
    }
    // Stops the run for a range that leaves memory: the function, what the
    // range is to it, where it starts and where it leaves.
    static void FailRange(S& s, const char* what, std::uint32_t address, std::uint64_t size, const Reach& reach,
                          std::uint32_t access) {
        const std::uint64_t at = std::uint64_t{address} + reach.length;
        const std::string where =
            at > 0xFFFFFFFFull ? std::string("runs past the end of the address space")
            : reach.mapped     ? std::string("runs into ") + (access == kWrite ? "write-protected" : "unreadable") +
                                     " memory at " + HexAddress(static_cast<std::uint32_t>(at))
                               : "runs into unmapped memory at " + HexAddress(static_cast<std::uint32_t>(at));
        s.process_.Fail(s.process_.StubName() + "'s " + what + " (" + std::to_string(size) + " bytes at " +
                        HexAddress(address) + ") " + where);
    }
    static bool Reachable(S& s, const char* what, std::uint32_t address, std::uint64_t size, std::uint32_t access) {
        const Reach reach = ReachOf(s, address, size, access);
        if (!reach.whole) FailRange(s, what, address, size, reach, access);
        return reach.whole;
    }
    static bool Store(S& s, const char* what, std::uint32_t address, const void* data, std::size_t size) {
        return Reachable(s, what, address, size, kWrite) && s.process_.Write(address, data, size);
    }
    // Copies within emulated memory, in pieces, as memmove does: from the
    // end where the destination overlaps the source from above.
    static void Copy(S& s, std::uint32_t to, std::uint32_t from, std::uint64_t size) {
        std::uint8_t piece[kPiece];
        const bool backward = to > from && to - from < size;
        for (std::uint64_t done = 0; done < size;) {
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPiece, size - done));
            const std::uint32_t offset = static_cast<std::uint32_t>(backward ? size - done - count : done);
            s.process_.Read(from + offset, piece, count);
            s.process_.Write(to + offset, piece, count);
            done += count;
        }
    }
    static void Fill(S& s, std::uint32_t to, std::uint8_t value, std::uint64_t size) {
        std::uint8_t piece[kPiece];
        std::memset(piece, value, sizeof piece);
        for (std::uint64_t done = 0; done < size;) {
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPiece, size - done));
            s.process_.Write(to + static_cast<std::uint32_t>(done), piece, count);
            done += count;
        }
    }

    static std::uint32_t Memcpy(S& s) {
        const std::uint32_t to = s.Argument(0), from = s.Argument(1), size = s.Argument(2);
        if (Reachable(s, "source", from, size, kRead) && Reachable(s, "destination", to, size, kWrite))
            Copy(s, to, from, size);
        return to;
    }
    static std::uint32_t Memset(S& s) {
        const std::uint32_t to = s.Argument(0), size = s.Argument(2);
        if (Reachable(s, "destination", to, size, kWrite)) Fill(s, to, static_cast<std::uint8_t>(s.Argument(1)), size);
        return to;
    }
    static std::uint32_t Memcmp(S& s) {
        const std::uint32_t a = s.Argument(0), b = s.Argument(1), size = s.Argument(2);
        if (!Reachable(s, "first block", a, size, kRead) || !Reachable(s, "second block", b, size, kRead)) return 0;
        std::uint8_t pieceA[kPiece], pieceB[kPiece];
        for (std::uint32_t done = 0; done < size;) {
            const std::uint32_t count = std::min(kPiece, size - done);
            s.process_.Read(a + done, pieceA, count);
            s.process_.Read(b + done, pieceB, count);
            if (const int order = std::memcmp(pieceA, pieceB, count); order != 0) return static_cast<std::uint32_t>(order);
            done += count;
        }
        return 0;
    }
    static std::uint32_t Memchr(S& s) {
        const std::uint32_t from = s.Argument(0), size = s.Argument(2);
        const std::uint8_t wanted = static_cast<std::uint8_t>(s.Argument(1));
        const Reach reach = ReachOf(s, from, size, kRead);
        std::uint8_t piece[kPiece];
        for (std::uint64_t done = 0; done < reach.length;) {
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPiece, reach.length - done));
            s.process_.Read(from + static_cast<std::uint32_t>(done), piece, count);
            if (const void* found = std::memchr(piece, wanted, count))
                return from + static_cast<std::uint32_t>(done) +
                       static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(found) - piece);
            done += count;
        }
        if (!reach.whole) FailRange(s, "bytes", from, size, reach, kRead);
        return 0;
    }
    static std::uint32_t Strlen(S& s) { return static_cast<std::uint32_t>(s.Text(s.Argument(0), "strlen's text").size()); }
    static std::uint32_t Strcmp(S& s) {
        const std::string a = s.Text(s.Argument(0), "strcmp's text"), b = s.Text(s.Argument(1), "strcmp's text");
        return static_cast<std::uint32_t>(std::strcmp(a.c_str(), b.c_str()));
    }
    // At most size characters of each text, up to the first that differ or end both.
    static std::uint32_t Strncmp(S& s) {
        const std::uint32_t a = s.Argument(0), b = s.Argument(1), size = s.Argument(2);
        const Reach reachA = ReachOf(s, a, size, kRead), reachB = ReachOf(s, b, size, kRead);
        std::uint8_t pieceA[kPiece], pieceB[kPiece];
        for (std::uint64_t done = 0; done < size;) {
            const std::uint64_t room = std::min(reachA.length, reachB.length) - done;
            if (room == 0) {
                if (reachA.length == done) FailRange(s, "first text", a, size, reachA, kRead);
                else FailRange(s, "second text", b, size, reachB, kRead);
                return 0;
            }
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>({kPiece, size - done, room}));
            s.process_.Read(a + static_cast<std::uint32_t>(done), pieceA, count);
            s.process_.Read(b + static_cast<std::uint32_t>(done), pieceB, count);
            for (std::uint32_t i = 0; i < count; ++i) {
                if (pieceA[i] != pieceB[i]) return pieceA[i] < pieceB[i] ? 0xFFFFFFFFu : 1u;
                if (pieceA[i] == 0) return 0;
            }
            done += count;
        }
        return 0;
    }
    static std::uint32_t Strchr(S& s) {
        const std::string text = s.Text(s.Argument(0), "strchr's text");
        const char wanted = static_cast<char>(s.Argument(1));
        if (wanted == '\0') return s.Argument(0) + static_cast<std::uint32_t>(text.size());
        const std::size_t at = text.find(wanted);
        return at == std::string::npos ? 0 : s.Argument(0) + static_cast<std::uint32_t>(at);
    }
    // The source up to its end or size characters, then NULs up to size: the
    // whole destination is written, so it is checked whole first.
    static std::uint32_t Strncpy(S& s) {
        const std::uint32_t to = s.Argument(0), from = s.Argument(1), size = s.Argument(2);
        if (!Reachable(s, "destination", to, size, kWrite)) return to;
        const Reach reach = ReachOf(s, from, size, kRead);
        std::uint8_t piece[kPiece];
        for (std::uint64_t done = 0; done < size;) {
            if (done == reach.length) {
                FailRange(s, "source", from, size, reach, kRead);
                return to;
            }
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPiece, reach.length - done));
            s.process_.Read(from + static_cast<std::uint32_t>(done), piece, count);
            const auto* end = static_cast<const std::uint8_t*>(std::memchr(piece, 0, count));
            const std::uint32_t copied = end != nullptr ? static_cast<std::uint32_t>(end - piece) : count;
            s.process_.Write(to + static_cast<std::uint32_t>(done), piece, copied);
            done += copied;
            if (end != nullptr) {
                Fill(s, to + static_cast<std::uint32_t>(done), 0, size - done);
                break;
            }
        }
        return to;
    }

    // Text files: the module's FILE pointers are handles of the stand-ins' text files.
    static Platform::TextFile* File(S& s, std::uint32_t handle) {
        const std::uint32_t index = (handle - kFileHandles) / kFileStructSize;
        if (handle < kFileHandles || index >= s.files_.size() || s.files_[index] == nullptr) return nullptr;
        return static_cast<Platform::TextFile*>(s.files_[index]);
    }
    static ModuleStream* StandardStream(S& s, std::uint32_t handle) {
        if (handle == s.iob_ + kFileStructSize) return &s.stdout_;
        if (handle == s.iob_ + 2 * kFileStructSize) return &s.stderr_;
        return nullptr;
    }
    static std::uint32_t Fopen(S& s) {
        const std::string path = s.Text(s.Argument(0), "fopen's file name");
        const std::string mode = s.Text(s.Argument(1), "fopen's mode");
        if (s.process_.Failed()) return 0;
        if (mode != "rt" && mode != "wt" && mode != "r" && mode != "w") {
            s.process_.Fail("the module opened a file in mode \"" + mode + "\", which the emulated host does not provide");
            return 0;
        }
        Platform::TextFile* file = Platform::OpenTextFile(NativePath(path).c_str(), mode[0] == 'w');
        if (file == nullptr) return 0;
        s.files_.push_back(file);
        return kFileHandles + static_cast<std::uint32_t>(s.files_.size() - 1) * kFileStructSize;
    }
    static std::uint32_t Fgets(S& s) {
        const std::uint32_t buffer = s.Argument(0);
        const std::int32_t size = static_cast<std::int32_t>(s.Argument(1));
        Platform::TextFile* file = File(s, s.Argument(2));
        if (file == nullptr) {
            s.process_.Fail("fgets was given " + HexAddress(s.Argument(2)) + ", which is no open file");
            return 0;
        }
        if (size <= 0) return 0;
        // The line in pieces, each written ended after the one before: what a
        // single read of size - 1 characters would give. A piece's length is
        // found from its end, as a line may hold NULs: the reader ends it with
        // a NUL and leaves the marker bytes after it as they were.
        constexpr char kMarker = '\xFF';
        char piece[kPiece];
        for (std::uint32_t written = 0;;) {
            const int room = static_cast<int>(std::min<std::uint32_t>(kPiece, static_cast<std::uint32_t>(size) - written));
            std::memset(piece, kMarker, static_cast<std::size_t>(room));
            if (Platform::ReadTextLine(file, piece, room) == nullptr) return written == 0 ? 0 : buffer;
            std::uint32_t length = static_cast<std::uint32_t>(room) - 1;
            while (piece[length] == kMarker) --length;
            if (!Store(s, "buffer", buffer + written, piece, length + 1)) return 0;
            written += length;
            const bool lineEnded = piece[length - 1] == '\n' || static_cast<int>(length) < room - 1;
            if (lineEnded || written + 1 == static_cast<std::uint32_t>(size)) return buffer;
        }
    }
    static std::uint32_t Fputs(S& s) {
        const std::string text = s.Text(s.Argument(0), "fputs's text");
        if (s.process_.Failed()) return 0xFFFFFFFF;
        if (ModuleStream* stream = StandardStream(s, s.Argument(1))) {
            stream->Write(text.data(), text.size());
            return 0;
        }
        Platform::TextFile* file = File(s, s.Argument(1));
        if (file == nullptr) {
            s.process_.Fail("fputs was given " + HexAddress(s.Argument(1)) + ", which is no open file");
            return 0xFFFFFFFF;
        }
        return Platform::WriteText(file, text.c_str()) ? 0 : 0xFFFFFFFF;
    }
    static std::uint32_t Fwrite(S& s) {
        const std::uint32_t from = s.Argument(0);
        const std::uint64_t total = std::uint64_t{s.Argument(1)} * s.Argument(2);
        ModuleStream* stream = StandardStream(s, s.Argument(3));
        if (stream == nullptr) {
            s.process_.Fail("fwrite to a file is not provided by the emulated host");
            return 0;
        }
        if (!Reachable(s, "bytes", from, total, kRead)) return 0;
        std::uint8_t piece[kPiece];
        for (std::uint64_t done = 0; done < total;) {
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPiece, total - done));
            s.process_.Read(from + static_cast<std::uint32_t>(done), piece, count);
            stream->Write(piece, count);
            done += count;
        }
        return s.Argument(1) == 0 ? 0 : s.Argument(2);
    }
    static std::uint32_t Fputc(S& s) {
        if (ModuleStream* stream = StandardStream(s, s.Argument(1))) {
            const std::uint8_t c = static_cast<std::uint8_t>(s.Argument(0));
            stream->Write(&c, 1);
            return c;
        }
        s.process_.Fail("fputc to a file is not provided by the emulated host");
        return 0xFFFFFFFF;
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

    static std::uint32_t Fclose(S& s) {
        const std::uint32_t handle = s.Argument(0);
        Platform::TextFile* file = File(s, handle);
        if (file == nullptr) {
            s.process_.Fail("fclose was given " + HexAddress(handle) + ", which is no open file");
            return 0xFFFFFFFF;
        }
        s.files_[(handle - kFileHandles) / kFileStructSize] = nullptr;
        return Platform::CloseTextFile(file) ? 0 : 0xFFFFFFFF;  // EOF when what it held could not be written
    }
};

namespace {

using H = SystemLibrary::Handlers;

// stdcall functions pop their arguments; the C runtime's are cdecl.
constexpr SystemLibrary::Function kFunctions[] = {
    {"kernel32.dll", "CloseHandle", 4, &H::CloseHandle},
    {"kernel32.dll", "CreateFileA", 28, &H::CreateFile},
    {"kernel32.dll", "CreateSemaphoreW", 16, &H::CreateSemaphore},
    {"kernel32.dll", "DeleteCriticalSection", 4, &H::Zero},
    {"kernel32.dll", "DeleteFileA", 4, &H::DeleteFile},
    {"kernel32.dll", "EnterCriticalSection", 4, &H::Zero},
    {"kernel32.dll", "FlushInstructionCache", 12, &H::FlushInstructionCache},
    {"kernel32.dll", "FreeLibrary", 4, &H::One},
    {"kernel32.dll", "GetCurrentProcess", 0, &H::GetCurrentProcess},
    {"kernel32.dll", "GetCurrentThreadId", 0, &H::One},
    {"kernel32.dll", "GetFileAttributesA", 4, &H::GetFileAttributes},
    {"kernel32.dll", "GetFileSizeEx", 8, &H::GetFileSizeEx},
    {"kernel32.dll", "GetFileType", 4, &H::GetFileType},
    {"kernel32.dll", "GetLastError", 0, &H::GetLastError},
    {"kernel32.dll", "GetModuleFileNameA", 12, &H::GetModuleFileName},
    {"kernel32.dll", "GetModuleHandleA", 4, &H::GetModuleHandleA},
    {"kernel32.dll", "GetModuleHandleW", 4, &H::GetModuleHandleW},
    {"kernel32.dll", "GetModuleHandleExW", 12, &H::GetModuleHandleEx},
    {"kernel32.dll", "GetPrivateProfileIntA", 16, &H::GetPrivateProfileInt},
    {"kernel32.dll", "GetProcAddress", 8, &H::GetProcAddress},
    {"kernel32.dll", "InitializeCriticalSection", 4, &H::Zero},
    {"kernel32.dll", "LeaveCriticalSection", 4, &H::Zero},
    {"kernel32.dll", "LoadLibraryA", 4, &H::LoadLibrary},
    {"kernel32.dll", "LoadLibraryW", 4, &H::LoadLibrary},
    {"kernel32.dll", "ReadFile", 20, &H::ReadFile},
    {"kernel32.dll", "ReleaseSemaphore", 12, &H::One},
    {"kernel32.dll", "SetFilePointerEx", 20, &H::SetFilePointerEx},
    {"kernel32.dll", "SetLastError", 4, &H::SetLastErrorCall},
    {"kernel32.dll", "Sleep", 4, &H::Zero},
    {"kernel32.dll", "TlsAlloc", 0, &H::TlsAlloc},
    {"kernel32.dll", "TlsFree", 4, &H::TlsFree},
    {"kernel32.dll", "TlsGetValue", 4, &H::TlsGetValue},
    {"kernel32.dll", "TlsSetValue", 8, &H::TlsSetValue},
    {"kernel32.dll", "VirtualProtect", 16, &H::VirtualProtect},
    {"kernel32.dll", "WaitForSingleObject", 8, &H::Zero},
    {"kernel32.dll", "WritePrivateProfileStringA", 16, &H::WritePrivateProfileString},
    {"user32.dll", "MessageBoxA", 16, &H::MessageBox},
    {"msvcrt.dll", "_amsg_exit", 0, &H::AmsgExit},
    {"msvcrt.dll", "_errno", 0, &H::Errno},
    {"msvcrt.dll", "_lock", 0, &H::Zero},
    {"msvcrt.dll", "_unlock", 0, &H::Zero},
    {"msvcrt.dll", "abort", 0, &H::Abort},
    {"msvcrt.dll", "calloc", 0, &H::Calloc},
    {"msvcrt.dll", "fclose", 0, &H::Fclose},
    {"msvcrt.dll", "fgets", 0, &H::Fgets},
    {"msvcrt.dll", "fopen", 0, &H::Fopen},
    {"msvcrt.dll", "fputc", 0, &H::Fputc},
    {"msvcrt.dll", "fputs", 0, &H::Fputs},
    {"msvcrt.dll", "free", 0, &H::Free},
    {"msvcrt.dll", "fwrite", 0, &H::Fwrite},
    {"msvcrt.dll", "malloc", 0, &H::Malloc},
    {"msvcrt.dll", "memchr", 0, &H::Memchr},
    {"msvcrt.dll", "memcmp", 0, &H::Memcmp},
    {"msvcrt.dll", "memcpy", 0, &H::Memcpy},
    {"msvcrt.dll", "memmove", 0, &H::Memcpy},  // the bytes are read whole before any is written
    {"msvcrt.dll", "memset", 0, &H::Memset},
    {"msvcrt.dll", "realloc", 0, &H::Realloc},
    {"msvcrt.dll", "strchr", 0, &H::Strchr},
    {"msvcrt.dll", "strcmp", 0, &H::Strcmp},
    {"msvcrt.dll", "strlen", 0, &H::Strlen},
    {"msvcrt.dll", "strncmp", 0, &H::Strncmp},
    {"msvcrt.dll", "strncpy", 0, &H::Strncpy},
};

}  // namespace

void ModuleStream::Write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        if (line_.empty()) line_ = marker_;
        line_ += bytes[i];
        const bool full = line_.size() == marker_.size() + kMaxLine;
        if (bytes[i] != '\n' && !full) continue;
        if (full && bytes[i] != '\n') line_ += '\n';
        std::fwrite(line_.data(), 1, line_.size(), stderr);  // the marker and the line in one write
        line_.clear();
    }
}

void ModuleStream::Finish() {
    if (!line_.empty()) Write("\n", 1);
}

SystemLibrary::SystemLibrary(EmulatedProcess& process, HostProcessView host)
    : process_(process), host_(std::move(host)), heap_(kHeapBase, kHeapSize) {}

SystemLibrary::~SystemLibrary() {
    for (void* file : files_)
        if (file != nullptr) Platform::CloseTextFile(static_cast<Platform::TextFile*>(file));
    for (const BinaryFile& file : binaryFiles_)
        if (file.file != nullptr) Platform::CloseBinaryFile(static_cast<Platform::BinaryFile*>(file.file));
}

bool SystemLibrary::Install(std::string* error) {
    if (!process_.Map(kHeapBase, kHeapSize, kRead | kWrite) || !process_.Map(kRuntimeData, 0x1000, kRead | kWrite | kExecute)) {
        *error = "the emulated process cannot map its heap";
        return false;
    }
    // The C runtime's data: _iob (stdin, stdout, stderr), __mb_cur_max (1:
    // single-byte characters), and _initterm's code.
    iob_ = kRuntimeData;
    mbCurMax_ = kRuntimeData + 3 * kFileStructSize;
    initterm_ = mbCurMax_ + 16;
    process_.WriteU32(mbCurMax_, 1);
    process_.Write(initterm_, kInitTermCode, sizeof kInitTermCode);
    for (const Function& function : kFunctions) {
        const auto handler = function.handler;
        stubs_[std::string(function.module) + "!" + function.name] =
            process_.AddStub(function.name, function.popBytes, [this, handler](EmulatedProcess&) { return handler(*this); });
    }
    keyStateStub_ = process_.AddStub("GetKeyState", 4, [this](EmulatedProcess&) { return Handlers::GetKeyState(*this); });
    return !process_.Failed();
}

void SystemLibrary::SetModule(std::uint32_t base, std::uint32_t size, const std::string& fileName) {
    moduleBase_ = base;
    moduleSize_ = size;
    moduleFile_ = fileName;
}

std::uint32_t SystemLibrary::Resolve(const PeImport& import) {
    const std::string module = Lower(import.module);
    if (module == "msvcrt.dll") {
        if (import.name == "_iob") return iob_;
        if (import.name == "__mb_cur_max") return mbCurMax_;
        if (import.name == "_initterm") return initterm_;
    }
    const std::string name = import.name.empty() ? "ordinal " + std::to_string(import.ordinal) + " of " + import.module
                                                 : import.name;
    const auto stub = stubs_.find(module + "!" + import.name);
    if (!import.name.empty() && stub != stubs_.end()) return stub->second;
    return process_.AddStub(name, 0, [name](EmulatedProcess& process) {
        process.Fail("the module called " + name + ", which the emulated host does not provide");
        return 0u;
    });
}

std::string SystemLibrary::Text(std::uint32_t address, const char* what) {
    constexpr std::size_t kLimit = 1u << 16;
    std::string text;
    if (process_.ReadText(address, kLimit, &text)) return text;
    if (text.size() > kLimit)
        process_.Fail(std::string(what) + " at " + HexAddress(address) + " is longer than " + std::to_string(kLimit) +
                      " characters, more than the emulated host reads");
    else
        process_.Fail(std::string(what) + " at " + HexAddress(address) + " runs into unmapped memory at " +
                      HexAddress(address + static_cast<std::uint32_t>(text.size())));
    return text;
}

void SystemLibrary::SetLastError(std::uint32_t code) {
    process_.WriteU32(addresses::kThreadBlock + addresses::kLastError, code);
}

std::string SystemLibrary::NativePath(const std::string& windowsPath) {
    if (windowsPath.size() >= 3 && (windowsPath[0] == 'Z' || windowsPath[0] == 'z') && windowsPath[1] == ':' &&
        (windowsPath[2] == '\\' || windowsPath[2] == '/'))
        return windowsPath.substr(2);
    return windowsPath;
}

std::string SystemLibrary::WindowsPath(const std::string& nativePath) {
    std::string path = nativePath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path.empty() || path[0] != '\\' ? path : "Z:" + path;
}

}  // namespace emulated
