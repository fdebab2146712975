// The system libraries as an emulated module sees them: the functions of
// kernel32, user32 and msvcrt that plugin modules call, each done on the host
// side by a stub, and the C runtime's data. Each library's file
// (Kernel32.cpp, User32.cpp, Msvcrt.cpp) holds its handlers and its table,
// which names every function it offers with its convention (the bytes it
// pops) and its handler. An import no table holds becomes a stub that stops
// the run and names it.
//
// Files and the settings file go through the project's Linux stand-ins of the
// Windows calls. Paths are Windows paths on drive Z:, which is this system's
// root, as wine shows it: the host's executable is Z:\...\GAME\program. The
// wide-character calls take any path; the narrow ones take paths in the
// system's ANSI code page, Windows-1252, as a Western Windows keeps it, and
// its volumes keep no short (8.3) names, as NTFS volumes with their making
// switched off.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/emulated/EmulatedProcess.h"
#include "sim/emulated/Heap.h"
#include "sim/emulated/PeImage.h"

namespace emulated {

// What the system functions know of the host process.
struct HostProcessView {
    std::uint32_t imageBase;        // the executable's module handle
    std::uint32_t hostLinkAddress;  // what GetProcAddress finds under the host link's name
    std::string programPath;        // the executable's Windows path
    // The host's key-state function as the host offers it now, or null.
    using KeyStateFunction = std::int16_t (*)(std::int32_t key);
    KeyStateFunction (*keyStateFunction)(void* context);
    void* keyStateContext;
};

// What the module writes to one of its standard streams: passed on to the
// program's standard error a line at a time, each line after a marker that
// says it is the module's ("[module stdout] "), so that a log on standard
// output stays JSON lines and the program's own messages never land inside a
// line of the module's. A line longer than 4096 bytes goes on in a next
// marked line; one left unfinished is ended when the module's process ends.
class ModuleStream {
public:
    explicit ModuleStream(const std::string& marker) : marker_(marker) {}
    ~ModuleStream() { Finish(); }
    ModuleStream(const ModuleStream&) = delete;
    ModuleStream& operator=(const ModuleStream&) = delete;

    void Write(const void* data, std::size_t size);
    void Finish();

    static constexpr std::size_t kMaxLine = 4096;

private:
    std::string marker_;
    std::string line_;  // the marker and what the module wrote of the line, while it is unfinished
};

class SystemLibrary {
public:
    SystemLibrary(EmulatedProcess& process, HostProcessView host);
    ~SystemLibrary();
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    // Maps the heap and the C runtime's data, and makes the stubs.
    bool Install(std::string* error);
    // The module being loaded: its handle, image size and file name, for GetModuleHandle.
    void SetModule(std::uint32_t base, std::uint32_t size, const std::string& fileName);
    // Whether the module pinned itself (GetModuleHandleExW with the pin flag).
    bool ModulePinned() const { return pinned_; }
    // The address an import slot gets.
    std::uint32_t Resolve(const PeImport& import);

    Heap& ProcessHeap() { return heap_; }

    // A Windows path of the emulated process as a path of this system: drive
    // Z: is the root; other drives and relative paths stay as they are.
    static std::string NativePath(const std::string& windowsPath);
    // This system's absolute path as the emulated process sees it.
    static std::string WindowsPath(const std::string& nativePath);

    // The ANSI code page, and its texts as UTF-8 and back: a character the
    // code page lacks becomes '?' (*whole is then false).
    static constexpr std::uint32_t kAnsiCodePage = 1252;
    static std::string FromAnsi(const std::string& narrow);
    static std::string ToAnsi(const std::string& text, bool* whole = nullptr);

    // A row of a library's table, a library, what every library's handlers
    // share (SystemHandlers.h), and each library's handlers.
    struct Function;
    struct Library;
    struct Handlers;
    struct Kernel32;
    struct User32;
    struct Msvcrt;

private:
    std::uint32_t Argument(int index) const { return process_.Argument(index); }
    std::string Text(std::uint32_t address, const char* what);
    // The zero-ended UTF-16 text at address, as UTF-8.
    std::string WideText(std::uint32_t address, const char* what);
    void SetLastError(std::uint32_t code);

    // The system library of that name (lower case) or module handle, or null.
    static const Library* LibraryNamed(const std::string& name);
    static const Library* LibraryAt(std::uint32_t handle);
    // The stub of a library's function, or 0 where the library offers none of that name.
    std::uint32_t StubOf(const Library& library, const std::string& name) const;
    static std::string StubKey(const Library& library, const std::string& name);

    EmulatedProcess& process_;
    HostProcessView host_;
    Heap heap_;
    std::map<std::string, std::uint32_t> stubs_;  // "module!name" -> stub
    std::uint32_t moduleBase_ = 0;
    std::uint32_t moduleSize_ = 0;
    std::string moduleFile_;
    bool pinned_ = false;
    std::uint64_t tlsUsed_ = 0;
    std::uint32_t nextHandle_ = 0x100;
    HostProcessView::KeyStateFunction keyState_ = nullptr;
    std::uint32_t keyStateStub_ = 0;
    ModuleStream stdout_{"[module stdout] "};
    ModuleStream stderr_{"[module stderr] "};
    std::vector<void*> files_;  // open text files; FILE* of the module is a handle into these
    // Open binary files and their read positions; a file handle of the module
    // is an index into these.
    struct BinaryFile {
        void* file;
        std::uint64_t position;
    };
    std::vector<BinaryFile> binaryFiles_;
};

}  // namespace emulated
