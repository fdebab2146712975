#include "sim/emulated/EmulatedProcess.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/Utf16Text.h"
#include "sim/emulated/UserFaults.h"
#include "sim/pe/Hex.h"

namespace emulated {
namespace {

constexpr std::uint32_t kPage = 0x1000;
constexpr std::uint32_t kStubSize = 8;
// Where every call into emulated code returns to: the last stub slot, never
// run (the emulation stops on reaching it).
constexpr std::uint32_t kReturnTrap = addresses::kStubs + addresses::kStubsSize - kStubSize;
// The x87 control word the host's renderer leaves set: every exception
// masked, single precision, round to nearest.
constexpr std::uint16_t kHostFpuControl = 0x007F;
// The descriptors of the user's code and data segments.
constexpr std::uint32_t kUserCode = 3;
constexpr std::uint32_t kUserData = 4;

// Callee-saved registers hold these before a call into emulated code and must
// hold them after it.
struct SavedRegister {
    int id;
    const char* name;
    std::uint32_t sentinel;
};
constexpr SavedRegister kSavedRegisters[] = {
    {UC_X86_REG_EBX, "EBX", 0xB0B1B2B3},
    {UC_X86_REG_ESI, "ESI", 0x51515151},
    {UC_X86_REG_EDI, "EDI", 0xD1D2D3D4},
    {UC_X86_REG_EBP, "EBP", 0xBEBEBEBE},
};

std::uint32_t PageDown(std::uint32_t address) { return address & ~(kPage - 1); }
std::uint64_t PageUp(std::uint64_t address) { return (address + kPage - 1) & ~std::uint64_t{kPage - 1}; }

// A segment descriptor: base, 20-bit limit (in pages when pageGranular),
// present, of the privilege level (0 the system's, 3 the user's), 32-bit,
// code (execute/read) or data (read/write).
std::uint64_t Descriptor(std::uint32_t base, std::uint32_t limit, bool code, bool pageGranular, int level) {
    const std::uint64_t access = 0x80 | static_cast<std::uint64_t>(level) << 5 | 0x10 | (code ? 0x0B : 0x03);
    const std::uint64_t flags = (pageGranular ? 0x8 : 0x0) | 0x4;
    return (limit & 0xFFFFull) | (std::uint64_t{base & 0xFFFFFF} << 16) | (access << 40) |
           (std::uint64_t{(limit >> 16) & 0xF} << 48) | (flags << 52) | (std::uint64_t{base >> 24} << 56);
}

}  // namespace

struct EngineHooks {
    static void Interrupt(uc_engine*, std::uint32_t number, void* self) {
        static_cast<EmulatedProcess*>(self)->OnInterrupt(number);
    }
    // The emulator runs port input and output and the direct system calls
    // through hooks instead of faulting: each stops the run as Windows stops it.
    static std::uint32_t In(uc_engine*, std::uint32_t, int, void* self) {
        static_cast<EmulatedProcess*>(self)->OnUserFault({"in", "privileged instruction"});
        return 0;
    }
    static void Out(uc_engine*, std::uint32_t, int, std::uint32_t, void* self) {
        static_cast<EmulatedProcess*>(self)->OnUserFault({"out", "privileged instruction"});
    }
    static void Syscall(uc_engine*, void* self) {
        static_cast<EmulatedProcess*>(self)->OnUserFault({"syscall", "system-call instruction"});
    }
    static void Sysenter(uc_engine*, void* self) {
        static_cast<EmulatedProcess*>(self)->OnUserFault({"sysenter", "system-call instruction"});
    }
    static void HostBlock(uc_engine*, std::uint64_t address, std::uint32_t size, void* self) {
        auto* process = static_cast<EmulatedProcess*>(self);
        process->hostBlock_ = static_cast<std::uint32_t>(address);
        process->hostBlockSize_ = size;
    }
    static bool InvalidMemory(uc_engine*, uc_mem_type type, std::uint64_t address, int, std::int64_t, void* self) {
        static_cast<EmulatedProcess*>(self)->OnInvalidMemory(type, address);
        return false;
    }
};

EmulatedProcess::~EmulatedProcess() {
    if (engine_ != nullptr) uc_close(engine_);
}

bool EmulatedProcess::Open(std::string* error) {
    const uc_err opened = uc_open(UC_ARCH_X86, UC_MODE_32, &engine_);
    if (opened != UC_ERR_OK) {
        engine_ = nullptr;
        *error = std::string("the CPU emulator does not start: ") + uc_strerror(opened);
        return false;
    }
    uc_hook interrupt = 0, invalid = 0;
    bool hooked =
        uc_hook_add(engine_, &interrupt, UC_HOOK_INTR, reinterpret_cast<void*>(&EngineHooks::Interrupt), this, 1, 0) ==
            UC_ERR_OK &&
        uc_hook_add(engine_, &invalid, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&EngineHooks::InvalidMemory), this,
                    1, 0) == UC_ERR_OK;
    struct InstructionHook {
        int instruction;
        void* callback;
    };
    const InstructionHook instructionHooks[] = {
        {UC_X86_INS_IN, reinterpret_cast<void*>(&EngineHooks::In)},
        {UC_X86_INS_OUT, reinterpret_cast<void*>(&EngineHooks::Out)},
        {UC_X86_INS_SYSCALL, reinterpret_cast<void*>(&EngineHooks::Syscall)},
        {UC_X86_INS_SYSENTER, reinterpret_cast<void*>(&EngineHooks::Sysenter)},
    };
    for (const InstructionHook& hook : instructionHooks) {
        uc_hook added = 0;
        hooked = hooked && uc_hook_add(engine_, &added, UC_HOOK_INSN, hook.callback, this, 1, 0, hook.instruction) == UC_ERR_OK;
    }
    if (!hooked) {
        *error = "the CPU emulator does not take its hooks";
        return false;
    }
    if (!Map(addresses::kStackLimit, addresses::kStackBase - addresses::kStackLimit, kRead | kWrite) ||
        !MapOwned(addresses::kStubs, std::vector<std::uint8_t>(addresses::kStubsSize, 0),
                  {{.size = addresses::kStubsSize, .protection = kRead | kExecute}})) {
        *error = "the emulated process cannot map its stack";
        return false;
    }
    const std::uint8_t trap[kStubSize] = {0xF4, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};  // hlt
    Write(kReturnTrap, trap, sizeof trap);
    if (!SetUpDescriptors(error) || !SetUpThreadBlock(error) || !EnterUserLevel(error)) return false;
    std::uint64_t control = kHostFpuControl;
    uc_reg_write(engine_, UC_X86_REG_FPCW, &control);
    return true;
}

// After FS is loaded the emulator takes the stack's size from SS, so every
// segment register gets a flat 32-bit descriptor but FS, which covers the
// thread block byte by byte. Code runs at the user's privilege level, as a
// module does in a Windows process: the emulator starts at the system's, so
// CS and SS get the system's descriptors first and EnterUserLevel leaves them.
bool EmulatedProcess::SetUpDescriptors(std::string* error) {
    constexpr int kSystemCode = 1, kSystemData = 2, kThread = 5;
    const std::uint64_t table[6] = {
        0,
        Descriptor(0, 0xFFFFF, true, true, 0),
        Descriptor(0, 0xFFFFF, false, true, 0),
        Descriptor(0, 0xFFFFF, true, true, 3),   // kUserCode
        Descriptor(0, 0xFFFFF, false, true, 3),  // kUserData
        Descriptor(addresses::kThreadBlock, kPage - 1, false, false, 3),
    };
    if (!Map(addresses::kDescriptorTable, kPage, kRead | kWrite) ||
        !Write(addresses::kDescriptorTable, table, sizeof table)) {
        *error = "the emulated process cannot map its descriptor table";
        return false;
    }
    uc_x86_mmr gdtr{};
    gdtr.base = addresses::kDescriptorTable;
    gdtr.limit = sizeof table - 1;
    struct Load {
        int reg;
        std::uint32_t selector;
    };
    const Load loads[] = {{UC_X86_REG_CS, kSystemCode << 3},   {UC_X86_REG_SS, kSystemData << 3},
                          {UC_X86_REG_DS, kUserData << 3 | 3}, {UC_X86_REG_ES, kUserData << 3 | 3},
                          {UC_X86_REG_GS, kUserData << 3 | 3}, {UC_X86_REG_FS, kThread << 3 | 3}};
    if (uc_reg_write(engine_, UC_X86_REG_GDTR, &gdtr) != UC_ERR_OK) {
        *error = "the CPU emulator refuses the descriptor table";
        return false;
    }
    for (const Load& load : loads) {
        std::uint32_t selector = load.selector;
        if (uc_reg_write(engine_, load.reg, &selector) != UC_ERR_OK) {
            *error = "the CPU emulator refuses a segment selector";
            return false;
        }
    }
    return true;
}

// An iret from the system's level to the user's code and stack selectors,
// run once: the emulator keeps the level for every later run.
bool EmulatedProcess::EnterUserLevel(std::string* error) {
    constexpr std::uint32_t kIret = kReturnTrap + 1;  // a byte of the trap's slot that nothing else runs
    const std::uint8_t iret = 0xCF;
    const std::uint32_t frame[5] = {kReturnTrap, kUserCode << 3 | 3, 0x202, addresses::kStackBase - 16,
                                    kUserData << 3 | 3};
    const std::uint32_t top = addresses::kStackBase - 64;
    SetRegister(UC_X86_REG_ESP, top);
    if (!Write(kIret, &iret, 1) || !Write(top, frame, sizeof frame) ||
        uc_emu_start(engine_, kIret, kReturnTrap, 0, 1) != UC_ERR_OK || Register(UC_X86_REG_EIP) != kReturnTrap ||
        (Register(UC_X86_REG_CS) & 3) != 3 || (Register(UC_X86_REG_SS) & 3) != 3) {
        *error = "the CPU emulator does not enter the user's privilege level";
        return false;
    }
    const std::uint8_t trap = 0xCC;
    Write(kIret, &trap, 1);
    return true;
}

bool EmulatedProcess::SetUpThreadBlock(std::string* error) {
    if (!Map(addresses::kThreadBlock, addresses::kThreadRegionSize, kRead | kWrite)) {
        *error = "the emulated process cannot map its thread block";
        return false;
    }
    const std::uint32_t fields[][2] = {
        {0x00, 0xFFFFFFFF},                 // no exception handler registered
        {0x04, addresses::kStackBase},      // top of the stack
        {0x08, addresses::kStackLimit},     // its lowest address
        {0x18, addresses::kThreadBlock},    // the block itself
        {0x20, 1},                          // process id
        {0x24, 1},                          // thread id
        {0x2C, addresses::kTlsBlocks},      // TLS blocks of the modules
        {0x30, addresses::kProcessBlock},   // the process block
    };
    for (const auto& field : fields) WriteU32(addresses::kThreadBlock + field[0], field[1]);
    return true;
}

bool EmulatedProcess::Map(std::uint32_t address, std::uint32_t size, std::uint32_t protection) {
    const std::uint32_t begin = PageDown(address);
    const std::uint64_t end = PageUp(std::uint64_t{address} + size);
    return uc_mem_map(engine_, begin, static_cast<std::size_t>(end - begin), protection) == UC_ERR_OK;
}

bool EmulatedProcess::Unmap(std::uint32_t address, std::uint32_t size) {
    const std::uint32_t begin = PageDown(address);
    const std::uint64_t end = PageUp(std::uint64_t{address} + size);
    return uc_mem_unmap(engine_, begin, static_cast<std::size_t>(end - begin)) == UC_ERR_OK;
}

bool EmulatedProcess::MapShared(std::uint32_t address, void* memory, std::uint32_t size, std::uint32_t protection) {
    return uc_mem_map_ptr(engine_, address, size, protection, memory) == UC_ERR_OK;
}

bool EmulatedProcess::MapOwned(std::uint32_t address, std::vector<std::uint8_t> bytes,
                               std::initializer_list<MappedPart> parts) {
    std::uint64_t covered = 0;
    for (const MappedPart& part : parts) covered += part.size;
    if (address % kPage != 0 || bytes.size() % kPage != 0 || covered != bytes.size() ||
        std::uint64_t{address} + bytes.size() > 0x100000000ull) {
        return false;
    }
    std::uint8_t* memory = owned_.emplace_back(std::move(bytes)).data();
    std::uint32_t at = 0;
    for (const MappedPart& part : parts) {
        if (part.size % kPage != 0 ||
            (part.size > 0 && uc_mem_map_ptr(engine_, address + at, part.size, part.protection, memory + at) != UC_ERR_OK)) {
            return false;
        }
        if (part.size > 0 && (part.protection & kWrite) == 0)
            readOnlyParts_.push_back({.address = address + at, .size = part.size, .memory = memory + at});
        at += part.size;
    }
    return true;
}

bool EmulatedProcess::Protect(std::uint32_t address, std::uint32_t size, std::uint32_t protection) {
    const std::uint32_t begin = PageDown(address);
    const std::uint64_t end = PageUp(std::uint64_t{address} + size);
    return uc_mem_protect(engine_, begin, static_cast<std::size_t>(end - begin), protection) == UC_ERR_OK;
}

bool EmulatedProcess::ProtectionAt(std::uint32_t address, std::uint32_t* protection) const {
    uc_mem_region* regions = nullptr;
    std::uint32_t count = 0;
    if (uc_mem_regions(engine_, &regions, &count) != UC_ERR_OK) return false;
    bool found = false;
    for (std::uint32_t i = 0; i < count && !found; ++i) {
        if (address >= regions[i].begin && address <= regions[i].end) {
            *protection = regions[i].perms;
            found = true;
        }
    }
    uc_free(regions);
    return found;
}

bool EmulatedProcess::FirstInaccessible(std::uint32_t address, std::uint64_t size, std::uint32_t protection,
                                        std::uint64_t* at, bool* mapped) const {
    if (size == 0) return false;
    uc_mem_region* regions = nullptr;
    std::uint32_t count = 0;
    if (uc_mem_regions(engine_, &regions, &count) != UC_ERR_OK) {
        *at = address;
        *mapped = false;
        return true;
    }
    std::sort(regions, regions + count, [](const uc_mem_region& a, const uc_mem_region& b) { return a.begin < b.begin; });
    const std::uint64_t end = std::uint64_t{address} + size;
    std::uint64_t next = address;  // the first address not yet found accessible
    *mapped = false;
    for (std::uint32_t i = 0; i < count && next < end; ++i) {
        if (regions[i].end < next) continue;
        if (regions[i].begin > next) break;  // a gap before this region
        if ((regions[i].perms & protection) != protection) {
            *mapped = true;
            break;
        }
        next = regions[i].end + 1;
    }
    uc_free(regions);
    *at = next;
    return next < end;
}

bool EmulatedProcess::Read(std::uint32_t address, void* out, std::size_t size) const {
    if (size == 0) return true;
    if (std::uint64_t{address} + size > 0x100000000ull) return false;
    return uc_mem_read(engine_, address, out, size) == UC_ERR_OK;
}

bool EmulatedProcess::Write(std::uint32_t address, const void* data, std::size_t size) {
    if (size == 0) return true;
    if (std::uint64_t{address} + size > 0x100000000ull) return false;
    for (const ReadOnlyPart& part : readOnlyParts_) {
        if (address < part.address || std::uint64_t{address} + size > std::uint64_t{part.address} + part.size) continue;
        // Straight into the memory the engine runs: through the engine, each
        // write into read-only pages (a stub, the host's code) would rebuild
        // its whole memory map twice. What it translated from there is dropped,
        // as a write through the engine does. (Were the pages made writable
        // since, this is still the write the engine would make.)
        std::memcpy(part.memory + (address - part.address), data, size);
        uc_ctl_remove_cache(engine_, std::uint64_t{address}, std::uint64_t{address} + size);
        return true;
    }
    return uc_mem_write(engine_, address, data, size) == UC_ERR_OK;
}

bool EmulatedProcess::WriteCode(std::uint32_t address, const void* data, std::size_t size) {
    if (!Write(address, data, size)) return false;
    // Code the emulator has run already is kept translated: drop what it kept.
    uc_ctl_remove_cache(engine_, std::uint64_t{address}, std::uint64_t{address} + size);
    return true;
}

bool EmulatedProcess::ReadText(std::uint32_t address, std::size_t limit, std::string* text) const {
    text->clear();
    for (std::uint64_t at = address; text->size() <= limit;) {
        char chunk[64];
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, PageUp(at + 1) - at));
        if (at + size > 0x100000000ull || !Read(static_cast<std::uint32_t>(at), chunk, size)) return false;
        for (std::size_t i = 0; i < size; ++i) {
            if (chunk[i] == '\0') return true;
            text->push_back(chunk[i]);
        }
        at += size;
    }
    return false;
}

bool EmulatedProcess::ReadWideText(std::uint32_t address, std::size_t limit, std::string* text) const {
    text->clear();
    std::u16string units;
    for (std::uint64_t at = address; units.size() <= limit; at += 2) {
        char16_t unit = 0;
        if (at + 2 > 0x100000000ull || !Read(static_cast<std::uint32_t>(at), &unit, 2)) return false;
        if (unit == 0) {
            text->resize(3 * units.size() + 1);
            Platform::FromUtf16(units.c_str(), text->data(), text->size());
            text->resize(std::strlen(text->c_str()));
            return true;
        }
        units.push_back(unit);
    }
    return false;
}

std::uint32_t EmulatedProcess::AddStub(const std::string& name, std::uint16_t popBytes, StubHandler handler) {
    const std::uint32_t address = addresses::kStubs + static_cast<std::uint32_t>(stubs_.size()) * kStubSize;
    if (address >= kReturnTrap) {
        Fail("the emulated host has no room for the stub of " + name);
        return 0;
    }
    // int3, then the return of the stub's convention.
    std::uint8_t code[kStubSize] = {0xCC, 0xC3, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
    if (popBytes != 0) {
        code[1] = 0xC2;
        code[2] = static_cast<std::uint8_t>(popBytes);
        code[3] = static_cast<std::uint8_t>(popBytes >> 8);
    }
    Write(address, code, sizeof code);
    stubs_.push_back({name, std::move(handler)});
    return address;
}

std::uint32_t EmulatedProcess::Register(int which) const {
    std::uint32_t value = 0;
    uc_reg_read(engine_, which, &value);
    return value;
}

void EmulatedProcess::SetRegister(int which, std::uint32_t value) { uc_reg_write(engine_, which, &value); }

std::uint32_t EmulatedProcess::Argument(int index) const {
    std::uint32_t value = 0;
    ReadU32(Register(UC_X86_REG_ESP) + 4 + 4 * static_cast<std::uint32_t>(index), &value);
    return value;
}

std::uint32_t EmulatedProcess::ThisArgument() const { return Register(UC_X86_REG_ECX); }

void EmulatedProcess::SetHostSync(std::function<void()> toEmulated, std::function<void()> toHost) {
    toEmulated_ = std::move(toEmulated);
    toHost_ = std::move(toHost);
}

const std::string& EmulatedProcess::StubName() const {
    static const std::string none;
    return runningStub_ >= 0 ? stubs_[static_cast<std::size_t>(runningStub_)].name : none;
}

// The instruction that raised an interrupt: the emulator reports an
// interrupt instruction (int3, int n, into, int1) with EIP after it, and a
// fault with EIP at the instruction that faulted.
std::uint32_t EmulatedProcess::InterruptingInstruction(std::uint32_t number) const {
    const std::uint32_t eip = Register(UC_X86_REG_EIP);
    std::uint8_t last = 0, opcode = 0;  // the byte before EIP, and the one before that
    const bool readLast = Read(eip - 1, &last, 1), readOpcode = Read(eip - 2, &opcode, 1);
    if (readLast && readOpcode && opcode == 0xCD && last == number) return eip - 2;
    if (readLast && ((number == 3 && last == 0xCC) || (number == 4 && last == 0xCE) || (number == 1 && last == 0xF1)))
        return eip - 1;
    return eip;
}

const UserFault* EmulatedProcess::UserFaultAt(std::uint32_t address) const {
    std::uint8_t bytes[15] = {};
    std::size_t size = 0;
    while (size < sizeof bytes && Read(address + static_cast<std::uint32_t>(size), bytes + size, 1)) ++size;
    return FindUserFault(bytes, size);
}

void EmulatedProcess::FailUserFault(const UserFault& fault, std::uint32_t at) {
    Fail(Culprit(at) + " ran the " + fault.kind + " " + fault.name + " at " + Where(at));
}

// From the hook of one of the instructions, which the bytes name more exactly (ins, outs).
void EmulatedProcess::OnUserFault(const UserFault& hooked) {
    const std::uint32_t at = Register(UC_X86_REG_EIP);
    const UserFault* found = UserFaultAt(at);
    FailUserFault(found != nullptr ? *found : hooked, at);
}

// A privileged instruction raises a general-protection fault; a system call
// through its interrupt raises that interrupt. Any other interrupt outside a
// stub stops the run with its number.
void EmulatedProcess::OnInterrupt(std::uint32_t number) {
    const std::uint32_t at = InterruptingInstruction(number);
    const std::uint32_t slot = (at - addresses::kStubs) / kStubSize;
    if (number != 3 || at < addresses::kStubs || (at - addresses::kStubs) % kStubSize != 0 || slot >= stubs_.size()) {
        if (const UserFault* fault = UserFaultAt(at)) FailUserFault(*fault, at);
        else Fail(Culprit(at) + " raised interrupt " + std::to_string(number) + " at " + Where(at));
        return;
    }
    runningStub_ = static_cast<int>(slot);
    if (toHost_) toHost_();
    const std::uint32_t result = stubs_[slot].handler(*this);
    if (toEmulated_) toEmulated_();
    runningStub_ = -1;
    if (Failed()) return;
    SetRegister(UC_X86_REG_EAX, result);
}

void EmulatedProcess::OnInvalidMemory(int type, std::uint64_t address) {
    const char* access = "read";
    const char* kind = "unmapped";
    switch (type) {
        case UC_MEM_READ_UNMAPPED: break;
        case UC_MEM_WRITE_UNMAPPED: access = "wrote"; break;
        case UC_MEM_FETCH_UNMAPPED: access = "jumped to"; break;
        case UC_MEM_READ_PROT: kind = "unreadable"; break;
        case UC_MEM_WRITE_PROT: access = "wrote"; kind = "write-protected"; break;
        default: access = "jumped to"; kind = "non-executable"; break;
    }
    // A jump's target is all the emulator tells of it, not who jumped: the
    // host's code when the last of its blocks that ran ends in a jump there.
    std::uint32_t instruction = Register(UC_X86_REG_EIP);
    std::string culprit = Culprit(instruction);
    if (std::string(access) == "jumped to") {
        culprit = HostJumpTo(static_cast<std::uint32_t>(address), &instruction) ? "the host's code" : "the module";
    }
    Fail(culprit + " " + access + " " + kind + " memory at " + pe::HexAddress(static_cast<std::uint32_t>(address)) +
         " (instruction at " + Where(instruction) + ")");
}

void EmulatedProcess::NameCode(std::uint32_t base, std::uint32_t size, const std::string& name) {
    codeBase_ = base;
    codeSize_ = size;
    codeName_ = name;
}

void EmulatedProcess::NameHostImage(std::uint32_t base, std::uint32_t size) {
    hostBase_ = base;
    hostSize_ = size;
    // The blocks of the host's code are watched (the module's are not, which
    // keeps its code at full speed): a jump out of both images is told by
    // the block it ends.
    uc_hook block = 0;
    if (engine_ != nullptr && size != 0)
        uc_hook_add(engine_, &block, UC_HOOK_BLOCK, reinterpret_cast<void*>(&EngineHooks::HostBlock), this, base,
                    base + size - 1);
}

// Whether the last block of the host's code that ran ends in a jump, call or
// return to target whose address the instruction itself gives: a direct jump
// or call (short or near, conditional or not) or a push of the target and a
// return. *instruction is then that instruction's address.
bool EmulatedProcess::HostJumpTo(std::uint32_t target, std::uint32_t* instruction) const {
    if (hostBlockSize_ == 0) return false;
    const std::uint32_t end = hostBlock_ + hostBlockSize_;
    std::uint8_t tail[6] = {};
    const std::uint32_t tailSize = std::min<std::uint32_t>(hostBlockSize_, sizeof tail);
    if (!Read(end - tailSize, tail + sizeof tail - tailSize, tailSize)) return false;
    const auto byte = [&](std::uint32_t fromEnd) { return tail[sizeof tail - fromEnd]; };  // 1: the last byte
    const auto word = [&](std::uint32_t fromEnd) {  // the 4 bytes that start fromEnd bytes before the end
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < 4; ++i) value |= std::uint32_t(byte(fromEnd - i)) << (8 * i);
        return value;
    };
    struct Form {
        std::uint32_t length;  // of the instruction, which ends the block
        bool matches;
    };
    const Form forms[] = {
        {5, tailSize >= 5 && (byte(5) == 0xE9 || byte(5) == 0xE8) && end + word(4) == target},
        {2, tailSize >= 2 && (byte(2) == 0xEB || (byte(2) & 0xF0) == 0x70) &&
                end + static_cast<std::uint32_t>(static_cast<std::int8_t>(byte(1))) == target},
        {6, tailSize >= 6 && byte(6) == 0x0F && (byte(5) & 0xF0) == 0x80 && end + word(4) == target},
        {1, tailSize >= 6 && byte(6) == 0x68 && byte(1) == 0xC3 && word(5) == target},
    };
    for (const Form& form : forms) {
        if (!form.matches) continue;
        *instruction = end - form.length;
        return true;
    }
    return false;
}

bool EmulatedProcess::InHostImage(std::uint32_t address) const {
    return hostSize_ != 0 && address - hostBase_ < hostSize_;
}

std::string EmulatedProcess::Culprit(std::uint32_t address) const {
    return InHostImage(address) ? "the host's code" : "the module";
}

std::string EmulatedProcess::Where(std::uint32_t address) const {
    if (codeSize_ != 0 && address - codeBase_ < codeSize_) {
        char offset[16];
        std::snprintf(offset, sizeof offset, "+0x%X", address - codeBase_);
        return codeName_ + offset;
    }
    if (InHostImage(address)) return pe::HexAddress(address) + ", in the host's image";
    return pe::HexAddress(address) + ", outside the module";
}

void EmulatedProcess::Fail(const std::string& reason) {
    if (failure_.empty()) failure_ = call_.empty() ? reason : reason + ", in " + call_;
    if (engine_ != nullptr) uc_emu_stop(engine_);
}

bool EmulatedProcess::Call(std::uint32_t address, std::initializer_list<std::uint32_t> arguments,
                           std::uint32_t popBytes, const std::string& what, std::uint32_t* result) {
    return CallWithThis(address, 0, std::vector<std::uint32_t>(arguments), popBytes, what, result);
}

bool EmulatedProcess::CallWithThis(std::uint32_t address, std::uint32_t thisArgument,
                                   const std::vector<std::uint32_t>& arguments, std::uint32_t popBytes,
                                   const std::string& what, std::uint32_t* result) {
    if (Failed()) return false;
    if (!call_.empty()) {
        Fail("the host called " + what + " while " + call_ + " was running");
        return false;
    }
    call_ = what;
    hostBlockSize_ = 0;
    // The arguments, then the return address below them. The host keeps its
    // stack 4-byte aligned only: the arguments start 4 bytes past a 16-byte
    // boundary, so code that takes 16-byte alignment for granted faults here.
    const std::uint32_t argumentBytes = 4 * static_cast<std::uint32_t>(arguments.size());
    const std::uint32_t first = ((addresses::kStackBase - 256 - argumentBytes) & ~15u) + 4;
    std::uint32_t at = first;
    for (std::uint32_t argument : arguments) {
        WriteU32(at, argument);
        at += 4;
    }
    WriteU32(first - 4, kReturnTrap);
    SetRegister(UC_X86_REG_ESP, first - 4);
    for (const SavedRegister& saved : kSavedRegisters) SetRegister(saved.id, saved.sentinel);
    SetRegister(UC_X86_REG_ECX, thisArgument);
    if (toEmulated_) toEmulated_();

    const uc_err status = uc_emu_start(engine_, address, kReturnTrap, 0, kStepBudget);
    const std::uint32_t stoppedAt = Register(UC_X86_REG_EIP);
    if (!Failed()) {
        const UserFault* fault = status == UC_ERR_INSN_INVALID ? UserFaultAt(stoppedAt) : nullptr;
        if (fault != nullptr) {
            FailUserFault(*fault, stoppedAt);
        } else if (status != UC_ERR_OK) {
            Fail((status == UC_ERR_INSN_INVALID ? Culprit(stoppedAt) + " ran an invalid instruction"
                                                : std::string("the emulation stopped: ") + uc_strerror(status)) +
                 " at " + Where(stoppedAt));
        } else if (stoppedAt != kReturnTrap) {
            Fail(Culprit(stoppedAt) + " did not return within " + std::to_string(kStepBudget) + " instructions (at " +
                 Where(stoppedAt) + ")");
        } else if (Register(UC_X86_REG_ESP) != first + popBytes) {
            const std::int64_t off = static_cast<std::int64_t>(Register(UC_X86_REG_ESP)) - (first + popBytes);
            Fail("the stack pointer is off by " + std::to_string(off) + " bytes after the return");
        } else {
            for (const SavedRegister& saved : kSavedRegisters)
                if (Register(saved.id) != saved.sentinel) {
                    Fail(std::string("the callee-saved register ") + saved.name + " changed across the call");
                    break;
                }
        }
    }
    call_.clear();
    if (toHost_) toHost_();
    if (Failed()) return false;
    if (result != nullptr) *result = Register(UC_X86_REG_EAX);
    return true;
}

}  // namespace emulated
