/*
 * Holds one process-wide hook and passes each exported RadioSliderFileUse report to it, int flags
 * as bools; unset, reports are dropped.
 */
#include "FileUseHook.h"

#include <utility>

namespace settings_test {
namespace {

FileUseHook hook;

}  // namespace

void SetFileUseHook(FileUseHook next) { hook = std::move(next); }

}  // namespace settings_test

extern "C" __attribute__((visibility("default"))) void RadioSliderFileUse(const char* path, int writing, int opened) {
    if (settings_test::hook) settings_test::hook(path, writing != 0, opened != 0);
}
