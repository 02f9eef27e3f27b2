/*
 * Turns palette and sprite text into coloured bitmaps in two passes, appending every fault to a
 * list the caller passes in. The palette is read first, because the sprite reader checks each grid
 * character and swap against it. Each sprite file then becomes a list of ArtSource records, with
 * faulty ones kept but marked broken. The second pass takes the sources of all files together,
 * since a variant may name a sprite from another file or further down its own. It works out each
 * character grid on demand, recursing from variant to source, and only then looks up the colours.
 * Both passes need the same palette.
 */
#include "engine/render/pixel_art.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace eng {

std::string ArtFault::text() const {
    std::string out = file;
    if (line > 0) out += ":" + std::to_string(line);
    out += ": ";
    if (!sprite.empty()) out += "sprite '" + sprite + "': ";
    return out + message;
}

namespace {

// Characters worth printing as themselves in a message; others as a code.
std::string describe(char c) {
    // Plain char may be signed, so a byte above 127 could compare and print as a negative number;
    // through the cast, byte 0xC3 reads as "character code 195". A space is reported by its code
    // too, as quotes around it would be hard to read.
    const auto u = static_cast<unsigned char>(c);
    if (u > 32 && u < 127) return std::string("'") + c + "'";
    return "character code " + std::to_string(u);
}

// The views point into `text`, which must outlive them. No line is skipped, blank ones included,
// so index + 1 is the line number used in faults. Trailing blanks and '\r' are cut here, so files
// with Windows line ends read the same and a blank-only line comes out empty.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        lines.push_back(line);
        // Stops after the last line. Text ending in '\n' gives one more, empty line first: "a\n"
        // yields "a" and "".
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Runs of blanks count as one separator and no returned word is empty, so callers may use front()
// on any of them. An empty line gives no words.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The whole word must be the number: "12px", "+3", an empty word and a value too large for int all
// give nothing.
std::optional<int> parseInt(std::string_view word) {
    int value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// Floating from_chars is missing from the browser build's library, so strtof on a copy.
std::optional<float> parseFloat(std::string_view word) {
    // strtof needs a terminating zero, which a view into the middle of a line does not have.
    const std::string copy(word);
    if (copy.empty()) return std::nullopt;
    char* end = nullptr;
    const float value = std::strtof(copy.c_str(), &end);
    // Refuses trailing characters as well as "inf", "nan" and values that overflow to infinity, so
    // no such pivot reaches the later arithmetic.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

std::optional<Rgba> parseHexColour(std::string_view word) {
    if (word.size() != 7 && word.size() != 9) return std::nullopt;
    if (word[0] != '#') return std::nullopt;
    // Alpha starts at 255, so the six-digit form is opaque. "#ff8000" runs the loop for i = 0, 2,
    // 4 and gives 255, 128, 0, 255; the nine-character form adds i = 6 and overwrites the alpha.
    std::uint8_t channels[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i + 1 < word.size(); i += 2) {
        const auto hi = hexDigit(word[i + 1]), lo = hexDigit(word[i + 2]);
        if (!hi || !lo) return std::nullopt;
        channels[i / 2] = static_cast<std::uint8_t>(*hi * 16 + *lo);
    }
    return Rgba{channels[0], channels[1], channels[2], channels[3]};
}

// Guards the 128-entry tables. The cast makes bytes above 127 fail whether plain char is signed or
// not.
bool isIndex(char c) {
    return static_cast<unsigned char>(c) < 128;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Palette

Palette Palette::parse(std::string_view text, const std::string& file,
                       std::vector<ArtFault>& faults) {
    Palette palette;
    const auto lines = splitLines(text);
    std::map<char, int> firstLine;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i) + 1;
        const std::string_view line = lines[i];
        const auto words = splitWords(line);
        // A comment may be indented here, unlike in sprite files, where '#' has to be the first
        // character of the line.
        if (words.empty() || words[0].front() == '#') continue;
        auto fault = [&](std::string message) {
            faults.push_back({file, lineNumber, {}, std::move(message)});
        };
        // The length is in bytes, so a character that takes several bytes in UTF-8 is refused
        // here.
        if (words[0].size() != 1) {
            fault("a palette entry starts with one character, got '" + std::string(words[0]) + "'");
            continue;
        }
        const char c = words[0][0];
        if (c == kTransparentChar) {
            fault("'.' is always transparent and cannot be given a colour");
            continue;
        }
        if (!isIndex(c) || c == '#') {
            fault(describe(c) + " cannot be a palette character");
            continue;
        }
        if (words.size() < 2) {
            fault("palette entry " + describe(c) + " has no colour");
            continue;
        }
        const auto colour = parseHexColour(words[1]);
        if (!colour) {
            fault("palette entry " + describe(c) + ": '" + std::string(words[1]) +
                  "' is not a colour; write #rrggbb or #rrggbbaa");
            continue;
        }
        // The first valid entry wins. The check comes after the colour is parsed, so a character
        // whose earlier line was faulty can still be set by a later one without counting as a
        // repeat.
        if (const auto seen = firstLine.find(c); seen != firstLine.end()) {
            fault("palette character " + describe(c) + " is already set on line " +
                  std::to_string(seen->second));
            continue;
        }
        firstLine[c] = lineNumber;
        std::string name;
        for (std::size_t w = 2; w < words.size(); ++w) {
            if (!name.empty()) name += ' ';
            name += words[w];
        }
        palette.set(c, *colour, std::move(name));
    }
    // Only accepted entries are in firstLine, so a file in which every entry is faulty gets this
    // fault as well as those of its lines.
    if (firstLine.empty()) faults.push_back({file, 0, {}, "the palette sets no colours"});
    return palette;
}

Palette Palette::load(const Assets& assets, std::vector<ArtFault>& faults) {
    const std::string file = std::string(kPalettePath) + ".txt";
    const auto text = assets.readText(kPalettePath, ".txt");
    if (!text) {
        faults.push_back({file, 0, {}, "the palette is missing"});
        return {};
    }
    return parse(*text, file, faults);
}

// Ignores '.' and anything outside ASCII without a fault, and overwrites an entry that is already
// set; reporting repeats is the work of parse().
void Palette::set(char c, Rgba colour, std::string name) {
    if (!isIndex(c) || c == kTransparentChar) return;
    entries_[static_cast<std::size_t>(c)] = {true, colour, std::move(name)};
}

// Nothing means unknown, which is not the same as transparent: contains() relies on this to accept
// '.' in grids and swaps. The range check has to come before the array is indexed.
std::optional<Rgba> Palette::colour(char c) const {
    if (c == kTransparentChar) return kTransparent;
    if (!isIndex(c)) return std::nullopt;
    const Entry& e = entries_[static_cast<std::size_t>(c)];
    if (!e.set) return std::nullopt;
    return e.colour;
}

// The view points into this palette's entry, so it must not outlive the palette or a later set()
// of that character. Characters without an entry give an empty name.
std::string_view Palette::name(char c) const {
    if (!isIndex(c)) return {};
    return entries_[static_cast<std::size_t>(c)].name;
}

std::vector<char> Palette::characters() const {
    std::vector<char> out;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].set) out.push_back(static_cast<char>(i));
    return out;
}

// lowerCamelCase, with underscores allowed for the few names the game's data spells so
// ("cup_endless").
bool isSpriteName(std::string_view name) {
    if (name.empty() || name.front() < 'a' || name.front() > 'z') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

// Differs from isSpriteName only in allowing a capital first: "Orc_Shield_01" passes here and
// fails there.
bool isAliasName(std::string_view name) {
    if (name.empty() || !((name.front() >= 'a' && name.front() <= 'z') ||
                          (name.front() >= 'A' && name.front() <= 'Z')))
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sprite files

namespace {

// Reads one file line by line, building the sprite in current_ until the next "sprite" or
// "variant" line or the end of the text closes it. A fault does not stop the reading, so one run
// reports the problems of many lines. Meant for a single read(), which moves the result out.
class ArtReader {
public:
    ArtReader(const std::string& file, const Palette& palette, std::vector<ArtFault>& faults)
        : file_(file), palette_(palette), faults_(faults) {}

    std::vector<ArtSource> read(std::string_view text) {
        const auto lines = splitLines(text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            line_ = static_cast<int>(i) + 1;
            readLine(lines[i]);
        }
        // No further sprite line follows the last sprite, so it has to be closed here or it would
        // be lost.
        close();
        return std::move(out_);
    }

private:
    // A sprite starts in header, its first row moves it to grid, and a blank line after rows moves
    // it to afterGrid, where more rows are refused. A variant has no rows and so stays in header
    // throughout.
    enum class Stage { header, grid, afterGrid };

    // Reports at the line being read and marks the open sprite broken, which keeps it out of the
    // result. Outside any sprite the name is left empty and there is nothing to mark.
    void fault(std::string message) {
        faults_.push_back(
            {file_, line_, current_ ? current_->name : std::string(), std::move(message)});
        if (current_) current_->broken = true;
    }

    void readLine(std::string_view line) {
        if (line.empty()) {
            // Blank lines before the grid change nothing, so directives may be spaced out freely.
            if (current_ && stage_ == Stage::grid) stage_ = Stage::afterGrid;
            return;
        }
        if (line.front() == '#') return;
        const auto words = splitWords(line);
        // A grid row is one unbroken word starting in the first column. words[0] below exists
        // because the line is not empty and its trailing blanks are already cut.
        const bool oneWord = words.size() == 1 && !isBlank(line.front());
        const std::string_view keyword = words[0];
        if (keyword == "sprite" || keyword == "variant") return open(keyword, words);
        // The order of these tests decides what a lone word means in a drawn sprite: "sprite" has
        // already been taken as a directive above, while "border" alone is read as a row of six
        // pixels.
        if (oneWord && current_ && !current_->isVariant()) return row(line);
        if (!current_) {
            fault("'" + std::string(line) +
                  "' is outside any sprite; start one with 'sprite <name>'");
            return;
        }
        if (oneWord) {
            fault("a variant has no grid of its own; '" + std::string(line) +
                  "' is not a directive");
            return;
        }
        if (keyword == "pivot") return pivot(words);
        if (keyword == "border") return border(words);
        if (keyword == "alias") return alias(words);
        if (keyword == "swap") return swap(words);
        if (keyword == "flip") return flip(words);
        // Inside a grid, a line with blanks that is no known directive is taken for a row that
        // uses spaces as empty pixels, and the message says so.
        if (stage_ == Stage::grid)
            fault("rows may not hold spaces or tabs; '.' is the transparent pixel");
        else
            fault("unknown directive '" + std::string(keyword) +
                  "' (known: sprite, variant, pivot, border, alias, swap, flip)");
    }

    void open(std::string_view keyword, const std::vector<std::string_view>& words) {
        // The previous sprite must be handed over before current_ is replaced. The new name is
        // then stored ahead of the checks, so that their faults can show it.
        close();
        current_.emplace();
        current_->file = file_;
        current_->line = line_;
        stage_ = Stage::header;
        const bool variant = keyword == "variant";
        if (words.size() >= 2) current_->name = std::string(words[1]);
        if (!variant && words.size() != 2) {
            fault("write 'sprite <name>'");
            return;
        }
        if (variant && (words.size() != 4 || words[2] != "from")) {
            fault("write 'variant <name> from <source>'");
            current_->from = "?";  // still a variant, so its directives read as such
            return;
        }
        if (!isSpriteName(current_->name))
            fault(
                "sprite names are lowerCamelCase (a lower-case letter, then letters, digits or _)");
        // The source's name is not looked up here, as it may be defined later or in another file;
        // Resolver::variant does that.
        if (variant) current_->from = std::string(words[3]);
    }

    void close() {
        if (!current_) return;
        // A sprite that already has a fault is not also blamed for a missing grid, which may be
        // only a consequence of the first fault.
        if (!current_->isVariant() && current_->rows.empty() && !current_->broken) {
            // Said at the sprite's own line: the line being read already belongs to the next.
            faults_.push_back({file_, current_->line, current_->name, "has no grid"});
            current_->broken = true;
        }
        // Broken sprites are passed on too, so the resolver can tell a source with faults from one
        // that does not exist.
        out_.push_back(std::move(*current_));
        current_.reset();
    }

    void row(std::string_view line) {
        if (stage_ == Stage::afterGrid) {
            fault("a second grid after a blank line; each sprite needs its own 'sprite' line");
            return;
        }
        stage_ = Stage::grid;
        // Only the first unknown character of a row is reported. Columns count from 1.
        for (std::size_t i = 0; i < line.size(); ++i)
            if (!palette_.contains(line[i])) {
                fault("unknown character " + describe(line[i]) + " in column " +
                      std::to_string(i + 1) + " (not in the palette)");
                break;
            }
        if (!current_->rows.empty() && line.size() != current_->rows.front().size())
            fault("row is " + std::to_string(line.size()) + " pixels wide, the first row is " +
                  std::to_string(current_->rows.front().size()));
        // The row is kept even when faulty: later rows are measured against the first, and the
        // sprite no longer counts as having no grid.
        current_->rows.emplace_back(line);
    }

    bool headerOnly(std::string_view keyword) {
        if (stage_ == Stage::header) return true;
        fault("'" + std::string(keyword) + "' must come before the grid");
        return false;
    }

    void pivot(const std::vector<std::string_view>& words) {
        if (!headerOnly("pivot")) return;
        if (words.size() == 2) {
            // Normalised, y up; "feet" is where a character stands.
            static const std::pair<std::string_view, Vec2> kNamed[] = {
                {"center", {0.5f, 0.5f}}, {"centre", {0.5f, 0.5f}}, {"feet", {0.5f, 0.0f}},
                {"bottom", {0.5f, 0.0f}}, {"top", {0.5f, 1.0f}},    {"left", {0.0f, 0.5f}},
                {"right", {1.0f, 0.5f}},
            };
            for (const auto& [name, value] : kNamed)
                if (words[1] == name) {
                    current_->pivot = ArtPivot{false, value};
                    return;
                }
            fault("unknown pivot '" + std::string(words[1]) +
                  "' (center, feet, bottom, top, left, right, or x y in art pixels)");
            return;
        }
        if (words.size() == 3) {
            const auto x = parseFloat(words[1]), y = parseFloat(words[2]);
            if (x && y) {
                // Stays in pixels because the grid's size is not known until its rows are read;
                // Resolver::normalised converts it.
                current_->pivot = ArtPivot{true, {*x, *y}};
                return;
            }
        }
        fault("write 'pivot <x> <y>' in art pixels from the top-left, or a pivot name");
    }

    void border(const std::vector<std::string_view>& words) {
        if (!headerOnly("border")) return;
        if (words.size() == 5) {
            int v[4] = {};
            bool ok = true;
            // The words come in NineSlice's member order: left, bottom, right, top. Whether they
            // fit the picture is checked later by checkBorder, once there is a grid.
            for (int i = 0; i < 4; ++i) {
                const auto n = parseInt(words[static_cast<std::size_t>(i) + 1]);
                ok = ok && n && *n >= 0;
                if (n) v[i] = *n;
            }
            if (ok) {
                current_->border = NineSlice{v[0], v[1], v[2], v[3]};
                return;
            }
        }
        fault("write 'border <left> <bottom> <right> <top>' as whole art pixels, none negative");
    }

    void alias(const std::vector<std::string_view>& words) {
        if (!headerOnly("alias")) return;
        if (words.size() != 2 || !isAliasName(words[1])) {
            fault("write 'alias <name>': a letter, then letters, digits or _");
            return;
        }
        // Each alias line adds one name. Clashes are found in the Resolver's constructor, which
        // sees the sprites of all files.
        current_->aliases.emplace_back(words[1]);
    }

    void swap(const std::vector<std::string_view>& words) {
        if (!current_->isVariant()) {
            fault("'swap' belongs to a variant");
            return;
        }
        if (words.size() < 2) fault("write 'swap a>b ...', one pair of characters per swap");
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string_view pair = words[i];
            if (pair.size() != 3 || pair[1] != '>') {
                fault(std::string("'").append(pair) + "' is not a swap; write it as a>b");
                continue;
            }
            bool known = true;
            // Both characters are tested before giving up, so one swap can report two faults. '.'
            // counts as known: "a>." erases a colour and ".>a" fills the transparent pixels.
            // Passing this test also proves pair[0] is below 128, which the index into swaps
            // needs.
            for (char c : {pair[0], pair[2]})
                if (!palette_.contains(c)) {
                    fault("swap '" + std::string(pair) + "': " + describe(c) +
                          " is not in the palette");
                    known = false;
                }
            if (!known) continue;
            char& slot = current_->swaps[static_cast<std::size_t>(pair[0])];
            // A zero slot means no swap yet. Repeating the same swap is harmless, but "a>b a>c" is
            // a fault and keeps the first.
            if (slot && slot != pair[2]) {
                fault("swap '" + std::string(pair) + "': " + describe(pair[0]) +
                      " is already swapped to " + describe(slot));
                continue;
            }
            slot = pair[2];
        }
    }

    void flip(const std::vector<std::string_view>& words) {
        if (!current_->isVariant()) {
            fault("'flip' belongs to a variant");
            return;
        }
        if (words.size() == 2 && (words[1] == "x" || words[1] == "y" || words[1] == "xy")) {
            // "x" sets only flipX, "y" only flipY, and "xy" both, since it differs from either
            // word.
            current_->flipX = words[1] != "y";
            current_->flipY = words[1] != "x";
            return;
        }
        fault("write 'flip x', 'flip y' or 'flip xy'");
    }

    const std::string& file_;
    const Palette& palette_;
    std::vector<ArtFault>& faults_;
    std::vector<ArtSource> out_;
    std::optional<ArtSource> current_;
    Stage stage_ = Stage::header;
    int line_ = 0;
};

// A resolved grid of characters with its pivot (normalised) and border, before colouring.
struct Grid {
    // Top row first. There is at least one row and all are equally wide, because the reader marks
    // any other sprite broken and broken sources are not resolved; front() and the divisions by
    // size rely on it.
    std::vector<std::string> rows;
    Vec2 pivot{0.5f, 0.5f};
    NineSlice border;
};

// Indexes the names in the constructor, then run() resolves each source once and remembers the
// outcome. Everything is keyed by the address of an ArtSource, so the vector passed in must stay
// alive and unchanged until run() returns.
class Resolver {
public:
    Resolver(const std::vector<ArtSource>& sources, const Palette& palette,
             std::vector<ArtFault>& faults)
        : palette_(palette), faults_(faults) {
        for (const ArtSource& s : sources) {
            // emplace keeps the first definition, so a later sprite of the same name is left out
            // while variants of that name are made from the first.
            const auto [it, fresh] = byName_.emplace(s.name, &s);
            if (!fresh) {
                faults_.push_back({s.file, s.line, s.name,
                                   "is already defined at " + it->second->file + ":" +
                                       std::to_string(it->second->line)});
                duplicates_.insert(&s);
            }
        }
        // An alias may not stand for two sprites, nor hide a sprite of that name.
        std::map<std::string, const ArtSource*, std::less<>> aliases;
        // A second loop, because an alias can clash with a sprite that comes later in the list. A
        // sprite's name is looked for before other aliases, and a sprite that repeats its own name
        // as an alias is also refused.
        for (const ArtSource& s : sources)
            for (const std::string& a : s.aliases) {
                const auto named = byName_.find(a);
                const auto [it, fresh] = aliases.emplace(a, &s);
                const ArtSource* other = named != byName_.end() ? named->second
                                         : fresh                ? nullptr
                                                                : it->second;
                if (!other) continue;
                faults_.push_back({s.file, s.line, s.name,
                                   "alias '" + a + "' is already a name at " + other->file + ":" +
                                       std::to_string(other->line)});
                duplicates_.insert(&s);
            }
        order_ = &sources;
    }

    std::vector<SpriteArt> run() {
        std::vector<SpriteArt> out;
        for (const ArtSource& s : *order_) {
            // Broken sources were reported while reading and duplicates in the constructor, so
            // both are passed over without another fault.
            if (s.broken || duplicates_.count(&s)) continue;
            const Grid* grid = resolve(s);
            if (!grid) continue;
            SpriteArt art;
            art.name = s.name;
            art.file = s.file;
            art.line = s.line;
            art.pivot = grid->pivot;
            art.border = grid->border;
            art.aliases = s.aliases;
            const int h = static_cast<int>(grid->rows.size());
            const int w = static_cast<int>(grid->rows.front().size());
            art.image = Bitmap(w, h);
            // The reader has already checked the characters, so value_or matters only if a
            // different palette is passed here; an unknown character then comes out transparent.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    art.image.set(x, y,
                                  palette_
                                      .colour(grid->rows[static_cast<std::size_t>(y)]
                                                        [static_cast<std::size_t>(x)])
                                      .value_or(kTransparent));
            // Tested on the finished picture, since a swap such as "a>." can empty a variant whose
            // source is visible.
            if (art.image.fullyTransparent()) {
                faults_.push_back({s.file, s.line, s.name, "is fully transparent"});
                continue;
            }
            out.push_back(std::move(art));
        }
        return out;
    }

private:
    void fault(const ArtSource& s, std::string message) {
        faults_.push_back({s.file, s.line, s.name, std::move(message)});
    }

    // The sprite's grid, or nothing (with the fault reported once) when it cannot be made.
    const Grid* resolve(const ArtSource& s) {
        // Failures are remembered too, as an empty optional, so a source used by several variants
        // is reported once.
        if (const auto done = grids_.find(&s); done != grids_.end())
            return done->second ? &*done->second : nullptr;
        // visiting_ holds the chain of sources now being resolved, so meeting one again means a
        // cycle. With a from b and b from a, resolving a goes to b and back to a, where the fault
        // is reported; b then fails without one, and run() later finds its stored failure.
        if (visiting_.count(&s)) {
            fault(s, "is made from itself through '" + s.from + "'");
            grids_[&s].reset();
            return nullptr;
        }
        visiting_.insert(&s);
        std::optional<Grid> grid = s.isVariant() ? variant(s) : drawn(s);
        visiting_.erase(&s);
        if (grid && !checkBorder(s, *grid)) grid.reset();
        // The slot is taken after the recursion has filled in the sources. References into a
        // std::map survive later insertions, so the returned pointer stays good while other
        // sprites are resolved.
        auto& slot = grids_[&s];
        slot = std::move(grid);
        return slot ? &*slot : nullptr;
    }

    std::optional<Grid> drawn(const ArtSource& s) {
        Grid g;
        g.rows = s.rows;
        const Vec2 size{static_cast<float>(s.rows.front().size()),
                        static_cast<float>(s.rows.size())};
        if (s.pivot) g.pivot = normalised(*s.pivot, size);
        if (s.border) g.border = *s.border;
        return g;
    }

    std::optional<Grid> variant(const ArtSource& s) {
        const auto it = byName_.find(s.from);
        if (it == byName_.end()) {
            fault(s, "no sprite '" + s.from + "' to make it from");
            return std::nullopt;
        }
        const ArtSource& source = *it->second;
        // The source's faults were reported by the reader; this one tells why the variant is
        // missing as well.
        if (source.broken) {
            fault(s, "its source '" + s.from + "' has faults");
            return std::nullopt;
        }
        const Grid* base = resolve(source);
        if (!base) return std::nullopt;  // the source's own fault says why
        // A copy, because the source's grid is stored and shared with its other variants.
        Grid g = *base;
        // Each pixel is looked up once in its original character, so swaps do not chain: "a>b b>a"
        // exchanges the two colours.
        for (std::string& row : g.rows)
            for (char& c : row)
                if (const char to = s.swaps[static_cast<std::size_t>(c)]) c = to;
        if (s.flipY) std::reverse(g.rows.begin(), g.rows.end());
        if (s.flipX)
            for (std::string& row : g.rows) std::reverse(row.begin(), row.end());
        // The inherited pivot and border turn with the picture: a pivot at x = 0.25 moves to 0.75,
        // and the left and right borders trade places.
        if (s.flipX) {
            g.pivot.x = 1 - g.pivot.x;
            std::swap(g.border.left, g.border.right);
        }
        if (s.flipY) {
            g.pivot.y = 1 - g.pivot.y;
            std::swap(g.border.top, g.border.bottom);
        }
        // Applied after the flips, so a pivot or border written in the variant itself refers to
        // the picture as finally shown and is not mirrored.
        if (s.pivot)
            g.pivot = normalised(*s.pivot, {static_cast<float>(g.rows.front().size()),
                                            static_cast<float>(g.rows.size())});
        if (s.border) g.border = *s.border;
        return g;
    }

    bool checkBorder(const ArtSource& s, const Grid& g) {
        const int w = static_cast<int>(g.rows.front().size());
        const int h = static_cast<int>(g.rows.size());
        // The borders may use up the whole side: on a width of 8, 4 and 4 fit and leave no middle,
        // while 5 and 4 do not. Variants are checked too, as they may set a border of their own.
        if (g.border.left + g.border.right > w || g.border.top + g.border.bottom > h) {
            fault(s, "border " + std::to_string(g.border.left) + " " +
                         std::to_string(g.border.bottom) + " " + std::to_string(g.border.right) +
                         " " + std::to_string(g.border.top) + " does not fit a " +
                         std::to_string(w) + "x" + std::to_string(h) + " sprite");
            return false;
        }
        return true;
    }

    // Written pixels count down from the top, the normalised y goes up. On a 16x16 grid "8 4"
    // becomes (0.5, 0.75) and "8 16" the middle of the bottom edge. Values are not clamped, so a
    // pivot may lie outside the picture.
    static Vec2 normalised(const ArtPivot& p, Vec2 size) {
        if (!p.inPixels) return p.value;
        return {p.value.x / size.x, 1 - p.value.y / size.y};
    }

    const Palette& palette_;
    std::vector<ArtFault>& faults_;
    const std::vector<ArtSource>* order_ = nullptr;
    std::map<std::string, const ArtSource*, std::less<>> byName_;
    // Sources refused for their name or an alias. Only run() consults this, to leave them out of
    // its result.
    std::set<const ArtSource*> duplicates_;
    std::set<const ArtSource*> visiting_;
    // No entry means not tried yet; an entry without a grid means tried and failed.
    std::map<const ArtSource*, std::optional<Grid>> grids_;
};

}  // namespace

std::vector<ArtSource> parseArt(std::string_view text, const std::string& file,
                                const Palette& palette, std::vector<ArtFault>& faults) {
    return ArtReader(file, palette, faults).read(text);
}

std::vector<SpriteArt> resolveArt(const std::vector<ArtSource>& sources, const Palette& palette,
                                  std::vector<ArtFault>& faults) {
    return Resolver(sources, palette, faults).run();
}

}  // namespace eng
