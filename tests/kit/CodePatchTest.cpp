// The host code the kit writes, and puts back only where it still stands.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>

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
    void Overwrite(const std::uint8_t (&bytes)[5]) {
        mprotect(code, 4096, PROT_READ | PROT_WRITE);
        std::memcpy(code + 100, bytes, 5);
        mprotect(code, 4096, PROT_READ | PROT_EXEC);
    }

    static constexpr std::uint8_t kOriginal[5] = {0xE8, 0x10, 0x20, 0x30, 0x00};
    std::uint8_t* code = nullptr;
};

TEST_F(CodePage, EncodesTheDistanceFromTheInstructionsEnd) {
    std::uint8_t call[5];
    Kit::CodePatch::Encode(0xE8, 0x48E49B, 0x48C850, call);
    const std::uint8_t expected[5] = {0xE8, 0xB0, 0xE3, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(call, expected, 5), 0);
}

TEST_F(CodePage, RestorePutsBackWhatStoodThere) {
    Kit::CodePatch patch;
    const std::uint8_t jump[5] = {0xE9, 1, 2, 3, 4};
    ASSERT_TRUE(patch.Write(code + 100, jump));
    EXPECT_EQ(std::memcmp(code + 100, jump, 5), 0);
    patch.Restore();
    EXPECT_EQ(std::memcmp(code + 100, kOriginal, 5), 0);
    EXPECT_EQ(patch.at, nullptr);
    patch.Restore();  // a second unload writes nothing
    EXPECT_EQ(std::memcmp(code + 100, kOriginal, 5), 0);
}

TEST_F(CodePage, CodeWrittenOverTheKitsIsLeftAlone) {
    Kit::CodePatch patch;
    const std::uint8_t ours[5] = {0xE8, 1, 2, 3, 4};
    const std::uint8_t theirs[5] = {0xE8, 9, 9, 9, 9};
    ASSERT_TRUE(patch.Write(code + 100, ours));
    Overwrite(theirs);
    patch.Restore();
    EXPECT_EQ(std::memcmp(code + 100, theirs, 5), 0);
}

}  // namespace
