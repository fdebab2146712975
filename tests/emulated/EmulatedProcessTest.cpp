// The emulated process's own memory (MapOwned): code written into its
// read-only pages after it ran is the code that runs next, and protecting
// part of it keeps every byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/emulated/EmulatedProcess.h"

namespace {

using emulated::EmulatedProcess;
using emulated::kExecute;
using emulated::kRead;
using emulated::kWrite;

// The mapping starts on a page boundary, which MapOwned requires, as the second test's first case
// shows.
constexpr std::uint32_t kCode = 0x30000000;
constexpr std::uint32_t kPage = 0x1000;

std::vector<std::uint8_t> Returning(std::uint8_t value) { return {0xB8, value, 0, 0, 0, 0xC3}; }  // mov eax, value; ret

TEST(EmulatedProcessOwnMemory, CodeWrittenAfterItRanIsWhatRunsNext) {
    EmulatedProcess process;
    std::string error;
    ASSERT_TRUE(process.Open(&error)) << error;
    // Two pages of filler bytes; only the first six are replaced by code, so the data page holds
    // no code.
    std::vector<std::uint8_t> bytes(2 * kPage, 0xCC);
    const std::vector<std::uint8_t> one = Returning(1);
    std::copy(one.begin(), one.end(), bytes.begin());
    // The parts must cover the bytes exactly, in whole pages: here 2 * kPage bytes are split into
    // a read-execute code page and a read-write data page.
    ASSERT_TRUE(process.MapOwned(kCode, std::move(bytes),
                                 {{.size = kPage, .protection = kRead | kExecute},
                                  {.size = kPage, .protection = kRead | kWrite}}));
    std::uint32_t result = 0;
    ASSERT_TRUE(process.Call(kCode, {}, 0, "the code", &result)) << process.Failure();
    EXPECT_EQ(result, 1u);

    const std::vector<std::uint8_t> two = Returning(2);
    // This write lands on a page without write protection and still succeeds, and the next Call
    // must run these bytes rather than the ones it ran before.
    ASSERT_TRUE(process.Write(kCode, two.data(), two.size()));
    ASSERT_TRUE(process.Call(kCode, {}, 0, "the code", &result)) << process.Failure();
    EXPECT_EQ(result, 2u);

    // Made writable and executable, as a module does before it patches: the
    // bytes stay, and the data page beside it is still writable.
    ASSERT_TRUE(process.Protect(kCode, kPage, kRead | kWrite | kExecute));
    std::vector<std::uint8_t> read(two.size());
    ASSERT_TRUE(process.Read(kCode, read.data(), read.size()));
    EXPECT_EQ(read, two);
    std::uint32_t protection = 0;
    // Protect covered only the first page, so the page at kCode + kPage keeps the read-write
    // protection it was mapped with.
    ASSERT_TRUE(process.ProtectionAt(kCode + kPage, &protection));
    EXPECT_EQ(protection, kRead | kWrite);
    const std::vector<std::uint8_t> three = Returning(3);
    ASSERT_TRUE(process.Write(kCode, three.data(), three.size()));
    ASSERT_TRUE(process.Call(kCode, {}, 0, "the code", &result)) << process.Failure();
    EXPECT_EQ(result, 3u);
}

TEST(EmulatedProcessOwnMemory, RefusesWhatIsNoWholePagesOrWhatThePartsDoNotCover) {
    EmulatedProcess process;
    std::string error;
    ASSERT_TRUE(process.Open(&error)) << error;
    // The overflow case: 0xFFFFF000 plus 0x2000 wraps 32 bits to 0x1000, so the end lies past the
    // address space.
    const struct {
        const char* what;
        std::uint32_t address;
        std::size_t size;
        std::uint32_t partSize;
    } cases[] = {
        {"an address inside a page", kCode + 1, kPage, kPage},
        {"bytes that end inside a page", kCode, kPage + 1, kPage + 1},
        {"parts that cover less", kCode, 2 * kPage, kPage},
        {"parts that cover more", kCode, kPage, 2 * kPage},
        {"bytes past the address space", 0xFFFFF000u, 2 * kPage, 2 * kPage},
        {"a place already mapped (the stubs)", emulated::addresses::kStubs, kPage, kPage},
    };
    for (const auto& c : cases) {
        // Each case maps zeroed bytes of c.size with a single read-only part of c.partSize, and
        // each must be refused.
        EXPECT_FALSE(process.MapOwned(c.address, std::vector<std::uint8_t>(c.size),
                                      {{.size = c.partSize, .protection = kRead}}))
            << c.what;
    }
}

}  // namespace
