// PNG files through the Windows Imaging Component, Windows' own PNG codec,
// so that the Windows tool needs no library beside it. The file's chunks are
// walked here first, as libpng walks them elsewhere: the signature, the
// declared size against the limits, a file cut short and a damaged critical
// chunk are said in the same words before the codec sees a byte. The codec
// then hands over the samples as stored, and they are made 8-bit RGBA as the
// interface says, 16-bit ones by the same rounding as elsewhere.
#include <windows.h>
#include <wincodec.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "os/SystemPath.h"
#include "tools/common/HexText.h"
#include "tools/pack/PngFile.h"
#include "tools/pack/PngLimits.h"

namespace pack {
namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kSignatureBytes = sizeof kSignature;

std::uint32_t Be32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// The CRC-32 of PNG chunks (the polynomial 0xEDB88320, reflected).
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// What the chunks say before the codec decodes them: the size, the gamma
// they declare, and the first fault in libpng's words.
struct ChunkFacts {
    std::uint32_t width = 0, height = 0;
    bool srgb = false;
    std::uint32_t gamma = 0;  // of a gAMA chunk, in 1/100000; 0 for none
    bool sizeJudged = false;
    std::string problem;
};

// Walks the chunks after the signature up to IEND: a chunk that the file
// ends inside of is a file cut short; a bad CRC damages a critical chunk
// (upper-case first letter) and is a warning for an ancillary one, whose
// facts are then not taken; a first chunk other than IHDR is damage; the
// declared size is judged against the limits and the file's size at the
// first IDAT chunk.
ChunkFacts WalkChunks(const std::vector<std::uint8_t>& file, std::vector<std::string>* warnings) {
    ChunkFacts facts;
    std::size_t at = kSignatureBytes;
    for (bool first = true;; first = false) {
        if (file.size() - at < 8) {
            facts.problem = "the file ends before the picture does";
            return facts;
        }
        const std::uint32_t length = Be32(&file[at]);
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        // The size is judged where libpng judges it: when the first IDAT
        // chunk starts, before its data.
        if (type == "IDAT" && !facts.sizeJudged) {
            facts.sizeJudged = true;
            facts.problem = SizeProblem(facts.width, facts.height, file.size());
            if (!facts.problem.empty()) return facts;
        }
        if (length > 0x7FFFFFFF || file.size() - at - 8 < std::uint64_t(length) + 4) {
            facts.problem = "the file ends before the picture does";
            return facts;
        }
        const std::uint8_t* data = &file[at + 8];
        const bool sound = Crc32(&file[at + 4], length + 4) == Be32(data + length);
        const bool critical = (type[0] & 0x20) == 0;
        if (!sound && critical) {
            facts.problem = "the picture is damaged: " + type + ": CRC error";
            return facts;
        }
        if (!sound && warnings != nullptr) warnings->push_back(type + ": CRC error");
        if (first && (type != "IHDR" || length != 13)) {
            facts.problem = "the picture is damaged: IHDR: missing";
            return facts;
        }
        if (type == "IHDR") {
            facts.width = Be32(data);
            facts.height = Be32(data + 4);
        } else if (type == "sRGB" && sound) {
            facts.srgb = true;
        } else if (type == "gAMA" && sound && length == 4) {
            facts.gamma = Be32(data);
        } else if (type == "IEND") {
            return facts;
        }
        at += 12 + std::size_t(length);
    }
}

// The exponent that takes the file's samples to the game's gamma of 2.2: 1
// unless the file declares a gamma by a gAMA chunk without an sRGB chunk, and
// that gamma is not 1/2.2 (45455 in the chunk, or 45454).
double GammaExponent(const ChunkFacts& facts) {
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

// The decoded frame's pixels as 8-bit RGBA: 16-bit formats from their own
// samples, any other through the codec's converter to 32-bit BGRA (palette,
// grey of 1 to 8 bits and 8-bit colour widen exactly there). A gamma to
// convert widens 8-bit samples first (v × 257), as the libpng reader does.
std::string Pixels(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, const ChunkFacts& facts,
                   txd::Image* image) {
    WICPixelFormatGUID format{};
    if (FAILED(frame->GetPixelFormat(&format))) return "the picture is damaged: its pixel format is unknown";
    const double exponent = GammaExponent(facts);
    const std::uint32_t width = facts.width, height = facts.height;
    image->width = width;
    image->height = height;
    image->rgba.assign(std::size_t(width) * height * 4, 0);
    HRESULT result;
    if (const WideFormat* wide = WideFormatOf(format)) {
        const UINT stride = width * wide->channels * 2;
        std::vector<std::uint8_t> samples(std::size_t(stride) * height);
        result = frame->CopyPixels(nullptr, stride, static_cast<UINT>(samples.size()), samples.data());
        if (SUCCEEDED(result)) FromWide(*wide, samples, exponent, &image->rgba);
    } else {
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
    if (FAILED(result)) return "the picture is damaged: Windows' PNG codec cannot decode it (error " + Hresult(result) + ")";
    return {};
}

// The file's bytes, or a message. Only what the tool lists as a regular
// file reaches here; the handle is opened for reading without waiting.
std::string ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
    if (const std::string reason = fileio::PathTooLong(path); !reason.empty()) return "cannot read the file: " + reason;
    const std::wstring wide = fileio::PathOf(path).native();
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return std::string("cannot read the file: ") +
               std::strerror(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES);
    }
    LARGE_INTEGER size{};
    std::string problem;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        problem = "cannot read the file: its size is unknown";
    } else if (std::uint64_t(size.QuadPart) > std::uint64_t(kMaxPictureSide) * kMaxPictureSide * 8 + (1u << 20)) {
        // Far more than the largest picture the tool packs takes, stored raw.
        problem = "cannot read the file: it holds " + std::to_string(size.QuadPart) +
                  " bytes, more than any picture the tool packs";
    } else {
        bytes->resize(std::size_t(size.QuadPart));
        std::size_t done = 0;
        while (done < bytes->size()) {
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes->size() - done, 1u << 24));
            if (!ReadFile(file, bytes->data() + done, want, &got, nullptr) || got == 0) break;
            done += got;
        }
        bytes->resize(done);
    }
    CloseHandle(file);
    return problem;
}

// The file's bytes and its chunks' facts, or ReadPng's message for a file it
// refuses by its start, its chunks or its declared size.
bool ReadChunks(const std::string& path, std::vector<std::uint8_t>* bytes, ChunkFacts* facts, std::string* error,
                std::vector<std::string>* warnings) {
    if (std::string problem = ReadWholeFile(path, bytes); !problem.empty()) {
        *error = problem;
        return false;
    }
    if (bytes->empty()) {
        *error = "the file is empty, not a PNG picture";
        return false;
    }
    if (bytes->size() < kSignatureBytes || std::memcmp(bytes->data(), kSignature, kSignatureBytes) != 0) {
        *error = "the file is not a PNG picture (it does not start with the PNG signature)";
        return false;
    }
    *facts = WalkChunks(*bytes, warnings);
    *error = facts->problem.empty() ? SizeProblem(facts->width, facts->height, bytes->size()) : facts->problem;
    return error->empty();
}

}  // namespace

bool ReadPngSize(const std::string& path, std::uint32_t* width, std::uint32_t* height, std::string* error) {
    std::vector<std::uint8_t> bytes;
    ChunkFacts facts;
    if (!ReadChunks(path, &bytes, &facts, error, nullptr)) return false;
    *width = facts.width;
    *height = facts.height;
    return true;
}

bool ReadPng(const std::string& path, txd::Image* image, std::string* error, std::vector<std::string>* warnings) {
    std::vector<std::uint8_t> bytes;
    ChunkFacts facts;
    if (!ReadChunks(path, &bytes, &facts, error, warnings)) return false;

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
    if (FAILED(result)) {
        *error = "the picture is damaged: Windows' PNG codec cannot read it (error " + Hresult(result) + ")";
        return false;
    }
    if (width != facts.width || height != facts.height) {
        *error = "the picture is damaged: Windows' PNG codec reads it as " + SizeText(width, height) + ", not " +
                 SizeText(facts.width, facts.height);
        return false;
    }
    *error = Pixels(factory, frame.p, facts, image);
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
