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

#include "platform/Platform.h"
#include "platform/PosixPath.h"

namespace Platform {
namespace {

// Value texts are read through a buffer of this many characters, the last for the NUL.
constexpr std::size_t kValueBuffer = 30;

// Blanks around names and values: the white-space characters and Ctrl-Z.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1A; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Names and values end at a NUL character, as the strings of the Windows parser do.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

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

// How the file's text is stored. A byte-order mark says UTF-16 (either byte
// order) or UTF-8; without one the bytes are the text. Lines are kept as
// UTF-8 or as the bytes, and a rewrite stores them as they were found.
enum class Encoding { Bytes, Utf8Marked, Utf16Little, Utf16Big };

// A code point as UTF-8.
void AppendUtf8(std::string* text, std::uint32_t code) {
    if (code < 0x80) {
        *text += static_cast<char>(code);
    } else if (code < 0x800) {
        *text += static_cast<char>(0xC0 | code >> 6);
        *text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *text += static_cast<char>(0xE0 | code >> 12);
        *text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *text += static_cast<char>(0xF0 | code >> 18);
        *text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        *text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-8 as UTF-16 code units; a byte that starts no sequence stands for itself.
std::string ToUtf16(std::string_view text, bool big) {
    std::string bytes;
    const auto Put = [&](std::uint32_t unit) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += big ? high : low;
        bytes += big ? low : high;
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        if (i + length > text.size()) code = lead;
        else
            for (int k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += i + length > text.size() ? 1 : static_cast<std::size_t>(length);
        if (code >= 0x10000) {
            Put(0xD800 + ((code - 0x10000) >> 10));
            Put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            Put(code);
        }
    }
    return bytes;
}

std::string Encode(const std::string& text, Encoding encoding) {
    switch (encoding) {
        case Encoding::Bytes: break;
        case Encoding::Utf8Marked: return "\xEF\xBB\xBF" + text;
        case Encoding::Utf16Little: return "\xFF\xFE" + ToUtf16(text, false);
        case Encoding::Utf16Big: return "\xFE\xFF" + ToUtf16(text, true);
    }
    return text;
}

// A file's lines, read in pieces through a buffer of fixed size. The
// byte-order mark at its start says its encoding; lines of a UTF-16 file come
// as UTF-8 (a lone surrogate as U+FFFD, a last odd byte dropped), others as
// their bytes. A line ends at CR LF, at LF, or at a CR alone.
class LineReader {
public:
    explicit LineReader(std::FILE* file) : file_(file) {
        Fill();
        const std::string_view start(buffer_, end_);
        if (start.starts_with("\xEF\xBB\xBF")) {
            encoding_ = Encoding::Utf8Marked;
            at_ = 3;
        } else if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) {
            encoding_ = start[0] == '\xFF' ? Encoding::Utf16Little : Encoding::Utf16Big;
            at_ = 2;
        }
    }

    Encoding FileEncoding() const { return encoding_; }
    // Whether reading the file failed (not merely ended).
    bool Failed() const { return failed_; }

    // The next line without its line end (valid until the next call), and
    // whether a line end followed it; false past the last line.
    bool Next(std::string_view* text, bool* ended) {
        return encoding_ == Encoding::Utf16Little || encoding_ == Encoding::Utf16Big ? NextUtf16(text, ended)
                                                                                      : NextBytes(text, ended);
    }

private:
    static constexpr std::size_t kBufferSize = 16 * 1024;

    // More of the file into the buffer, once what it holds is used up.
    bool Fill() {
        at_ = 0;
        end_ = std::fread(buffer_, 1, sizeof buffer_, file_);
        if (end_ == 0 && std::ferror(file_) != 0) failed_ = true;
        return end_ > 0;
    }

    static const char* Find(const char* begin, const char* end, char c) {
        return static_cast<const char*>(std::memchr(begin, c, static_cast<std::size_t>(end - begin)));
    }

    // A line that lies whole in the buffer is handed on where it lies; one
    // that runs across a refill is gathered in line_.
    bool NextBytes(std::string_view* text, bool* ended) {
        line_.clear();
        bool gathered = false;
        for (;;) {
            if (at_ == end_ && !Fill()) {
                *text = line_;
                *ended = false;
                return gathered;
            }
            const char* begin = buffer_ + at_;
            const char* stop = buffer_ + end_;
            const char* newline = Find(begin, stop, '\n');
            const char* carriage = Find(begin, newline != nullptr ? newline : stop, '\r');
            const char* found = carriage != nullptr ? carriage : newline;
            if (found == nullptr) {
                line_.append(begin, stop);
                gathered = true;
                at_ = end_;
                continue;
            }
            at_ = static_cast<std::size_t>(found - buffer_) + 1;
            if (gathered) line_.append(begin, found);
            const std::size_t length = static_cast<std::size_t>(found - begin);
            *text = gathered ? std::string_view(line_) : std::string_view(begin, length);
            *ended = true;
            if (*found == '\r') {
                if (at_ == end_) {  // the LF that may follow is in the next piece: keep the line first
                    if (!gathered) line_.assign(*text);
                    *text = line_;
                    Fill();
                }
                if (at_ < end_ && buffer_[at_] == '\n') ++at_;
            }
            return true;
        }
    }

    bool NextByte(std::uint8_t* byte) {
        if (at_ == end_ && !Fill()) return false;
        *byte = static_cast<std::uint8_t>(buffer_[at_++]);
        return true;
    }

    // The next code unit, or the one put back.
    bool NextUnit(std::uint32_t* unit) {
        if (heldUnit_) {
            heldUnit_ = false;
            *unit = held_;
            return true;
        }
        std::uint8_t a = 0, b = 0;
        if (!NextByte(&a) || !NextByte(&b)) return false;
        *unit = encoding_ == Encoding::Utf16Big ? static_cast<std::uint32_t>(a << 8 | b)
                                                : static_cast<std::uint32_t>(b << 8 | a);
        return true;
    }
    void PutBack(std::uint32_t unit) {
        held_ = unit;
        heldUnit_ = true;
    }

    bool NextUtf16(std::string_view* text, bool* ended) {
        line_.clear();
        bool any = false;
        for (std::uint32_t code = 0; NextUnit(&code);) {
            any = true;
            if (code == '\n' || code == '\r') {
                std::uint32_t next = 0;
                if (code == '\r' && NextUnit(&next) && next != '\n') PutBack(next);
                *text = line_;
                *ended = true;
                return true;
            }
            if (code >= 0xD800 && code < 0xDC00) {
                std::uint32_t next = 0;
                const bool read = NextUnit(&next);
                if (read && next >= 0xDC00 && next < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
                } else {
                    if (read) PutBack(next);  // a character of its own
                    code = 0xFFFD;
                }
            } else if (code >= 0xDC00 && code < 0xE000) {
                code = 0xFFFD;
            }
            AppendUtf8(&line_, code);
        }
        *text = line_;
        *ended = false;
        return any;
    }

    std::FILE* file_;
    char buffer_[kBufferSize];
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    Encoding encoding_ = Encoding::Bytes;
    bool failed_ = false;
    std::string line_;
    std::uint32_t held_ = 0;
    bool heldUnit_ = false;
};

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

// The section name of a header line ("[name]", blanks around it allowed), or
// false. The name runs to the line's last closing bracket ("[a]]" names "a]");
// a line without one is no header.
bool SectionName(std::string_view line, std::string_view* name) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return false;
    line.remove_prefix(1);
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos) return false;
    *name = UpToNul(Trim(line.substr(0, close)));
    return true;
}

// The key of a key line (before "=", trimmed), or false for comments and other lines.
bool KeyName(std::string_view line, std::string_view* key, std::string_view* value) {
    line = Trim(line);
    if (line.empty() || line.front() == ';') return false;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    *key = UpToNul(Trim(line.substr(0, equals)));
    *value = UpToNul(Trim(line.substr(equals + 1)));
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
