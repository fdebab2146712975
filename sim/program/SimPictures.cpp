/*
 * Draws pictures with FrameCanvas. CheckBackground tries a background picture on a one-pixel
 * canvas, and WriteSnapshot replays the host's last frame of draws over the background at the
 * host's screen size, then writes the result as a PNG file.
 */
#include "sim/program/SimPictures.h"

#include "os/FileWriting.h"
#include "os/OutputFile.h"
#include "sim/render/FrameCanvas.h"

bool PicturesAvailable(std::string*) { return true; }

bool CheckBackground(const std::string& path, std::string* why) {
    // One pixel is enough: only whether SetBackground takes the file matters.
    FrameCanvas probe(1, 1);
    return probe.SetBackground(path, why);
}

bool WriteSnapshot(const SimHost& host, const std::string& background, const std::string& path, std::string* why) {
    FrameCanvas canvas(host.ScreenWidth(), host.ScreenHeight());
    if (!background.empty() && !canvas.SetBackground(background, why)) return false;
    for (const SimDraw& draw : host.LastFrame().draws) {
        const txd::Texture* texture = host.TextureAt(draw.texture);
        // A draw whose texture the host no longer has still reaches DrawSprite, with no image, at
        // its rectangle and colour.
        const CanvasImage image{texture != nullptr ? texture->width : 0, texture != nullptr ? texture->height : 0,
                                texture != nullptr ? texture->rgba.data() : nullptr};
        canvas.DrawSprite(texture != nullptr ? &image : nullptr, draw.rect, draw.rgba);
    }
    std::string reason;
    std::vector<std::uint8_t> png;
    // A path already taken (its occupant description non-empty) is refused before any encoding;
    // every failure is reported as "cannot write PATH: reason".
    if (const std::string occupant = fileio::OccupiedBy(path); !occupant.empty()) reason = occupant;
    else if (canvas.PngBytes(&png, &reason) && WriteWholeFile(path, std::string(png.begin(), png.end()), &reason))
        return true;
    *why = "cannot write " + path + ": " + reason;
    return false;
}
