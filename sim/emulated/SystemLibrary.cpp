#include "sim/emulated/SystemLibrary.h"

#include <algorithm>
#include <string>

#include "platform/Platform.h"
#include "sim/pe/Hex.h"
#include "sim/emulated/SystemHandlers.h"

namespace emulated {
namespace {

// Where the heap lives.
constexpr std::uint32_t kHeapBase = 0x02000000;
constexpr std::uint32_t kHeapSize = 0x01000000;

// The system libraries: each one's handlers and table in its own file.
const SystemLibrary::Library* const kLibraries[] = {&kKernel32Library, &kUser32Library, &kMsvcrtLibrary};

}  // namespace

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
    for (const Library* library : kLibraries)
        for (const Function& function : library->functions) {
            const auto handler = function.handler;
            stubs_[StubKey(*library, function.name)] = process_.AddStub(
                function.name, function.popBytes, [this, handler](EmulatedProcess&) { return handler(*this); });
        }
    for (const Library* library : kLibraries)
        if (library->install != nullptr) library->install(*this);
    return !process_.Failed();
}

void SystemLibrary::SetModule(std::uint32_t base, std::uint32_t size, const std::string& fileName) {
    moduleBase_ = base;
    moduleSize_ = size;
    moduleFile_ = fileName;
}

std::uint32_t SystemLibrary::Resolve(const PeImport& import) {
    const Library* library = LibraryNamed(Handlers::Lower(import.module));
    if (library != nullptr && library->data != nullptr)
        if (const std::uint32_t data = library->data(import.name); data != 0) return data;
    const std::string name = import.name.empty() ? "ordinal " + std::to_string(import.ordinal) + " of " + import.module
                                                 : import.name;
    if (library != nullptr && !import.name.empty())
        if (const std::uint32_t stub = StubOf(*library, import.name); stub != 0) return stub;
    return process_.AddStub(name, 0, [name](EmulatedProcess& process) {
        process.Fail("the module called " + name + ", which the emulated host does not provide");
        return 0u;
    });
}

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
