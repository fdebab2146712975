// The host code the kit writes.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kit/CodePatch.h"

namespace {

// A page of read-only "host code", as the kit finds it.
class CodePage : public testing::Test {
protected:
    void SetUp() override {
        void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(page, MAP_FAILED);
        code = static_cast<std::uint8_t*>(page);
        std::memset(code, 0x90, 4096);
        std::memcpy(code + 100, kOriginal, sizeof kOriginal);
        ASSERT_EQ(mprotect(code, 4096, PROT_READ | PROT_EXEC), 0);
    }
    void TearDown() override { munmap(code, 4096); }

    static constexpr std::uint8_t kOriginal[5] = {0xE8, 0x10, 0x20, 0x30, 0x00};
    std::uint8_t* code = nullptr;
};

TEST_F(CodePage, EncodesTheDistanceFromTheInstructionsEnd) {
    std::uint8_t call[5];
    Kit::CodePatch::Encode(0xE8, 0x48E49B, 0x48C850, call);
    const std::uint8_t expected[5] = {0xE8, 0xB0, 0xE3, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(call, expected, 5), 0);
}

// The write lands in read-only code and leaves the page as it found it.
TEST_F(CodePage, WritesIntoReadOnlyCodeAndKeepsItsProtection) {
    Kit::CodePatch patch;
    const std::uint8_t jump[5] = {0xE9, 1, 2, 3, 4};
    ASSERT_TRUE(patch.Write(code + 100, jump));
    EXPECT_EQ(std::memcmp(code + 100, jump, 5), 0);
    EXPECT_EQ(patch.at, code + 100);
    EXPECT_EQ(code[99], 0x90);
    EXPECT_EQ(code[105], 0x90);
    // Still not writable: a write here would fault, so look at the mapping.
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    ASSERT_NE(maps, nullptr);
    char line[512];
    std::string permissions;
    const auto page = reinterpret_cast<std::uintptr_t>(code);
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long begin = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &begin, &end, perms) == 3 && page >= begin && page < end) permissions = perms;
    }
    std::fclose(maps);
    EXPECT_EQ(permissions.substr(0, 3), "r-x");
}

}  // namespace
