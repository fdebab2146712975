// The files a program reads by paths a user gives, so that an output named
// for one of them is refused before anything is written: the pack's
// pictures, the sheet's pictures, the modders' page's packs, the simulated
// host's script, module, background picture and log, and the module's own
// files in the game folder (its settings file and icon dictionaries).
#pragma once

#include <string>
#include <vector>

namespace fileio {

class InputGuard {
public:
    // An input as the user named it, and what it is to the program ("the script").
    void Add(const std::string& what, const std::string& path);
    // An input that is found in any letter case, as a module's files are (the
    // host looks them up as Windows does): an output also counts as it where
    // its path differs from the input's only in the case of its letters.
    void AddFoundInAnyCase(const std::string& what, const std::string& path);

    // Empty when output is none of the inputs; else the refusal, "cannot write
    // OUTPUT_WHAT OUTPUT over WHAT INPUT; nothing written". Files are told
    // apart by identity (device and inode; on Windows the volume and file
    // index), never by name, so that a link, a "..", another letter case or
    // a second hard link to an input counts as that input. Only regular files
    // count: a pipe or a device named twice is written to, not replaced. An
    // input still to be made (another output of the run, such as a log)
    // counts where its path names the output's place; one found in any
    // letter case also where the output's path names its place in another.
    std::string Refusal(const std::string& outputWhat, const std::string& output) const;

private:
    struct Input {
        std::string what;
        std::string path;
        bool anyCase;
    };
    std::vector<Input> inputs_;
};

}  // namespace fileio
