// What stands at a path where a program wants a file or a folder, and the one
// wording of it in every program's messages: the simulated host's and the
// tools' refusals all give these reasons. PosixOutputFile.cpp and
// Win32OutputFile.cpp judge what stands at a path; Occupant.cpp words it.
#pragma once

#include <string>

namespace fileio {

// What can stand at a path, as far as a file or a folder is concerned.
enum class Occupant { Nothing, File, Link, Folder, Pipe, Socket, Device, Other };

// Why no file can be written or read where the occupant stands: empty for
// nothing, a regular file or a symbolic link; else "it is a folder", "it is a
// pipe, not a regular file", "it is a socket, not a regular file", "it is a
// device, not a regular file" or "it is not a regular file".
std::string NoFileIn(Occupant occupant);

// Why the occupant cannot take files of its own: empty for a folder or
// nothing; else "it is a regular file, not a folder", "it is a pipe, not a
// folder" and the like.
std::string NoFolderIn(Occupant occupant);

}  // namespace fileio
