/*
 * Gives an emulated module its system libraries. Install maps the heap and a runtime data page
 * into the emulated process, makes one stub per table row of each library and then runs each
 * library's install hook. Resolve later gives every import slot an address: a library's data, its
 * stub, or a stub that stops the run when called. Install must come first, because Resolve looks
 * up the stubs it fills in. The remaining helpers read zero-ended strings from emulated memory
 * under a length limit, convert Windows-1252 to UTF-8 and back, map drive Z: to the host root, and
 * record the last error.
 */
#include "sim/emulated/SystemLibrary.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/Platform.h"
#include "platform/Utf16Text.h"
#include "sim/pe/Hex.h"
#include "sim/emulated/SystemHandlers.h"

namespace emulated {
namespace {

// Where the heap lives.
constexpr std::uint32_t kHeapBase = 0x02000000;
// The heap runs from 0x02000000 up to, not including, 0x03000000 (16 MiB); Install maps the same
// range.
constexpr std::uint32_t kHeapSize = 0x01000000;

// The system libraries: each one's handlers and table in its own file.
const SystemLibrary::Library* const kLibraries[] = {&kKernel32Library, &kUser32Library, &kMsvcrtLibrary};

}  // namespace

// Nothing is mapped here; heap_ only manages the range, and Install maps it.
SystemLibrary::SystemLibrary(EmulatedProcess& process, HostProcessView host)
    : process_(process), host_(std::move(host)), heap_(kHeapBase, kHeapSize) {}

// Closes whatever text and binary files the module left open; null slots are skipped.
SystemLibrary::~SystemLibrary() {
    for (void* file : files_)
        if (file != nullptr) Platform::CloseTextFile(static_cast<Platform::TextFile*>(file));
    for (const BinaryFile& file : binaryFiles_)
        if (file.file != nullptr) Platform::CloseBinaryFile(static_cast<Platform::BinaryFile*>(file.file));
}

bool SystemLibrary::Install(std::string* error) {
    // Both mappings must succeed; the runtime data page is a single 4 KiB page and, unlike the
    // heap, is executable.
    if (!process_.Map(kHeapBase, kHeapSize, kRead | kWrite) || !process_.Map(kRuntimeData, 0x1000, kRead | kWrite | kExecute)) {
        *error = "the emulated process cannot map its heap";
        return false;
    }
    for (const Library* library : kLibraries)
        for (const Function& function : library->functions) {
            // The handler is copied into the lambda, which also captures this, so this object must
            // outlive every run of these stubs.
            const auto handler = function.handler;
            // Keys look like "user32.dll!MessageBoxA"; popBytes is how much the stub pops, e.g. 16
            // for MessageBoxA's four stdcall arguments.
            stubs_[StubKey(*library, function.name)] = process_.AddStub(
                function.name, function.popBytes, [this, handler](EmulatedProcess&) { return handler(*this); });
        }
    // Hooks run only after every table stub exists, so a hook can rely on StubOf; user32's hook
    // adds a GetKeyState stub that has no row.
    for (const Library* library : kLibraries)
        if (library->install != nullptr) library->install(*this);
    // When a stub or hook failed the process, *error is not filled in here; the process's own
    // failure text holds the reason.
    return !process_.Failed();
}

void SystemLibrary::SetModule(std::uint32_t base, std::uint32_t size, const std::string& fileName) {
    moduleBase_ = base;
    moduleSize_ = size;
    moduleFile_ = fileName;
}

// Tried in order: the library's data, then its stub, then a failing stub. Only the module name is
// lowered, so "USER32.DLL" finds user32.dll, while function names must match exactly. Imports by
// ordinal never reach a library stub and fall through to a failing stub named, e.g., "ordinal 5 of
// USER32.DLL".
std::uint32_t SystemLibrary::Resolve(const PeImport& import) {
    const Library* library = LibraryNamed(Handlers::Lower(import.module));
    if (library != nullptr && library->data != nullptr)
        if (const std::uint32_t data = library->data(import.name); data != 0) return data;
    const std::string name = import.name.empty() ? "ordinal " + std::to_string(import.ordinal) + " of " + import.module
                                                 : import.name;
    if (library != nullptr && !import.name.empty())
        if (const std::uint32_t stub = StubOf(*library, import.name); stub != 0) return stub;
    // Each unresolved import gets a new stub that pops nothing. Loading still succeeds; the run
    // fails only if the module calls it.
    return process_.AddStub(name, 0, [name](EmulatedProcess& process) {
        process.Fail("the module called " + name + ", which the emulated host does not provide");
        return 0u;
    });
}

// Exact comparison, so the caller must pass the name in lower case.
const SystemLibrary::Library* SystemLibrary::LibraryNamed(const std::string& name) {
    for (const Library* library : kLibraries)
        if (name == library->name) return library;
    return nullptr;
}

const SystemLibrary::Library* SystemLibrary::LibraryAt(std::uint32_t handle) {
    for (const Library* library : kLibraries)
        if (handle == library->handle) return library;
    return nullptr;
}

std::string SystemLibrary::StubKey(const Library& library, const std::string& name) {
    return std::string(library.name) + "!" + name;
}

std::uint32_t SystemLibrary::StubOf(const Library& library, const std::string& name) const {
    const auto stub = stubs_.find(StubKey(library, name));
    return stub != stubs_.end() ? stub->second : 0;
}

// Reads at most 65536 characters. On failure, the size of the partial text tells the cause. A
// string at 0x1000 with 10 readable bytes is reported as running into unmapped memory at 0x100A.
// The partial text is returned anyway, so callers check process_.Failed(), as MessageBox does.
std::string SystemLibrary::Text(std::uint32_t address, const char* what) {
    constexpr std::size_t kLimit = 1u << 16;
    std::string text;
    if (process_.ReadText(address, kLimit, &text)) return text;
    if (text.size() > kLimit)
        process_.Fail(std::string(what) + " at " + pe::HexAddress(address) + " is longer than " + std::to_string(kLimit) +
                      " characters, more than the emulated host reads");
    else
        process_.Fail(std::string(what) + " at " + pe::HexAddress(address) + " runs into unmapped memory at " +
                      pe::HexAddress(address + static_cast<std::uint32_t>(text.size())));
    return text;
}

// The limit is 32768 UTF-16 units. One message covers both causes, because the partial length is
// not used here.
std::string SystemLibrary::WideText(std::uint32_t address, const char* what) {
    constexpr std::size_t kLimit = 1u << 15;
    std::string text;
    if (process_.ReadWideText(address, kLimit, &text)) return text;
    process_.Fail(std::string(what) + " at " + pe::HexAddress(address) + " runs into unmapped memory or is longer than " +
                  std::to_string(kLimit) + " characters, more than the emulated host reads");
    return text;
}

namespace {

// Windows-1252 from 0x80 to 0x9F; the rest is ISO 8859-1. The five bytes it
// leaves undefined stand for the control characters of their value, as
// Windows reads them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

// Bytes 0x80–0x9F go through the table; every other byte is the same code point (ISO 8859-1), so
// 0xE9 becomes U+00E9, two bytes of UTF-8.
std::string SystemLibrary::FromAnsi(const std::string& narrow) {
    std::u16string units;
    for (const char c : narrow) {
        const auto byte = static_cast<std::uint8_t>(c);
        units.push_back(byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t{byte});
    }
    // Each unit is below U+10000, so it takes at most 3 UTF-8 bytes; one more byte holds the
    // terminator. strlen then trims, so anything after an embedded zero byte is dropped.
    std::string text(3 * units.size() + 1, '\0');
    Platform::FromUtf16(units.c_str(), text.data(), text.size());
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Decodes one UTF-8 sequence per step. U+00E9 becomes byte 0xE9; a code point found in the table
// becomes 0x80 plus its index; anything else becomes '?'.
std::string SystemLibrary::ToAnsi(const std::string& text, bool* whole) {
    std::string narrow;
    bool every = true;
    for (std::size_t at = 0; at < text.size();) {
        const Platform::utf16::Decoded decoded = Platform::utf16::Decode(text.c_str() + at);
        at += decoded.bytes;
        char byte = '?';
        if (decoded.point < 0x80 || (decoded.point >= 0xA0 && decoded.point < 0x100)) {
            byte = static_cast<char>(decoded.point);
        } else {
            const auto* found = std::find(std::begin(kWindows1252High), std::end(kWindows1252High), decoded.point);
            if (found != std::end(kWindows1252High)) byte = static_cast<char>(0x80 + (found - kWindows1252High));
            else every = false;
        }
        narrow.push_back(byte);
    }
    if (whole != nullptr) *whole = every;
    return narrow;
}

// Writes the code into the last-error slot of the emulated thread block.
void SystemLibrary::SetLastError(std::uint32_t code) {
    process_.WriteU32(addresses::kThreadBlock + addresses::kLastError, code);
}

// "Z:\games\x" becomes "\games\x" with its backslashes kept. "Z:" alone and "Z:x" (no separator)
// come back unchanged.
std::string SystemLibrary::NativePath(const std::string& windowsPath) {
    if (windowsPath.size() >= 3 && (windowsPath[0] == 'Z' || windowsPath[0] == 'z') && windowsPath[1] == ':' &&
        (windowsPath[2] == '\\' || windowsPath[2] == '/'))
        return windowsPath.substr(2);
    return windowsPath;
}

// "/home/a" becomes "Z:\home\a"; a relative "a/b" becomes "a\b" without a drive; an empty path
// stays empty.
std::string SystemLibrary::WindowsPath(const std::string& nativePath) {
    std::string path = nativePath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path.empty() || path[0] != '\\' ? path : "Z:" + path;
}

}  // namespace emulated
