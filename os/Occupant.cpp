#include "os/Occupant.h"

namespace fileio {
namespace {

// How the reasons name what stands at a path.
struct OccupantName {
    Occupant occupant;
    const char* name;
};

constexpr OccupantName kOccupantNames[] = {
    {Occupant::File, "a regular file"}, {Occupant::Folder, "a folder"}, {Occupant::Pipe, "a pipe"},
    {Occupant::Socket, "a socket"},     {Occupant::Device, "a device"},
};

const char* NameOf(Occupant occupant) {
    for (const OccupantName& entry : kOccupantNames) {
        if (entry.occupant == occupant) return entry.name;
    }
    return nullptr;
}

// "it is a pipe, not a regular file" for wanted "a regular file".
std::string NotWanted(Occupant occupant, const char* wanted) {
    if (const char* name = NameOf(occupant)) return std::string("it is ") + name + ", not " + wanted;
    return std::string("it is not ") + wanted;
}

}  // namespace

std::string NoFileIn(Occupant occupant) {
    switch (occupant) {
        case Occupant::Nothing:
        case Occupant::File:
        case Occupant::Link:
            return {};
        case Occupant::Folder:
            return std::string("it is ") + NameOf(occupant);  // a folder is plainly no file
        default:
            return NotWanted(occupant, NameOf(Occupant::File));
    }
}

std::string NoFolderIn(Occupant occupant) {
    if (occupant == Occupant::Nothing || occupant == Occupant::Folder) return {};
    return NotWanted(occupant, NameOf(Occupant::Folder));
}

}  // namespace fileio
