// A contact sheet: several PNG pictures in a grid, each with a caption, made
// into the bytes of one PNG file (radio-slider-sheet writes them).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Layout of a contact sheet, in pixels: every cell is as large as the largest
// picture (scaled down as below), with the caption band below the picture, and
// kSheetMargin around and between cells. Captions are drawn at
// kSheetCaptionFontSize whatever the pictures' scale, so that they stay
// readable on a sheet a viewer shows whole.
constexpr int kSheetMargin = 16;
constexpr int kSheetCaptionHeight = 40;
constexpr double kSheetCaptionFontSize = 26.0;
// The widest sheet ContactSheetPng makes unless told otherwise: a sheet a
// screen shows at half its size or more.
constexpr int kSheetMaxWidth = 2560;

// Lays the PNG pictures (caption, path) out in a grid, `columns` a row
// (clamped to 1 … the number of pictures), each centred in its cell on a
// neutral checkered backdrop with its caption underneath, and gives the sheet
// as the bytes of a PNG file in *png. Where the pictures would make the sheet
// wider than maxWidth, every picture is scaled down by one factor so that it
// is not (more rows keep pictures larger: fewer columns). Fails, with the
// reason in *error, for an empty list, a picture that is missing, no regular
// file (a pipe is not waited on) or no readable PNG, a maxWidth too small for
// the margins of that many columns, or a sheet larger than
// FrameCanvas::kMaxSize in either direction.
bool ContactSheetPng(const std::vector<std::pair<std::string, std::string>>& pictures, int columns,
                     std::vector<std::uint8_t>* png, std::string* error, int maxWidth = kSheetMaxWidth);
