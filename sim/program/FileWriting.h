// Files the simulated host writes for a script: game files (file-write) and
// pictures (snapshot). Missing folders on the way are made first.
#pragma once

#include <filesystem>
#include <string>

// Makes the folders above path that are missing. False with the reason in *why.
bool MakeParentFolders(const std::filesystem::path& path, std::string* why);

// Writes text as the whole file, making missing folders above it. False with
// the reason in *why (a folder in the file's place, a part of the path that is
// a file, no permission).
bool WriteWholeFile(const std::filesystem::path& path, const std::string& text, std::string* why);
