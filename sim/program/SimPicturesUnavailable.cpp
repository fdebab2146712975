// The build of the simulated host without the software renderer (Windows).
#include "sim/program/SimPictures.h"

namespace {
constexpr const char* kUnavailable =
    "pictures are not available in this build of the simulated host: the Linux program draws them";
}

bool PicturesAvailable(std::string* why) {
    *why = kUnavailable;
    return false;
}

bool CheckBackground(const std::string&, std::string* why) {
    *why = kUnavailable;
    return false;
}

bool WriteSnapshot(const SimHost&, const std::string&, const std::string&, std::string* why) {
    *why = kUnavailable;
    return false;
}
