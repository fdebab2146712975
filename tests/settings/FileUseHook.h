// The file uses the Linux stand-ins report (platform/PosixPath.h's
// RadioSliderFileUse, which this test program exports), each handed to the
// hook the running test has set: a test can act between one file call of the
// plugin and the next.
#pragma once

#include <functional>
#include <string>

namespace settings_test {

// The Windows path as the plugin named it, whether for writing, and whether
// the file was there and opened (made, moved).
using FileUseHook = std::function<void(const std::string& path, bool writing, bool opened)>;

// Sets the hook, or none with an empty one.
void SetFileUseHook(FileUseHook hook);

}  // namespace settings_test
