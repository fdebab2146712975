// The few operating-system services the kit layer needs, behind one small
// interface. PosixPlatform.cpp implements them for Linux; the plugin core never
// includes this header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

// Address at which the host's main executable is mapped (its module handle).
std::uintptr_t MainModuleBase();

// Address of a symbol that the host process publishes, or null.
void* FindHostSymbol(const char* name);

// Makes [address, address + size) writable and executable. On success stores
// the previous protection of the first page in *previous and returns true.
bool LiftProtection(void* address, std::size_t size, std::uint32_t* previous);

// Puts back the protection that LiftProtection reported.
void RestoreProtection(void* address, std::size_t size, std::uint32_t previous);

// Allocates size bytes of read-write memory within 2 GB of near (either side),
// for code that the caller then seals with SealCode. Null when none is free.
void* AllocateNear(const void* near, std::size_t size);

// Makes memory from AllocateNear read-only and executable.
void SealCode(void* address, std::size_t size);

}  // namespace Platform
