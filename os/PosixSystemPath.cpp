#include "os/SystemPath.h"

namespace fileio {

std::string PathTooLong(const std::string&) { return {}; }

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace fileio
