// The SHA-256 digest of a file, as the lowercase hexadecimal text that
// certutil and sha256sum print, for the report a player sends with a bug
// report: which executable exactly the check saw. The hash itself is the
// system's: Windows' own CNG (Sha256Cng.cpp), nettle on Linux (Sha256Nettle.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace check {

// One SHA-256 over bytes given in pieces.
class Sha256Hash {
public:
    static constexpr std::size_t kDigestSize = 32;

    Sha256Hash();
    ~Sha256Hash();
    Sha256Hash(const Sha256Hash&) = delete;
    Sha256Hash& operator=(const Sha256Hash&) = delete;

    // False once the system's hash has failed (or could not be opened).
    bool Add(const std::uint8_t* data, std::size_t size);
    bool Finish(std::uint8_t (&digest)[kDigestSize]);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Empty when the file cannot be read to its end or the hash fails.
std::string Sha256OfFile(const std::filesystem::path& path);

}  // namespace check
