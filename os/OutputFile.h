// The files the project's programs write (pack's dictionaries and pictures,
// the default icons, contact sheets, the simulated host's game files,
// pictures and host executables), and what they read by a path a user gives:
// a path is judged by what stands there without reading it, so that a pipe is
// never waited on and a device never written to; the reasons are worded as
// Occupant.h words them. PosixOutputFile.cpp on Linux, Win32OutputFile.cpp on
// Windows, where paths are UTF-8 and a path of 260 characters or more is
// refused with the reason PathTooLong gives (SystemPath.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fileio {

// Why the path cannot take an output file: empty when nothing stands there, or
// a regular file or a symbolic link does (both are replaced); else "it is a
// folder" or "it is a pipe, not a regular file" and the like. Nothing is
// opened, so a pipe is never waited on.
std::string OccupiedBy(const std::string& path);

// Why the path cannot be read as a file: empty when a regular file stands
// there (a symbolic link is followed) or nothing does (opening it then says
// why); else the reason as OccupiedBy gives it ("it is a folder", "it is a
// pipe, not a regular file"). Nothing is opened.
std::string NoFileToRead(const std::string& path);

// Why the path cannot take files of its own: empty when a folder stands there
// (a symbolic link is followed) or nothing does; else "it is a regular file,
// not a folder", "it is a pipe, not a folder" and the like. Nothing is opened.
std::string NoFolderFor(const std::string& path);

// Writes the bytes as the file at path: whole, into a new file beside it,
// which then takes the path's place. A failed write leaves what stood there
// as it was, and a symbolic link at the path is replaced itself, never the
// file it points to. A new file gets the usual permissions (0666 less the
// umask), a replaced regular file keeps its own. False with "cannot write the
// file: REASON" where OccupiedBy gives a reason or the system refuses.
bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error);

// WriteWholeFile with the reason alone in *reason, for a caller that words
// its own message around it ("it is a folder", "Permission denied").
bool ReplaceWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* reason);

}  // namespace fileio
