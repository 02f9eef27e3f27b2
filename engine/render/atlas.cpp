/*
 * Turns text sprite files into texture pages and a table of frames that is searched by name.
 * build() parses every file of a folder, resolves the sprites together and passes them to pack(),
 * which fills one page after another until no sprite is waiting. Problems are collected as faults
 * along the way, and the remaining sprites carry on. AtlasLibrary loads one palette, builds each
 * atlas with it, and logs the faults once all are done.
 */
#include "engine/render/atlas.h"

#include <stb_rect_pack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "engine/core/log.h"

namespace eng {

namespace {

struct PageSize {
    int width, height;
};

// Candidate page sizes, smallest area first, squarer first among equals.
std::vector<PageSize> pageSizes(int maxSize) {
    std::vector<PageSize> sizes;
    // Both sides double from 1, so a limit of 2048 gives 12 lengths a side and 144 sizes.
    for (int w = 1; w <= maxSize; w *= 2)
        for (int h = 1; h <= maxSize; h *= 2) sizes.push_back({w, h});
    std::sort(sizes.begin(), sizes.end(), [](PageSize a, PageSize b) {
        // Widened before multiplying, so large sides do not overflow an int.
        const long long areaA = 1LL * a.width * a.height, areaB = 1LL * b.width * b.height;
        if (areaA != areaB) return areaA < areaB;
        // 64x32, 32x64 and 128x16 have equal areas: the first two win on their shorter long side,
        // then 64x32 goes ahead as the wider one.
        const int longA = std::max(a.width, a.height), longB = std::max(b.width, b.height);
        if (longA != longB) return longA < longB;
        return a.width > b.width;  // landscape before portrait, like the screen
    });
    return sizes;
}

// Packs rects into one page of `size`, each grown by the padding on its right and bottom. The
// target is grown by the padding too, so a sprite may still touch the page's far edges.
bool packInto(PageSize size, int padding, std::vector<stbrp_rect>& rects) {
    stbrp_context context;
    // One node for each pixel of width lets the packer place rects at exact positions without
    // rounding their widths up.
    std::vector<stbrp_node> nodes(static_cast<std::size_t>(size.width + padding));
    // With padding 1, a 32 pixel sprite is a 33 pixel rect in a 33 pixel target, so it fills a 32
    // pixel page exactly.
    stbrp_init_target(&context, size.width + padding, size.height + padding, nodes.data(),
                      static_cast<int>(nodes.size()));
    for (auto& r : rects) r.was_packed = 0;
    // The result is 1 only when every rect found a place. After a failure, the rects that did fit
    // keep their position and mark, which pack() uses for a full page.
    return stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size())) == 1;
}

}  // namespace

SpriteAtlas SpriteAtlas::pack(std::string atlasPath, std::vector<SpriteArt> sprites,
                              const PackOptions& options) {
    SpriteAtlas atlas;
    atlas.path_ = std::move(atlasPath);
    const int padding = std::max(0, options.padding);
    const int maxSize = std::max(1, options.maxPageSize);

    // Sprites that no page can hold are refused now, so the page loop always progresses.
    std::vector<std::size_t> waiting;
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        const Bitmap& image = sprites[i].image;
        if (image.width() > maxSize || image.height() > maxSize) {
            atlas.faults_.push_back({sprites[i].file, sprites[i].line, sprites[i].name,
                                     "is " + std::to_string(image.width()) + "x" +
                                         std::to_string(image.height()) + ", larger than a " +
                                         std::to_string(maxSize) + " pixel page"});
            continue;
        }
        // Indices, not copies: the sprites stay where they are, and each rect's id leads back to
        // its sprite.
        waiting.push_back(i);
    }

    const std::vector<PageSize> sizes = pageSizes(maxSize);
    while (!waiting.empty()) {
        long long area = 0;
        int widest = 0, tallest = 0;
        std::vector<stbrp_rect> rects;
        for (std::size_t i : waiting) {
            const Bitmap& image = sprites[i].image;
            stbrp_rect r{};
            r.id = static_cast<int>(i);
            r.w = image.width() + padding;
            r.h = image.height() + padding;
            // Counted without padding, so it is a lower bound: the test below skips only pages
            // that could not hold the sprites anyway. Four 16x16 sprites with padding 1 have an
            // area of 1024, but 32x32 and 64x16 fail to pack, as do 64x32 and 32x64; 128x16 takes
            // them in one row.
            area += 1LL * image.width() * image.height();
            widest = std::max(widest, image.width());
            tallest = std::max(tallest, image.height());
            rects.push_back(r);
        }
        // The smallest page that takes everything left; else a full page and go on.
        PageSize chosen{maxSize, maxSize};
        bool all = false;
        for (PageSize size : sizes) {
            if (1LL * size.width * size.height < area || size.width < widest ||
                size.height < tallest)
                continue;
            if (packInto(size, padding, rects)) {
                chosen = size;
                all = true;
                break;
            }
        }
        // The rects still carry the outcome of the last size tried, so the full page is packed
        // afresh before its marks are read.
        if (!all) packInto(chosen, padding, rects);

        const int pageIndex = static_cast<int>(atlas.pages_.size());
        Bitmap page(chosen.width, chosen.height);
        std::vector<std::size_t> left;
        for (const stbrp_rect& r : rects) {
            const auto i = static_cast<std::size_t>(r.id);
            if (!r.was_packed) {
                // Did not fit on this page, so it waits for the next round.
                left.push_back(i);
                continue;
            }
            const SpriteArt& s = sprites[i];
            page.blit(s.image, r.x, r.y);
            SpriteFrame f;
            f.name = s.name;
            f.page = pageIndex;
            // The sprite's own size, without the padding its rect was packed with.
            f.rect = {r.x, r.y, s.image.width(), s.image.height()};
            const auto pw = static_cast<float>(chosen.width);
            const auto ph = static_cast<float>(chosen.height);
            // Divided by the page's size: a 16 pixel wide sprite at x = 17 on a 128 pixel page
            // runs from u 17/128 to 33/128.
            f.uv = {static_cast<float>(r.x) / pw, static_cast<float>(r.y) / ph,
                    static_cast<float>(r.x + s.image.width()) / pw,
                    static_cast<float>(r.y + s.image.height()) / ph};
            f.pivot = s.pivot;
            f.border = s.border;
            f.width = s.image.width();
            f.height = s.image.height();
            // The same pixels under each name the data knows them by.
            for (const std::string& alias : s.aliases) {
                // Only the name differs; page and rectangle are shared, so an alias costs no page
                // space.
                SpriteFrame same = f;
                same.name = alias;
                atlas.frames_.push_back(std::move(same));
            }
            atlas.frames_.push_back(std::move(f));
        }
        atlas.pages_.push_back(std::move(page));
        waiting = std::move(left);
    }
    // find() does a binary search by name and depends on this order. It has to wait until the last
    // page, since each page appends its frames in packing order.
    std::sort(atlas.frames_.begin(), atlas.frames_.end(),
              [](const SpriteFrame& a, const SpriteFrame& b) { return a.name < b.name; });
    return atlas;
}

SpriteAtlas SpriteAtlas::build(const Assets& assets, const Palette& palette,
                               std::string_view folder, std::string_view atlasPath,
                               const PackOptions& options) {
    std::vector<ArtFault> faults;
    std::vector<ArtSource> sources;
    const std::vector<std::string> files = assets.list(folder, ".txt");
    for (const std::string& path : files) {
        const std::string file = path + ".txt";
        const auto text = assets.readText(path, ".txt");
        if (!text) {
            faults.push_back({file, 0, {}, "cannot be read"});
            continue;
        }
        auto read = parseArt(*text, file, palette, faults);
        std::move(read.begin(), read.end(), std::back_inserter(sources));
    }
    if (files.empty())
        faults.push_back({std::string(folder), 0, {}, "holds no sprite files (.txt)"});
    // Resolving waits until every file has been parsed, so it sees the sources of the whole folder
    // at once.
    SpriteAtlas atlas = pack(std::string(atlasPath), resolveArt(sources, palette, faults), options);
    // The packing faults are added behind the earlier ones and the joined list replaces the
    // atlas's own, which keeps the order of the steps: reading, resolving, packing.
    faults.insert(faults.end(), atlas.faults_.begin(), atlas.faults_.end());
    atlas.faults_ = std::move(faults);
    return atlas;
}

SpriteAtlas SpriteAtlas::build(const Assets& assets, std::string_view folder,
                               std::string_view atlasPath, const PackOptions& options) {
    std::vector<ArtFault> faults;
    const Palette palette = Palette::load(assets, faults);
    SpriteAtlas atlas = build(assets, palette, folder, atlasPath, options);
    // Same joining as above, with the palette's faults in front.
    faults.insert(faults.end(), atlas.faults_.begin(), atlas.faults_.end());
    atlas.faults_ = std::move(faults);
    return atlas;
}

const SpriteFrame* SpriteAtlas::find(std::string_view name) const {
    const auto it = std::lower_bound(
        frames_.begin(), frames_.end(), name,
        [](const SpriteFrame& f, std::string_view n) { return std::string_view(f.name) < n; });
    // The search stops at the first name not less than the one wanted, which may be a different
    // sprite, so the name is compared again. The pointer returned leads into the atlas's own frame
    // list.
    if (it == frames_.end() || it->name != name) return nullptr;
    return &*it;
}

std::vector<std::string> SpriteAtlas::names() const {
    std::vector<std::string> out;
    out.reserve(frames_.size());
    for (const SpriteFrame& f : frames_) out.push_back(f.name);
    return out;
}

Bitmap SpriteAtlas::crop(const SpriteFrame& frame) const {
    Bitmap out(frame.rect.width, frame.rect.height);
    // A frame whose page does not exist gives an untouched bitmap of the frame's size instead of
    // reading outside the list.
    if (frame.page < 0 || frame.page >= static_cast<int>(pages_.size())) return out;
    const Bitmap& page = pages_[static_cast<std::size_t>(frame.page)];
    for (int y = 0; y < frame.rect.height; ++y)
        for (int x = 0; x < frame.rect.width; ++x)
            out.set(x, y, page.at(frame.rect.x + x, frame.rect.y + y));
    return out;
}

AtlasLibrary::AtlasLibrary(const Assets& assets) {
    const auto start = std::chrono::steady_clock::now();
    const Palette palette = Palette::load(assets, paletteFaults_);
    hasPalette_ = !palette.characters().empty();
    // A palette can load without a fault and still hold no characters. The fault added here makes
    // sure the empty atlases are explained in the log.
    if (!hasPalette_ && paletteFaults_.empty())
        paletteFaults_.push_back({std::string(kPalettePath) + ".txt", 0, {}, "holds no colour"});
    std::size_t sprites = 0, pages = 0;
    for (const AtlasSource& source : kAtlasSources) {
        // Without a palette, packing an empty list still makes an atlas with its path, so find()
        // succeeds for it and frame() reports a missing sprite, not a missing atlas.
        atlases_.push_back(hasPalette_
                               ? SpriteAtlas::build(assets, palette, source.folder, source.atlasPath)
                               : SpriteAtlas::pack(source.atlasPath, {}));
        // Aliases are frames of their own, so this total counts them as well.
        sprites += atlases_.back().frames().size();
        pages += atlases_.back().pages().size();
    }
    // Taken before the faults are logged, so it covers loading the palette and building, not the
    // logging.
    buildMilliseconds_ =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (const ArtFault& f : faults()) log::error(f.text());
    log::info("art: ", atlases_.size(), " atlases, ", sprites, " sprites on ", pages,
              " pages, built in ", std::lround(buildMilliseconds_), " ms");
}

const SpriteAtlas* AtlasLibrary::find(std::string_view atlasPath) const {
    for (const SpriteAtlas& a : atlases_)
        if (a.path() == atlasPath) return &a;
    return nullptr;
}

const SpriteFrame* AtlasLibrary::frame(std::string_view atlasPath, std::string_view sprite) const {
    const SpriteAtlas* atlas = find(atlasPath);
    if (!atlas) {
        // Logged once, because a caller may ask for the same missing frame again and again.
        log::once(log::Level::error, log::concat("no atlas '", atlasPath, "'"));
        return nullptr;
    }
    const SpriteFrame* f = atlas->find(sprite);
    if (!f)
        log::once(log::Level::error,
                  log::concat("atlas '", atlasPath, "' has no sprite '", sprite, "'"));
    return f;
}

std::vector<ArtFault> AtlasLibrary::faults() const {
    // Builds a new list on each call, palette faults first and then the atlases in the order of
    // kAtlasSources.
    std::vector<ArtFault> out = paletteFaults_;
    for (const SpriteAtlas& a : atlases_)
        out.insert(out.end(), a.faults().begin(), a.faults().end());
    return out;
}

}  // namespace eng
