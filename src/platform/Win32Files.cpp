// The Win32 side of the file services: attributes from GetFileAttributesA,
// removal by DeleteFileA, text-mode files of the C runtime, which read CR LF
// as LF, write LF as CR LF and end a read at Ctrl-Z, and binary files read in
// blocks by handle.
#include <windows.h>

#include <cstdio>
#include <new>

#include "platform/Platform.h"

namespace Platform {

std::uint32_t FileAttributes(const char* path) { return GetFileAttributesA(path); }

bool RemoveFile(const char* path) { return DeleteFileA(path) != 0; }

struct TextFile {
    std::FILE* file;
};

TextFile* OpenTextFile(const char* path, bool forWriting) {
    std::FILE* file = std::fopen(path, forWriting ? "wt" : "rt");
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
    const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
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
