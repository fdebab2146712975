// The output files on Windows: what stands at a path is judged from a handle
// opened with no access to its contents, which waits on no pipe and touches
// no device; a file is written beside its place and moved into it.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/Occupant.h"
#include "os/OutputFile.h"
#include "os/SystemPath.h"

namespace fileio {
namespace {

// What stands at the path; a symbolic link (or other reparse point) is
// followed only with follow. A path that cannot be opened holds nothing to
// judge: writing or reading it then says why.
Occupant OccupantAt(const std::wstring& path, bool follow) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (!follow && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return Occupant::Link;
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Occupant::Nothing;
    Occupant occupant = Occupant::Device;
    const DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info;
    if (type == FILE_TYPE_PIPE) {
        occupant = Occupant::Pipe;
    } else if (type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)) {
        occupant = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Occupant::Folder : Occupant::File;
    }
    CloseHandle(handle);
    return occupant;
}

// The system's reason for the last failed call, in the words the C library
// gives the same failure elsewhere where there are such words.
struct ErrorWords {
    DWORD error;
    int number;
};

constexpr ErrorWords kErrorWords[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},    {ERROR_PATH_NOT_FOUND, ENOENT}, {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES}, {ERROR_DISK_FULL, ENOSPC},      {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_WRITE_PROTECT, EROFS},      {ERROR_INVALID_NAME, EINVAL},   {ERROR_DIRECTORY, ENOTDIR},
};

std::string SystemReason(DWORD error) {
    for (const ErrorWords& words : kErrorWords) {
        if (words.error == error) return std::strerror(words.number);
    }
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = text != nullptr ? TextOf(std::filesystem::path(text)) : std::string();
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason.empty() ? "system error " + std::to_string(error) : reason;
}

bool WriteAll(HANDLE file, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, part, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

}  // namespace

std::string OccupiedBy(const std::string& path) {
    if (std::string reason = PathTooLong(path); !reason.empty()) return reason;
    return NoFileIn(OccupantAt(PathOf(path).native(), false));
}

std::string NoFileToRead(const std::string& path) {
    if (std::string reason = PathTooLong(path); !reason.empty()) return reason;
    return NoFileIn(OccupantAt(PathOf(path).native(), true));
}

std::string NoFolderFor(const std::string& path) {
    if (std::string reason = PathTooLong(path); !reason.empty()) return reason;
    return NoFolderIn(OccupantAt(PathOf(path).native(), true));
}

bool ReplaceWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* reason) {
    if (const std::string occupant = OccupiedBy(path); !occupant.empty()) {
        *reason = occupant;
        return false;
    }
    const std::filesystem::path place = PathOf(path);
    // A new file beside the place, of a name no other file has: the process
    // and a counter make it, CREATE_NEW refuses one that is taken.
    static unsigned counter = 0;
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD failure = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE && failure == ERROR_FILE_EXISTS; ++attempt) {
        const std::wstring name = L"." + place.filename().native() + L"." + std::to_wstring(GetCurrentProcessId()) +
                                  L"." + std::to_wstring(++counter);
        temporary = (place.parent_path() / name).native();
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) failure = GetLastError();
    }
    if (file == INVALID_HANDLE_VALUE) {
        *reason = SystemReason(failure);
        return false;
    }
    bool written = WriteAll(file, bytes);
    failure = written ? 0 : GetLastError();
    if (!CloseHandle(file) && written) {
        written = false;
        failure = GetLastError();
    }
    // The move replaces a symbolic link at the place itself, never what it points to.
    if (written && MoveFileExW(temporary.c_str(), place.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    if (written) failure = GetLastError();
    DeleteFileW(temporary.c_str());
    *reason = SystemReason(failure);
    return false;
}

}  // namespace fileio
