#include "sim/emulated/UserFaults.h"

namespace emulated {
namespace {

constexpr const char* kPrivileged = "privileged instruction";
constexpr const char* kSystemCall = "system-call instruction";

// An instruction by its opcode: one byte, or two (0x0F and a second, or an
// interrupt instruction and its number); for some,
// the reg field of the ModRM byte after the opcode tells it from others, and
// a memory operand (a mod field other than 3) is part of it.
struct Encoding {
    std::uint8_t opcode;
    std::int16_t second = -1;  // the byte after the opcode that is part of it, or -1
    std::int8_t reg = -1;      // the ModRM reg field, or -1 where no ModRM byte tells
    bool memoryOperand = false;
    UserFault fault;
};

constexpr Encoding kEncodings[] = {
    {.opcode = 0xF4, .fault = {"hlt", kPrivileged}},
    {.opcode = 0xFA, .fault = {"cli", kPrivileged}},
    {.opcode = 0xFB, .fault = {"sti", kPrivileged}},
    {.opcode = 0xE4, .fault = {"in", kPrivileged}},
    {.opcode = 0xE5, .fault = {"in", kPrivileged}},
    {.opcode = 0xEC, .fault = {"in", kPrivileged}},
    {.opcode = 0xED, .fault = {"in", kPrivileged}},
    {.opcode = 0xE6, .fault = {"out", kPrivileged}},
    {.opcode = 0xE7, .fault = {"out", kPrivileged}},
    {.opcode = 0xEE, .fault = {"out", kPrivileged}},
    {.opcode = 0xEF, .fault = {"out", kPrivileged}},
    {.opcode = 0x6C, .fault = {"ins", kPrivileged}},
    {.opcode = 0x6D, .fault = {"ins", kPrivileged}},
    {.opcode = 0x6E, .fault = {"outs", kPrivileged}},
    {.opcode = 0x6F, .fault = {"outs", kPrivileged}},
    {.opcode = 0x0F, .second = 0x00, .reg = 2, .fault = {"lldt", kPrivileged}},
    {.opcode = 0x0F, .second = 0x00, .reg = 3, .fault = {"ltr", kPrivileged}},
    {.opcode = 0x0F, .second = 0x01, .reg = 2, .memoryOperand = true, .fault = {"lgdt", kPrivileged}},
    {.opcode = 0x0F, .second = 0x01, .reg = 3, .memoryOperand = true, .fault = {"lidt", kPrivileged}},
    {.opcode = 0x0F, .second = 0x01, .reg = 6, .fault = {"lmsw", kPrivileged}},
    {.opcode = 0x0F, .second = 0x01, .reg = 7, .memoryOperand = true, .fault = {"invlpg", kPrivileged}},
    {.opcode = 0x0F, .second = 0x05, .fault = {"syscall", kSystemCall}},
    {.opcode = 0x0F, .second = 0x06, .fault = {"clts", kPrivileged}},
    {.opcode = 0x0F, .second = 0x07, .fault = {"sysret", kPrivileged}},
    {.opcode = 0x0F, .second = 0x08, .fault = {"invd", kPrivileged}},
    {.opcode = 0x0F, .second = 0x09, .fault = {"wbinvd", kPrivileged}},
    {.opcode = 0x0F, .second = 0x20, .fault = {"mov from a control register", kPrivileged}},
    {.opcode = 0x0F, .second = 0x21, .fault = {"mov from a debug register", kPrivileged}},
    {.opcode = 0x0F, .second = 0x22, .fault = {"mov to a control register", kPrivileged}},
    {.opcode = 0x0F, .second = 0x23, .fault = {"mov to a debug register", kPrivileged}},
    {.opcode = 0x0F, .second = 0x30, .fault = {"wrmsr", kPrivileged}},
    {.opcode = 0x0F, .second = 0x32, .fault = {"rdmsr", kPrivileged}},
    {.opcode = 0x0F, .second = 0x33, .fault = {"rdpmc", kPrivileged}},
    {.opcode = 0x0F, .second = 0x34, .fault = {"sysenter", kSystemCall}},
    {.opcode = 0xCD, .second = 0x2E, .fault = {"int 0x2E", kSystemCall}},
    {.opcode = 0x0F, .second = 0x35, .fault = {"sysexit", kPrivileged}},
};

// Operand-size, address-size, segment, lock and repeat prefixes.
bool IsPrefix(std::uint8_t byte) {
    switch (byte) {
        case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:
        case 0x66: case 0x67: case 0xF0: case 0xF2: case 0xF3:
            return true;
        default:
            return false;
    }
}

}  // namespace

const UserFault* FindUserFault(const std::uint8_t* bytes, std::size_t size) {
    std::size_t at = 0;
    while (at < size && IsPrefix(bytes[at])) ++at;
    for (const Encoding& encoding : kEncodings) {
        std::size_t next = at;
        if (next >= size || bytes[next++] != encoding.opcode) continue;
        if (encoding.second >= 0 && (next >= size || bytes[next++] != encoding.second)) continue;
        if (encoding.reg >= 0) {
            if (next >= size) continue;
            const std::uint8_t modrm = bytes[next];
            if (((modrm >> 3) & 7) != encoding.reg || (encoding.memoryOperand && (modrm >> 6) == 3)) continue;
        }
        return &encoding.fault;
    }
    return nullptr;
}

}  // namespace emulated
