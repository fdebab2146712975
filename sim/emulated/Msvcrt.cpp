// msvcrt as an emulated module sees it: the C runtime's data (_iob,
// __mb_cur_max, _initterm), its heap, its memory and string functions over
// emulated memory, its text files through the project's Linux stand-ins, and
// its standard streams, passed on to the program's standard error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Platform.h"
#include "sim/emulated/SystemHandlers.h"

namespace emulated {
namespace {

// FILE pointers the module gets from fopen: handles in unmapped memory.
constexpr std::uint32_t kFileHandles = 0xF0000000;
constexpr std::uint32_t kFileStructSize = 32;  // msvcrt's FILE, for _iob

// The C runtime's data in its page: _iob (stdin, stdout, stderr),
// __mb_cur_max (1: single-byte characters), and _initterm's code.
constexpr std::uint32_t kIob = kRuntimeData;
constexpr std::uint32_t kMbCurMax = kIob + 3 * kFileStructSize;
constexpr std::uint32_t kInitTerm = kMbCurMax + 16;

// _initterm(begin, end) as real code: it calls back into the module, which a
// stub cannot do from the host side.
//   push esi; push edi; mov esi,[esp+12]; mov edi,[esp+16]
//   next: cmp esi,edi; jae done; mov eax,[esi]; test eax,eax; jz skip; call eax
//   skip: add esi,4; jmp next
//   done: pop edi; pop esi; ret
constexpr std::uint8_t kInitTermCode[] = {
    0x56, 0x57, 0x8B, 0x74, 0x24, 0x0C, 0x8B, 0x7C, 0x24, 0x10,  // 0: the two saved registers and the bounds
    0x39, 0xFE, 0x73, 0x0D,                                      // 10: next
    0x8B, 0x06, 0x85, 0xC0, 0x74, 0x02, 0xFF, 0xD0,              // 14
    0x83, 0xC6, 0x04, 0xEB, 0xEF,                                // 22: skip
    0x5F, 0x5E, 0xC3};                                           // 27: done

}  // namespace

struct SystemLibrary::Msvcrt : SystemLibrary::Handlers {
    static std::uint32_t Errno(S&) { return addresses::kErrno; }
    static std::uint32_t Abort(S& s) {
        s.process_.Fail("the module called abort");
        return 0;
    }
    static std::uint32_t AmsgExit(S& s) {
        s.process_.Fail("the module's C runtime gave up with message " + std::to_string(s.Argument(0)));
        return 0;
    }

    static std::uint32_t Malloc(S& s) { return s.heap_.Allocate(s.Argument(0)); }
    static std::uint32_t Calloc(S& s) {
        const std::uint64_t total = std::uint64_t{s.Argument(0)} * s.Argument(1);
        if (total > 0xFFFFFFFFull) return 0;
        const std::uint32_t block = s.heap_.Allocate(static_cast<std::uint32_t>(total));
        if (block != 0) Fill(s, block, 0, total);
        return block;
    }
    static std::uint32_t Free(S& s) {
        const std::uint32_t block = s.Argument(0);
        if (block != 0 && !s.heap_.Free(block))
            s.process_.Fail("the module freed " + pe::HexAddress(block) + ", which is no heap block");
        return 0;
    }
    static std::uint32_t Realloc(S& s) {
        const std::uint32_t block = s.Argument(0), size = s.Argument(1);
        if (block == 0) return s.heap_.Allocate(size);
        std::uint32_t old = 0;
        if (!s.heap_.SizeOf(block, &old)) {
            s.process_.Fail("the module reallocated " + pe::HexAddress(block) + ", which is no heap block");
            return 0;
        }
        if (size == 0) {
            s.heap_.Free(block);
            return 0;
        }
        const std::uint32_t moved = s.heap_.Allocate(size);
        if (moved == 0) return 0;
        Copy(s, moved, block, std::min(old, size));
        s.heap_.Free(block);
        return moved;
    }

    // Memory and string functions over emulated memory, every range checked
    // first (Handlers). Functions that stop at a byte they find (memchr,
    // strncmp, strncpy's source) read as far as they get, as C defines them.
    // Copies within emulated memory, in pieces, as memmove does: from the
    // end where the destination overlaps the source from above.
    static void Copy(S& s, std::uint32_t to, std::uint32_t from, std::uint64_t size) {
        std::uint8_t piece[kPiece];
        const bool backward = to > from && to - from < size;
        for (std::uint64_t done = 0; done < size;) {
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPiece, size - done));
            const std::uint32_t offset = static_cast<std::uint32_t>(backward ? size - done - count : done);
            s.process_.Read(from + offset, piece, count);
            s.process_.Write(to + offset, piece, count);
            done += count;
        }
    }
    static void Fill(S& s, std::uint32_t to, std::uint8_t value, std::uint64_t size) {
        std::uint8_t piece[kPiece];
        std::memset(piece, value, sizeof piece);
        for (std::uint64_t done = 0; done < size;) {
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPiece, size - done));
            s.process_.Write(to + static_cast<std::uint32_t>(done), piece, count);
            done += count;
        }
    }


    static std::uint32_t Memcpy(S& s) {
        const std::uint32_t to = s.Argument(0), from = s.Argument(1), size = s.Argument(2);
        if (Reachable(s, "source", from, size, kRead) && Reachable(s, "destination", to, size, kWrite))
            Copy(s, to, from, size);
        return to;
    }
    static std::uint32_t Memset(S& s) {
        const std::uint32_t to = s.Argument(0), size = s.Argument(2);
        if (Reachable(s, "destination", to, size, kWrite)) Fill(s, to, static_cast<std::uint8_t>(s.Argument(1)), size);
        return to;
    }
    static std::uint32_t Memcmp(S& s) {
        const std::uint32_t a = s.Argument(0), b = s.Argument(1), size = s.Argument(2);
        if (!Reachable(s, "first block", a, size, kRead) || !Reachable(s, "second block", b, size, kRead)) return 0;
        std::uint8_t pieceA[kPiece], pieceB[kPiece];
        for (std::uint32_t done = 0; done < size;) {
            const std::uint32_t count = std::min(kPiece, size - done);
            s.process_.Read(a + done, pieceA, count);
            s.process_.Read(b + done, pieceB, count);
            if (const int order = std::memcmp(pieceA, pieceB, count); order != 0) return static_cast<std::uint32_t>(order);
            done += count;
        }
        return 0;
    }
    static std::uint32_t Memchr(S& s) {
        const std::uint32_t from = s.Argument(0), size = s.Argument(2);
        const std::uint8_t wanted = static_cast<std::uint8_t>(s.Argument(1));
        const Reach reach = ReachOf(s, from, size, kRead);
        std::uint8_t piece[kPiece];
        for (std::uint64_t done = 0; done < reach.length;) {
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPiece, reach.length - done));
            s.process_.Read(from + static_cast<std::uint32_t>(done), piece, count);
            if (const void* found = std::memchr(piece, wanted, count))
                return from + static_cast<std::uint32_t>(done) +
                       static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(found) - piece);
            done += count;
        }
        if (!reach.whole) FailRange(s, "bytes", from, size, reach, kRead);
        return 0;
    }
    static std::uint32_t Strlen(S& s) { return static_cast<std::uint32_t>(s.Text(s.Argument(0), "strlen's text").size()); }
    static std::uint32_t Strcmp(S& s) {
        const std::string a = s.Text(s.Argument(0), "strcmp's text"), b = s.Text(s.Argument(1), "strcmp's text");
        return static_cast<std::uint32_t>(std::strcmp(a.c_str(), b.c_str()));
    }
    // UTF-16 units, compared as numbers up to the first that differ or end both.
    static std::uint32_t Wcscmp(S& s) {
        for (std::uint32_t a = s.Argument(0), b = s.Argument(1);; a += 2, b += 2) {
            std::uint16_t x = 0, y = 0;
            if (!s.process_.Read(a, &x, 2) || !s.process_.Read(b, &y, 2)) {
                s.process_.Fail("wcscmp's text runs into unmapped memory at " +
                                pe::HexAddress(s.process_.Read(a, &x, 2) ? b : a));
                return 0;
            }
            if (x != y) return x < y ? 0xFFFFFFFF : 1;
            if (x == 0) return 0;
        }
    }
    // At most size characters of each text, up to the first that differ or end both.
    static std::uint32_t Strncmp(S& s) {
        const std::uint32_t a = s.Argument(0), b = s.Argument(1), size = s.Argument(2);
        const Reach reachA = ReachOf(s, a, size, kRead), reachB = ReachOf(s, b, size, kRead);
        std::uint8_t pieceA[kPiece], pieceB[kPiece];
        for (std::uint64_t done = 0; done < size;) {
            const std::uint64_t room = std::min(reachA.length, reachB.length) - done;
            if (room == 0) {
                if (reachA.length == done) FailRange(s, "first text", a, size, reachA, kRead);
                else FailRange(s, "second text", b, size, reachB, kRead);
                return 0;
            }
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>({kPiece, size - done, room}));
            s.process_.Read(a + static_cast<std::uint32_t>(done), pieceA, count);
            s.process_.Read(b + static_cast<std::uint32_t>(done), pieceB, count);
            for (std::uint32_t i = 0; i < count; ++i) {
                if (pieceA[i] != pieceB[i]) return pieceA[i] < pieceB[i] ? 0xFFFFFFFFu : 1u;
                if (pieceA[i] == 0) return 0;
            }
            done += count;
        }
        return 0;
    }
    static std::uint32_t Strchr(S& s) {
        const std::string text = s.Text(s.Argument(0), "strchr's text");
        const char wanted = static_cast<char>(s.Argument(1));
        if (wanted == '\0') return s.Argument(0) + static_cast<std::uint32_t>(text.size());
        const std::size_t at = text.find(wanted);
        return at == std::string::npos ? 0 : s.Argument(0) + static_cast<std::uint32_t>(at);
    }
    // The source up to its end or size characters, then NULs up to size: the
    // whole destination is written, so it is checked whole first.
    static std::uint32_t Strncpy(S& s) {
        const std::uint32_t to = s.Argument(0), from = s.Argument(1), size = s.Argument(2);
        if (!Reachable(s, "destination", to, size, kWrite)) return to;
        const Reach reach = ReachOf(s, from, size, kRead);
        std::uint8_t piece[kPiece];
        for (std::uint64_t done = 0; done < size;) {
            if (done == reach.length) {
                FailRange(s, "source", from, size, reach, kRead);
                return to;
            }
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPiece, reach.length - done));
            s.process_.Read(from + static_cast<std::uint32_t>(done), piece, count);
            const auto* end = static_cast<const std::uint8_t*>(std::memchr(piece, 0, count));
            const std::uint32_t copied = end != nullptr ? static_cast<std::uint32_t>(end - piece) : count;
            s.process_.Write(to + static_cast<std::uint32_t>(done), piece, copied);
            done += copied;
            if (end != nullptr) {
                Fill(s, to + static_cast<std::uint32_t>(done), 0, size - done);
                break;
            }
        }
        return to;
    }

    // Text files: the module's FILE pointers are handles of the stand-ins' text files.
    static Platform::TextFile* File(S& s, std::uint32_t handle) {
        const std::uint32_t index = (handle - kFileHandles) / kFileStructSize;
        if (handle < kFileHandles || index >= s.files_.size() || s.files_[index] == nullptr) return nullptr;
        return static_cast<Platform::TextFile*>(s.files_[index]);
    }
    static ModuleStream* StandardStream(S& s, std::uint32_t handle) {
        if (handle == kIob + kFileStructSize) return &s.stdout_;
        if (handle == kIob + 2 * kFileStructSize) return &s.stderr_;
        return nullptr;
    }
    // fopen's file name is in the ANSI code page, _wfopen's takes any.
    static std::uint32_t Open(S& s, bool wide) {
        const std::string name = wide ? "_wfopen" : "fopen";
        const std::string path = wide ? s.WideText(s.Argument(0), (name + "'s file name").c_str())
                                      : FromAnsi(s.Text(s.Argument(0), (name + "'s file name").c_str()));
        const std::string mode = wide ? s.WideText(s.Argument(1), (name + "'s mode").c_str())
                                      : s.Text(s.Argument(1), (name + "'s mode").c_str());
        if (s.process_.Failed()) return 0;
        if (mode != "rt" && mode != "wt" && mode != "r" && mode != "w") {
            s.process_.Fail("the module opened a file in mode \"" + mode + "\", which the emulated host does not provide");
            return 0;
        }
        Platform::TextFile* file = Platform::OpenTextFile(NativePath(path).c_str(), mode[0] == 'w');
        if (file == nullptr) return 0;
        s.files_.push_back(file);
        return kFileHandles + static_cast<std::uint32_t>(s.files_.size() - 1) * kFileStructSize;
    }
    static std::uint32_t Fopen(S& s) { return Open(s, false); }
    static std::uint32_t Wfopen(S& s) { return Open(s, true); }
    static std::uint32_t Fgets(S& s) {
        const std::uint32_t buffer = s.Argument(0);
        const std::int32_t size = static_cast<std::int32_t>(s.Argument(1));
        Platform::TextFile* file = File(s, s.Argument(2));
        if (file == nullptr) {
            s.process_.Fail("fgets was given " + pe::HexAddress(s.Argument(2)) + ", which is no open file");
            return 0;
        }
        if (size <= 0) return 0;
        // The line in pieces, each written ended after the one before: what a
        // single read of size - 1 characters would give. A piece's length is
        // found from its end, as a line may hold NULs: the reader ends it with
        // a NUL and leaves the marker bytes after it as they were.
        constexpr char kMarker = '\xFF';
        char piece[kPiece];
        for (std::uint32_t written = 0;;) {
            const int room = static_cast<int>(std::min<std::uint32_t>(kPiece, static_cast<std::uint32_t>(size) - written));
            std::memset(piece, kMarker, static_cast<std::size_t>(room));
            if (Platform::ReadTextLine(file, piece, room) == nullptr) return written == 0 ? 0 : buffer;
            std::uint32_t length = static_cast<std::uint32_t>(room) - 1;
            while (piece[length] == kMarker) --length;
            if (!Store(s, "buffer", buffer + written, piece, length + 1)) return 0;
            written += length;
            const bool lineEnded = piece[length - 1] == '\n' || static_cast<int>(length) < room - 1;
            if (lineEnded || written + 1 == static_cast<std::uint32_t>(size)) return buffer;
        }
    }
    static std::uint32_t Fputs(S& s) {
        const std::string text = s.Text(s.Argument(0), "fputs's text");
        if (s.process_.Failed()) return 0xFFFFFFFF;
        if (ModuleStream* stream = StandardStream(s, s.Argument(1))) {
            stream->Write(text.data(), text.size());
            return 0;
        }
        Platform::TextFile* file = File(s, s.Argument(1));
        if (file == nullptr) {
            s.process_.Fail("fputs was given " + pe::HexAddress(s.Argument(1)) + ", which is no open file");
            return 0xFFFFFFFF;
        }
        return Platform::WriteText(file, text.c_str()) ? 0 : 0xFFFFFFFF;
    }
    static std::uint32_t Fwrite(S& s) {
        const std::uint32_t from = s.Argument(0);
        const std::uint64_t total = std::uint64_t{s.Argument(1)} * s.Argument(2);
        ModuleStream* stream = StandardStream(s, s.Argument(3));
        if (stream == nullptr) {
            s.process_.Fail("fwrite to a file is not provided by the emulated host");
            return 0;
        }
        if (!Reachable(s, "bytes", from, total, kRead)) return 0;
        std::uint8_t piece[kPiece];
        for (std::uint64_t done = 0; done < total;) {
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPiece, total - done));
            s.process_.Read(from + static_cast<std::uint32_t>(done), piece, count);
            stream->Write(piece, count);
            done += count;
        }
        return s.Argument(1) == 0 ? 0 : s.Argument(2);
    }
    static std::uint32_t Fputc(S& s) {
        if (ModuleStream* stream = StandardStream(s, s.Argument(1))) {
            const std::uint8_t c = static_cast<std::uint8_t>(s.Argument(0));
            stream->Write(&c, 1);
            return c;
        }
        s.process_.Fail("fputc to a file is not provided by the emulated host");
        return 0xFFFFFFFF;
    }

    static std::uint32_t Fclose(S& s) {
        const std::uint32_t handle = s.Argument(0);
        Platform::TextFile* file = File(s, handle);
        if (file == nullptr) {
            s.process_.Fail("fclose was given " + pe::HexAddress(handle) + ", which is no open file");
            return 0xFFFFFFFF;
        }
        s.files_[(handle - kFileHandles) / kFileStructSize] = nullptr;
        return Platform::CloseTextFile(file) ? 0 : 0xFFFFFFFF;  // EOF when what it held could not be written
    }

    // The C runtime's data, in its page.
    static void Install(S& s) {
        s.process_.WriteU32(kMbCurMax, 1);
        s.process_.Write(kInitTerm, kInitTermCode, sizeof kInitTermCode);
    }
    static std::uint32_t Data(const std::string& name) {
        if (name == "_iob") return kIob;
        if (name == "__mb_cur_max") return kMbCurMax;
        if (name == "_initterm") return kInitTerm;
        return 0;
    }
};

namespace {

using M = SystemLibrary::Msvcrt;

// cdecl: the caller pops the arguments.
constexpr SystemLibrary::Function kFunctions[] = {
    {"_amsg_exit", 0, &M::AmsgExit},
    {"_errno", 0, &M::Errno},
    {"_lock", 0, &M::Zero},
    {"_unlock", 0, &M::Zero},
    {"_wfopen", 0, &M::Wfopen},
    {"abort", 0, &M::Abort},
    {"calloc", 0, &M::Calloc},
    {"fclose", 0, &M::Fclose},
    {"fgets", 0, &M::Fgets},
    {"fopen", 0, &M::Fopen},
    {"fputc", 0, &M::Fputc},
    {"fputs", 0, &M::Fputs},
    {"free", 0, &M::Free},
    {"fwrite", 0, &M::Fwrite},
    {"malloc", 0, &M::Malloc},
    {"memchr", 0, &M::Memchr},
    {"memcmp", 0, &M::Memcmp},
    {"memcpy", 0, &M::Memcpy},
    {"memmove", 0, &M::Memcpy},  // the bytes are read whole before any is written
    {"memset", 0, &M::Memset},
    {"realloc", 0, &M::Realloc},
    {"strchr", 0, &M::Strchr},
    {"strcmp", 0, &M::Strcmp},
    {"strlen", 0, &M::Strlen},
    {"strncmp", 0, &M::Strncmp},
    {"strncpy", 0, &M::Strncpy},
    {"wcscmp", 0, &M::Wcscmp},
};

}  // namespace

const SystemLibrary::Library kMsvcrtLibrary = {
    .name = "msvcrt.dll",
    .handle = kMsvcrtHandle,
    .functions = kFunctions,
    .install = &M::Install,
    .data = &M::Data,
};

// The module's standard output and standard error.
void ModuleStream::Write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        if (line_.empty()) line_ = marker_;
        line_ += bytes[i];
        const bool full = line_.size() == marker_.size() + kMaxLine;
        if (bytes[i] != '\n' && !full) continue;
        if (full && bytes[i] != '\n') line_ += '\n';
        std::fwrite(line_.data(), 1, line_.size(), stderr);  // the marker and the line in one write
        line_.clear();
    }
}

void ModuleStream::Finish() {
    if (!line_.empty()) Write("\n", 1);
}

}  // namespace emulated
