// A test module that probes the emulated host: its file name (the test copies
// it under each name into the game folder) says what it does in its DllMain,
// such as calling a system function with a bad pointer or length, or running
// an instruction a module may not run. What the host must stop stops the run
// with its message; every other case checks what the function did and refuses
// to load (DllMain returns FALSE) when it is not what the C runtime or Windows
// does. It calls only system functions the emulated host offers.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Lengths and addresses the compiler must not see through.
volatile std::uint32_t huge = 0xFFFFFFF0;
volatile std::uintptr_t unmapped = 0x10;
volatile std::uint32_t zero = 0;

char buffer[64 * 1024];
char other[64 * 1024];
char path[MAX_PATH];  // the module's file, in the game folder

// The part of a path after its last backslash.
const char* FileName(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '\\') name = c + 1;
    return name;
}

void* Unmapped() { return reinterpret_cast<void*>(unmapped); }
char* UnmappedText() { return static_cast<char*>(Unmapped()); }

HANDLE OpenOwnFile() { return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr); }

// ------------------------------------------------ calls the host must stop

BOOL MemcpyLength() { return memcpy(buffer, other, huge) != nullptr; }
BOOL MemcpyDestination() { return memcpy(Unmapped(), buffer, 16) != nullptr; }
BOOL MemcpyIntoCode() { return memcpy(reinterpret_cast<void*>(&OpenOwnFile), buffer, 16) != nullptr; }
BOOL MemmoveLength() { return memmove(buffer + 1, buffer, huge) != nullptr; }
BOOL MemsetLength() { return memset(buffer, 0, huge) != nullptr; }
BOOL MemcmpLength() { return memcmp(buffer, other, huge) == 0; }
BOOL MemcmpSecond() { return memcmp(buffer, Unmapped(), 4) == 0; }
// Zero bytes up to the end of the heap: the byte is never found.
BOOL MemchrLength() {
    char* block = static_cast<char*>(malloc(1 << 20));
    memset(block, 0, 1 << 20);
    return memchr(block, 'Z', huge) != nullptr;
}
BOOL StrncpyLength() { return strncpy(buffer, "text", huge) != nullptr; }
BOOL StrncpySource() { return strncpy(buffer, UnmappedText(), 8) != nullptr; }
BOOL StrncmpText() { return strncmp("same", UnmappedText(), 4) == 0; }
BOOL FgetsBuffer() {
    FILE* file = fopen(path, "r");
    return file != nullptr && fgets(UnmappedText(), 100, file) != nullptr;
}
BOOL FwriteLength() { return fwrite(buffer, 1, huge, stdout) != 0; }
BOOL FwriteCountTimesSize() { return fwrite(buffer, 0x10000, 0x10000 + zero, stdout) != 0; }
BOOL ReadFileBuffer() {
    DWORD read = 0;
    return ReadFile(OpenOwnFile(), buffer, huge, &read, nullptr);
}
BOOL ReadFileCount() { return ReadFile(OpenOwnFile(), buffer, 16, static_cast<DWORD*>(Unmapped()), nullptr); }
BOOL GetModuleFileNameBuffer() { return GetModuleFileNameA(nullptr, UnmappedText(), MAX_PATH) != 0; }
BOOL GetFileSizeExSize() { return GetFileSizeEx(OpenOwnFile(), static_cast<LARGE_INTEGER*>(Unmapped())); }

// ------------------------------------------------ calls that go through

// Zero lengths touch nothing, wherever they point.
BOOL ZeroLengths() {
    char* nowhere = UnmappedText();
    char* elsewhere = nowhere + 0x100;
    return memcpy(nowhere, elsewhere, zero) == nowhere && memmove(nowhere, elsewhere, zero) == nowhere &&
           memset(nowhere, 1, zero) == nowhere && memcmp(nowhere, elsewhere, zero) == 0 &&
           memchr(nowhere, 0, zero) == nullptr && strncpy(nowhere, elsewhere, zero) == nowhere &&
           strncmp(nowhere, elsewhere, zero) == 0;
}

// Functions that stop at a byte they find read no further, whatever length they are given.
BOOL StopAtWhatTheyFind() {
    memcpy(buffer, "abc", 4);
    return memchr(buffer, 'c', huge) == buffer + 2 && strncmp("abc", buffer, huge) == 0 &&
           strncmp("abd", buffer, huge) > 0 && strncmp("abb", buffer, huge) < 0 &&
           strncpy(other, buffer, 5) == other && memcmp(other, "abc\0\0", 5) == 0;
}

// Copies longer than any piece the host copies in, overlapping either way.
BOOL LongCopies() {
    constexpr int kLength = 40000;
    for (int i = 0; i < kLength + 1; ++i) other[i] = static_cast<char>(i * 7 + i / 251);
    memcpy(buffer, other, kLength + 1);
    if (memcmp(buffer, other, kLength + 1) != 0) return FALSE;
    memmove(buffer + 1, buffer, kLength);  // the destination above the source
    for (int i = 0; i < kLength; ++i)
        if (buffer[i + 1] != other[i]) return FALSE;
    memmove(buffer, buffer + 1, kLength);  // below it
    if (memcmp(buffer, other, kLength) != 0) return FALSE;
    memset(buffer, 0x5C, kLength);
    if (memchr(buffer, 0x5C ^ 1, kLength) != nullptr || memchr(buffer, 0x5C, kLength) != buffer) return FALSE;
    buffer[kLength - 1] = 1;
    return memchr(buffer, 1, kLength) == buffer + kLength - 1 && memcmp(buffer, other, kLength) != 0;
}

// A line longer than any piece fgets is read in: read whole, or cut to the size.
BOOL LongLine() {
    char name[MAX_PATH + 8];
    memcpy(name, path, strlen(path));
    memcpy(name + strlen(path), ".txt", 5);
    FILE* out = fopen(name, "w");
    if (out == nullptr) return FALSE;
    memset(other, 'x', 40000);
    other[40000] = '\0';
    fputs(other, out);
    fputs("\nend\n", out);
    fclose(out);
    FILE* in = fopen(name, "r");
    if (in == nullptr) return FALSE;
    const bool cut = fgets(buffer, 20001, in) == buffer && strlen(buffer) == 20000;
    const bool rest = fgets(buffer, sizeof buffer, in) == buffer && strlen(buffer) == 20001 && buffer[20000] == '\n';
    const bool next = fgets(buffer, sizeof buffer, in) == buffer && strcmp(buffer, "end\n") == 0;
    const bool end = fgets(buffer, sizeof buffer, in) == nullptr;
    fclose(in);
    return cut && rest && next && end;
}

// One read of 40000 bytes gives what 40 reads of 1000 give.
BOOL LongRead() {
    DWORD read = 0;
    if (!ReadFile(OpenOwnFile(), buffer, 40000, &read, nullptr) || read != 40000) return FALSE;
    const HANDLE again = OpenOwnFile();
    for (int i = 0; i < 40; ++i)
        if (!ReadFile(again, other + 1000 * i, 1000, &read, nullptr) || read != 1000) return FALSE;
    return memcmp(buffer, "MZ", 2) == 0 && memcmp(buffer, other, 40000) == 0;
}

// More than the heap holds is refused, and the block asked to grow stays.
BOOL TooMuchHeap() {
    char* block = static_cast<char*>(malloc(16));
    if (block == nullptr) return FALSE;
    memcpy(block, "kept", 5);
    char* zeros = static_cast<char*>(calloc(1000, 16));
    if (zeros == nullptr) return FALSE;
    for (int i = 0; i < 16000; ++i)
        if (zeros[i] != 0) return FALSE;
    return calloc(0x10000, 0x10001) == nullptr && calloc(huge, 1) == nullptr && realloc(block, huge) == nullptr &&
           strcmp(block, "kept") == 0;
}

// Memory protection answers an error for a range that is not all mapped, as Windows does.
BOOL ProtectUnmapped() {
    DWORD old = 0;
    if (VirtualProtect(Unmapped(), 16, PAGE_READWRITE, &old) || GetLastError() != ERROR_INVALID_ADDRESS) return FALSE;
    SetLastError(0);
    return !VirtualProtect(buffer, huge, PAGE_READWRITE, &old) && GetLastError() == ERROR_INVALID_ADDRESS &&
           VirtualProtect(buffer, sizeof buffer, PAGE_READWRITE, &old) && old == PAGE_READWRITE;
}

// ------------------------------------------------ instructions

// Instructions that fault at the user's privilege level in a Windows
// process, or enter the system directly: each stops the run with its name.
#define INSTRUCTION(name, ...)              \
    BOOL name() {                            \
        asm volatile(__VA_ARGS__);           \
        return TRUE;                         \
    }
INSTRUCTION(Lgdt, "lgdt (%0)" : : "r"(buffer))
INSTRUCTION(Lidt, "lidt (%0)" : : "r"(buffer))
INSTRUCTION(Lldt, "lldt %%ax" : : "a"(0))
INSTRUCTION(Ltr, "ltr %%ax" : : "a"(0))
INSTRUCTION(Lmsw, "lmsw %%ax" : : "a"(1))
INSTRUCTION(InPort, "inb $0x60, %%al" : : : "eax")
INSTRUCTION(InDx, "inl %%dx, %%eax" : : "d"(0x60) : "eax")
INSTRUCTION(OutPort, "outb %%al, $0x80" : : "a"(0))
INSTRUCTION(OutDx, "outw %%ax, %%dx" : : "a"(0), "d"(0x80))
INSTRUCTION(Insb, "insb" : : "D"(buffer), "d"(0x60) : "memory")
INSTRUCTION(Outsb, "outsb" : : "S"(buffer), "d"(0x80))
INSTRUCTION(Cli, "cli")
INSTRUCTION(Sti, "sti")
INSTRUCTION(Hlt, "hlt")
INSTRUCTION(Sysenter, "sysenter")
INSTRUCTION(Syscall, ".byte 0x0F, 0x05")
INSTRUCTION(Sysexit, "sysexit")
INSTRUCTION(Rdmsr, "rdmsr" : : "c"(0x10) : "eax", "edx")
INSTRUCTION(Wrmsr, "wrmsr" : : "c"(0x10), "a"(0), "d"(0))
INSTRUCTION(ReadCr0, "mov %%cr0, %%eax" : : : "eax")
INSTRUCTION(WriteCr3, "mov %%eax, %%cr3" : : "a"(0))
INSTRUCTION(WriteDr7, "mov %%eax, %%dr7" : : "a"(0))
INSTRUCTION(Invlpg, "invlpg (%0)" : : "r"(buffer))
INSTRUCTION(Wbinvd, "wbinvd")
INSTRUCTION(Invd, "invd")
INSTRUCTION(Clts, "clts")
INSTRUCTION(Rdpmc, "rdpmc" : : "c"(0) : "eax", "edx")
INSTRUCTION(SystemInterrupt, "int $0x2E")

// What a module may run at the user's level runs.
BOOL UserLevelInstructions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    asm volatile("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(0));
    unsigned low = 0, high = 0;
    asm volatile("rdtsc" : "=a"(low), "=d"(high));
    unsigned flags = 0;
    asm volatile("pushfl; popl %0; pushl %0; popfl" : "=r"(flags));
    unsigned short selector = 0;
    asm volatile("movw %%ss, %0" : "=r"(selector));
    return eax != 0 && (flags & 0x2) != 0 && (selector & 3) == 3;
}

// ------------------------------------------------ standard streams

// Lines in pieces of every kind, one longer than the host passes on whole,
// and one the module leaves unfinished.
BOOL StandardStreams() {
    fputs("one\n", stdout);
    fwrite("two\nthr", 1, 7, stdout);
    fputc('e', stdout);
    fputc('e', stdout);
    fputc('\n', stdout);
    fputs("to standard error\n", stderr);
    fputs("{\"event\":\"the module's own\"}\n", stdout);
    memset(buffer, 'y', 5000);
    buffer[5000] = '\n';
    buffer[5001] = '\0';
    fputs(buffer, stdout);
    fputs("unfinished", stdout);
    return TRUE;
}

struct Case {
    const char* name;  // the module's file name, without ".dll"
    BOOL (*call)();
};

const Case kCases[] = {
    {"memcpy_length", &MemcpyLength},
    {"memcpy_destination", &MemcpyDestination},
    {"memcpy_into_code", &MemcpyIntoCode},
    {"memmove_length", &MemmoveLength},
    {"memset_length", &MemsetLength},
    {"memcmp_length", &MemcmpLength},
    {"memcmp_second", &MemcmpSecond},
    {"memchr_length", &MemchrLength},
    {"strncpy_length", &StrncpyLength},
    {"strncpy_source", &StrncpySource},
    {"strncmp_text", &StrncmpText},
    {"fgets_buffer", &FgetsBuffer},
    {"fwrite_length", &FwriteLength},
    {"fwrite_count_times_size", &FwriteCountTimesSize},
    {"readfile_buffer", &ReadFileBuffer},
    {"readfile_count", &ReadFileCount},
    {"getmodulefilename_buffer", &GetModuleFileNameBuffer},
    {"getfilesizeex_size", &GetFileSizeExSize},
    {"zero_lengths", &ZeroLengths},
    {"stop_at_what_they_find", &StopAtWhatTheyFind},
    {"long_copies", &LongCopies},
    {"long_line", &LongLine},
    {"long_read", &LongRead},
    {"too_much_heap", &TooMuchHeap},
    {"protect_unmapped", &ProtectUnmapped},
    {"standard_streams", &StandardStreams},
    {"lgdt", &Lgdt},
    {"lidt", &Lidt},
    {"lldt", &Lldt},
    {"ltr", &Ltr},
    {"lmsw", &Lmsw},
    {"in_port", &InPort},
    {"in_dx", &InDx},
    {"out_port", &OutPort},
    {"out_dx", &OutDx},
    {"insb", &Insb},
    {"outsb", &Outsb},
    {"cli", &Cli},
    {"sti", &Sti},
    {"hlt", &Hlt},
    {"sysenter", &Sysenter},
    {"syscall", &Syscall},
    {"sysexit", &Sysexit},
    {"rdmsr", &Rdmsr},
    {"wrmsr", &Wrmsr},
    {"read_cr0", &ReadCr0},
    {"write_cr3", &WriteCr3},
    {"write_dr7", &WriteDr7},
    {"invlpg", &Invlpg},
    {"wbinvd", &Wbinvd},
    {"invd", &Invd},
    {"clts", &Clts},
    {"rdpmc", &Rdpmc},
    {"system_interrupt", &SystemInterrupt},
    {"user_level_instructions", &UserLevelInstructions},
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    // The module's file name, beside the host's program in the game folder.
    char own[MAX_PATH];
    if (GetModuleFileNameA(instance, own, sizeof own) == 0 || GetModuleFileNameA(nullptr, path, sizeof path) == 0)
        return FALSE;
    const char* name = FileName(own);
    const std::size_t folder = static_cast<std::size_t>(FileName(path) - path);
    if (folder + strlen(name) >= sizeof path) return FALSE;
    memcpy(path + folder, name, strlen(name) + 1);
    std::size_t length = 0;  // up to its extension
    while (name[length] != '\0' && name[length] != '.') ++length;
    for (const Case& c : kCases)
        if (strlen(c.name) == length && strncmp(c.name, name, length) == 0) return c.call();
    return FALSE;
}
