// radio-slider-pack's three verbs, each in a file of its own (Pack.cpp,
// Unpack.cpp, List.cpp), started by main.cpp from the command line. Each
// returns the exit status: 0 done, 1 a file could not be read or written
// (or pack's pictures are named for another edition, without --force, or its
// dictionary exists, without --overwrite), 2 an output named for one of the
// inputs.
#pragma once

#include <string>

#include "sim/txd/TextureDictionary.h"
#include "tools/pack/PackTool.h"

namespace pack {

struct PackOptions {
    txd::Encoding encoding;
    bool mipmaps;
    bool force;           // pack another edition's names all the same
    bool greyFromColour;  // make missing grey icons from the colour ones
    bool overwrite;       // replace a dictionary that is there
};

// pack: every .png of the folder into the dictionary out.
int PackFolder(const EditionFormat& edition, const PackOptions& options, const std::string& folder,
               const std::string& out);

// unpack: each texture of the dictionary file as NAME.png in the folder.
int UnpackDictionary(const std::string& file, const std::string& folder, bool overwrite);

// list: the dictionary's version, platform and textures; with an edition,
// what does not suit it and the icons it lacks.
int ListDictionary(const std::string& file, const EditionFormat* edition);

}  // namespace pack
