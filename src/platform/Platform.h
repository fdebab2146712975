// The few operating-system services the plugin needs, behind one small
// interface: the Win32 calls it makes (Win32Platform.cpp, Win32Files.cpp,
// Win32Profile.cpp), and on Linux our stand-ins for them (PosixPlatform.cpp,
// PosixFiles.cpp, PosixProfile.cpp). Paths are Windows paths in UTF-8 text,
// which the Win32 side hands to the system's wide-character calls, so that a
// folder of any name works; the stand-ins read a backslash as a folder
// separator.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define PLATFORM_WINAPI __stdcall
#else
#define PLATFORM_WINAPI
#endif

namespace Platform {

// The Windows key-state function: the high bit of its result is set while the key is down.
using KeyStateFunction = std::int16_t(PLATFORM_WINAPI*)(std::int32_t key);

// Address at which the host's main executable is mapped (its module handle).
std::uintptr_t MainModuleBase();

// Address of a symbol that the host process publishes, or null.
void* FindHostSymbol(const char* name);

// Keeps the module that holds address loaded until the process ends: a later
// unload request leaves it in place. False when the system refused.
bool PinModule(const void* address);

// Makes [address, address + size) writable and executable. On success stores
// the previous protection of the first page in *previous and returns true.
bool LiftProtection(void* address, std::size_t size, std::uint32_t* previous);

// Puts back the protection that LiftProtection reported.
void RestoreProtection(void* address, std::size_t size, std::uint32_t previous);

// Allocates size bytes of read-write memory within 2 GB of place (either side),
// for code that the caller then seals with SealCode. Null when none is free.
void* AllocateNear(const void* place, std::size_t size);

// Makes memory from AllocateNear read-only and executable.
void SealCode(void* address, std::size_t size);

// Paths hold at most kMaxPathCharacters characters as Windows counts them
// (UTF-16 units, Utf16Length in Utf16Text.h); a buffer of kPathBufferSize
// bytes holds any such path in UTF-8, as every unit takes at most three bytes.
inline constexpr std::size_t kMaxPathCharacters = 260;
inline constexpr std::size_t kPathBufferSize = 3 * kMaxPathCharacters + 1;

// Files.
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFF;
inline constexpr std::uint32_t kFolderAttribute = 0x10;

// The file's attribute bits, or kInvalidFileAttributes when it cannot be queried.
std::uint32_t FileAttributes(const char* path);

// Deletes the file; false when it cannot be deleted or is no file (a folder
// is never removed).
bool RemoveFile(const char* path);

// What CreateNewFile did: made the file, found its name taken, or failed.
enum class NewFile { Created, NameTaken, Failed };

// Creates an empty file at path, only where nothing stands: a file, a folder
// or a symbolic link there (one that points nowhere too) is left as it is,
// and the name counts as taken. Failed where the system refuses (no folder,
// no room, no right to write).
NewFile CreateNewFile(const char* path);

// Gives the file at from the name to, only where nothing stands at to: what
// stands there (a file, a folder, a symbolic link) is never replaced, cut or
// followed. True when the file has the name to; the name from then goes
// (where the system keeps it as a second name, it stays). False leaves both
// names as they were.
bool MoveToFreeName(const char* from, const char* to);

// Paths for programs that open files by narrow (single-byte) paths, as the
// host's own file calls do.
// Whether folder (with or without its last separator) is the process's
// current folder.
bool IsCurrentFolder(const char* folder);
// The path in the system's narrow code page (the ANSI code page on Windows;
// on Linux the bytes themselves), with the system's stand-in for each
// character that code page lacks; *whole tells whether every character has
// its own form there (else no file open finds the path). False when it does
// not fit size bytes.
bool NarrowPath(const char* path, char* out, std::size_t size, bool* whole);
// The path of an existing file in the short (8.3) form the system keeps of
// its parts, in UTF-8; false where the system gives none.
bool ShortPath(const char* path, char* out, std::size_t size);

// The leading integer of the key's value text in the section of the profile
// file; section and key match without regard to case. A missing file, section
// or key, or an empty value, gives fallback.
std::int32_t ReadProfileInt(const char* section, const char* key, std::int32_t fallback, const char* path);

// Sets the key's value text in the section of the profile file: replaces the
// value where the key exists, else adds the key as the section's last line,
// adding the section at the end of the file where it is missing. Creates the
// file but not its folder. Lines end with CR LF.
bool WriteProfileText(const char* section, const char* key, const char* text, const char* path);

// Text-mode files: reading turns CR LF into LF, writing LF into CR LF.
struct TextFile;
TextFile* OpenTextFile(const char* path, bool forWriting);  // writing empties the file
// Reads up to size - 1 characters, through the next LF; null at the end.
char* ReadTextLine(TextFile* file, char* buffer, int size);
bool WriteText(TextFile* file, const char* text);
// False when the close failed: text still held for writing could not be written.
bool CloseTextFile(TextFile* file);

// Binary files, read in blocks at any offset; regular files only (a folder,
// a pipe or a device is never opened).
struct BinaryFile;
BinaryFile* OpenBinaryFile(const char* path);
std::uint64_t BinaryFileSize(BinaryFile* file);
// Fills buffer with exactly size bytes from offset; false when the file ends
// first or the read fails.
bool ReadBlock(BinaryFile* file, std::uint64_t offset, void* buffer, std::size_t size);
void CloseBinaryFile(BinaryFile* file);

// Modules and functions.
void* FindLoadedModule(const char* name);  // never loads a module
void* FindModuleFunction(void* module, const char* name);

// Full path of the process's main module into buffer, in UTF-8; one longer
// than kMaxPathCharacters may be cut after kMaxPathCharacters + 1 of its
// characters. False when the process cannot tell it, or it does not fit size
// bytes.
bool MainModulePath(char* buffer, std::size_t size);

// A message box of the kit (standard error on Linux).
void ShowErrorMessage(const char* caption, const char* text);

}  // namespace Platform
