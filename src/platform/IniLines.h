// The INI file grammar that our profile-call stand-in reads, with no call of
// the system of its own: a file's lines as its byte-order mark says (UTF-16 of either byte
// order as UTF-8, UTF-8 with or without a mark, or bytes), section headers and
// key lines with their blanks and NUL characters as the Windows parser treats
// them, and names matched without regard to case. The stand-in
// (PosixProfile.cpp) and the check's line notes both read through it, so that
// a file means one thing to both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace Ini {

// Blanks around names and values: the white-space characters and Ctrl-Z.
bool IsBlank(char c);
std::string_view Trim(std::string_view text);
// Names and values end at a NUL character, as the strings of the Windows parser do.
std::string_view UpToNul(std::string_view text);
bool SameName(std::string_view a, std::string_view b);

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
void AppendUtf8(std::string* text, std::uint32_t code);
// UTF-8 as UTF-16 code units; a byte that starts no sequence stands for itself.
std::string ToUtf16(std::string_view text, bool big);
// The text as the encoding stores it, with its byte-order mark.
std::string Encode(const std::string& text, Encoding encoding);

// The section name of a header line ("[name]", blanks around it allowed), or
// false. The name runs to the line's last closing bracket ("[a]]" names "a]");
// a line without one is no header.
bool SectionName(std::string_view line, std::string_view* name);

// The key of a key line (before "=", trimmed), or false for comments and other lines.
bool KeyName(std::string_view line, std::string_view* key, std::string_view* value);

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


}  // namespace Ini
