// Pictures of what the plugin draws: the script's snapshot command and the
// --background screenshot under it. SimPictures.cpp draws them with the
// software renderer; builds without it say so (SimPicturesUnavailable.cpp).
#pragma once

#include <string>

#include "sim/host/SimHost.h"

// Whether this build draws pictures; else why not, for the usage error of a
// script's snapshot or a --background, before any frame runs.
bool PicturesAvailable(std::string* why);

// True when path is a picture that can go under the frames; else the reason.
bool CheckBackground(const std::string& path, std::string* why);

// Writes the last frame's picture (over the background, if one is named) as
// PNG; else the message for the script's error line.
bool WriteSnapshot(const SimHost& host, const std::string& background, const std::string& path, std::string* why);
