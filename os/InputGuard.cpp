#include "os/InputGuard.h"

#include "os/SystemPath.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fileio {
namespace {

namespace fs = std::filesystem;

// Whether a write to output would replace input: the same regular file (by
// identity), or, where either is still to be made, the same place (the path
// with the links in the folders above it resolved).
bool SameFile(const fs::path& output, const fs::path& input) {
    std::error_code code;
    const fs::file_status outputStatus = fs::status(output, code);
    const fs::file_status inputStatus = fs::status(input, code);
    if (fs::exists(outputStatus) && fs::exists(inputStatus)) {
        return fs::is_regular_file(outputStatus) && fs::is_regular_file(inputStatus) &&
               fs::equivalent(output, input, code);
    }
    if (fs::exists(outputStatus) && !fs::is_regular_file(outputStatus)) return false;
    if (fs::exists(inputStatus) && !fs::is_regular_file(inputStatus)) return false;
    const fs::path a = fs::weakly_canonical(fs::absolute(output, code), code);
    if (code) return false;
    const fs::path b = fs::weakly_canonical(fs::absolute(input, code), code);
    return !code && a == b;
}

// Whether output names input's place but for the case of the letters: both
// with the links in the folders above them resolved, in their general form,
// ASCII letters folded.
bool SamePlaceAnyCase(const fs::path& output, const fs::path& input) {
    std::error_code code;
    const fs::path a = fs::weakly_canonical(fs::absolute(output, code), code);
    if (code) return false;
    const fs::path b = fs::weakly_canonical(fs::absolute(input, code), code);
    if (code) return false;
    const std::u8string x = a.generic_u8string(), y = b.generic_u8string();
    const auto folded = [](char8_t c) {
        return c >= u8'A' && c <= u8'Z' ? static_cast<char8_t>(c - u8'A' + u8'a') : c;
    };
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(),
                                              [&folded](char8_t p, char8_t q) { return folded(p) == folded(q); });
}

}  // namespace

void InputGuard::Add(const std::string& what, const std::string& path) { inputs_.push_back({what, path, false}); }

void InputGuard::AddFoundInAnyCase(const std::string& what, const std::string& path) {
    inputs_.push_back({what, path, true});
}

std::string InputGuard::Refusal(const std::string& outputWhat, const std::string& output) const {
    for (const Input& input : inputs_) {
        if (SameFile(PathOf(output), PathOf(input.path)) ||
            (input.anyCase && SamePlaceAnyCase(PathOf(output), PathOf(input.path))))
            return "cannot write " + outputWhat + " " + output + " over " + input.what + " " + input.path +
                   "; nothing written";
    }
    return {};
}

}  // namespace fileio
