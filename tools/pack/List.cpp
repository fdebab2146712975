// list: what a dictionary holds, as the host will see it.
#include <cstdio>

#include "tools/pack/Verbs.h"

namespace pack {

// Once the dictionary loads the result is 0, whatever warnings follow; only a load failure returns
// Fail's value.
int ListDictionary(const std::string& file, const EditionFormat* edition) {
    txd::Dictionary dictionary;
    std::string error;
    if (!LoadDictionary(file, &dictionary, &error)) return Fail(file, error);
    // Without an edition only the description and textures are printed, with no name checks or
    // missing list.
    if (edition != nullptr) {
        WarnUnsuited(file, dictionary, *edition);
        std::vector<std::string> names;
        for (const txd::Texture& texture : dictionary.textures) names.push_back(texture.name);
        // When OtherEdition names an edition, that one warning replaces the warnings for each
        // unknown name.
        if (const EditionFormat* other = OtherEdition(names, *edition)) {
            Warn(file, TheseAreNamesOf(*other));
        } else {
            for (const std::string& name : names) {
                if (!IsIconName(*edition, name)) Warn(file, NoSuchIcon(*edition, name));
            }
        }
    }
    std::printf("dictionary: %s\n", Describe(dictionary).c_str());
    for (const txd::Texture& texture : dictionary.textures) PrintTexture("", texture);
    if (edition != nullptr) PrintMissing(dictionary, *edition);
    return 0;
}

}  // namespace pack
