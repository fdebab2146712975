/*
 * Hashes a file with SHA-256 in 64 KiB chunks and returns the hex digest, or an empty string on
 * any failure.
 */
#include "tools/check/Sha256.h"

#include <fstream>
#include <vector>

#include "tools/common/HexText.h"

namespace check {

std::string Sha256OfFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    Sha256Hash hash;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (!hash.Add(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(in.gcount())))
            return {};
    }
    std::uint8_t digest[Sha256Hash::kDigestSize];
    // The read loop also stops on a read error; only eof means every byte was added.
    if (!in.eof() || !hash.Finish(digest)) return {};
    return HexDigest(digest, sizeof digest);
}

}  // namespace check
