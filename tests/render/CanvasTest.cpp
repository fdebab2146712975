/*
 * Checks FrameCanvas against values worked out independently with the render_test helpers, within
 * stated rounding tolerances. Each test draws sprites with DrawSprite and reads back Pixels(),
 * four bytes per pixel. A rect is given as left, bottom, right, top: y grows downward and covered
 * pixels are the half-open range [left, right) by [top, bottom). A null texture draws a solid
 * colour. Otherwise the texture is filtered bilinearly, tinted by the colour and blended over the
 * background. PNG output is read back with cairo, and a background picture becomes what Clear
 * restores.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <limits>

#include "sim/render/FrameCanvas.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using render_test::AlphaAt;
using render_test::MaxDifference;
using render_test::Over;
using render_test::PixelAt;
using render_test::Rgb;

// As doubles, so it compares directly with the Rgb that PixelAt returns.
const Rgb kBackground = {double(FrameCanvas::kDefaultBackground[0]), double(FrameCanvas::kDefaultBackground[1]),
                         double(FrameCanvas::kDefaultBackground[2])};

// Rounding in 8-bit premultiplied compositing.
constexpr double kBlendTolerance = 2.0;
// Bilinear weights are quantised to 1/128 by the filter.
constexpr double kFilterTolerance = 3.0;

// Reads a pixel from canvas.Pixels(), using the canvas width as the row length.
Rgb At(const FrameCanvas& canvas, int x, int y) {
    return PixelAt(canvas.Pixels(), canvas.Width(), x, y);
}

// Sizes of zero or below become 1, and sizes above kMaxSize become kMaxSize. Pixels() always holds
// width × height × 4 bytes.
TEST(FrameCanvasTest, SizesAreClampedToUsableRange) {
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {640, 480, 640, 480},
        {0, 10, 1, 10},
        {-5, -7, 1, 1},
        {9000, 3, FrameCanvas::kMaxSize, 3},
        {FrameCanvas::kMaxSize, 1, FrameCanvas::kMaxSize, 1},
    };
    for (const Case& c : cases) {
        FrameCanvas canvas(c.width, c.height);
        EXPECT_EQ(canvas.Width(), c.expectedWidth) << c.width;
        EXPECT_EQ(canvas.Height(), c.expectedHeight) << c.height;
        EXPECT_EQ(canvas.Pixels().size(), std::size_t(c.expectedWidth) * c.expectedHeight * 4);
    }
}

// Every pixel starts as the default background with alpha 255.
TEST(FrameCanvasTest, FreshCanvasIsOpaqueBackground) {
    FrameCanvas canvas(7, 5);
    const std::vector<std::uint8_t> pixels = canvas.Pixels();
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(PixelAt(pixels, 7, x, y), kBackground);
            EXPECT_EQ(AlphaAt(pixels, 7, x, y), 255);
        }
    }
}

// Alpha 0 must leave even the covered pixels at the background, since Over then returns the
// background.
TEST(FrameCanvasTest, SolidQuadBlendsOverBackgroundInsideItsRectOnly) {
    struct Case {
        std::uint8_t rgba[4];
    };
    const Case cases[] = {
        {{200, 40, 90, 255}}, {{200, 40, 90, 128}}, {{0, 255, 0, 128}},
        {{255, 255, 255, 64}}, {{10, 20, 30, 192}}, {{255, 0, 0, 0}},
    };
    // Covers x 4 to 27 and y 6 to 19. The inside samples are two corners and the centre, and each
    // outside sample lies one pixel past an edge.
    const float rect[4] = {4, 20, 28, 6};  // left, bottom, right, top
    for (const Case& c : cases) {
        FrameCanvas canvas(32, 24);
        canvas.DrawSprite(nullptr, rect, c.rgba);
        const Rgb colour = {double(c.rgba[0]), double(c.rgba[1]), double(c.rgba[2])};
        // The covered pixels show the colour at its alpha over the background.
        const Rgb expected = Over(colour, c.rgba[3], kBackground);
        const std::vector<std::uint8_t> pixels = canvas.Pixels();
        for (const auto& inside : {std::pair{4, 6}, std::pair{27, 19}, std::pair{15, 12}}) {
            EXPECT_LE(MaxDifference(PixelAt(pixels, 32, inside.first, inside.second), expected), kBlendTolerance)
                << int(c.rgba[3]) << " at " << inside.first << "," << inside.second;
        }
        for (const auto& outside : {std::pair{3, 6}, std::pair{28, 19}, std::pair{15, 5}, std::pair{15, 20}}) {
            EXPECT_EQ(PixelAt(pixels, 32, outside.first, outside.second), kBackground)
                << outside.first << "," << outside.second;
        }
    }
}

// Later sprites cover earlier ones: each region shows the "over" of the sprites
// that cover it, applied in drawing order.
TEST(FrameCanvasTest, OverlappingSpritesBlendInDrawingOrder) {
    // Red spans x 0 to 19, blue 10 to 29 and opaque white 5 to 14, all over every row. Column 2
    // sees only red, 7 red and white, 12 all three, 17 red and blue, and 25 only blue.
    struct Quad {
        float rect[4];
        std::uint8_t rgba[4];
    };
    const Quad red = {{0, 16, 20, 0}, {255, 0, 0, 128}};
    const Quad blue = {{10, 16, 30, 0}, {0, 0, 255, 160}};
    const Quad white = {{5, 16, 15, 0}, {255, 255, 255, 255}};
    // In {red, blue, white} column 12 ends pure white, because the opaque white is drawn last. In
    // {white, red, blue} the white lies under the other two.
    const std::vector<std::vector<Quad>> orders = {{red, blue}, {blue, red}, {red, blue, white}, {white, red, blue}};
    const int columns[] = {2, 7, 12, 17, 25};
    for (const auto& order : orders) {
        FrameCanvas canvas(32, 16);
        for (const Quad& q : order) canvas.DrawSprite(nullptr, q.rect, q.rgba);
        const std::vector<std::uint8_t> pixels = canvas.Pixels();
        for (int x : columns) {
            Rgb expected = kBackground;
            for (const Quad& q : order) {
                // The same half-open test as the canvas: x = 20 is outside red, whose right edge
                // is 20.
                if (x >= q.rect[0] && x < q.rect[2]) {
                    expected = Over({double(q.rgba[0]), double(q.rgba[1]), double(q.rgba[2])}, q.rgba[3], expected);
                }
            }
            // Rounding error can build up with each blend, so the tolerance grows with the number
            // of sprites.
            EXPECT_LE(MaxDifference(PixelAt(pixels, 32, x, 8), expected), kBlendTolerance * order.size())
                << "column " << x << ", " << order.size() << " sprites";
        }
    }
}

// A 2×2 texture stretched over 64×64 pixels: pixel centre (x + 0.5) samples the
// texture at (x + 0.5) / 32, and texel centres sit at 0.5 and 1.5, so the outer
// quarter on each side shows the edge texels and the middle blends all four.
const std::uint8_t kQuadTexture[16] = {
    255, 0, 0, 255, /**/ 0, 255, 0, 255,  // top row: red, green
    0, 0, 255, 255, /**/ 255, 255, 255, 255,  // bottom row: blue, white
};

// Texels are stored row by row, two per row, four bytes each. Column 1 of row 1 starts at byte 12
// and is white.
Rgb TexelRgb(const std::uint8_t* texels, int column, int row) {
    const std::uint8_t* t = texels + (row * 2 + column) * 4;
    return {double(t[0]), double(t[1]), double(t[2])};
}

// u and v are in texel units. Subtracting 0.5 and clamping to [0, 1] gives the weight of the
// second texel. At x = 0, u is about 0.016, so fx is 0 and the pixel is pure red. At x = 31, u is
// about 0.984, so fx is about 0.48.
Rgb Bilinear(const std::uint8_t* texels, double u, double v) {
    const double fx = std::clamp(u - 0.5, 0.0, 1.0);
    const double fy = std::clamp(v - 0.5, 0.0, 1.0);
    Rgb out{};
    for (int i = 0; i < 3; ++i) {
        const double top = TexelRgb(texels, 0, 0)[i] * (1 - fx) + TexelRgb(texels, 1, 0)[i] * fx;
        const double bottom = TexelRgb(texels, 0, 1)[i] * (1 - fx) + TexelRgb(texels, 1, 1)[i] * fx;
        out[i] = top * (1 - fy) + bottom * fy;
    }
    return out;
}

// A white tint leaves the texels unchanged, so the expected value is the filter alone. The samples
// cover the corners, the centre and the quarter boundaries.
TEST(FrameCanvasTest, TextureIsScaledWithBilinearFiltering) {
    const CanvasImage texture = {2, 2, kQuadTexture};
    const float rect[4] = {0, 64, 64, 0};
    const std::uint8_t white[4] = {255, 255, 255, 255};
    FrameCanvas canvas(64, 64);
    canvas.DrawSprite(&texture, rect, white);
    const std::vector<std::uint8_t> pixels = canvas.Pixels();
    const std::pair<int, int> samples[] = {
        {0, 0}, {63, 0}, {0, 63}, {63, 63}, {5, 9},   {58, 4},  {31, 31}, {32, 32},
        {31, 32}, {24, 40}, {40, 24}, {20, 20}, {44, 44}, {16, 48}, {32, 2}, {2, 32},
    };
    for (const auto& [x, y] : samples) {
        // 32 pixels per texel, since 64 pixels span 2 texels.
        const Rgb expected = Bilinear(kQuadTexture, (x + 0.5) / 32.0, (y + 0.5) / 32.0);
        EXPECT_LE(MaxDifference(PixelAt(pixels, 64, x, y), expected), kFilterTolerance) << x << "," << y;
    }
}

// Swapping left and right mirrors the texture across, and swapping bottom and top mirrors it up
// and down.
TEST(FrameCanvasTest, ReversedEdgesMirrorTheTexture) {
    struct Case {
        float rect[4];
        bool mirroredX, mirroredY;
    };
    const Case cases[] = {
        {{0, 64, 64, 0}, false, false},
        {{64, 64, 0, 0}, true, false},
        {{0, 0, 64, 64}, false, true},
        {{64, 0, 0, 64}, true, true},
    };
    const CanvasImage texture = {2, 2, kQuadTexture};
    const std::uint8_t white[4] = {255, 255, 255, 255};
    for (const Case& c : cases) {
        FrameCanvas canvas(64, 64);
        canvas.DrawSprite(&texture, c.rect, white);
        const std::vector<std::uint8_t> pixels = canvas.Pixels();
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                // Pixels 4 and 59 lie in the outer quarters, where the filter returns one texel
                // unblended, so exact equality holds. Unmirrored, column 0 is seen at x = 4;
                // mirrored, at x = 59.
                const int x = column == (c.mirroredX ? 1 : 0) ? 4 : 59;
                const int y = row == (c.mirroredY ? 1 : 0) ? 4 : 59;
                EXPECT_EQ(PixelAt(pixels, 64, x, y), TexelRgb(kQuadTexture, column, row))
                    << "texel " << column << "," << row << " at " << x << "," << y;
            }
        }
    }
}

// Each texel is multiplied by the sprite colour / 255, alpha included, and the
// product is blended over the background.
TEST(FrameCanvasTest, SpriteColourModulatesTheTexture) {
    struct Case {
        std::uint8_t texel[4];
        std::uint8_t colour[4];
    };
    const Case cases[] = {
        {{255, 255, 255, 255}, {255, 0, 0, 255}},     {{255, 255, 255, 255}, {150, 150, 150, 255}},
        {{200, 100, 50, 255}, {150, 150, 150, 255}},  {{200, 100, 50, 255}, {255, 255, 255, 255}},
        {{255, 255, 255, 255}, {255, 255, 255, 128}}, {{0, 200, 255, 128}, {255, 255, 255, 128}},
        {{90, 180, 30, 200}, {100, 255, 200, 192}},   {{255, 255, 255, 0}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        std::uint8_t texels[16];
        // All four texels are the same, so filtering yields that texel everywhere.
        for (int i = 0; i < 16; ++i) texels[i] = c.texel[i % 4];
        const CanvasImage texture = {2, 2, texels};
        const float rect[4] = {2, 14, 14, 2};
        FrameCanvas canvas(16, 16);
        canvas.DrawSprite(&texture, rect, c.colour);
        Rgb product{};
        for (int i = 0; i < 3; ++i) product[i] = c.texel[i] * c.colour[i] / 255.0;
        // Alpha is modulated too: a texel alpha of 128 under a colour alpha of 128 gives about
        // 64.25. A texel alpha of 0 leaves the background.
        const double alpha = c.texel[3] * c.colour[3] / 255.0;
        const Rgb expected = Over(product, alpha, kBackground);
        // Pixel (8, 8) lies inside the rect. Pixel (1, 8) is one column left of its left edge and
        // must stay background.
        EXPECT_LE(MaxDifference(At(canvas, 8, 8), expected), kBlendTolerance)
            << int(c.colour[0]) << "," << int(c.colour[3]) << " on texel alpha " << int(c.texel[3]);
        EXPECT_EQ(At(canvas, 1, 8), kBackground);
    }
}

TEST(FrameCanvasTest, UnusableRectsAndTexturesDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The rects have zero width or height, hold a NaN or an infinity, or lie wholly off the 32 ×
    // 24 canvas. {32, 20, 60, 5} starts at the right edge, {-3e38, 20, 0, 5} ends at the left
    // edge, and {5, 3e38, 30, 24} starts at the bottom edge.
    const float rects[][4] = {
        {10, 20, 10, 5},      {5, 10, 20, 10},      {10, 10, 10, 10},       {nan, 20, 30, 5},
        {5, nan, 30, 5},      {5, 20, nan, 5},      {5, 20, 30, nan},       {-inf, 20, 30, 5},
        {5, inf, 30, 5},      {inf, -inf, inf, -inf}, {1e9f, 20, 1e9f + 128, 5}, {-1e30f, 20, -1e29f, 5},
        {-100, 20, -50, 5},   {5, -50, 30, -100},   {5, 1e20f, 30, 100},    {32, 20, 60, 5},
        {-3e38f, 20, 0, 5},   {5, 3e38f, 30, 24},
    };
    const CanvasImage quad = {2, 2, kQuadTexture};
    const CanvasImage noPixels = {2, 2, nullptr};
    const CanvasImage noWidth = {0, 2, kQuadTexture};
    const CanvasImage* textures[] = {nullptr, &quad};
    const std::uint8_t colour[4] = {255, 128, 0, 255};
    // The canvas as freshly made, to compare against.
    const std::vector<std::uint8_t> clean = FrameCanvas(32, 24).Pixels();
    for (const auto& rect : rects) {
        // Each rect is tried both solid and textured.
        for (const CanvasImage* texture : textures) {
            FrameCanvas canvas(32, 24);
            canvas.DrawSprite(texture, rect, colour);
            EXPECT_EQ(canvas.Pixels(), clean) << rect[0] << " " << rect[1] << " " << rect[2] << " " << rect[3];
        }
    }
    const float visible[4] = {4, 20, 28, 4};
    // A texture with no pixels or no width draws nothing, not even the solid colour, on a rect
    // that is otherwise visible.
    for (const CanvasImage* texture : {&noPixels, &noWidth}) {
        FrameCanvas canvas(32, 24);
        canvas.DrawSprite(texture, visible, colour);
        EXPECT_EQ(canvas.Pixels(), clean);
    }
}

// A rect far larger than the canvas still covers it, exactly like one that
// matches the canvas.
TEST(FrameCanvasTest, HugeRectCoversTheWholeCanvas) {
    // Each rect keeps left below right and top below bottom, far beyond the canvas. An opaque
    // colour must then match exactly at the corners and centre.
    const float huge[][4] = {{-1e30f, 1e30f, 1e30f, -1e30f}, {-3e38f, 3e38f, 3e38f, -3e38f}, {-1e6f, 1e6f, 1e6f, -1e6f}};
    const std::uint8_t colour[4] = {30, 200, 120, 255};
    const Rgb expected = {30, 200, 120};
    for (const auto& rect : huge) {
        FrameCanvas canvas(20, 10);
        canvas.DrawSprite(nullptr, rect, colour);
        const std::vector<std::uint8_t> pixels = canvas.Pixels();
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{19, 9}, std::pair{10, 5}}) {
            EXPECT_EQ(PixelAt(pixels, 20, x, y), expected) << rect[0] << " at " << x << "," << y;
        }
        const CanvasImage quad = {2, 2, kQuadTexture};
        canvas.DrawSprite(&quad, rect, colour);  // must not fault, whatever the filter makes of it
        // The pixel buffer keeps its size after the textured draw.
        EXPECT_EQ(canvas.Pixels().size(), pixels.size());
    }
}

TEST(FrameCanvasTest, WrittenPngReadsBackWithTheSamePixels) {
    FrameCanvas canvas(40, 30);
    const CanvasImage texture = {2, 2, kQuadTexture};
    // Fractional edges and a translucent tint, so the round trip covers filtered and blended
    // values, not just flat colours.
    const float texturedRect[4] = {3.5f, 27, 30, 2.25f};
    const float solidRect[4] = {20, 20, 38, 10};
    const std::uint8_t tint[4] = {255, 200, 150, 180};
    const std::uint8_t solid[4] = {10, 240, 90, 100};
    canvas.DrawSprite(&texture, texturedRect, tint);
    canvas.DrawSprite(nullptr, solidRect, solid);
    const std::string path = render_test::ScratchPath("round_trip.png");
    std::string error;
    ASSERT_TRUE(canvas.WritePng(path, &error)) << error;

    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(read), 40);
    ASSERT_EQ(cairo_image_surface_get_height(read), 30);
    const std::vector<std::uint8_t> pixels = canvas.Pixels();
    const unsigned char* data = cairo_image_surface_get_data(read);
    const int stride = cairo_image_surface_get_stride(read);
    // cairo reads a PNG without alpha as RGB24. Then the top byte is not alpha, and 255 is
    // assumed.
    const bool hasAlpha = cairo_image_surface_get_format(read) == CAIRO_FORMAT_ARGB32;
    int mismatches = 0;
    for (int y = 0; y < 30; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < 40; ++x) {
            // The canvas is opaque, so premultiplied and straight values agree.
            const std::uint32_t p = row[x];
            // cairo stores each pixel as a native 32-bit word with alpha in the top byte, then
            // red, green and blue.
            const Rgb readBack = {double((p >> 16) & 0xff), double((p >> 8) & 0xff), double(p & 0xff)};
            const int alpha = hasAlpha ? int(p >> 24) : 255;
            if (readBack != PixelAt(pixels, 40, x, y) || alpha != AlphaAt(pixels, 40, x, y)) ++mismatches;
        }
    }
    cairo_surface_destroy(read);
    EXPECT_EQ(mismatches, 0);
    // Writing into a folder that does not exist fails, and the reason is put in error.
    EXPECT_FALSE(canvas.WritePng("/nonexistent-folder/x.png", &error));
    EXPECT_FALSE(error.empty());
}

TEST(FrameCanvasTest, BackgroundPictureFillsCanvasAndClearRestoresIt) {
    const std::string path = render_test::ScratchPath("background.png");
    // Left half orange, right half teal.
    ASSERT_TRUE(render_test::WriteTestPng(path, 2, 1, [](int x, int) {
        // A 2 × 1 picture, stretched over the 40 × 20 canvas.
        return x == 0 ? std::array<std::uint8_t, 3>{250, 120, 10} : std::array<std::uint8_t, 3>{0, 128, 128};
    }));
    FrameCanvas canvas(40, 20);
    std::string error;
    ASSERT_TRUE(canvas.SetBackground(path, &error)) << error;
    const Rgb left = {250, 120, 10};
    const Rgb right = {0, 128, 128};
    // The samples stay well inside each half, away from the middle column where the two colours
    // meet.
    EXPECT_EQ(At(canvas, 0, 0), left);
    EXPECT_EQ(At(canvas, 5, 19), left);
    EXPECT_EQ(At(canvas, 39, 0), right);
    EXPECT_EQ(At(canvas, 34, 10), right);

    const float rect[4] = {0, 20, 40, 0};
    const std::uint8_t black[4] = {0, 0, 0, 255};
    canvas.DrawSprite(nullptr, rect, black);
    EXPECT_EQ(At(canvas, 5, 10), (Rgb{0, 0, 0}));
    // Clear brings back the background picture, not the default colour.
    canvas.Clear();
    EXPECT_EQ(At(canvas, 5, 10), left);
    EXPECT_EQ(At(canvas, 34, 10), right);

    // A failed SetBackground reports an error and keeps the picture already set.
    EXPECT_FALSE(canvas.SetBackground(render_test::ScratchPath("missing.png"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(At(canvas, 5, 10), left);
}

}  // namespace
