/*
 * Lays an atlas's frames out in rows on one labelled sheet, and saves sheets and pages as PNG
 * files. contactSheet goes over the frames twice: the first pass places the cells, which gives the
 * sheet's size, and the second draws into them. Text is measured and drawn through the same
 * clean-up, so a label's width matches what appears. The library overload of writeArtPreview runs
 * the single-atlas one for each atlas and joins the lists of files.
 */
#include "engine/render/art_preview.h"

#include <stb_easy_font.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

#include "engine/core/log.h"

namespace eng {

namespace {

constexpr Rgba kSheetBackground{16, 17, 26, 255};
constexpr Rgba kCheckerA{42, 45, 58, 255};
constexpr Rgba kCheckerB{50, 54, 70, 255};
constexpr Rgba kLabel{200, 208, 222, 255};
constexpr Rgba kLabelDim{120, 128, 146, 255};
constexpr Rgba kPivotMark{255, 80, 200, 255};
constexpr Rgba kBorderMark{80, 230, 255, 255};
constexpr int kMargin = 6;
constexpr int kMarkLength = 4;
constexpr int kLineHeight = 12;
// Where rows wrap, not a hard limit: a single cell wider than this still gets a row and widens the
// sheet.
constexpr int kMaxSheetWidth = 1400;

// The bitmap font draws only printable ASCII; anything else shows as '?'.
std::string printable(std::string_view text) {
    // Works byte by byte, so a UTF-8 character of three bytes becomes three question marks.
    // Newlines are replaced too, which keeps a label on one line.
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    return out;
}

int textWidth(std::string_view text) {
    // The font needs a writable, null-terminated string, and a string_view promises neither.
    std::string copy = printable(text);
    return stb_easy_font_width(copy.data());
}

void drawText(Bitmap& image, int x, int y, std::string_view text, Rgba colour) {
    std::string copy = printable(text);
    // Up to about 1000 bytes a character (a 0 or an 8 has many strokes), as floats so the font's
    // vertex writes stay aligned.
    std::vector<float> vertices((copy.size() + 1) * 1024 / sizeof(float));
    const int quads =
        stb_easy_font_print(static_cast<float>(x), static_cast<float>(y), copy.data(), nullptr,
                            vertices.data(), static_cast<int>(vertices.size() * sizeof(float)));
    for (int q = 0; q < quads; ++q) {
        // Four vertices of x, y, z and a packed colour: 4 floats each.
        const float* v = &vertices[static_cast<std::size_t>(q) * 16];
        // Floats 0 and 8 are the x of the first and third vertices, which are opposite corners; 1
        // and 9 are their y.
        const float x0 = std::min(v[0], v[8]), x1 = std::max(v[0], v[8]);
        const float y0 = std::min(v[1], v[9]), y1 = std::max(v[1], v[9]);
        // The edges are rounded, not the size, so strokes that share an edge still meet after
        // rounding.
        const int left = static_cast<int>(std::lround(x0)), top = static_cast<int>(std::lround(y0));
        image.fill(left, top, static_cast<int>(std::lround(x1)) - left,
                   static_cast<int>(std::lround(y1)) - top, colour);
    }
}

struct Cell {
    // Points into the atlas's frame list, so a cell must not outlive the atlas.
    const SpriteFrame* frame;
    int x = 0, y = 0, width = 0, height = 0;
};

std::string fileStem(const std::string& atlasPath) {
    const auto slash = atlasPath.rfind('/');
    // "image/ui/ui" gives "ui". Atlases written to one folder need different last parts, or their
    // files share a name.
    return slash == std::string::npos ? atlasPath : atlasPath.substr(slash + 1);
}

}  // namespace

Bitmap contactSheet(const SpriteAtlas& atlas, int scale) {
    scale = std::max(1, scale);
    std::vector<Cell> cells;
    int x = kMargin, y = kMargin, rowHeight = 0, sheetWidth = 0;
    for (const SpriteFrame& f : atlas.frames()) {
        const std::string size = std::to_string(f.width) + "x" + std::to_string(f.height);
        Cell c{&f};
        // Room for the ticks on every side of the sprite.
        c.width = std::max({f.width * scale + 2 * kMarkLength, textWidth(f.name), textWidth(size)});
        // A 16 pixel high sprite at scale 4 takes 64 + 8 for the ticks + 24 for two lines of text
        // + 2, so 98.
        c.height = f.height * scale + 2 * kMarkLength + 2 * kLineHeight + 2;
        // The first test keeps a cell too wide for any row from wrapping when it already starts
        // one.
        if (x > kMargin && x + c.width + kMargin > kMaxSheetWidth) {
            x = kMargin;
            y += rowHeight + kMargin;
            rowHeight = 0;
        }
        c.x = x;
        c.y = y;
        x += c.width + kMargin * 2;
        rowHeight = std::max(rowHeight, c.height);
        // x has already moved past the gap after the cell, so the right margin is included.
        sheetWidth = std::max(sheetWidth, x);
        cells.push_back(c);
    }
    // An atlas without frames still gives a sheet, 64 by 12 pixels.
    Bitmap sheet(std::max(sheetWidth, 64), y + rowHeight + kMargin, kSheetBackground);
    for (const Cell& c : cells) {
        const SpriteFrame& f = *c.frame;
        const int w = f.width * scale, h = f.height * scale;
        const int left = c.x + (c.width - w) / 2, top = c.y + kMarkLength;
        // A checker of art pixels shows what is transparent without hiding the dark outline.
        for (int py = 0; py < f.height; ++py)
            for (int px = 0; px < f.width; ++px)
                sheet.fill(left + px * scale, top + py * scale, scale, scale,
                           (px + py) % 2 ? kCheckerA : kCheckerB);
        sheet.drawScaled(atlas.crop(f), left, top, scale);

        // The pivot has y up and the sheet has y down, hence the flip below: with h = 64, a pivot
        // y of 0.25 lies 48 rows under the top.
        const int pivotX = left + static_cast<int>(std::lround(f.pivot.x * static_cast<float>(w)));
        const int pivotY =
            top + static_cast<int>(std::lround((1 - f.pivot.y) * static_cast<float>(h)));
        // Pivot ticks go below and to the left, border ticks above and to the right. Each is 3
        // pixels long and leaves a pixel free next to the sprite, so no art is covered.
        sheet.fill(pivotX, top + h + 1, 1, kMarkLength - 1, kPivotMark);
        sheet.fill(left - kMarkLength, pivotY, kMarkLength - 1, 1, kPivotMark);
        if (f.border.any()) {
            // Right and bottom borders are measured inwards from the far edge: 16 art pixels at
            // scale 4 with borders of 3 put ticks at 12 and 52.
            for (int bx : {left + f.border.left * scale, left + w - f.border.right * scale})
                sheet.fill(bx, top - kMarkLength, 1, kMarkLength - 1, kBorderMark);
            for (int by : {top + f.border.top * scale, top + h - f.border.bottom * scale})
                sheet.fill(left + w + 1, by, kMarkLength - 1, 1, kBorderMark);
        }
        const int textY = top + h + kMarkLength + 1;
        drawText(sheet, c.x + (c.width - textWidth(f.name)) / 2, textY, f.name, kLabel);
        const std::string size = std::to_string(f.width) + "x" + std::to_string(f.height);
        drawText(sheet, c.x + (c.width - textWidth(size)) / 2, textY + kLineHeight, size,
                 kLabelDim);
    }
    return sheet;
}

std::vector<std::filesystem::path> writeArtPreview(const SpriteAtlas& atlas,
                                                   const std::filesystem::path& folder, int scale) {
    std::vector<std::filesystem::path> written;
    // With an error code, a folder that cannot be made is logged and ends in an empty list instead
    // of an exception.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        log::error("cannot create ", folder.string(), ": ", ec.message());
        return written;
    }
    const std::string stem = fileStem(atlas.path());
    for (std::size_t i = 0; i < atlas.pages().size(); ++i) {
        const auto file = folder / (stem + "-page" + std::to_string(i) + ".png");
        // A page that fails to save is left out of the list, and the rest are still tried.
        if (atlas.pages()[i].savePng(file.string())) written.push_back(file);
    }
    const auto sheetFile = folder / (stem + "-sheet.png");
    if (contactSheet(atlas, scale).savePng(sheetFile.string())) written.push_back(sheetFile);
    return written;
}

std::vector<std::filesystem::path> writeArtPreview(const AtlasLibrary& library,
                                                   const std::filesystem::path& folder, int scale) {
    std::vector<std::filesystem::path> written;
    for (const SpriteAtlas& atlas : library.atlases()) {
        auto files = writeArtPreview(atlas, folder, scale);
        written.insert(written.end(), files.begin(), files.end());
    }
    return written;
}

}  // namespace eng
