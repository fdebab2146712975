// kernel32 as an emulated module sees it: modules and their handles, the
// last error, thread-local slots, page protections, the settings file, files
// read whole, new files, second names and moves, the current folder, short
// names and the code page conversions, through the project's Linux stand-ins
// of the Windows calls. Narrow paths are in the ANSI code page
// (SystemLibrary.h), wide ones take any name.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "kit/HostLink.h"
#include "platform/Platform.h"
#include "platform/PosixPath.h"
#include "platform/Utf16Text.h"
#include "sim/emulated/SystemHandlers.h"

namespace emulated {
namespace {

// Handles of the binary files the module opens with CreateFileA: in unmapped memory.
constexpr std::uint32_t kBinaryFileHandles = 0xF1000000;
// Create returns this value on every failure. It never names a binary file: (0xFFFFFFFF -
// 0xF1000000) / 4 is 0x3BFFFFF, far past any count of opened files, so BinaryFileOf gives null for
// it.
constexpr std::uint32_t kInvalidHandle = 0xFFFFFFFF;
// Create compares the access and disposition words for equality, not bit by bit, so an access that
// combines read and write matches neither branch and ends the run through Fail.
constexpr std::uint32_t kGenericRead = 0x80000000;
constexpr std::uint32_t kGenericWrite = 0x40000000;
constexpr std::uint32_t kCreateNew = 1;
constexpr std::uint32_t kOpenExisting = 3;
// MoveFileExW tests only this bit of its flags; every other flag bit is ignored.
constexpr std::uint32_t kMoveReplaceExisting = 0x1;
// CodePage accepts this number alongside 0 and kAnsiCodePage; with it, text passes between UTF-8
// and UTF-16 without ToAnsi or FromAnsi.
constexpr std::uint32_t kUtf8CodePage = 65001;
// SetFilePointerEx accepts only this move method, so every seek is to an absolute position.
constexpr std::uint32_t kFileBegin = 0;
// GetFileType gives this for any open binary-file handle and 0 for every other handle.
constexpr std::uint32_t kFileTypeDisk = 1;

// The codes below reach the module through SetLastError, and GetLastError reads them back from the
// emulated thread block.
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorFileExists = 80;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorModNotFound = 126;
constexpr std::uint32_t kErrorProcNotFound = 127;
constexpr std::uint32_t kErrorAlreadyExists = 183;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kErrorInvalidAddress = 487;
constexpr std::uint32_t kErrorNoAccess = 998;

// Windows page protections and the emulator's.
struct Protection {
    // A Windows protection constant, compared against the low byte of what the module passes.
    std::uint32_t windows;
    // The emulator's kRead, kWrite and kExecute bits for the same access.
    std::uint32_t emulated;
};
// Searched in order, so where two Windows values share emulated bits the first row is what
// WindowsProtection answers.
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

// UTF-16 units as UTF-8, zero units inside included.
std::string Utf8Of(const std::u16string& units) {
    // FromUtf16 is handed one zero-free run at a time, and each zero unit between runs is put back
    // by hand. For example, u"ab\0c" becomes "ab", then a zero byte, then "c".
    std::string text;
    for (std::size_t start = 0;;) {
        // With no zero left, end is npos, and substr takes the rest of the units.
        const std::size_t end = units.find(u'\0', start);
        const std::u16string part = units.substr(start, end == std::u16string::npos ? end : end - start);
        // Three bytes per unit, plus the terminator, is enough: a unit outside a surrogate pair
        // takes at most 3 UTF-8 bytes, and a pair of 2 units takes 4.
        std::string piece(3 * part.size() + 1, '\0');
        Platform::FromUtf16(part.c_str(), piece.data(), piece.size());
        // Appending through c_str() takes only what FromUtf16 wrote before its terminator, not the
        // unused tail of piece.
        text += piece.c_str();
        if (end == std::u16string::npos) return text;
        text.push_back('\0');
        start = end + 1;
    }
}

// Only the low byte is looked up, so bits above it are dropped. A byte that is not in the table,
// such as 0 or two flags or'd together like 0x06, gives false, and VirtualProtect answers with
// invalid parameter.
bool EmulatedProtection(std::uint32_t windows, std::uint32_t* emulated) {
    for (const Protection& p : kProtections)
        if (p.windows == (windows & 0xFF)) {
            *emulated = p.emulated;
            return true;
        }
    return false;
}

// This is the reverse lookup, so it returns the first row with equal bits: kRead | kWrite gives
// 0x04, and kRead | kWrite | kExecute gives 0x40. A combination no row holds, such as kWrite
// alone, falls back to 0x01.
std::uint32_t WindowsProtection(std::uint32_t emulated) {
    for (const Protection& p : kProtections)
        if (p.emulated == emulated) return p.windows;
    return 0x01;
}

}  // namespace

// Each handler reads its stdcall arguments through s.Argument(i) and returns the function's 32-bit
// result. Memory faults are recorded in s.process_, so handlers gather every argument and then
// check Failed() once before acting.
struct SystemLibrary::Kernel32 : SystemLibrary::Handlers {
    // No semaphore object exists: the handle is just the next number from nextHandle_, and in the
    // table ReleaseSemaphore answers 1 and WaitForSingleObject answers 0 without looking at it.
    static std::uint32_t CreateSemaphore(S& s) { return s.nextHandle_++; }
    // There is nothing to flush, so success is reported at once.
    static std::uint32_t FlushInstructionCache(S&) { return 1; }
    // The all-ones pseudo handle, the same value as kInvalidHandle.
    static std::uint32_t GetCurrentProcess(S&) { return 0xFFFFFFFF; }
    static std::uint32_t GetLastError(S& s) {
        // If the thread block cannot be read, the code stays 0.
        std::uint32_t code = 0;
        s.process_.ReadU32(addresses::kThreadBlock + addresses::kLastError, &code);
        return code;
    }
    // The code is stored as given, without checking it against the constants above.
    static std::uint32_t SetLastErrorCall(S& s) {
        s.SetLastError(s.Argument(0));
        return 0;
    }

    // A path argument as this system's path: narrow ones are in the ANSI code page.
    static std::string PathArgument(S& s, int index, bool wide, const std::string& what) {
        // Wide text is read into UTF-8 as is. Narrow text is first turned from the ANSI code page
        // into UTF-8, and then both go through NativePath.
        return NativePath(wide ? s.WideText(s.Argument(index), what.c_str())
                               : FromAnsi(s.Text(s.Argument(index), what.c_str())));
    }
    // Unlike PathArgument, narrow text here gets no ANSI conversion, so section, key and value
    // bytes reach the settings functions as the module wrote them.
    static std::string TextArgument(S& s, int index, bool wide, const std::string& what) {
        return wide ? s.WideText(s.Argument(index), what.c_str()) : s.Text(s.Argument(index), what.c_str());
    }
    // This is appended to the function names used in Fail messages, so they match the import the
    // module called.
    static const char* Suffix(bool wide) { return wide ? "W" : "A"; }

    static std::uint32_t FileAttributes(S& s, bool wide) {
        const std::string path = PathArgument(s, 0, wide, std::string("GetFileAttributes") + Suffix(wide) + "'s path");
        if (s.process_.Failed()) return 0;
        // The platform's attribute word is passed straight through, and on failure it is the
        // invalid value, just as Windows reports.
        const std::uint32_t attributes = Platform::FileAttributes(path.c_str());
        // Every lookup failure is reported as file not found, whatever made it fail.
        if (attributes == Platform::kInvalidFileAttributes) s.SetLastError(kErrorFileNotFound);
        return attributes;
    }
    static std::uint32_t GetFileAttributesA(S& s) { return FileAttributes(s, false); }
    static std::uint32_t GetFileAttributesW(S& s) { return FileAttributes(s, true); }

    static std::uint32_t Delete(S& s, bool wide) {
        const std::string path = PathArgument(s, 0, wide, std::string("DeleteFile") + Suffix(wide) + "'s path");
        if (s.process_.Failed()) return 0;
        // Any failure to remove the file is reported as file not found.
        if (Platform::RemoveFile(path.c_str())) return 1;
        s.SetLastError(kErrorFileNotFound);
        return 0;
    }
    static std::uint32_t DeleteFileA(S& s) { return Delete(s, false); }
    static std::uint32_t DeleteFileW(S& s) { return Delete(s, true); }

    static std::uint32_t ProfileInt(S& s, bool wide) {
        const std::string name = std::string("GetPrivateProfileInt") + Suffix(wide);
        const std::string section = TextArgument(s, 0, wide, name + "'s section");
        const std::string key = TextArgument(s, 1, wide, name + "'s key");
        const std::string path = PathArgument(s, 3, wide, name + "'s file name");
        if (s.process_.Failed()) return 0;
        // Argument 2 is the default, taken as signed so a negative default survives. The signed
        // answer is turned back into 32 bits for the module.
        return static_cast<std::uint32_t>(Platform::ReadProfileInt(
            section.c_str(), key.c_str(), static_cast<std::int32_t>(s.Argument(2)), path.c_str()));
    }
    static std::uint32_t GetPrivateProfileIntA(S& s) { return ProfileInt(s, false); }
    static std::uint32_t GetPrivateProfileIntW(S& s) { return ProfileInt(s, true); }

    static std::uint32_t WriteProfileString(S& s, bool wide) {
        const std::string name = std::string("WritePrivateProfileString") + Suffix(wide);
        const std::string section = TextArgument(s, 0, wide, name + "'s section");
        const std::string key = TextArgument(s, 1, wide, name + "'s key");
        const std::string text = TextArgument(s, 2, wide, name + "'s value");
        const std::string path = PathArgument(s, 3, wide, name + "'s file name");
        if (s.process_.Failed()) return 0;
        // The platform's success flag becomes the 1 or 0 that Windows returns.
        return Platform::WriteProfileText(section.c_str(), key.c_str(), text.c_str(), path.c_str()) ? 1 : 0;
    }
    static std::uint32_t WritePrivateProfileStringA(S& s) { return WriteProfileString(s, false); }
    static std::uint32_t WritePrivateProfileStringW(S& s) { return WriteProfileString(s, true); }

    // CreateHardLinkW(new name, existing file, security): a second name,
    // never over what stands at it.
    static std::uint32_t CreateHardLinkW(S& s) {
        const std::string target = PathArgument(s, 0, true, "CreateHardLinkW's new name");
        const std::string source = PathArgument(s, 1, true, "CreateHardLinkW's file name");
        if (s.process_.Failed()) return 0;
        // link takes the existing file first and the new name second, the reverse of the argument
        // order here. link never replaces an existing name.
        const bool linked =
            link(Platform::NativePath(source.c_str()).c_str(), Platform::NativePath(target.c_str()).c_str()) == 0;
        // errno is saved at once, since ReportFileUse runs before it is looked at and could change
        // it.
        const int error = errno;
        Platform::ReportFileUse(target.c_str(), true, linked);
        if (linked) return 1;
        // EEXIST maps to already exists and ENOENT to path not found; every other errno becomes
        // access denied.
        s.SetLastError(error == EEXIST   ? kErrorAlreadyExists
                       : error == ENOENT ? kErrorPathNotFound
                                         : kErrorAccessDenied);
        return 0;
    }

    // MoveFileExW(from, to, flags): over what stands at to only with
    // MOVEFILE_REPLACE_EXISTING.
    static std::uint32_t MoveFileExW(S& s) {
        const std::string source = PathArgument(s, 0, true, "MoveFileExW's file name");
        const std::string target = PathArgument(s, 1, true, "MoveFileExW's new name");
        if (s.process_.Failed()) return 0;
        const std::string from = Platform::NativePath(source.c_str()), to = Platform::NativePath(target.c_str());
        // rename replaces what stands at the target. renameat2 with RENAME_NOREPLACE instead fails
        // with EEXIST when the target exists.
        const bool moved = (s.Argument(2) & kMoveReplaceExisting) != 0
                               ? std::rename(from.c_str(), to.c_str()) == 0
                               : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
        const int error = errno;
        Platform::ReportFileUse(target.c_str(), true, moved);
        if (moved) return 1;
        // Here ENOENT maps to file not found, where CreateHardLinkW maps it to path not found.
        s.SetLastError(error == EEXIST   ? kErrorAlreadyExists
                       : error == ENOENT ? kErrorFileNotFound
                                         : kErrorAccessDenied);
        return 0;
    }

    // The current folder, and a path's short form: this system's volumes keep
    // no short names, so it is the path as given, for a file that exists.
    // Both as Windows answers: the length without the terminating zero, or,
    // where the buffer is too small, the units it needs with it.
    static std::uint32_t StoreWide(S& s, const char* what, std::uint32_t buffer, std::uint32_t size,
                                   const std::string& text) {
        // There is one unit per UTF-8 byte plus one, which is always room enough, since no
        // character takes more UTF-16 units than bytes. The resize then cuts the string back to
        // the converted length.
        std::u16string units(text.size() + 1, u'\0');
        Platform::ToUtf16(text.c_str(), units.data(), units.size());
        units.resize(std::char_traits<char16_t>::length(units.c_str()));
        // Too small a buffer writes nothing. For example, a 4-unit path with size 4 returns 5,
        // while size 5 stores 10 bytes and returns 4.
        if (size < units.size() + 1) return static_cast<std::uint32_t>(units.size() + 1);
        // A failed Store gives 0, not a length.
        if (!Store(s, what, buffer, units.c_str(), 2 * (units.size() + 1))) return 0;
        return static_cast<std::uint32_t>(units.size());
    }
    static std::uint32_t GetCurrentDirectoryW(S& s) {
        std::error_code code;
        // The error_code form of current_path does not throw, and on failure the answer falls back
        // to "/".
        const std::filesystem::path current = std::filesystem::current_path(code);
        const std::string folder = WindowsPath(code ? std::string("/") : current.string());
        // This function takes its size first and its buffer second, the reverse of
        // GetShortPathNameW's last two arguments.
        return StoreWide(s, "buffer", s.Argument(1), s.Argument(0), folder);
    }
    static std::uint32_t GetShortPathNameW(S& s) {
        const std::string path = s.WideText(s.Argument(0), "GetShortPathNameW's path");
        if (s.process_.Failed()) return 0;
        // The path is only checked for existence, and it is then handed back unchanged in its
        // Windows form.
        if (Platform::FileAttributes(NativePath(path).c_str()) == Platform::kInvalidFileAttributes) {
            s.SetLastError(kErrorFileNotFound);
            return 0;
        }
        return StoreWide(s, "buffer", s.Argument(1), s.Argument(2), path);
    }

    // The code page conversions, for the ANSI code page (CP_ACP, or its
    // number) and UTF-8. A count of -1 takes the text through its
    // terminating zero, which is converted too.
    static bool CodePage(S& s, std::uint32_t codePage) {
        // The value 0 stands for CP_ACP. Any other code page fails with invalid parameter before
        // any text is read.
        if (codePage == 0 || codePage == kAnsiCodePage || codePage == kUtf8CodePage) return true;
        s.SetLastError(kErrorInvalidParameter);
        return false;
    }
    static std::uint32_t WideCharToMultiByte(S& s) {
        // Argument 1 (the flags) and argument 6 (the default character) are never read.
        const std::uint32_t codePage = s.Argument(0), from = s.Argument(2), count = s.Argument(3), to = s.Argument(4),
                            size = s.Argument(5), usedDefault = s.Argument(7);
        if (!CodePage(s, codePage)) return 0;
        std::string text;
        // With a count of -1, WideText reads up to the terminating zero, and that zero is appended
        // again on the narrow side so the count includes it. For example, u"hi" gives "hi\0",
        // which is 3 bytes.
        if (count == 0xFFFFFFFF) {
            text = s.WideText(from, "WideCharToMultiByte's text");
        } else {
            // A counted run is checked as reachable before it is read, and Utf8Of keeps any zero
            // units inside it.
            if (!Reachable(s, "text", from, 2ull * count, kRead)) return 0;
            std::u16string units(count, u'\0');
            s.process_.Read(from, units.data(), 2ull * count);
            text = Utf8Of(units);
        }
        if (s.process_.Failed()) return 0;
        bool whole = true;
        // ToAnsi clears whole when some character has no ANSI form. UTF-8 output never does, so
        // its flag is always 0.
        std::string narrow = codePage == kUtf8CodePage ? text : ToAnsi(text, &whole);
        if (count == 0xFFFFFFFF) narrow.push_back('\0');
        // The flag is written before the size checks, so a call that only asks for the length
        // still gets it.
        if (usedDefault != 0) {
            const std::uint32_t used = whole ? 0 : 1;
            if (!Store(s, "used-default flag", usedDefault, &used, sizeof used)) return 0;
        }
        // A size of 0 asks only for the length, and nothing is written to the buffer.
        if (size == 0) return static_cast<std::uint32_t>(narrow.size());
        // Nothing is written when the buffer is too small; the call fails outright rather than
        // cutting the text.
        if (size < narrow.size()) {
            s.SetLastError(kErrorInsufficientBuffer);
            return 0;
        }
        return Store(s, "buffer", to, narrow.data(), narrow.size()) ? static_cast<std::uint32_t>(narrow.size()) : 0;
    }
    static std::uint32_t MultiByteToWideChar(S& s) {
        const std::uint32_t codePage = s.Argument(0), from = s.Argument(2), count = s.Argument(3), to = s.Argument(4),
                            size = s.Argument(5);
        if (!CodePage(s, codePage)) return 0;
        std::string narrow;
        if (count == 0xFFFFFFFF) {
            narrow = s.Text(from, "MultiByteToWideChar's text");
        } else {
            if (!Reachable(s, "text", from, count, kRead)) return 0;
            narrow.resize(count);
            s.process_.Read(from, narrow.data(), count);
        }
        if (s.process_.Failed()) return 0;
        const std::string text = codePage == kUtf8CodePage ? narrow : FromAnsi(narrow);
        std::u16string units;
        // Each UTF-8 sequence is decoded to a code point, and points beyond the 16-bit range are
        // split into a surrogate pair. For example, U+1F600 less 0x10000 is 0xF600, whose top ten
        // bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
        for (std::size_t at = 0; at < text.size();) {
            const Platform::utf16::Decoded decoded = Platform::utf16::Decode(text.c_str() + at);
            at += decoded.bytes;
            if (decoded.point >= 0x10000) {
                units.push_back(static_cast<char16_t>(0xD800 + ((decoded.point - 0x10000) >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 + ((decoded.point - 0x10000) & 0x3FF)));
            } else {
                units.push_back(static_cast<char16_t>(decoded.point));
            }
        }
        // As in WideCharToMultiByte, a count of -1 puts the terminating zero into both the output
        // and the count.
        if (count == 0xFFFFFFFF) units.push_back(u'\0');
        if (size == 0) return static_cast<std::uint32_t>(units.size());
        if (size < units.size()) {
            s.SetLastError(kErrorInsufficientBuffer);
            return 0;
        }
        return Store(s, "buffer", to, units.data(), 2 * units.size()) ? static_cast<std::uint32_t>(units.size()) : 0;
    }

    static std::uint32_t ModuleHandle(S& s, std::uint32_t nameAddress, bool wide) {
        // A null name means the host program itself.
        if (nameAddress == 0) return s.host_.imageBase;
        std::string name;
        // Names are read up to 260 characters, and a name that cannot be read fails with invalid
        // parameter.
        const bool read = wide ? s.process_.ReadWideText(nameAddress, 260, &name)
                               : s.process_.ReadText(nameAddress, 260, &name);
        if (!read) {
            s.SetLastError(kErrorInvalidParameter);
            return 0;
        }
        // Matching ignores case. A name without a dot gets ".dll" appended, so "Kernel32" finds
        // "kernel32.dll".
        name = Lower(name);
        if (name.find('.') == std::string::npos) name += ".dll";
        if (const Library* library = LibraryNamed(name)) return library->handle;
        // The loaded module is found only by exact lower-case equality with moduleFile_, and only
        // once that name is set.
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
            // A single unsigned compare covers both ends of the range: an address below the base
            // wraps to a huge value. For example, with base 0x10000000 and size 0x5000, 0x10004FFF
            // is inside, while 0x0FFFFFFF becomes 0xFFFFFFFF and is outside.
            if (s.moduleSize_ != 0 && name - s.moduleBase_ < s.moduleSize_) module = s.moduleBase_;
            else s.SetLastError(kErrorModNotFound);
        } else {
            // Without the from-address flag, the name is always read as wide text, since only the
            // W form is exported.
            module = ModuleHandle(s, name, true);
        }
        // The result word is written even when module is 0, so a failed lookup still stores null
        // for the module.
        if (!s.process_.WriteU32(out, module)) {
            s.process_.Fail("GetModuleHandleExW was given a result in unmapped memory at " + pe::HexAddress(out));
            return 0;
        }
        if (module == 0) return 0;
        // Pinning has effect only for the loaded module; the host image and the system libraries
        // ignore the flag.
        if ((flags & kPin) != 0 && module == s.moduleBase_) s.pinned_ = true;
        return 1;
    }

    // No library can be loaded, so LoadLibraryA and LoadLibraryW both always fail with module not
    // found.
    static std::uint32_t LoadLibrary(S& s) {
        s.SetLastError(kErrorModNotFound);
        return 0;
    }

    static std::uint32_t ModuleFileName(S& s, bool wide) {
        const std::uint32_t module = s.Argument(0), buffer = s.Argument(1), size = s.Argument(2);
        std::string path;
        // Module 0 and the host's image base both name the host program, whose path is given as
        // the host stored it.
        if (module == 0 || module == s.host_.imageBase) path = s.host_.programPath;
        else if (module == s.moduleBase_) path = WindowsPath(s.moduleFile_);
        else {
            s.SetLastError(kErrorModNotFound);
            return 0;
        }
        // With no room even for the terminating zero, nothing is written.
        if (size == 0) {
            s.SetLastError(kErrorInsufficientBuffer);
            return 0;
        }
        // A cut name is cut to size - 1 characters and ended, as current Windows does.
        std::u16string units;
        std::uint32_t length = 0;
        if (wide) {
            units.resize(path.size() + 1);
            Platform::ToUtf16(path.c_str(), units.data(), units.size());
            units.resize(std::char_traits<char16_t>::length(units.c_str()));
            length = static_cast<std::uint32_t>(units.size());
        } else {
            // The narrow form is measured after conversion to ANSI, so length counts ANSI bytes.
            path = ToAnsi(path);
            length = static_cast<std::uint32_t>(path.size());
        }
        // For example, with a 10-character path and size 5, four characters and a zero are stored
        // and the call returns 5 with insufficient buffer set; with size 11, all ten are stored
        // and the call returns 10.
        const std::uint32_t copied = std::min<std::uint32_t>(length, size - 1);
        const bool stored = wide
                                ? Store(s, "buffer", buffer, (units.substr(0, copied) + u'\0').data(), 2 * (copied + 1))
                                : Store(s, "buffer", buffer, (path.substr(0, copied) + '\0').data(), copied + 1);
        if (!stored) return 0;
        if (copied < length) {
            s.SetLastError(kErrorInsufficientBuffer);
            return size;
        }
        return copied;
    }
    static std::uint32_t GetModuleFileNameA(S& s) { return ModuleFileName(s, false); }
    static std::uint32_t GetModuleFileNameW(S& s) { return ModuleFileName(s, true); }

    static std::uint32_t GetProcAddress(S& s) {
        const std::uint32_t module = s.Argument(0), nameAddress = s.Argument(1);
        // Values below 0x10000 are ordinals, not name pointers.
        if (nameAddress < 0x10000) {  // by ordinal: none is offered
            s.SetLastError(kErrorProcNotFound);
            return 0;
        }
        const std::string name = s.Text(nameAddress, "GetProcAddress's function name");
        if (s.process_.Failed()) return 0;
        std::uint32_t found = 0;
        // The host-link symbol is found only through the host's image base.
        if (module == s.host_.imageBase && name == kHostLinkSymbol) {
            found = s.host_.hostLinkAddress;
        } else if (module == kUser32Handle && name == "GetKeyState") {
            // The host's keyboard as it is now; a module that found the function keeps it.
            s.keyState_ = s.host_.keyStateFunction(s.host_.keyStateContext);
            found = s.keyState_ != nullptr ? s.keyStateStub_ : 0;
        } else if (const Library* library = LibraryAt(module)) {
            // Any other known library answers through its stubs by name, while a handle of no
            // known library leaves found at 0.
            found = s.StubOf(*library, name);
        }
        if (found == 0) s.SetLastError(kErrorProcNotFound);
        return found;
    }

    static std::uint32_t TlsAlloc(S& s) {
        // The lowest free bit of the 64-bit mask is taken. The slot's value is zeroed so a reused
        // slot starts at 0, and 0xFFFFFFFF means all 64 are taken.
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
        // Freeing does not check that the slot was allocated, and it leaves the slot's value in
        // place; TlsAlloc clears it when the slot is taken again.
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
        // The last error is cleared on success, so a caller can tell a stored 0 from a failure.
        s.SetLastError(0);
        return value;
    }
    static std::uint32_t TlsSetValue(S& s) {
        const std::uint32_t slot = s.Argument(0);
        if (slot >= 64) return 0;
        // Values can be set in any slot below 64, allocated or not.
        return s.process_.WriteU32(addresses::kThreadBlock + addresses::kTlsSlots + 4 * slot, s.Argument(1)) ? 1 : 0;
    }

    static std::uint32_t VirtualProtect(S& s) {
        const std::uint32_t address = s.Argument(0), size = s.Argument(1), wanted = s.Argument(2),
                            oldOut = s.Argument(3);
        std::uint32_t now = 0, next = 0;
        // The wanted protection is checked before any memory is looked at or changed.
        if (!EmulatedProtection(wanted, &next)) {
            s.SetLastError(kErrorInvalidParameter);
            return 0;
        }
        std::uint32_t last = 0;
        // Both the first and the last byte of the range must be mapped, with a size of 0 counting
        // as one byte. For example, address 0x1000 with size 0x2000 checks 0x1000 and 0x2FFF.
        if (!s.process_.ProtectionAt(address + (size == 0 ? 0 : size - 1), &last) ||
            !s.process_.ProtectionAt(address, &now)) {
            s.SetLastError(kErrorInvalidAddress);
            return 0;
        }
        // The old protection is that of the first byte. It is written out before anything changes,
        // so an unwritable out pointer leaves the memory as it was.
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
        // Handles are spaced 4 apart from kBinaryFileHandles. The index is computed before the
        // lower-bound test, but a handle below the base fails that test whatever its wrapped index
        // is.
        const std::uint32_t index = (handle - kBinaryFileHandles) / 4;
        if (handle < kBinaryFileHandles || index >= s.binaryFiles_.size() || s.binaryFiles_[index].file == nullptr)
            return nullptr;
        return &s.binaryFiles_[index];
    }
    static Platform::BinaryFile* Opened(SystemLibrary::BinaryFile* file) {
        // The entry holds the platform file as an untyped pointer, and this casts it back.
        return static_cast<Platform::BinaryFile*>(file->file);
    }
    static std::uint32_t Create(S& s, bool wide) {
        const std::string name = std::string("CreateFile") + Suffix(wide);
        const std::string path = PathArgument(s, 0, wide, name + "'s path");
        if (s.process_.Failed()) return kInvalidHandle;
        const std::uint32_t access = s.Argument(1), disposition = s.Argument(4);
        // Making a new file needs exactly write access with CREATE_NEW. The handle is a plain
        // number from nextHandle_, and no entry in binaryFiles_ is made for it.
        if (access == kGenericWrite && disposition == kCreateNew) {
            const Platform::NewFile made = Platform::CreateNewFile(path.c_str());
            if (made == Platform::NewFile::Created) return s.nextHandle_++;
            s.SetLastError(made == Platform::NewFile::NameTaken ? kErrorFileExists : kErrorAccessDenied);
            return kInvalidHandle;
        }
        // Any other combination is not an error code for the module: Fail stops the emulated run.
        if (access != kGenericRead || disposition != kOpenExisting) {
            s.process_.Fail("the module called " + name +
                            " for other than reading an existing file or making a new one, which the emulated host "
                            "does not provide");
            return kInvalidHandle;
        }
        Platform::BinaryFile* file = Platform::OpenBinaryFile(path.c_str());
        if (file == nullptr) {
            s.SetLastError(kErrorFileNotFound);
            return kInvalidHandle;
        }
        // Entries are only ever appended, so each opened file gets a new index. For example, the
        // third file gets index 2 and handle 0xF1000008.
        s.binaryFiles_.push_back({file, 0});
        return kBinaryFileHandles + static_cast<std::uint32_t>(s.binaryFiles_.size() - 1) * 4;
    }
    static std::uint32_t CreateFileA(S& s) { return Create(s, false); }
    static std::uint32_t CreateFileW(S& s) { return Create(s, true); }
    static std::uint32_t GetFileType(S& s) { return BinaryFileOf(s, s.Argument(0)) != nullptr ? kFileTypeDisk : 0; }
    static std::uint32_t GetFileSizeEx(S& s) {
        SystemLibrary::BinaryFile* file = BinaryFileOf(s, s.Argument(0));
        if (file == nullptr) return 0;
        const std::uint64_t size = Platform::BinaryFileSize(Opened(file));
        return Store(s, "size", s.Argument(1), &size, sizeof size) ? 1 : 0;
    }
    static std::uint32_t SetFilePointerEx(S& s) {
        SystemLibrary::BinaryFile* file = BinaryFileOf(s, s.Argument(0));
        // Argument 3 is the out pointer for the new position, and it must be null. Positions past
        // the end are accepted, and a later ReadFile then reads 0 bytes.
        if (file == nullptr || s.Argument(4) != kFileBegin || s.Argument(3) != 0) return 0;
        // The 64-bit distance comes as a low word followed by a high word. For example, low 0x10
        // and high 1 give 0x100000010.
        file->position = std::uint64_t{s.Argument(2)} << 32 | s.Argument(1);
        return 1;
    }
    // The whole buffer the module names is checked, as Windows checks it
    // before reading; then the file is read into it in pieces.
    static std::uint32_t ReadFile(S& s) {
        SystemLibrary::BinaryFile* file = BinaryFileOf(s, s.Argument(0));
        const std::uint32_t buffer = s.Argument(1), asked = s.Argument(2);
        // Argument 4 is the overlapped pointer, and it must be null.
        if (file == nullptr || s.Argument(4) != 0) return 0;
        if (!Reachable(s, "buffer", buffer, asked, kWrite)) return 0;
        const std::uint64_t size = Platform::BinaryFileSize(Opened(file));
        const std::uint64_t left = file->position < size ? size - file->position : 0;
        // The read stops at the end of the file. For example, with a 100-byte file, position 90
        // and 50 bytes asked, 10 bytes are read.
        const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(asked, left));
        std::uint8_t piece[kPiece];
        for (std::uint32_t done = 0; done < count;) {
            const std::uint32_t length = std::min(kPiece, count - done);
            // A failed block returns at once: the pieces already copied stay in the buffer, and
            // the position does not move.
            if (!Platform::ReadBlock(Opened(file), file->position + done, piece, length)) return 0;
            s.process_.Write(buffer + done, piece, length);
            done += length;
        }
        if (!Store(s, "count of bytes read", s.Argument(3), &count, sizeof count)) return 0;
        // The position advances only once the count has been stored.
        file->position += count;
        return 1;
    }
    static std::uint32_t CloseHandle(S& s) {
        // Closing frees the platform file and nulls the entry, but the slot stays in binaryFiles_.
        if (SystemLibrary::BinaryFile* file = BinaryFileOf(s, s.Argument(0))) {
            Platform::CloseBinaryFile(Opened(file));
            file->file = nullptr;
        }
        // Handles that name no open file, such as semaphores and new files, are also answered with
        // success.
        return 1;
    }
};

namespace {

using K = SystemLibrary::Kernel32;

// stdcall: each pops its arguments.
constexpr SystemLibrary::Function kFunctions[] = {
    {"CloseHandle", 4, &K::CloseHandle},
    {"CreateFileA", 28, &K::CreateFileA},
    {"CreateFileW", 28, &K::CreateFileW},
    {"CreateHardLinkW", 12, &K::CreateHardLinkW},
    {"CreateSemaphoreW", 16, &K::CreateSemaphore},
    {"DeleteCriticalSection", 4, &K::Zero},
    {"DeleteFileA", 4, &K::DeleteFileA},
    {"DeleteFileW", 4, &K::DeleteFileW},
    {"EnterCriticalSection", 4, &K::Zero},
    {"FlushInstructionCache", 12, &K::FlushInstructionCache},
    {"FreeLibrary", 4, &K::One},
    {"GetCurrentDirectoryW", 8, &K::GetCurrentDirectoryW},
    {"GetCurrentProcess", 0, &K::GetCurrentProcess},
    {"GetCurrentThreadId", 0, &K::One},
    {"GetFileAttributesA", 4, &K::GetFileAttributesA},
    {"GetFileAttributesW", 4, &K::GetFileAttributesW},
    {"GetFileSizeEx", 8, &K::GetFileSizeEx},
    {"GetFileType", 4, &K::GetFileType},
    {"GetLastError", 0, &K::GetLastError},
    {"GetModuleFileNameA", 12, &K::GetModuleFileNameA},
    {"GetModuleFileNameW", 12, &K::GetModuleFileNameW},
    {"GetModuleHandleA", 4, &K::GetModuleHandleA},
    {"GetModuleHandleW", 4, &K::GetModuleHandleW},
    {"GetModuleHandleExW", 12, &K::GetModuleHandleEx},
    {"GetPrivateProfileIntA", 16, &K::GetPrivateProfileIntA},
    {"GetPrivateProfileIntW", 16, &K::GetPrivateProfileIntW},
    {"GetProcAddress", 8, &K::GetProcAddress},
    {"GetShortPathNameW", 12, &K::GetShortPathNameW},
    {"InitializeCriticalSection", 4, &K::Zero},
    {"LeaveCriticalSection", 4, &K::Zero},
    {"LoadLibraryA", 4, &K::LoadLibrary},
    {"LoadLibraryW", 4, &K::LoadLibrary},
    {"MoveFileExW", 12, &K::MoveFileExW},
    {"MultiByteToWideChar", 24, &K::MultiByteToWideChar},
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
    {"WideCharToMultiByte", 32, &K::WideCharToMultiByte},
    {"WritePrivateProfileStringA", 16, &K::WritePrivateProfileStringA},
    {"WritePrivateProfileStringW", 16, &K::WritePrivateProfileStringW},
};

}  // namespace

// In the table above, the number after each name is the count of argument bytes the stdcall
// function pops, 4 per 32-bit argument. For example, CreateFileA's seven arguments make 28. The
// Zero and One handlers stand in for critical sections, sleeping, waiting and freeing libraries.
const SystemLibrary::Library kKernel32Library = {
    .name = "kernel32.dll",
    .handle = kKernel32Handle,
    .functions = kFunctions,
    .install = nullptr,
    .data = nullptr,
};

}  // namespace emulated
