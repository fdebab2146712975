// The executables the tests write for their game folders (the emulated real
// layout's images, the game process's executables), each written once per
// test run and shared by the test programs of the run. Writing one costs a
// start of a sanitized program and 9 MB; a run needs a few dozen different
// ones, and its test programs would otherwise write each of them again.
//
// Where ctest gives the run's folder (RADIO_SLIDER_WRITTEN_IMAGES, emptied at
// the start of the run and removed at its end), the images go there under a
// name drawn from what they were written for; each is written to a name of
// the writer's own and then renamed into place, so a test program reading it
// never sees half a file, and two writing the same one at once both leave the
// same bytes. A test program started by hand keeps its images in a folder of
// its own, removed at its end.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "tests/common/ScratchFolder.h"

class WrittenImages {
public:
    // Writes an image to the file given; false where it would not be written.
    using Writer = std::function<bool(const std::filesystem::path&)>;

    // kind: the first part of the images' names, one per sort of image.
    explicit WrittenImages(std::string kind) : kind_(std::move(kind)) {}

    // The image for what (the arguments it is written for), written by write
    // the first time in this run; empty where write failed.
    std::filesystem::path For(const std::string& what, const Writer& write) {
        if (const auto found = known_.find(what); found != known_.end()) return found->second;
        const std::filesystem::path folder = Folder();
        if (folder.empty()) return {};
        const std::filesystem::path image = folder / (kind_ + "-" + Name(what) + ".exe");
        std::error_code ignored;
        if (!std::filesystem::exists(image, ignored)) {
            const std::filesystem::path own = image.string() + ".writing-" + std::to_string(getpid());
            if (!write(own)) {
                std::filesystem::remove(own, ignored);
                return {};
            }
            std::error_code renamed;
            std::filesystem::rename(own, image, renamed);
            if (renamed) {
                std::filesystem::remove(own, ignored);
                return {};
            }
        }
        known_.emplace(what, image);
        return image;
    }

private:
    // A name for what: 64 bits of FNV-1a over its bytes, in hexadecimal.
    static std::string Name(const std::string& what) {
        std::uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : what) hash = (hash ^ c) * 1099511628211ull;
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
        return text;
    }

    std::filesystem::path Folder() {
        const char* shared = std::getenv("RADIO_SLIDER_WRITTEN_IMAGES");
        std::error_code ignored;
        if (shared != nullptr && std::filesystem::is_directory(shared, ignored)) return shared;
        if (own_ == nullptr) own_ = std::make_unique<ScratchFolder>("radio-slider-images");
        return own_->Path();
    }

    std::string kind_;
    std::map<std::string, std::filesystem::path> known_;
    std::unique_ptr<ScratchFolder> own_;
};
