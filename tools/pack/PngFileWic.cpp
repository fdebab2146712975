// PNG files through the Windows Imaging Component, Windows' own PNG codec,
// so that the Windows tool needs no library beside it. The file's chunks are
// walked first, as for libpng (PngChunks.cpp): the signature, the declared
// size against the limits, a file cut short and a damaged critical chunk are
// said in the same words before the codec sees a byte. The codec then hands
// over the samples as stored, and they are made 8-bit RGBA as the interface
// says, 16-bit ones by the same rounding as elsewhere.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "tools/common/HexText.h"
#include "tools/pack/PngChunks.h"
#include "tools/pack/PngFile.h"
#include "tools/pack/PngLimits.h"

namespace pack {
namespace {

// The exponent that takes the file's samples to the game's gamma of 2.2: 1
// unless the file declares a gamma by a gAMA chunk without an sRGB chunk, and
// that gamma is not 1/2.2 (45455 in the chunk, or 45454).
double GammaExponent(const PngFacts& facts) {
    if (facts.srgb || facts.gamma == 0) return 1.0;
    const double product = facts.gamma / 100000.0 * 2.2;
    if (std::fabs(product - 1.0) < 0.0001) return 1.0;
    return 1.0 / product;
}

// A 16-bit sample as 8 bits: v × 255 / 65535, rounded.
std::uint8_t Narrow(std::uint32_t v) { return static_cast<std::uint8_t>((v * 255 + 32767) / 65535); }

// A colour sample of 16 bits raised to the exponent, as 8 bits.
std::uint8_t Raised(std::uint32_t v, double exponent) {
    return static_cast<std::uint8_t>(std::lround(255.0 * std::pow(v / 65535.0, exponent)));
}

// A COM interface pointer released when it goes.
template <typename T>
struct Com {
    T* p = nullptr;
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (p != nullptr) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

std::string Hresult(HRESULT result) { return HexText(static_cast<std::uint32_t>(result), 8); }

// The imaging factory of the process, made once (COM is started for it).
IWICImagingFactory* Factory(HRESULT* result) {
    static IWICImagingFactory* factory = nullptr;
    static HRESULT made = [] {
        const HRESULT started = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(started) && started != RPC_E_CHANGED_MODE) return started;
        return CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory));
    }();
    *result = made;
    return SUCCEEDED(made) ? factory : nullptr;
}

// The native pixel formats whose samples have 16 bits, as the codec lays
// them out (little-endian samples): each has its channels in the RGBA
// order of its index list (a channel index of -1: opaque).
struct WideFormat {
    const GUID* format;
    int channels;  // samples a pixel
    int order[4];  // the sample of R, G, B, A (-1: fully opaque)
};

const WideFormat kWideFormats[] = {
    {.format = &GUID_WICPixelFormat16bppGray, .channels = 1, .order = {0, 0, 0, -1}},
    {.format = &GUID_WICPixelFormat48bppRGB, .channels = 3, .order = {0, 1, 2, -1}},
    {.format = &GUID_WICPixelFormat48bppBGR, .channels = 3, .order = {2, 1, 0, -1}},
    {.format = &GUID_WICPixelFormat64bppRGBA, .channels = 4, .order = {0, 1, 2, 3}},
    {.format = &GUID_WICPixelFormat64bppBGRA, .channels = 4, .order = {2, 1, 0, 3}},
};

const WideFormat* WideFormatOf(const GUID& format) {
    for (const WideFormat& wide : kWideFormats) {
        if (IsEqualGUID(*wide.format, format)) return &wide;
    }
    return nullptr;
}

// 16-bit samples as 8-bit RGBA: colour samples raised to the exponent (or
// only narrowed for 1), alpha narrowed.
void FromWide(const WideFormat& wide, const std::vector<std::uint8_t>& samples, double exponent,
              std::vector<std::uint8_t>* rgba) {
    const std::size_t pixels = rgba->size() / 4;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* pixel = &samples[i * wide.channels * 2];
        for (int c = 0; c < 4; ++c) {
            const int sample = wide.order[c];
            const std::uint32_t v = sample < 0 ? 65535 : pixel[2 * sample] | std::uint32_t(pixel[2 * sample + 1]) << 8;
            (*rgba)[i * 4 + c] = c == 3 || exponent == 1.0 ? Narrow(v) : Raised(v, exponent);
        }
    }
}

// The bits a pixel of the codec's indexed formats, a palette picture's own
// (1, 2, 4 or 8), or 0 for another format.
unsigned IndexBits(const GUID& format) {
    if (IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) return 8;
    if (IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed)) return 4;
    if (IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed)) return 2;
    if (IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed)) return 1;
    return 0;
}

// The highest palette index of the frame's pixels, read in its own indexed
// format (rows of packed indices, the first pixel in the highest bits).
HRESULT HighestIndex(IWICBitmapFrameDecode* frame, unsigned bits, std::uint32_t width, std::uint32_t height,
                     std::uint32_t* highest) {
    const UINT stride = (width * bits + 7) / 8;
    std::vector<std::uint8_t> indices(std::size_t(stride) * height);
    const HRESULT result = frame->CopyPixels(nullptr, stride, static_cast<UINT>(indices.size()), indices.data());
    if (FAILED(result)) return result;
    const unsigned mask = (1u << bits) - 1;
    *highest = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = &indices[std::size_t(y) * stride];
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t bit = x * bits;
            *highest = std::max<std::uint32_t>(*highest, (row[bit / 8] >> (8 - bits - bit % 8)) & mask);
        }
    }
    return result;
}

// The decoded frame's pixels as 8-bit RGBA: 16-bit formats from their own
// samples, any other through the codec's converter to 32-bit BGRA (palette,
// grey of 1 to 8 bits and 8-bit colour widen exactly there), a palette
// picture's indices checked against its palette first. A gamma to convert
// widens 8-bit samples first (v × 257), as the libpng reader does.
std::string Pixels(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, const PngFacts& facts,
                   txd::Image* image) {
    WICPixelFormatGUID format{};
    if (FAILED(frame->GetPixelFormat(&format))) return "the picture is damaged: its pixel format is unknown";
    const double exponent = GammaExponent(facts);
    const std::uint32_t width = facts.width, height = facts.height;
    image->width = width;
    image->height = height;
    HRESULT result = S_OK;
    if (const unsigned bits = IndexBits(format); bits != 0 && facts.colourType == kPaletteColourType) {
        std::uint32_t highest = 0;
        result = HighestIndex(frame, bits, width, height, &highest);
        if (SUCCEEDED(result)) {
            if (std::string problem = PaletteProblem(facts, highest); !problem.empty()) return problem;
        }
    }
    if (FAILED(result)) {
        // The indices could not be read: the codec's error below.
    } else if (const WideFormat* wide = WideFormatOf(format)) {
        image->rgba.assign(std::size_t(width) * height * 4, 0);
        const UINT stride = width * wide->channels * 2;
        std::vector<std::uint8_t> samples(std::size_t(stride) * height);
        result = frame->CopyPixels(nullptr, stride, static_cast<UINT>(samples.size()), samples.data());
        if (SUCCEEDED(result)) FromWide(*wide, samples, exponent, &image->rgba);
    } else {
        image->rgba.assign(std::size_t(width) * height * 4, 0);
        Com<IWICFormatConverter> converter;
        result = factory->CreateFormatConverter(&converter);
        if (SUCCEEDED(result)) {
            result = converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                           WICBitmapPaletteTypeCustom);
        }
        if (SUCCEEDED(result)) {
            result = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image->rgba.size()),
                                           image->rgba.data());
        }
        for (std::size_t i = 0; SUCCEEDED(result) && i < image->rgba.size(); i += 4) {
            std::uint8_t* pixel = &image->rgba[i];
            std::swap(pixel[0], pixel[2]);
            if (exponent == 1.0) continue;
            for (int c = 0; c < 3; ++c) pixel[c] = Raised(pixel[c] * 257u, exponent);
        }
    }
    if (result == E_OUTOFMEMORY) return OutOfMemory(width, height);
    if (FAILED(result)) return "the picture is damaged: Windows' PNG codec cannot decode it (error " + Hresult(result) + ")";
    return {};
}

}  // namespace

bool ReadPng(const std::string& path, txd::Image* image, std::string* error, std::vector<std::string>* warnings) {
    std::vector<std::uint8_t> bytes;
    PngFacts facts;
    if (!ReadPngChunks(path, &bytes, &facts, error, warnings)) return false;

    HRESULT result;
    IWICImagingFactory* factory = Factory(&result);
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    if (factory != nullptr) result = factory->CreateStream(&stream);
    if (SUCCEEDED(result)) result = stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    // The PNG codec itself, not whichever codec claims the bytes.
    if (SUCCEEDED(result)) result = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &decoder);
    if (SUCCEEDED(result)) result = decoder->Initialize(stream.p, WICDecodeMetadataCacheOnDemand);
    if (SUCCEEDED(result)) result = decoder->GetFrame(0, &frame);
    UINT width = 0, height = 0;
    if (SUCCEEDED(result)) result = frame->GetSize(&width, &height);
    if (result == E_OUTOFMEMORY) {
        *error = OutOfMemory(facts.width, facts.height);
        return false;
    }
    if (FAILED(result)) {
        *error = "the picture is damaged: Windows' PNG codec cannot read it (error " + Hresult(result) + ")";
        return false;
    }
    if (width != facts.width || height != facts.height) {
        *error = "the picture is damaged: Windows' PNG codec reads it as " + SizeText(width, height) + ", not " +
                 SizeText(facts.width, facts.height);
        return false;
    }
    try {
        *error = Pixels(factory, frame.p, facts, image);
    } catch (const std::bad_alloc&) {
        image->rgba = {};
        *error = OutOfMemory(facts.width, facts.height);
    }
    return error->empty();
}

bool EncodePng(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba,
               std::vector<std::uint8_t>* bytes, std::string* error) {
    HRESULT result;
    IWICImagingFactory* factory = Factory(&result);
    Com<IStream> stream;
    Com<IWICBitmapEncoder> encoder;
    Com<IWICBitmapFrameEncode> frame;
    if (factory != nullptr) result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (SUCCEEDED(result)) result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(result)) result = encoder->Initialize(stream.p, WICBitmapEncoderNoCache);
    if (SUCCEEDED(result)) result = encoder->CreateNewFrame(&frame, nullptr);
    if (SUCCEEDED(result)) result = frame->Initialize(nullptr);
    if (SUCCEEDED(result)) result = frame->SetSize(width, height);
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    if (SUCCEEDED(result)) result = frame->SetPixelFormat(&format);
    if (SUCCEEDED(result) && !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) result = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    if (SUCCEEDED(result)) {
        std::vector<std::uint8_t> bgra(rgba);
        for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
        result = frame->WritePixels(height, width * 4, static_cast<UINT>(bgra.size()), bgra.data());
    }
    if (SUCCEEDED(result)) result = frame->Commit();
    if (SUCCEEDED(result)) result = encoder->Commit();
    HGLOBAL memory = nullptr;
    if (SUCCEEDED(result)) result = GetHGlobalFromStream(stream.p, &memory);
    STATSTG stat{};
    if (SUCCEEDED(result)) result = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(result)) {
        *error = "cannot make the picture: Windows' PNG codec refuses it (error " + Hresult(result) + ")";
        return false;
    }
    const auto* data = static_cast<const std::uint8_t*>(GlobalLock(memory));
    bytes->assign(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    return true;
}

}  // namespace pack
