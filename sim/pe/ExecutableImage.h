// A 32-bit Windows program file laid out as the loader would map it, without
// running anything: its headers and sections at their addresses, the image as
// large as its header says. Every size read from the file is checked against
// the file and the image, so a truncated, oversized or hostile file is refused
// with the reason, and nothing is read or allocated beyond the image a 32-bit
// process could hold.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pe {

// The most a 32-bit process could hold: its 2 GiB of user address space.
inline constexpr std::uint32_t kMaxImageSize = 0x80000000u;

struct ExecutableSection {
    std::string name;
    std::uint32_t rva;
    std::uint32_t size;  // in the image
    bool executable;
};

class ExecutableImage {
public:
    std::uint32_t PreferredBase() const { return preferredBase_; }
    std::uint32_t Size() const { return size_; }
    // The image from its first byte (its headers), size bytes.
    const std::uint8_t* Bytes() const { return bytes_.get(); }
    const std::vector<ExecutableSection>& Sections() const { return sections_; }

    // Lays the file out. False with the reason for a file that is not a
    // 32-bit Windows program this can lay out.
    bool Read(const std::filesystem::path& path, std::string* error);
    // The same for a program file held in memory (size bytes at file).
    bool ReadBytes(const std::uint8_t* file, std::size_t size, std::string* error);

private:
    // Where the file's bytes come from: Read fills out with up to size bytes
    // from offset and says how many it gave.
    class FileSource {
    public:
        virtual ~FileSource() = default;
        virtual std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t size) = 0;
    };
    class StreamSource;
    class MemorySource;
    bool Lay(FileSource& source, std::uint64_t fileSize, std::string* error);

    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::uint32_t preferredBase_ = 0;
    std::uint32_t size_ = 0;
    // Zero pages that nothing writes cost no memory: the image is taken from
    // calloc, not filled.
    std::unique_ptr<std::uint8_t, Free> bytes_;
    std::vector<ExecutableSection> sections_;
};

enum class ProgramKind {
    Program32,  // a 32-bit Windows program (PE32, i386, not a DLL)
    Program64,  // a 64-bit Windows program (PE32+, x86-64 or ARM64, not a DLL)
    Other,      // a DLL, a program for another machine, or no Windows program
};

// What the file is, from its first page only.
ProgramKind ClassifyProgram(const std::filesystem::path& path);

// The pairs of sections that share bytes of the image, as "2 (.text) and 3 (.data)".
std::vector<std::string> OverlappingSections(const ExecutableImage& image);

// The image's code, each byte once: the executable sections' ranges
// [begin, end) merged where they overlap or touch, in address order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> CodeRanges(const ExecutableImage& image);

}  // namespace pe
