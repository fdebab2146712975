// Scratch folders and whole-file helpers for the settings tests: each test
// works in a fresh folder under /tmp that is removed again at its end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace settings_test {

// A fresh, empty folder under /tmp, removed with all it holds at destruction.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/settings_tests.XXXXXX";
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The file's bytes, or nothing when it cannot be opened as a file.
inline std::optional<std::string> ReadBytes(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates or empties the file and writes the bytes as they are.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << "cannot create " << path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out) << "cannot write " << path;
}

inline void MakeFolders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    ASSERT_FALSE(error) << "cannot create " << path << ": " << error.message();
}

// Everything under root: each folder as "<folder>", each file as its bytes,
// keyed by the path relative to root.
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_directory()) entries[relative] = "<folder>";
        else entries[relative] = ReadBytes(entry.path().string()).value_or("<unreadable>");
    }
    return entries;
}

// What a test puts where a file is looked for: nothing, a folder, a named pipe
// (FIFO) with nobody at its other end, or a link to a device that reads endlessly.
enum class Odd { Nothing, Folder, Pipe, Device };

inline void MakeOdd(Odd odd, const std::string& path) {
    switch (odd) {
        case Odd::Nothing: break;
        case Odd::Folder: MakeFolders(path); break;
        case Odd::Pipe: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; break;
        case Odd::Device: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0) << path; break;
    }
}

}  // namespace settings_test
