// Reads a file from a heap block of exactly its size, so that AddressSanitizer
// reports any read past its end.
#pragma once

#include <cstring>
#include <memory>

#include "sim/txd/TextureDictionary.h"
#include "tests/txd/FileBuilder.h"

namespace txdtest {

struct ReadResult {
    bool ok = false;
    txd::Dictionary dictionary;
    std::string error;
    std::vector<std::string> warnings;
};

inline ReadResult ReadExact(const Bytes& file) {
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[file.size() ? file.size() : 1]);
    if (!file.empty()) std::memcpy(block.get(), file.data(), file.size());
    ReadResult result;
    result.ok = txd::Read(block.get(), file.size(), &result.dictionary, &result.error, &result.warnings);
    return result;
}

inline bool AnyContains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace txdtest
