// Writes the 32-bit game process's executable for a command line of the
// simulated host, as the 32-bit program writes it into the game folder before
// it starts the process, so that a test can start the process itself with
// one start of the 32-bit wine.
//
//   radio-slider-game-image FILE ARGUMENTS...
//
// Exit 0 once FILE holds the executable. Exit 1, silently, where the program
// would refuse ARGUMENTS (or only write an image or print its help): the test
// then runs the 32-bit program itself, which says why.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/game32/GameImage.h"
#include "sim/program/Options.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: radio-slider-game-image FILE ARGUMENTS...\n";
        return 2;
    }
    std::vector<char*> line = {argv[0]};
    line.insert(line.end(), argv + 2, argv + argc);
    ProgramOptions options;
    int exitCode = 0;
    std::ostringstream silenced;
    std::streambuf* out = std::cout.rdbuf(silenced.rdbuf());
    std::streambuf* err = std::cerr.rdbuf(silenced.rdbuf());
    const bool parsed = ParseOptions(static_cast<int>(line.size()), line.data(), &options, &exitCode);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    if (!parsed || !options.writeImage.empty()) return 1;
    std::vector<std::uint8_t> image;
    std::string why;
    if (!game32::BuildGameImage(options.edition, options.build, options.host, &image, &why)) return 1;
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    file.close();
    return file ? 0 : 1;
}
