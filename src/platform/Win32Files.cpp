// The Win32 side of the file services, all through the wide-character calls:
// attributes from GetFileAttributesW, removal by DeleteFileW, new files made
// only where nothing stands (CreateFileW with CREATE_NEW), moves that never
// replace (a second name by CreateHardLinkW, else MoveFileExW without
// MOVEFILE_REPLACE_EXISTING), text-mode files of the C runtime (_wfopen),
// which read CR LF as LF, write LF as CR LF and end a read at Ctrl-Z, binary
// files read in blocks by handle, and the narrow and short forms of a path.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "platform/Platform.h"
#include "platform/Win32WidePath.h"

namespace Platform {

std::uint32_t FileAttributes(const char* path) {
    const WidePath wide(path);
    return wide ? GetFileAttributesW(wide.Text()) : kInvalidFileAttributes;
}

bool RemoveFile(const char* path) {
    const WidePath wide(path);
    return wide && DeleteFileW(wide.Text()) != 0;
}

NewFile CreateNewFile(const char* path) {
    const WidePath wide(path);
    if (!wide) return NewFile::Failed;
    const HANDLE file =
        CreateFileW(wide.Text(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFile::NameTaken : NewFile::Failed;
    }
    return CloseHandle(file) != 0 ? NewFile::Created : NewFile::Failed;
}

// A second name never replaces what has that name already; once the file has
// it, the first name goes. Where the volume keeps no second names (FAT), the
// move without MOVEFILE_REPLACE_EXISTING, which fails where anything stands.
bool MoveToFreeName(const char* from, const char* to) {
    const WidePath source(from), target(to);
    if (!source || !target) return false;
    if (CreateHardLinkW(target.Text(), source.Text(), nullptr) != 0) {
        DeleteFileW(source.Text());
        return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    return MoveFileExW(source.Text(), target.Text(), 0) != 0;
}

namespace {

// Whether two folder paths name the same folder as far as their text tells:
// equal but for letter case (of the ASCII letters), for '/' against '\\'
// and for a last separator.
bool SameFolderText(const char* a, const char* b) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::size_t lengthA = std::strlen(a), lengthB = std::strlen(b);
    if (lengthA > 0 && separator(a[lengthA - 1])) --lengthA;
    if (lengthB > 0 && separator(b[lengthB - 1])) --lengthB;
    if (lengthA != lengthB || lengthA == 0) return false;
    for (std::size_t i = 0; i < lengthA; ++i)
        if (!(separator(a[i]) && separator(b[i])) && folded(a[i]) != folded(b[i])) return false;
    return true;
}

}  // namespace

bool IsCurrentFolder(const char* folder) {
    wchar_t current[kMaxPathCharacters + 1] = {};
    const DWORD length = GetCurrentDirectoryW(kMaxPathCharacters + 1, current);
    char text[kPathBufferSize];
    return length != 0 && length <= kMaxPathCharacters && FromUtf16(current, text, sizeof text) &&
           SameFolderText(text, folder);
}

// The stand-ins and best-fit look-alikes the conversion may put in show on
// the way back.
bool NarrowPath(const char* path, char* out, std::size_t size, bool* whole) {
    const WidePath wide(path);
    if (!wide || size == 0) return false;
    if (WideCharToMultiByte(CP_ACP, 0, wide.Text(), -1, out, static_cast<int>(size), nullptr, nullptr) == 0)
        return false;
    wchar_t back[WidePath::kUnits] = {};
    *whole = MultiByteToWideChar(CP_ACP, 0, out, -1, back, WidePath::kUnits) != 0 &&
             std::wcscmp(back, wide.Text()) == 0;
    return true;
}

bool ShortPath(const char* path, char* out, std::size_t size) {
    const WidePath wide(path);
    if (!wide) return false;
    wchar_t shortened[WidePath::kUnits] = {};
    const DWORD length = GetShortPathNameW(wide.Text(), shortened, WidePath::kUnits);
    return length != 0 && length < WidePath::kUnits && FromUtf16(shortened, out, size);
}

struct TextFile {
    std::FILE* file;
};

TextFile* OpenTextFile(const char* path, bool forWriting) {
    const WidePath wide(path);
    if (!wide) return nullptr;
    std::FILE* file = _wfopen(wide.Text(), forWriting ? L"wt" : L"rt");
    if (file == nullptr) return nullptr;
    TextFile* text = new (std::nothrow) TextFile{file};
    if (text == nullptr) std::fclose(file);
    return text;
}

char* ReadTextLine(TextFile* file, char* buffer, int size) {
    if (size < 2) return nullptr;  // room for no character
    return std::fgets(buffer, size, file->file);
}

bool WriteText(TextFile* file, const char* text) { return std::fputs(text, file->file) >= 0; }

bool CloseTextFile(TextFile* file) {
    const bool closed = std::fclose(file->file) == 0;
    delete file;
    return closed;
}

struct BinaryFile {
    HANDLE handle;
    std::uint64_t size;
};

BinaryFile* OpenBinaryFile(const char* path) {
    const WidePath wide(path);
    if (!wide) return nullptr;
    const HANDLE handle = CreateFileW(wide.Text(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size{};
    BinaryFile* binary = nullptr;
    // A folder does not open without backup semantics; a pipe or a device is no disk file.
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) != 0)
        binary = new (std::nothrow) BinaryFile{handle, static_cast<std::uint64_t>(size.QuadPart)};
    if (binary == nullptr) CloseHandle(handle);
    return binary;
}

std::uint64_t BinaryFileSize(BinaryFile* file) { return file->size; }

bool ReadBlock(BinaryFile* file, std::uint64_t offset, void* buffer, std::size_t size) {
    if (offset > file->size || size > file->size - offset || size > 0xFFFFFFFFu) return false;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD read = 0;
    return SetFilePointerEx(file->handle, at, nullptr, FILE_BEGIN) != 0 &&
           ReadFile(file->handle, buffer, static_cast<DWORD>(size), &read, nullptr) != 0 && read == size;
}

void CloseBinaryFile(BinaryFile* file) {
    CloseHandle(file->handle);
    delete file;
}

}  // namespace Platform
