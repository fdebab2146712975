// Linux stand-ins for the Windows file calls: Windows paths with backslashes,
// file attributes, removal, new files made only where nothing stands, moves
// that never replace (a second name by link(), else renameat2 with
// RENAME_NOREPLACE), text-mode files as the Windows C runtime keeps them (CR
// LF read as LF, LF written as CR LF, Ctrl-Z ends a text read), binary files
// read in blocks, and a path's narrow form, which on Linux is the path itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/Platform.h"
#include "platform/PosixPath.h"

namespace Platform {

namespace {

constexpr std::uint32_t kReadOnlyAttribute = 0x01;
constexpr std::uint32_t kArchiveAttribute = 0x20;
constexpr int kEndOfTextFile = 0x1A;  // Ctrl-Z

}  // namespace

std::uint32_t FileAttributes(const char* path) {
    struct stat status {};
    const bool found = stat(NativePath(path).c_str(), &status) == 0;
    ReportFileUse(path, false, found && S_ISREG(status.st_mode));
    if (!found) return kInvalidFileAttributes;
    if (S_ISDIR(status.st_mode)) return kFolderAttribute;
    std::uint32_t attributes = kArchiveAttribute;
    if ((status.st_mode & S_IWUSR) == 0) attributes |= kReadOnlyAttribute;
    return attributes;
}

// Only a regular file goes: not a folder, nor a link, pipe or device standing in its place.
bool RemoveFile(const char* path) {
    const std::string native = NativePath(path);
    struct stat status {};
    return lstat(native.c_str(), &status) == 0 && S_ISREG(status.st_mode) && unlink(native.c_str()) == 0;
}

// O_EXCL: nothing that stands at the path is opened, a symbolic link
// (followed nowhere) included.
NewFile CreateNewFile(const char* path) {
    const int descriptor = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const NewFile made = descriptor >= 0 ? NewFile::Created : errno == EEXIST ? NewFile::NameTaken : NewFile::Failed;
    if (descriptor >= 0) close(descriptor);
    ReportFileUse(path, true, made == NewFile::Created);
    return made;
}

// link() never replaces what stands at its new name; where the file system
// keeps no second names, the move that fails where anything stands.
bool MoveToFreeName(const char* from, const char* to) {
    const std::string source = NativePath(from), target = NativePath(to);
    bool moved = link(source.c_str(), target.c_str()) == 0;
    if (moved) unlink(source.c_str());
    else if (errno != EEXIST)
        moved = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
    ReportFileUse(to, true, moved);
    return moved;
}

bool IsCurrentFolder(const char* folder) {
    struct stat current {}, named {};
    return folder[0] != '\0' && stat(".", &current) == 0 && stat(NativePath(folder).c_str(), &named) == 0 &&
           current.st_dev == named.st_dev && current.st_ino == named.st_ino;
}

// A Linux program opens files by these very bytes.
bool NarrowPath(const char* path, char* out, std::size_t size, bool* whole) {
    const std::size_t length = std::strlen(path);
    if (length >= size) return false;
    std::memcpy(out, path, length + 1);
    *whole = true;
    return true;
}

// Linux file systems keep no short names.
bool ShortPath(const char*, char*, std::size_t) { return false; }

struct TextFile {
    std::FILE* file;
    bool ended;
};

TextFile* OpenTextFile(const char* path, bool forWriting) {
    std::FILE* file = OpenRegularFile(NativePath(path), forWriting);
    ReportFileUse(path, forWriting, file != nullptr);
    if (file == nullptr) return nullptr;
    TextFile* text = new (std::nothrow) TextFile{file, false};
    if (text == nullptr) std::fclose(file);
    return text;
}

char* ReadTextLine(TextFile* file, char* buffer, int size) {
    if (size <= 0) return nullptr;
    int length = 0;
    while (!file->ended && length < size - 1) {
        int c = std::fgetc(file->file);
        if (c == EOF || c == kEndOfTextFile) {
            file->ended = true;
            break;
        }
        if (c == '\r') {
            const int next = std::fgetc(file->file);
            if (next == '\n') c = '\n';
            else if (next != EOF) std::ungetc(next, file->file);
        }
        buffer[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (length == 0) return nullptr;
    buffer[length] = '\0';
    return buffer;
}

bool WriteText(TextFile* file, const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n' && std::fputc('\r', file->file) == EOF) return false;
        if (std::fputc(*c, file->file) == EOF) return false;
    }
    return true;
}

bool CloseTextFile(TextFile* file) {
    const bool closed = std::fclose(file->file) == 0;
    delete file;
    return closed;
}

struct BinaryFile {
    std::FILE* file;
    std::uint64_t size;
};

BinaryFile* OpenBinaryFile(const char* path) {
    std::FILE* file = OpenRegularFile(NativePath(path), false);
    ReportFileUse(path, false, file != nullptr);
    if (file == nullptr) return nullptr;
    struct stat status {};
    BinaryFile* binary = nullptr;
    if (fstat(fileno(file), &status) == 0)
        binary = new (std::nothrow) BinaryFile{file, static_cast<std::uint64_t>(status.st_size)};
    if (binary == nullptr) std::fclose(file);
    return binary;
}

std::uint64_t BinaryFileSize(BinaryFile* file) { return file->size; }

bool ReadBlock(BinaryFile* file, std::uint64_t offset, void* buffer, std::size_t size) {
    if (offset > file->size || size > file->size - offset) return false;
    if (fseeko(file->file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, size, file->file) == size;
}

void CloseBinaryFile(BinaryFile* file) {
    std::fclose(file->file);
    delete file;
}

}  // namespace Platform
