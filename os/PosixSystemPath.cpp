/*
 * On Linux paths go to the system unchanged: no length limit, plain fopen, arguments copied as
 * given.
 */
#include "os/SystemPath.h"

namespace fileio {

std::string PathTooLong(const std::string&) { return {}; }

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace fileio
