#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "sim/render/ContactSheet.h"
#include "sim/render/FrameCanvas.h"
#include "tests/render/RenderTestSupport.h"

namespace {

// Captions load fonts; their caches are freed after the last test.
class ReleaseCachesAtEnd : public testing::Environment {
public:
    void TearDown() override { ReleaseRenderCaches(); }
};
testing::Environment* const kReleaseCaches = testing::AddGlobalTestEnvironment(new ReleaseCachesAtEnd);

struct Picture {
    int width, height;
    std::array<std::uint8_t, 3> colour;
};

// Three plain pictures of different sizes, written once per test.
std::vector<std::pair<std::string, std::string>> WritePictures(const std::vector<Picture>& pictures) {
    std::vector<std::pair<std::string, std::string>> list;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        const std::string path = render_test::ScratchPath("sheet_input_" + std::to_string(i) + ".png");
        EXPECT_TRUE(render_test::WriteTestPng(path, p.width, p.height, [&](int, int) { return p.colour; }));
        list.emplace_back("picture " + std::to_string(i), path);
    }
    return list;
}

const std::vector<Picture> kPictures = {
    {30, 20, {200, 30, 30}},
    {50, 10, {30, 200, 30}},
    {10, 40, {30, 30, 200}},
};
constexpr int kCellWidth = 50;   // the widest picture
constexpr int kCellHeight = 40;  // the tallest picture

// The PNG bytes still to be read by cairo.
struct PngBytes {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* png = static_cast<PngBytes*>(closure);
    if (png->bytes->size() - png->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, png->bytes->data() + png->at, length);
    png->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// The contact sheet of the pictures as ContactSheetPng makes it, decoded from
// its PNG bytes; nullptr, the reason in *error, when it is not made.
cairo_surface_t* Sheet(const std::vector<std::pair<std::string, std::string>>& pictures, int columns,
                       std::string* error, int maxWidth = kSheetMaxWidth) {
    std::vector<std::uint8_t> png;
    if (!ContactSheetPng(pictures, columns, &png, error, maxWidth)) return nullptr;
    PngBytes reader{&png, 0};
    cairo_surface_t* sheet = cairo_image_surface_create_from_png_stream(ReadBytes, &reader);
    EXPECT_EQ(cairo_surface_status(sheet), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(reader.at, png.size()) << "bytes after the picture";
    return sheet;
}

TEST(ContactSheetTest, SheetSizeFollowsColumnsAndLargestPicture) {
    struct Case {
        int columns, usedColumns, rows;
    };
    const Case cases[] = {{1, 1, 3}, {2, 2, 2}, {3, 3, 1}, {5, 3, 1}, {0, 1, 3}, {-4, 1, 3}};
    const auto pictures = WritePictures(kPictures);
    for (const Case& c : cases) {
        std::string error;
        cairo_surface_t* sheet = Sheet(pictures, c.columns, &error);
        ASSERT_NE(sheet, nullptr) << error;
        EXPECT_EQ(cairo_image_surface_get_width(sheet), c.usedColumns * (kCellWidth + kSheetMargin) + kSheetMargin)
            << c.columns << " columns";
        EXPECT_EQ(cairo_image_surface_get_height(sheet),
                  c.rows * (kCellHeight + kSheetCaptionHeight + kSheetMargin) + kSheetMargin)
            << c.columns << " columns";
        cairo_surface_destroy(sheet);
    }
}

// Each picture is centred in its cell, cells left to right, then top to bottom.
TEST(ContactSheetTest, PicturesLandCentredInTheirCells) {
    const auto pictures = WritePictures(kPictures);
    std::string error;
    cairo_surface_t* sheet = Sheet(pictures, 2, &error);
    ASSERT_NE(sheet, nullptr) << error;
    cairo_surface_flush(sheet);
    const unsigned char* data = cairo_image_surface_get_data(sheet);
    const int stride = cairo_image_surface_get_stride(sheet);
    for (std::size_t i = 0; i < kPictures.size(); ++i) {
        const int column = int(i) % 2;
        const int row = int(i) / 2;
        const int centreX = kSheetMargin + column * (kCellWidth + kSheetMargin) + kCellWidth / 2;
        const int centreY = kSheetMargin + row * (kCellHeight + kSheetCaptionHeight + kSheetMargin) + kCellHeight / 2;
        const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + centreY * stride)[centreX];
        EXPECT_EQ((p >> 16) & 0xff, kPictures[i].colour[0]) << "picture " << i;
        EXPECT_EQ((p >> 8) & 0xff, kPictures[i].colour[1]) << "picture " << i;
        EXPECT_EQ(p & 0xff, kPictures[i].colour[2]) << "picture " << i;
    }
    cairo_surface_destroy(sheet);
}

// The sheet's pixel (x, y) as 0xAARRGGBB.
std::uint32_t SheetPixel(cairo_surface_t* sheet, int x, int y) {
    cairo_surface_flush(sheet);
    const unsigned char* row = cairo_image_surface_get_data(sheet) + y * cairo_image_surface_get_stride(sheet);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
}

bool IsColour(std::uint32_t pixel, const std::array<std::uint8_t, 3>& colour) {
    return ((pixel >> 16) & 0xff) == colour[0] && ((pixel >> 8) & 0xff) == colour[1] && (pixel & 0xff) == colour[2];
}

// Pictures too wide for the sheet are scaled down, all by one factor, so that
// the cells fill the width the margins leave.
TEST(ContactSheetTest, PicturesTooWideForTheSheetAreScaledDownByOneFactor) {
    const std::vector<Picture> wide = {
        {1000, 400, {200, 30, 30}}, {500, 200, {30, 200, 30}}, {250, 600, {30, 30, 200}}};
    const auto pictures = WritePictures(wide);
    std::string error;
    cairo_surface_t* sheet = Sheet(pictures, 2, &error, 1000);
    ASSERT_NE(sheet, nullptr) << error;
    const int cellWidth = (1000 - 3 * kSheetMargin) / 2;  // 476: the widest picture at 0.476
    const double scale = cellWidth / 1000.0;
    const int cellHeight = static_cast<int>(600 * scale);
    EXPECT_EQ(cairo_image_surface_get_width(sheet), 2 * (cellWidth + kSheetMargin) + kSheetMargin);
    EXPECT_EQ(cairo_image_surface_get_height(sheet),
              2 * (cellHeight + kSheetCaptionHeight + kSheetMargin) + kSheetMargin);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const int centreX = kSheetMargin + int(i % 2) * (cellWidth + kSheetMargin) + cellWidth / 2;
        const int centreY =
            kSheetMargin + int(i / 2) * (cellHeight + kSheetCaptionHeight + kSheetMargin) + cellHeight / 2;
        EXPECT_TRUE(IsColour(SheetPixel(sheet, centreX, centreY), wide[i].colour)) << "picture " << i;
        // Just outside the scaled picture, though inside it unscaled.
        const int halfWidth = static_cast<int>(wide[i].width * scale) / 2;
        if (wide[i].width < 1000) {
            EXPECT_FALSE(IsColour(SheetPixel(sheet, centreX + halfWidth + 3, centreY), wide[i].colour))
                << "picture " << i;
        }
    }
    cairo_surface_destroy(sheet);
}

TEST(ContactSheetTest, ASheetIsAtMost2560PixelsWideUnlessToldOtherwise) {
    const auto pictures = WritePictures({{3000, 20, {200, 30, 30}}, {40, 40, {30, 200, 30}}});
    std::string error;
    cairo_surface_t* sheet = Sheet(pictures, 2, &error);
    ASSERT_NE(sheet, nullptr) << error;
    EXPECT_EQ(cairo_image_surface_get_width(sheet), 2560);
    cairo_surface_destroy(sheet);
}

// The rows of the first cell's caption band that hold lit (caption) pixels.
int CaptionRows(cairo_surface_t* sheet, int cellWidth, int cellHeight) {
    int rows = 0;
    for (int y = kSheetMargin + cellHeight; y < kSheetMargin + cellHeight + kSheetCaptionHeight; ++y) {
        bool lit = false;
        for (int x = kSheetMargin; x < kSheetMargin + cellWidth && !lit; ++x)
            lit = ((SheetPixel(sheet, x, y) >> 16) & 0xff) > 128;
        rows += lit;
    }
    return rows;
}

// A caption is as large under a scaled picture as under one at full size,
// and large enough to read (its capitals at least 18 pixels tall).
TEST(ContactSheetTest, CaptionsKeepTheirSizeWhenThePicturesAreScaled) {
    auto small = WritePictures({{600, 100, {30, 30, 30}}});
    small[0].first = "EH";
    std::string error;
    cairo_surface_t* whole = Sheet(small, 1, &error);
    ASSERT_NE(whole, nullptr) << error;
    const int wholeRows = CaptionRows(whole, 600, 100);
    cairo_surface_destroy(whole);

    auto big = WritePictures({{6000, 1000, {30, 30, 30}}});
    big[0].first = "EH";
    cairo_surface_t* scaled = Sheet(big, 1, &error, 600 + 2 * kSheetMargin);
    ASSERT_NE(scaled, nullptr) << error;
    EXPECT_EQ(CaptionRows(scaled, 600, 100), wholeRows);
    cairo_surface_destroy(scaled);
    EXPECT_GE(wholeRows, 18);
}

// A caption that is not UTF-8 (Latin-1 "Caf\xE9", a sequence cut short, a
// surrogate, a byte no UTF-8 has) is drawn with its bad bytes replaced: every
// picture after it, and every caption, is still drawn.
TEST(ContactSheetTest, ACaptionThatIsNotUtf8BlanksNothing) {
    const std::vector<std::string> captions = {"Caf\xE9", "ok", "\xC3", "x\xED\xA0\x80y", "\xF5\xFF", "caf\xC3\xA9"};
    std::vector<Picture> plain;
    for (std::size_t i = 0; i < captions.size(); ++i)
        plain.push_back({kCellWidth, kCellHeight, {std::uint8_t(40 + 30 * i), 60, 200}});
    auto pictures = WritePictures(plain);
    for (std::size_t i = 0; i < captions.size(); ++i) pictures[i].first = captions[i];
    std::string error;
    cairo_surface_t* sheet = Sheet(pictures, int(captions.size()), &error);
    ASSERT_NE(sheet, nullptr) << error;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "picture " << i);
        const int left = kSheetMargin + int(i) * (kCellWidth + kSheetMargin);
        EXPECT_TRUE(IsColour(SheetPixel(sheet, left + kCellWidth / 2, kSheetMargin + kCellHeight / 2), plain[i].colour));
        bool lit = false;
        for (int y = kSheetMargin + kCellHeight; y < kSheetMargin + kCellHeight + kSheetCaptionHeight && !lit; ++y)
            for (int x = left; x < left + kCellWidth && !lit; ++x) lit = ((SheetPixel(sheet, x, y) >> 16) & 0xff) > 128;
        EXPECT_TRUE(lit) << "no caption drawn";
    }
    cairo_surface_destroy(sheet);
}

TEST(ContactSheetTest, BadInputFailsWithAReason) {
    const auto pictures = WritePictures(kPictures);
    auto withMissing = pictures;
    withMissing.emplace_back("missing", render_test::ScratchPath("no_such_picture.png"));
    // A picture that is no regular file is refused unopened: a pipe is not waited on.
    const std::string pipe = render_test::ScratchPath("sheet_input_pipe.png");
    std::filesystem::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0) << pipe;
    auto withPipe = pictures;
    withPipe.emplace_back("pipe", pipe);
    auto withFolder = pictures;
    withFolder.emplace_back("folder", render_test::ScratchPath(""));
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> pictures;
        std::string error;  // the start of the reason, when it is given
    };
    const Case cases[] = {
        {"empty list", {}, "no pictures for the contact sheet"},
        {"missing picture", withMissing, render_test::ScratchPath("no_such_picture.png") + ": "},
        {"a pipe for a picture", withPipe, pipe + ": cannot read the picture: it is not a regular file"},
        {"a folder for a picture", withFolder,
         render_test::ScratchPath("") + ": cannot read the picture: it is not a regular file"},
        {"a device for a picture", {{"device", "/dev/null"}},
         "/dev/null: cannot read the picture: it is not a regular file"},
    };
    alarm(20);  // a pipe waited on ends the test process, not the test run
    for (const Case& c : cases) {
        std::string error;
        std::vector<std::uint8_t> png;
        EXPECT_FALSE(ContactSheetPng(c.pictures, 2, &png, &error)) << c.what;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
        EXPECT_TRUE(png.empty()) << c.what;
    }
    alarm(0);
    std::filesystem::remove(pipe);
    std::string error;
    std::vector<std::uint8_t> png;
    EXPECT_FALSE(ContactSheetPng(pictures, 2, &png, &error, 3 * kSheetMargin));
    EXPECT_EQ(error, "a contact sheet of 2 columns cannot be at most 48 pixels wide");
}

}  // namespace
