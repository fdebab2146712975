// Linux stand-in for the Windows profile calls on INI files: sections and keys
// match without regard to case, values are read as the Windows parser reads
// them, and writes change the file line by line with CR LF line ends.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/PosixPath.h"

namespace Platform {
namespace {

// Value texts are read through a buffer of this many characters, the last for the NUL.
constexpr std::size_t kValueBuffer = 30;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// One line of the file: its text without the line end, and whether a line end followed.
struct Line {
    std::string text;
    bool ended;
};

// The whole file's bytes; false for a missing or unreadable file or a folder.
bool ReadBytes(const std::string& path, std::string* bytes) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

bool ReadLines(const std::string& path, std::vector<Line>* lines) {
    std::string bytes;
    if (!ReadBytes(path, &bytes)) return false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        const bool ended = end != std::string::npos;
        if (!ended) end = bytes.size();
        std::string text = bytes.substr(start, end - start);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        lines->push_back({std::move(text), ended});
        start = end + 1;
    }
    return true;
}

// The section name of a header line ("[name]", blanks around it allowed), or
// false. A line without the closing bracket is no header.
bool SectionName(std::string_view line, std::string_view* name) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return false;
    line.remove_prefix(1);
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    *name = Trim(line.substr(0, close));
    return true;
}

// The key of a key line (before "=", trimmed), or false for comments and other lines.
bool KeyName(std::string_view line, std::string_view* key, std::string_view* value) {
    line = Trim(line);
    if (line.empty() || line.front() == ';') return false;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    *key = Trim(line.substr(0, equals));
    *value = Trim(line.substr(equals + 1));
    return true;
}

// Index of the first header line of the section, or -1.
int FindSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionName(lines[i].text, &name) && SameName(name, section)) return static_cast<int>(i);
    }
    return -1;
}

// The Windows integer parser: blanks, a sign, a base prefix (0x, 0o or 0b, in
// lower case only), then digits of that base up to the first other character,
// wrapping modulo 2^32.
std::int32_t ParseInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == '0') {
        const char prefix = text[i + 1];
        if (prefix == 'x') base = 16;
        else if (prefix == 'o') base = 8;
        else if (prefix == 'b') base = 2;
        if (base != 10) i += 2;
    }
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'z') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'Z') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        if (digit >= base) break;
        value = value * base + digit;
    }
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::int32_t ReadProfileInt(const char* section, const char* key, std::int32_t fallback, const char* path) {
    std::vector<Line> lines;
    if (!ReadLines(NativePath(path), &lines)) return fallback;
    const int header = FindSection(lines, section);
    if (header < 0) return fallback;
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < lines.size(); ++i) {
        std::string_view name, value;
        if (SectionName(lines[i].text, &name)) break;
        if (!KeyName(lines[i].text, &name, &value) || !SameName(name, key)) continue;
        value = value.substr(0, kValueBuffer - 1);
        if (value.empty()) return fallback;
        return ParseInteger(value);
    }
    return fallback;
}

bool WriteProfileText(const char* section, const char* key, const char* text, const char* path) {
    const std::string native = NativePath(path);
    // A file that exists but cannot be read is not replaced.
    struct stat status {};
    const bool exists = stat(native.c_str(), &status) == 0;
    std::vector<Line> lines;
    if (!ReadLines(native, &lines) && exists) return false;
    const std::string keyLine = std::string(key) + "=" + text;

    const int header = FindSection(lines, section);
    if (header < 0) {
        lines.push_back({"[" + std::string(section) + "]", true});
        lines.push_back({keyLine, true});
    } else {
        // The section runs to the next header; a new key goes after its last non-blank line.
        std::size_t end = static_cast<std::size_t>(header) + 1;
        std::size_t lastFilled = static_cast<std::size_t>(header);
        bool replaced = false;
        for (; end < lines.size(); ++end) {
            std::string_view name, value;
            if (SectionName(lines[end].text, &name)) break;
            if (KeyName(lines[end].text, &name, &value) && SameName(name, key)) {
                lines[end].text = std::string(name) + "=" + text;
                lines[end].ended = true;
                replaced = true;
                break;
            }
            if (!Trim(lines[end].text).empty()) lastFilled = end;
        }
        if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastFilled) + 1, {keyLine, true});
    }

    std::FILE* file = std::fopen(native.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = true;
    for (const Line& line : lines) {
        ok = ok && std::fwrite(line.text.data(), 1, line.text.size(), file) == line.text.size();
        // Every line the writer touches, and every line but a last unended one, ends with CR LF.
        if (line.ended || &line != &lines.back()) ok = ok && std::fputs("\r\n", file) >= 0;
    }
    return std::fclose(file) == 0 && ok;
}

}  // namespace Platform
