// A 32-bit Windows process inside the CPU emulator (Unicorn): its memory, its
// segment descriptors and thread information block, its stack, the stubs
// through which emulated code calls into the simulated host, and calls into
// emulated code with their conventions checked.
//
// The process is honest with the code it runs: a read or write of unmapped
// memory, a jump to it, an invalid instruction, a call that does not return
// within its step budget, or a call that leaves the stack or a callee-saved
// register changed stops the run and says where. After the first failure
// nothing more runs.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "sim/real/CallerMemory.h"

struct uc_struct;

namespace emulated {

struct UserFault;

// The fixed regions of the process's address space.
namespace addresses {
inline constexpr std::uint32_t kDescriptorTable = 0x00010000;
inline constexpr std::uint32_t kThreadBlock = 0x00020000;   // the thread information block (FS)
inline constexpr std::uint32_t kProcessBlock = 0x00021000;  // the process environment block
inline constexpr std::uint32_t kTlsBlocks = 0x00022000;     // the thread's TLS block pointers, by module index
inline constexpr std::uint32_t kErrno = 0x00023000;         // the C runtime's errno
inline constexpr std::uint32_t kThreadRegionSize = 0x4000;
inline constexpr std::uint32_t kTlsSlots = 0xE10;           // offset of the 64 TlsGetValue slots in the thread block
inline constexpr std::uint32_t kLastError = 0x34;           // offset of the last-error value in the thread block
inline constexpr std::uint32_t kStackLimit = 0x00100000;
inline constexpr std::uint32_t kStackBase = 0x00200000;
inline constexpr std::uint32_t kStubs = 0x00300000;
inline constexpr std::uint32_t kStubsSize = 0x00010000;
}  // namespace addresses

using real::kExecute;
using real::kRead;
using real::kWrite;

class EmulatedProcess final : public real::CallerMemory {
public:
    // A stub's host-side work: reads its arguments through Argument and
    // returns what it leaves in EAX.
    using StubHandler = std::function<std::uint32_t(EmulatedProcess&)>;

    EmulatedProcess() = default;
    ~EmulatedProcess();
    EmulatedProcess(const EmulatedProcess&) = delete;
    EmulatedProcess& operator=(const EmulatedProcess&) = delete;

    // Starts the engine: flat 32-bit segments, FS over the thread block, the
    // stack, the stub page and the x87 control word the host's renderer leaves.
    bool Open(std::string* error);

    // Memory. Addresses and sizes are rounded out to whole pages where mapped.
    bool Map(std::uint32_t address, std::uint32_t size, std::uint32_t protection);
    // Gives the pages back: what lay there reads, writes and runs as unmapped memory.
    bool Unmap(std::uint32_t address, std::uint32_t size);
    // Maps memory of the simulated host itself (page-aligned, whole pages), so
    // that host and emulated code see the same bytes.
    bool MapShared(std::uint32_t address, void* memory, std::uint32_t size, std::uint32_t protection);
    bool Protect(std::uint32_t address, std::uint32_t size, std::uint32_t protection);
    // Maps bytes (whole pages) at address (a page's start) as memory the
    // process keeps, part after part, each with its own protection; the parts
    // cover the bytes. A later protection of some pages splits the mapping
    // without copying it, so a large image costs nothing to protect, and
    // Write puts bytes into its read-only parts itself.
    struct MappedPart {
        std::uint32_t size;
        std::uint32_t protection;
    };
    bool MapOwned(std::uint32_t address, std::vector<std::uint8_t> bytes, std::initializer_list<MappedPart> parts);
    // The protection of the page holding address, false when it is unmapped.
    bool ProtectionAt(std::uint32_t address, std::uint32_t* protection) const override;
    // Where [address, address + size) first leaves memory that emulated code
    // may access as protection asks (kRead, kWrite or both): false when it
    // never does; else *at is that address (2^32 where the range runs past
    // the end of the address space) and *mapped whether memory lies there,
    // without the access.
    bool FirstInaccessible(std::uint32_t address, std::uint64_t size, std::uint32_t protection, std::uint64_t* at,
                           bool* mapped) const;
    bool Read(std::uint32_t address, void* out, std::size_t size) const override;
    bool Write(std::uint32_t address, const void* data, std::size_t size) override;
    bool ReadU32(std::uint32_t address, std::uint32_t* value) const { return Read(address, value, 4); }
    bool WriteU32(std::uint32_t address, std::uint32_t value) { return Write(address, &value, 4); }
    // A write from the host's side into code that may have run already.
    bool WriteCode(std::uint32_t address, const void* data, std::size_t size);
    // The zero-ended text at address, of at most limit characters.
    bool ReadText(std::uint32_t address, std::size_t limit, std::string* text) const override;
    // The zero-ended UTF-16 text at address, of at most limit units, as UTF-8.
    bool ReadWideText(std::uint32_t address, std::size_t limit, std::string* text) const;

    // A stub: an address that emulated code calls like a function of the
    // named convention (popBytes 0 for cdecl, the argument bytes for stdcall)
    // and whose work the handler does on the host side.
    std::uint32_t AddStub(const std::string& name, std::uint16_t popBytes, StubHandler handler);
    // Inside a stub handler: its index-th 32-bit argument (0 first).
    std::uint32_t Argument(int index) const override;
    // Inside a stub handler: ECX, the object of a thiscall routine.
    std::uint32_t ThisArgument() const;
    // Inside a stub handler: the name of the stub running.
    const std::string& StubName() const;

    // Memory the host keeps of its own and copies to fixed addresses of the
    // emulated process: toEmulated runs before each call into emulated code
    // and after each stub, toHost after each call and before each stub.
    void SetHostSync(std::function<void()> toEmulated, std::function<void()> toHost);

    // The module whose code the messages name by offset.
    void NameCode(std::uint32_t base, std::uint32_t size, const std::string& name);

    // Calls emulated code at address with 32-bit arguments, as a function that
    // pops popBytes of them on return. what names the call in messages. False
    // (with the failure recorded) when it does not return as it must.
    bool Call(std::uint32_t address, std::initializer_list<std::uint32_t> arguments, std::uint32_t popBytes,
              const std::string& what, std::uint32_t* result = nullptr);
    // The same with ECX set to thisArgument, as a thiscall routine is called.
    bool CallWithThis(std::uint32_t address, std::uint32_t thisArgument, const std::vector<std::uint32_t>& arguments,
                      std::uint32_t popBytes, const std::string& what, std::uint32_t* result = nullptr);

    // Stops the emulation with a reason; the first reason is kept.
    void Fail(const std::string& reason) override;
    bool Failed() const override { return !failure_.empty(); }
    const std::string& Failure() const { return failure_; }

    // The host's own image: a fault of code there is the host's, not the module's.
    void NameHostImage(std::uint32_t base, std::uint32_t size);

    // The location of an emulated address, for messages: "NAME+0xOFFSET" in
    // the named module, else the address itself, said to be in the host's
    // image or outside the module.
    std::string Where(std::uint32_t address) const;
    // Whose code runs at an address, for messages: "the host's code" in the
    // host's image, else "the module".
    std::string Culprit(std::uint32_t address) const;

    // Instructions each call may run before it counts as an endless loop.
    static constexpr std::uint64_t kStepBudget = 50'000'000;

private:
    struct Stub {
        std::string name;
        StubHandler handler;
    };

    friend struct EngineHooks;
    void OnInterrupt(std::uint32_t number);
    void OnUserFault(const UserFault& hooked);
    std::uint32_t InterruptingInstruction(std::uint32_t number) const;
    const UserFault* UserFaultAt(std::uint32_t address) const;
    void FailUserFault(const UserFault& fault, std::uint32_t at);
    bool InHostImage(std::uint32_t address) const;
    void OnInvalidMemory(int type, std::uint64_t address);
    bool HostJumpTo(std::uint32_t target, std::uint32_t* instruction) const;
    bool SetUpDescriptors(std::string* error);
    bool SetUpThreadBlock(std::string* error);
    bool EnterUserLevel(std::string* error);
    std::uint32_t Register(int which) const;
    void SetRegister(int which, std::uint32_t value);

    uc_struct* engine_ = nullptr;
    // The memory MapOwned maps, kept until the engine closes, and its parts
    // mapped read-only, into which Write writes itself.
    struct ReadOnlyPart {
        std::uint32_t address;
        std::uint32_t size;
        std::uint8_t* memory;
    };
    std::vector<std::vector<std::uint8_t>> owned_;
    std::vector<ReadOnlyPart> readOnlyParts_;
    std::vector<Stub> stubs_;
    int runningStub_ = -1;
    std::uint32_t codeBase_ = 0;
    std::uint32_t codeSize_ = 0;
    std::string codeName_;
    std::uint32_t hostBase_ = 0;
    std::uint32_t hostSize_ = 0;
    // The last block of the host's code that ran (its start and size; 0 for
    // none in this call), for the jump that may end it.
    std::uint32_t hostBlock_ = 0;
    std::uint32_t hostBlockSize_ = 0;
    std::function<void()> toEmulated_;
    std::function<void()> toHost_;
    std::string call_;  // the call running, for messages
    std::string failure_;
};

}  // namespace emulated
