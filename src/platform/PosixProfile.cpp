// Linux stand-in for the Windows profile calls on INI files: sections and keys
// match without regard to case, files with a byte-order mark are read as
// UTF-16 or UTF-8, values are read as the Windows parser reads them, and
// writes change the file line by line with CR LF line ends, in the file's own
// encoding. A read streams the file a line at a time through a buffer of fixed
// size, so that it takes time in proportion to the file and memory in
// proportion to its longest line, however large the file; the keys of the
// section read last are held, so that a load reads the file once.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IniLines.h"
#include "platform/Platform.h"
#include "platform/PosixPath.h"

namespace Platform {
namespace {

using namespace Ini;

// Value texts are read through a buffer of this many characters, the last for the NUL.
constexpr std::size_t kValueBuffer = 30;

// The whole file as lines, for a rewrite; false for a missing or unreadable
// file, a folder, or anything else that is no regular file.
bool ReadLines(const std::string& path, std::vector<Line>* lines, Encoding* encoding) {
    std::FILE* file = OpenRegularFile(path, false);
    if (file == nullptr) return false;
    LineReader reader(file);
    std::string_view text;
    bool ended = false;
    while (reader.Next(&text, &ended)) lines->push_back({std::string(text), ended});
    *encoding = reader.FileEncoding();
    const bool failed = reader.Failed();
    std::fclose(file);
    return !failed;
}

// Index of the first header line of the section, or -1.
int FindSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionName(lines[i].text, &name) && SameName(name, section)) return static_cast<int>(i);
    }
    return -1;
}

// The value text as the reader hands it on: a value in matching quotes (single
// or double) loses them, then it is cut to the buffer. As in the Windows
// reader, the closing quote is dropped as the buffer's last character only
// when the text after the opening quote fits the buffer whole.
std::string_view ValueText(std::string_view value) {
    bool quoted = false;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        quoted = true;
        value.remove_prefix(1);
    }
    const bool fits = value.size() <= kValueBuffer;
    value = value.substr(0, kValueBuffer - 1);
    if (quoted && fits && !value.empty()) value.remove_suffix(1);
    return value;
}

// The Windows integer parser: control characters and blanks, a sign, a base
// prefix (0x, 0o or 0b, in lower case only), then digits of that base up to
// the first other character, wrapping modulo 2^32.
std::int32_t ParseInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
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

// The keys of the section read last, so that a load asking for one key after
// another reads the file once: held while the file is the same one,
// unchanged (device, inode, size and time of change), for one section and at
// most kHeldKeys keys whose names are shorter than kHeldName.
class SectionKeys {
public:
    static constexpr std::size_t kHeldKeys = 64;
    static constexpr std::size_t kHeldName = 64;

    // The key's value as held: true with *known whether the key has a value
    // (*value then), when the file and section are those held and either the
    // key is among them or every key of the section is.
    bool Find(const std::string& nativePath, const struct stat& file, std::string_view section, std::string_view key,
              bool* known, std::int32_t* value) const {
        if (!valid_ || nativePath != path_ || !Same(file) || !SameName(section, section_)) return false;
        for (std::size_t i = 0; i < count_; ++i) {
            if (!SameName(key, keys_[i].name)) continue;
            *known = keys_[i].hasValue;
            *value = keys_[i].value;
            return true;
        }
        *known = false;
        return whole_;
    }

    // Starts holding the section of the file, read from its start.
    void Start(const std::string& nativePath, const struct stat& file, std::string_view section) {
        valid_ = section.size() < kHeldName;
        path_ = nativePath;
        identity_ = file;
        std::memcpy(section_, section.data(), valid_ ? section.size() : 0);
        section_[valid_ ? section.size() : 0] = '\0';
        count_ = 0;
        whole_ = true;
    }
    // A key line of the section, in file order: the first of a name counts.
    void Add(std::string_view name, bool hasValue, std::int32_t value) {
        if (!valid_ || !whole_) return;
        for (std::size_t i = 0; i < count_; ++i)
            if (SameName(name, keys_[i].name)) return;
        if (count_ == kHeldKeys || name.size() >= kHeldName) {
            whole_ = false;  // keys past here are read from the file
            return;
        }
        Key& held = keys_[count_++];
        std::memcpy(held.name, name.data(), name.size());
        held.name[name.size()] = '\0';
        held.hasValue = hasValue;
        held.value = value;
    }
    // The read ended before the end of the section (a failed read): nothing is held.
    void Drop() { valid_ = false; }

private:
    struct Key {
        char name[kHeldName];
        bool hasValue;
        std::int32_t value;
    };
    bool Same(const struct stat& file) const {
        return file.st_dev == identity_.st_dev && file.st_ino == identity_.st_ino && file.st_size == identity_.st_size &&
               file.st_mtim.tv_sec == identity_.st_mtim.tv_sec && file.st_mtim.tv_nsec == identity_.st_mtim.tv_nsec &&
               file.st_ctim.tv_sec == identity_.st_ctim.tv_sec && file.st_ctim.tv_nsec == identity_.st_ctim.tv_nsec;
    }

    bool valid_ = false;
    std::string path_;
    struct stat identity_ {};
    char section_[kHeldName] = {};
    Key keys_[kHeldKeys] = {};
    std::size_t count_ = 0;
    bool whole_ = false;  // every key of the section is held
};

SectionKeys heldKeys;

}  // namespace

// The key's value in the first section of the name, up to the next header.
// The first read of a section streams the file a line at a time to the
// section's end, holding its keys; later reads of the unchanged file take
// them from there.
std::int32_t ReadProfileInt(const char* section, const char* key, std::int32_t fallback, const char* path) {
    const std::string native = NativePath(path);
    std::FILE* file = OpenRegularFile(native, false);
    ReportFileUse(path, false, file != nullptr);
    if (file == nullptr) return fallback;
    struct stat identity {};
    if (fstat(fileno(file), &identity) != 0) {
        std::fclose(file);
        return fallback;
    }
    bool known = false;
    std::int32_t held = 0;
    if (heldKeys.Find(native, identity, section, key, &known, &held)) {
        std::fclose(file);
        return known ? held : fallback;
    }

    heldKeys.Start(native, identity, section);
    LineReader reader(file);
    std::int32_t result = fallback;
    bool inSection = false, found = false;
    std::string_view line;
    bool ended = false;
    while (reader.Next(&line, &ended)) {
        std::string_view name, value;
        if (SectionName(line, &name)) {
            if (inSection) break;
            inSection = SameName(name, section);
            continue;
        }
        if (!inSection || !KeyName(line, &name, &value)) continue;
        value = ValueText(value);
        const bool hasValue = !value.empty();
        const std::int32_t parsed = hasValue ? ParseInteger(value) : 0;
        heldKeys.Add(name, hasValue, parsed);
        if (!found && SameName(name, key)) {
            found = true;
            if (hasValue) result = parsed;
        }
    }
    std::fclose(file);
    if (reader.Failed()) {
        heldKeys.Drop();
        return fallback;
    }
    return result;
}

bool WriteProfileText(const char* section, const char* key, const char* text, const char* path) {
    heldKeys.Drop();  // the file changes
    const std::string native = NativePath(path);
    // A file that exists but cannot be read is not replaced.
    struct stat status {};
    const bool exists = stat(native.c_str(), &status) == 0;
    std::vector<Line> lines;
    Encoding encoding = Encoding::Bytes;
    if (!ReadLines(native, &lines, &encoding) && exists) {
        ReportFileUse(path, true, false);
        return false;
    }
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

    std::string content;
    for (const Line& line : lines) {
        content += line.text;
        // Every line the writer touches, and every line but a last unended one, ends with CR LF.
        if (line.ended || &line != &lines.back()) content += "\r\n";
    }
    const std::string bytes = Encode(content, encoding);
    std::FILE* file = OpenRegularFile(native, true);
    ReportFileUse(path, true, file != nullptr);
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace Platform
