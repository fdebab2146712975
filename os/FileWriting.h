// Files the simulated host writes for a script: game files (file-write) and
// pictures (snapshot), written as the output files are (OutputFile.h), with
// missing folders on the way made first.
#pragma once

#include <filesystem>
#include <string>

// Makes the folders above path that are missing. False with the reason in *why.
bool MakeParentFolders(const std::filesystem::path& path, std::string* why);

// Writes bytes as the whole file, making missing folders above it. False
// with the reason in *why (what fileio::OccupiedBy gives, a part of the path
// that is a file, no permission).
bool WriteWholeFile(const std::filesystem::path& path, const std::string& bytes, std::string* why);
