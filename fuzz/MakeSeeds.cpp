// txd_fuzz_seeds FOLDER: writes a few small dictionaries, one per edition and
// encoding, with and without mipmaps, as the fuzzer's starting corpus.
#include <cstdio>
#include <fstream>

#include "sim/txd/TextureDictionary.h"
#include "tools/ProgramVersion.h"

namespace {

// Builds the image row by row with 4 bytes per pixel. Red is x*40 and green is y*40, both kept to
// 8 bits, blue is always 128, and alpha is 0 where x+y is a multiple of 3 and 255 elsewhere. For
// example, pixel (1,2) has a sum of 3 and is clear, while (1,1) is opaque.
txd::Image Gradient(const char* name, std::uint32_t width, std::uint32_t height) {
    txd::Image image{name, width, height, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t alpha = (x + y) % 3 == 0 ? 0 : 255;
            image.rgba.insert(image.rgba.end(), {std::uint8_t(x * 40), std::uint8_t(y * 40), 128, alpha});
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (PrintedVersion(argc, argv, "txd_fuzz_seeds")) return 0;
    if (argc != 2) {
        std::fprintf(stderr, "usage: txd_fuzz_seeds FOLDER\n");
        return 2;
    }
    const txd::Encoding encodings[] = {txd::Encoding::B8G8R8A8, txd::Encoding::DXT1, txd::Encoding::DXT3,
                                       txd::Encoding::DXT5};
    int written = 0;
    // Makes one seed for each edition, each of the four encodings and each mipmap setting, which
    // is eight files per edition.
    for (Edition edition : kEditions) {
        for (txd::Encoding encoding : encodings) {
            for (bool mipmaps : {false, true}) {
                std::vector<txd::Image> images{Gradient("off_button", 4, 4), Gradient("radio_KDST_gray", 8, 4)};
                // Only the B8G8R8A8 seeds carry a third image, of 3 by 1 pixels.
                if (encoding == txd::Encoding::B8G8R8A8) images.push_back(Gradient("odd", 3, 1));
                std::vector<std::uint8_t> file;
                std::string error;
                // The first failed write ends the program with status 1, and the seeds already
                // written stay in the folder.
                if (!txd::Write(images, edition, encoding, mipmaps, &file, &error)) {
                    std::fprintf(stderr, "txd_fuzz_seeds: %s\n", error.c_str());
                    return 1;
                }
                // Files are named seed0, seed1 and so on, in the order of the loops. The
                // post-increment makes the final count match the number of files.
                const std::string path = std::string(argv[1]) + "/seed" + std::to_string(written++) + ".txd";
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
            }
        }
    }
    std::printf("txd_fuzz_seeds: %d seeds in %s\n", written, argv[1]);
    return 0;
}
