// The Win32 side of the file services: attributes from GetFileAttributesA and
// text-mode files of the C runtime, which read CR LF as LF, write LF as CR LF
// and end a read at Ctrl-Z.
#include <windows.h>

#include <cstdio>
#include <new>

#include "platform/Platform.h"

namespace Platform {

std::uint32_t FileAttributes(const char* path) { return GetFileAttributesA(path); }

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

void CloseTextFile(TextFile* file) {
    std::fclose(file->file);
    delete file;
}

}  // namespace Platform
