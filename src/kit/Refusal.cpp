// The binding's refusals as sentences. Written by hand into the caller's
// buffer, so that nothing here allocates or needs the C library's formatting.
#include <cstring>

#include "kit/BindingPlan.h"

namespace Kit {
namespace {

// Text appended to a fixed buffer, cut where it is full and always ended.
class Sentence {
public:
    // The buffer is a valid empty string from the start, even if nothing is appended; a size of 0
    // writes nothing.
    Sentence(char* out, std::size_t size) : out_(out), size_(size) {
        if (size_ > 0) out_[0] = '\0';
    }
    Sentence& operator<<(const char* text) {
        for (; *text != '\0'; ++text) Put(*text);
        return *this;
    }
    // 0x followed by at least digits hexadecimal digits, in capitals.
    Sentence& Hex(std::uint32_t value, int digits) {
        // Eight digits cover any 32-bit value. The do-while emits "0" for zero, and digits pads
        // with leading zeros: Hex(0x94BF, 8) gives "0x000094BF". Digits are stored lowest first,
        // then put out in reverse.
        char text[8];
        int count = 0;
        do {
            text[count++] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        } while (value != 0 || count < digits);
        *this << "0x";
        while (count > 0) Put(text[--count]);
        return *this;
    }
    // A byte as two hexadecimal digits, as code bytes are written: "E9".
    Sentence& Byte(std::uint32_t value) {
        // Only the low eight bits are shown: 0x1E9 gives "E9".
        Put("0123456789ABCDEF"[(value >> 4) & 0xF]);
        Put("0123456789ABCDEF"[value & 0xF]);
        return *this;
    }
    Sentence& Decimal(std::uint32_t value) {
        // Ten digits cover the largest 32-bit value, 4294967295.
        char text[10];
        int count = 0;
        do {
            text[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) Put(text[--count]);
        return *this;
    }
    // "0x82457C holds 0x00000000, expected 0x000094BF"
    Sentence& Holds(const Reading& reading) {
        Hex(reading.address, 6) << " holds ";
        Hex(reading.found, 8) << ", expected ";
        return Hex(reading.expected, 8);
    }

private:
    void Put(char c) {
        // One slot is kept for the terminator: with size 4, "abcdef" yields "abc". The terminator
        // is rewritten after each character, so cut text still ends properly.
        if (length_ + 1 >= size_) return;
        out_[length_++] = c;
        out_[length_] = '\0';
    }
    char* out_;
    std::size_t size_;
    std::size_t length_ = 0;
};

}  // namespace

// readings[0] is taken once for the cases that report a single reading; detected may be null and
// is consulted only for RoutineUncalled.
void DescribeRefusal(const Refusal& refusal, const HostBuildTable* detected, char* out, std::size_t size) {
    Sentence text(out, size);
    const Reading& first = refusal.readings[0];
    switch (refusal.check) {
        case Check::None:
            text << "every check passed";
            return;
        case Check::Header:
            text << "the executable's header is not that of a 32-bit Windows program";
            return;
        case Check::UnknownBuild:
            text << "not a version the plugin supports (";
            // Every reading the build detection tried is listed, separated by commas, with no
            // expected values, since no build matched.
            for (int i = 0; i < refusal.readingCount; ++i) {
                if (i > 0) text << ", ";
                text.Hex(refusal.readings[i].address, 6) << " holds ";
                text.Hex(refusal.readings[i].found, 8);
            }
            text << ")";
            return;
        case Check::UnboundBuild:
            text << "build ";
            text.Decimal(static_cast<std::uint32_t>(refusal.build)) << ", a version the plugin does not bind (";
            text.Hex(first.address, 6) << " holds ";
            text.Hex(first.found, 8) << ")";
            return;
        case Check::PackedBuild:
            text << "the executable's code is still packed (";
            text.Hex(first.address, 6) << " holds ";
            text.Hex(first.found, 8) << ", as build ";
            text.Decimal(static_cast<std::uint32_t>(refusal.build)) << " does before it unpacks itself)";
            return;
        case Check::CrossCheck:
            text.Holds(first);
            return;
        case Check::EitherCheck:
            text << "none of the cross-checks holds, one must: ";
            for (int i = 0; i < refusal.readingCount; ++i) {
                if (i > 0) text << "; ";
                text.Holds(refusal.readings[i]);
            }
            return;
        case Check::OutsideImage:
            // A null role falls back to a general noun.
            text << (refusal.role != nullptr ? refusal.role : "an address") << " at ";
            text.Hex(first.address, 6) << " lies outside the image its header declares (";
            // The range runs from the preferred base to base plus the header's image size: a size
            // of 0x400000 gives "0x400000 to 0x800000".
            text.Hex(kPreferredImageBase, 6) << " to ";
            text.Hex(kPreferredImageBase + refusal.imageSize, 6) << ")";
            return;
        case Check::EventCall:
            text << (refusal.role != nullptr ? refusal.role : "a call site") << " at ";
            text.Hex(first.address, 6) << " holds ";
            text.Byte(first.found) << ", not a relative call (E8)";
            return;
        case Check::RoutineTaken:
            text << "the station-name routine at ";
            text.Hex(first.address, 6) << " begins with ";
            // 0xFF25 stands for the two bytes of an indirect jump, the form the redirect's relay
            // also uses, and is written as two bytes; any other value is a single byte.
            if (first.found == 0xFF25) text << "FF 25";
            else text.Byte(first.found);
            text << ": another module has taken it over";
            return;
        case Check::RoutineUncalled:
            // The window wording needs a detected table with a nonzero caller window; otherwise
            // only the address and the missing callee are named.
            if (detected != nullptr && detected->callerWindow != 0) {
                text << "the 2D routine at ";
                text.Hex(first.address, 6) << " holds no call of ";
                text.Hex(first.expected, 6) << " in its first ";
                text.Hex(detected->callerWindow, 3) << " bytes";
            } else {
                text.Hex(first.address, 6) << " holds no call of ";
                text.Hex(first.expected, 6);
            }
            return;
    }
}

}  // namespace Kit
