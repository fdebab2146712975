// The scenario suite's entry: googletest's own options, then the target the
// runs go to (--target=native, i686 or wine32; native when none is given).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/common/TestMain.h"
#include "tests/scenario/SimRun.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string target = "native";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--target=", 0) != 0) {
            std::fprintf(stderr, "scenario_tests: unknown argument %s (expected --target=native|i686|wine32)\n",
                         argument.c_str());
            return 2;
        }
        target = argument.substr(std::string("--target=").size());
    }
    std::string why;
    if (!SetSimTarget(target, &why)) {
        std::fprintf(stderr, "scenario_tests: --target=%s: %s\n", target.c_str(), why.c_str());
        return 2;
    }
    return TestRunExitCode(RUN_ALL_TESTS());
}
