/*
 * Words a ReplaceWholeFile failure as the full message; *error is set only on failure.
 */
#include "os/OutputFile.h"

namespace fileio {

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    std::string reason;
    if (ReplaceWholeFile(path, bytes, &reason)) return true;
    *error = "cannot write the file: " + reason;
    return false;
}

}  // namespace fileio
