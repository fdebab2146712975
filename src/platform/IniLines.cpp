/*
 * Implements the INI grammar's small pieces: blank trimming, cutting at a NUL, case-blind name
 * comparison, UTF-8 and UTF-16 conversion, and recognition of header and key lines. SectionName
 * and KeyName trim the line, find their delimiter, then trim and cut each part at its first NUL,
 * so the views they return point into the caller's line. Encode goes the other way for a rewrite:
 * it prefixes the byte-order mark of the stored encoding and turns UTF-8 text back into UTF-16
 * where that encoding needs it.
 */
#include "platform/IniLines.h"

#include <cctype>

namespace Ini {

// '\t' through '\r' covers tab, LF, VT, FF and CR; 0x1A is Ctrl-Z.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1A; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Bytes go through unsigned char because tolower is undefined for negative values other than
    // EOF.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Example: U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC.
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

std::string ToUtf16(std::string_view text, bool big) {
    std::string bytes;
    const auto Put = [&](std::uint32_t unit) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += big ? high : low;
        bytes += big ? low : high;
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte's top bits; a continuation byte or any
        // other lead counts as 1, so it stands for itself.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        // A sequence cut off by the end of the text yields its lead byte alone, and only one byte
        // is consumed: a trailing 0xE2 becomes unit 0x00E2.
        if (i + length > text.size()) code = lead;
        else
            for (int k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += i + length > text.size() ? 1 : static_cast<std::size_t>(length);
        if (code >= 0x10000) {
            // Code points above the BMP become a surrogate pair: U+1F600 gives D83D then DE00.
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

bool SectionName(std::string_view line, std::string_view* name) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return false;
    line.remove_prefix(1);
    // rfind takes the last bracket, so "[a]]" names "a]".
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos) return false;
    *name = UpToNul(Trim(line.substr(0, close)));
    return true;
}

bool KeyName(std::string_view line, std::string_view* key, std::string_view* value) {
    line = Trim(line);
    // A line that starts with ';' is a comment; other lines are key lines only if they contain
    // '='.
    if (line.empty() || line.front() == ';') return false;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    *key = UpToNul(Trim(line.substr(0, equals)));
    *value = UpToNul(Trim(line.substr(equals + 1)));
    return true;
}

}  // namespace Ini
