// The exit code of a test executable's run: googletest's, except that a run
// in which no test passed and some were skipped, with none failing, exits
// with kSkippedRun, which ctest reports as skipped. ctest starts each test
// suite as one run, so a suite that is skipped on this machine (a wine-only
// case in the native target, say) says so instead of passing.
#pragma once

#include <gtest/gtest.h>

inline constexpr int kSkippedRun = 77;

inline int TestRunExitCode(int result) {
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (result == 0 && run.successful_test_count() == 0 && run.skipped_test_count() > 0) return kSkippedRun;
    return result;
}
