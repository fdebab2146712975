// The SHA-256 digest of a file (FIPS 180-4), as the lowercase hexadecimal text
// that certutil and sha256sum print, for the report a player sends with a bug
// report: which executable exactly the check saw.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace check {

// Empty when the file cannot be read to its end.
std::string Sha256OfFile(const std::filesystem::path& path);

}  // namespace check
