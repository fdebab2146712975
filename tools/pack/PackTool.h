// What radio-slider-pack's three verbs share: their lines on standard error
// (each "radio-slider-pack: " first), the lines of a dictionary's textures
// and of the icons it lacks, names against an edition's icon names, paths in
// a folder, and reading a dictionary.
#pragma once

#include <string>
#include <vector>

#include "sim/txd/TextureDictionary.h"
#include "tools/names/IconTables.h"

namespace pack {

using naming::EditionFormat;

// "radio-slider-pack: PATH: MESSAGE"; exit status 1.
int Fail(const std::string& path, const std::string& message);

// "radio-slider-pack: REFUSAL" for an output named for one of the inputs;
// exit status 2.
int Refuse(const std::string& refusal);

// "radio-slider-pack: PATH: warning: MESSAGE"; the status stays 0.
void Warn(const std::string& path, const std::string& message);

std::string Lower(std::string text);

// The file of that name in the folder, joined by the separator the folder's
// path uses already (a Windows user's path may use either).
std::string InFolder(const std::string& folder, const std::string& name);

// Reads the dictionary, its reader's warnings said. False with the reason,
// also when its textures' memory cannot be had.
bool LoadDictionary(const std::string& path, txd::Dictionary* dictionary, std::string* error);

// "version 0x34003, build 0xFFFF, platform 8 (the older PC platform), 3 textures"
std::string Describe(const txd::Dictionary& dictionary);

// "VERBNAME 8x4 8888 1 level" on standard output.
void PrintTexture(const char* verb, const txd::Texture& texture);

// How many of the edition's icons the dictionary holds, and a line for each
// it lacks with its station, on standard output.
void PrintMissing(const txd::Dictionary& dictionary, const EditionFormat& edition);

// Warns when the dictionary's version or a texture's platform is not what the edition reads.
void WarnUnsuited(const std::string& path, const txd::Dictionary& dictionary, const EditionFormat& edition);

// Whether the name is one of the edition's icon names, ignoring case.
bool IsIconName(const EditionFormat& edition, const std::string& name);

// "no vc icon is named "fevr" (nearest: "fever")"
std::string NoSuchIcon(const EditionFormat& edition, const std::string& name);

// The edition the names belong to when it is not the chosen one: more than
// half of them are its icon names, and more than are the chosen edition's
// (the off button's are everyone's); or null.
const EditionFormat* OtherEdition(const std::vector<std::string>& names, const EditionFormat& chosen);

// "these are SA icon names; use --edition sa"
std::string TheseAreNamesOf(const EditionFormat& edition);

}  // namespace pack
