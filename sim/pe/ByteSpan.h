// Little-endian reads from the bytes of a program or module file, or of its
// laid-out image: every read says whether the bytes hold it, so that no field
// of a hostile file is read past its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace pe {

class ByteSpan {
public:
    ByteSpan(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Has(std::uint64_t offset, std::uint64_t count) const { return offset <= size_ && count <= size_ - offset; }

    bool U16(std::uint64_t offset, std::uint16_t* value) const {
        if (!Has(offset, 2)) return false;
        *value = static_cast<std::uint16_t>(data_[offset] | data_[offset + 1] << 8);
        return true;
    }

    bool U32(std::uint64_t offset, std::uint32_t* value) const {
        if (!Has(offset, 4)) return false;
        std::memcpy(value, data_ + offset, 4);
        return true;
    }

    bool U64(std::uint64_t offset, std::uint64_t* value) const {
        if (!Has(offset, 8)) return false;
        std::memcpy(value, data_ + offset, 8);
        return true;
    }

    // The zero-ended text at offset, at most limit characters: read, outside
    // the span (where it starts, or where it runs without its end), or longer
    // than the limit.
    enum class Text { kRead, kOutside, kTooLong };
    Text ReadText(std::uint64_t offset, std::size_t limit, std::string* text) const {
        if (!Has(offset, 1)) return Text::kOutside;
        const std::size_t room = std::min<std::size_t>(limit + 1, size_ - offset);
        const auto* begin = data_ + offset;
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(begin, 0, room));
        if (end == nullptr) return room > limit ? Text::kTooLong : Text::kOutside;
        text->assign(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
        return Text::kRead;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace pe
