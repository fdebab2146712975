// Files the simulated host writes for a script: game files (file-write) and
// pictures (snapshot). Missing folders on the way are made first.
#pragma once

#include <filesystem>
#include <string>

// Makes the folders above path that are missing. False with the reason in *why.
bool MakeParentFolders(const std::filesystem::path& path, std::string* why);

// Why nothing can be written at path: empty when nothing stands there, or a
// regular file or a symbolic link does; else "it is a folder", "it is a pipe,
// not a regular file" and the like. Nothing is opened, so a pipe is never
// waited on.
std::string OccupiedBy(const std::filesystem::path& path);

// Writes bytes as the whole file, making missing folders above it. False
// with the reason in *why (what OccupiedBy gives, a part of the path that is
// a file, no permission).
bool WriteWholeFile(const std::filesystem::path& path, const std::string& bytes, std::string* why);
