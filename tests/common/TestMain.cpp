// The entry of the test executables: googletest's options and its run.
#include "tests/common/TestMain.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return TestRunExitCode(RUN_ALL_TESTS());
}
