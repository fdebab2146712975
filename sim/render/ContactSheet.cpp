#include "sim/render/ContactSheet.h"

#include <cairo.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "sim/render/CairoImage.h"
#include "sim/render/FrameCanvas.h"

namespace {

constexpr int kCheckerSize = 8;

struct SheetLayout {
    int columns = 1;
    int rows = 1;
    double scale = 1.0;  // of every picture, at most 1
    int cellWidth = 0;   // of the largest picture, scaled
    int cellHeight = 0;
    int width = 0;
    int height = 0;
};

using Surfaces = std::vector<std::unique_ptr<render::SurfaceHolder>>;

bool LoadAll(const std::vector<std::pair<std::string, std::string>>& pictures, Surfaces* surfaces,
             std::string* error) {
    for (const auto& picture : pictures) {
        cairo_surface_t* surface = render::LoadPng(picture.second, error);
        if (surface == nullptr) return false;
        surfaces->push_back(std::make_unique<render::SurfaceHolder>(surface));
    }
    return true;
}

// The grid and, where the pictures are too wide for maxWidth, the one scale
// that makes them fit: the cells' width, the largest picture's scaled and
// rounded down, fills what the margins leave. False when the margins alone
// take maxWidth.
bool LayOut(const Surfaces& surfaces, int columns, int maxWidth, SheetLayout* out, std::string* error) {
    SheetLayout layout;
    const int count = static_cast<int>(surfaces.size());
    layout.columns = std::clamp(columns, 1, count);
    layout.rows = (count + layout.columns - 1) / layout.columns;
    for (const auto& surface : surfaces) {
        layout.cellWidth = std::max(layout.cellWidth, cairo_image_surface_get_width(surface->get()));
        layout.cellHeight = std::max(layout.cellHeight, cairo_image_surface_get_height(surface->get()));
    }
    const long margins = static_cast<long>(layout.columns + 1) * kSheetMargin;
    const long widest = static_cast<long>(layout.columns) * layout.cellWidth + margins;
    if (widest > maxWidth) {
        const long room = (maxWidth - margins) / layout.columns;
        if (room < 1) {
            render::SetError(error, "a contact sheet of " + std::to_string(layout.columns) +
                                        " columns cannot be at most " + std::to_string(maxWidth) + " pixels wide");
            return false;
        }
        layout.scale = static_cast<double>(room) / layout.cellWidth;
        layout.cellWidth = static_cast<int>(room);
        layout.cellHeight = std::max(1, static_cast<int>(layout.cellHeight * layout.scale));
    }
    const long width = static_cast<long>(layout.columns) * (layout.cellWidth + kSheetMargin) + kSheetMargin;
    const long height =
        static_cast<long>(layout.rows) * (layout.cellHeight + kSheetCaptionHeight + kSheetMargin) + kSheetMargin;
    layout.width = static_cast<int>(std::min<long>(width, FrameCanvas::kMaxSize + 1L));
    layout.height = static_cast<int>(std::min<long>(height, FrameCanvas::kMaxSize + 1L));
    *out = layout;
    return true;
}

void PaintChecker(cairo_t* cr, double x, double y, int width, int height) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.30, 0.31, 0.34);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.38, 0.39, 0.42);
    for (int row = 0; row * kCheckerSize < height; ++row) {
        for (int column = row % 2; column * kCheckerSize < width; column += 2) {
            cairo_rectangle(cr, x + column * kCheckerSize, y + row * kCheckerSize, kCheckerSize, kCheckerSize);
        }
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

// The lead bytes of well-formed UTF-8 sequences of more than one byte: the
// sequence's length and the range its second byte must lie in (which rules
// out overlong forms, surrogates and code points past U+10FFFF).
struct Utf8Lead {
    unsigned char first, last;  // the lead bytes of the row
    std::size_t length;
    unsigned char low, high;    // of the second byte; later ones are 0x80 to 0xBF
};
constexpr Utf8Lead kUtf8Leads[] = {
    {.first = 0xC2, .last = 0xDF, .length = 2, .low = 0x80, .high = 0xBF},
    {.first = 0xE0, .last = 0xE0, .length = 3, .low = 0xA0, .high = 0xBF},
    {.first = 0xE1, .last = 0xEC, .length = 3, .low = 0x80, .high = 0xBF},
    {.first = 0xED, .last = 0xED, .length = 3, .low = 0x80, .high = 0x9F},
    {.first = 0xEE, .last = 0xEF, .length = 3, .low = 0x80, .high = 0xBF},
    {.first = 0xF0, .last = 0xF0, .length = 4, .low = 0x90, .high = 0xBF},
    {.first = 0xF1, .last = 0xF3, .length = 4, .low = 0x80, .high = 0xBF},
    {.first = 0xF4, .last = 0xF4, .length = 4, .low = 0x80, .high = 0x8F},
};

// The length of the well-formed UTF-8 sequence at text[at], or 0 where none
// starts there (a stray continuation byte, an overlong form, a surrogate,
// past U+10FFFF, or one cut short).
std::size_t Utf8SequenceAt(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (byte(at) < 0x80) return 1;
    for (const Utf8Lead& lead : kUtf8Leads) {
        if (byte(at) < lead.first || byte(at) > lead.last) continue;
        if (at + lead.length > text.size() || byte(at + 1) < lead.low || byte(at + 1) > lead.high) return 0;
        for (std::size_t i = 2; i < lead.length; ++i)
            if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
        return lead.length;
    }
    return 0;
}

// The text as cairo can draw it: each byte that is no part of well-formed
// UTF-8 (a Latin-1 "\xE9") becomes U+FFFD. Text that is not UTF-8 would put
// the drawing into an error state in which nothing more is drawn.
std::string DrawableText(const std::string& text) {
    std::string drawable;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceAt(text, at);
        if (length == 0) {
            drawable += "\xEF\xBF\xBD";
            ++at;
        } else {
            drawable.append(text, at, length);
            at += length;
        }
    }
    return drawable;
}

// The caption centred under the cell, shrunk to fit the cell's width.
void PaintCaption(cairo_t* cr, const std::string& text, double centreX, double baseline, int maxWidth) {
    const std::string caption = DrawableText(text);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kSheetCaptionFontSize);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, caption.c_str(), &extents);
    if (extents.x_advance > maxWidth && extents.x_advance > 0) {
        cairo_set_font_size(cr, kSheetCaptionFontSize * maxWidth / extents.x_advance);
        cairo_text_extents(cr, caption.c_str(), &extents);
    }
    cairo_set_source_rgb(cr, 0.92, 0.93, 0.95);
    cairo_move_to(cr, centreX - extents.x_advance / 2, baseline);
    cairo_show_text(cr, caption.c_str());
}

void PaintCell(cairo_t* cr, const SheetLayout& layout, int index, cairo_surface_t* picture,
               const std::string& caption) {
    const int column = index % layout.columns;
    const int row = index / layout.columns;
    const double x = kSheetMargin + column * (layout.cellWidth + kSheetMargin);
    const double y = kSheetMargin + row * (layout.cellHeight + kSheetCaptionHeight + kSheetMargin);
    const int width = std::max(1, static_cast<int>(cairo_image_surface_get_width(picture) * layout.scale));
    const int height = std::max(1, static_cast<int>(cairo_image_surface_get_height(picture) * layout.scale));
    const double px = x + (layout.cellWidth - width) / 2;
    const double py = y + (layout.cellHeight - height) / 2;
    PaintChecker(cr, px, py, width, height);
    cairo_save(cr);
    cairo_rectangle(cr, px, py, width, height);
    cairo_clip(cr);
    cairo_translate(cr, px, py);
    cairo_scale(cr, static_cast<double>(width) / cairo_image_surface_get_width(picture),
                static_cast<double>(height) / cairo_image_surface_get_height(picture));
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    const double baseline = y + layout.cellHeight + kSheetCaptionHeight / 2.0 + kSheetCaptionFontSize / 3;
    PaintCaption(cr, caption, x + layout.cellWidth / 2.0, baseline, std::max(layout.cellWidth, 1));
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

bool Render(const std::vector<std::pair<std::string, std::string>>& pictures, const Surfaces& surfaces,
            const SheetLayout& layout, std::vector<std::uint8_t>* png, std::string* error) {
    render::SurfaceHolder sheet(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, layout.width, layout.height));
    if (cairo_surface_status(sheet.get()) != CAIRO_STATUS_SUCCESS) {
        render::SetError(error, "cannot make a sheet surface");
        return false;
    }
    cairo_t* cr = cairo_create(sheet.get());
    cairo_set_source_rgb(cr, 0.12, 0.13, 0.16);
    cairo_paint(cr);
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        PaintCell(cr, layout, static_cast<int>(i), surfaces[i]->get(), pictures[i].first);
    }
    // A drawing that failed on the way has left the rest of the sheet blank.
    const cairo_status_t drawn = cairo_status(cr);
    cairo_destroy(cr);
    if (drawn != CAIRO_STATUS_SUCCESS) {
        render::SetError(error, std::string("cannot draw the contact sheet: ") + cairo_status_to_string(drawn));
        return false;
    }
    std::vector<std::uint8_t> bytes;
    const cairo_status_t status = cairo_surface_write_to_png_stream(sheet.get(), AppendBytes, &bytes);
    if (status != CAIRO_STATUS_SUCCESS) {
        render::SetError(error, std::string("cannot encode the contact sheet: ") + cairo_status_to_string(status));
        return false;
    }
    *png = std::move(bytes);
    return true;
}

}  // namespace

bool ContactSheetPng(const std::vector<std::pair<std::string, std::string>>& pictures, int columns,
                     std::vector<std::uint8_t>* png, std::string* error, int maxWidth) {
    if (pictures.empty()) {
        render::SetError(error, "no pictures for the contact sheet");
        return false;
    }
    Surfaces surfaces;
    if (!LoadAll(pictures, &surfaces, error)) return false;
    SheetLayout layout;
    if (!LayOut(surfaces, columns, maxWidth, &layout, error)) return false;
    if (layout.width > FrameCanvas::kMaxSize || layout.height > FrameCanvas::kMaxSize) {
        render::SetError(error, "contact sheet would be larger than the canvas limit");
        return false;
    }
    return Render(pictures, surfaces, layout, png, error);
}
