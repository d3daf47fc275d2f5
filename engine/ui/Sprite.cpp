#include "engine/ui/Sprite.h"

#include "engine/Runtime.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>

#include "engine/Assets.h"
#include "engine/Log.h"

namespace Engine {

namespace {

constexpr size_t TEXTURE_CACHE_SOFT_LIMIT = 512;
// Pictures at least this large (a screen's background: 33 ms at 540 x 960, four times that at
// 1080 x 1920) are rasterised off the main thread when they are drawn in a window; the frames in
// between draw without them, or with the picture their image held before.
constexpr int64_t BACKGROUND_PIXELS = 300'000;
// An image in a window that holds its picture (of any size) and is drawn at a new size shows the
// held one scaled until the size has stood this long: a window being dragged is not rasterised at
// every step, and a layout shown at the new size only until its screen turns (the switcher checks
// every 0.5 s) never is.
constexpr int64_t SETTLE_NANOS = 600'000'000;
// A screen's picture is prepared at the display's size once the window has stood this long: after
// the start-up's frames, before anyone turns it.
constexpr int64_t PREPARE_AFTER_NANOS = 1'000'000'000;
// At most this many pixels per prepared picture (16 MB); a window larger than half of it each way
// has its picture rasterised as before.
constexpr int64_t PREPARED_MAX_PIXELS = 4'194'304;

struct Raster {
    PixelImage Pixels;
    std::string Error;
};
using RasterKey = std::tuple<std::string, int, int>;

// A size a held picture was asked for, and since when.
struct Deferral {
    int64_t Since = 0;
    bool Woken = false;
};

Vec2 ParseSvgSize(std::string_view svg);
std::vector<uint8_t> Stretched(std::span<const uint8_t> bytes, Vec2 natural, int width, int height);

// The size a screen's picture is prepared at: the display's, turned to the picture's own shape
// (a landscape picture on a portrait phone is for the phone turned), within the pixel limit.
std::pair<int, int> PreparedSize(Vec2 natural, std::pair<int, int> display) {
    auto [w, h] = display;
    if ((natural.X > natural.Y) != (w > h))
        std::swap(w, h);
    const int64_t pixels = static_cast<int64_t>(w) * h;
    if (pixels > PREPARED_MAX_PIXELS) {
        const double s = std::sqrt(static_cast<double>(PREPARED_MAX_PIXELS) / pixels);
        w = static_cast<int>(w * s), h = static_cast<int>(h * s);
    }
    return {w, h};
}

struct Cache {
    explicit Cache(Runtime& runtime) : Owner(runtime) {}

    // Once per frame: rasters that have finished wait for their texture, and the screen is
    // drawn again to show them, as it is when a deferred size has stood long enough.
    void Poll() {
        AtOnce = false;
        bool finished = false;
        const int64_t now = Owner.TimeNanos();
        for (auto it = Deferred.begin(); it != Deferred.end();) {
            const int64_t age = now - it->second.Since;
            // Not asked for again after its wake-up: the image went or changed size again.
            if (age >= 2 * SETTLE_NANOS) {
                it = Deferred.erase(it);
                continue;
            }
            if (age >= SETTLE_NANOS && !it->second.Woken)
                it->second.Woken = finished = true;
            ++it;
        }
        for (auto it = Pending.begin(); it != Pending.end();) {
            if (it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                ++it;
                continue;
            }
            Ready[it->first] = it->second.get();
            it = Pending.erase(it);
            finished = true;
        }
        PollPrepared(now);
        if (finished)
            Owner.MarkLookChanged();
    }

    // One screen's picture at a time, off the main thread, when no other raster is running.
    void PollPrepared(int64_t now) {
        if (Preparing.valid()) {
            if (Preparing.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return;
            Raster raster = Preparing.get();
            if (!raster.Error.empty())
                Log::Error("Sprite: cannot prepare '" + PreparingName + "': " + raster.Error);
            Prepared[PreparingName] = std::move(raster.Pixels);
        }
        if (ToPrepare.empty() || !Display || !Pending.empty() ||
            now - WindowSince < PREPARE_AFTER_NANOS)
            return;
        PreparingName = ToPrepare.extract(ToPrepare.begin()).value();
        const Sprite sprite(PreparingName);
        auto bytes = Assets::Find(sprite.AssetName());
        const Vec2 natural =
            bytes ? ParseSvgSize({reinterpret_cast<const char*>(bytes->data()), bytes->size()})
                  : Vec2{};
        if (natural.X <= 0 || natural.Y <= 0) {
            Prepared[PreparingName] = {};
            return;
        }
        auto [w, h] = PreparedSize(natural, *Display);
        std::vector<uint8_t> svg = Stretched(*bytes, natural, w, h);
        if (svg.empty())
            svg.assign(bytes->begin(), bytes->end());
        ++RastersMade;
        // Copied by name: clang 14 (the fuzz preset's) cannot capture structured bindings.
        Preparing = std::async(std::launch::async, [svg = std::move(svg), w = w, h = h] {
            Raster raster;
            Renderer::RasteriseSvg(svg, w, h, raster.Pixels, raster.Error);
            return raster;
        });
    }

    // The prepared picture of a sprite that resamples well to width x height: no larger than
    // twice that each way, and not smaller.
    const PixelImage* PreparedFor(const std::string& name, int width, int height) const {
        auto it = Prepared.find(name);
        if (it == Prepared.end())
            return nullptr;
        const PixelImage& p = it->second;
        return p.Width >= width && p.Height >= height && p.Width <= 2 * width &&
                       p.Height <= 2 * height
                   ? &p
                   : nullptr;
    }

    void FinishPending() {
        for (auto& [key, job] : Pending)
            Ready[key] = job.get();
        Pending.clear();
        if (Preparing.valid())
            Prepared[PreparingName] = Preparing.get().Pixels;
        Deferred.clear();
        AtOnce = true;
    }

    // Whether a held picture's new size is still settling; once it has stood, it is forgotten
    // and rasterised.
    bool Defer(const RasterKey& key) {
        const int64_t now = Owner.TimeNanos();
        auto it = Deferred.try_emplace(key, Deferral{now}).first;
        if (now - it->second.Since < SETTLE_NANOS)
            return true;
        Deferred.erase(it);
        return false;
    }

    Runtime& Owner;
    std::map<std::string, Vec2, std::less<>> NaturalSizes;
    std::map<std::tuple<std::string, int, int, uint64_t>, TexturePtr, std::less<>> Textures;
    std::set<std::string, std::less<>> Reported;
    std::map<RasterKey, std::future<Raster>> Pending;
    std::map<RasterKey, Raster> Ready;
    std::map<RasterKey, Deferral> Deferred;
    // Until the next frame, every picture is rasterised at once, at its size (a screenshot).
    bool AtOnce = false;

    // Screens' pictures waiting to be prepared, the one being prepared, and those made (empty
    // pixels for one that could not be).
    std::set<std::string, std::less<>> ToPrepare;
    std::string PreparingName;
    std::future<Raster> Preparing;
    std::map<std::string, PixelImage, std::less<>> Prepared;
    // The pixel size of the display of the window drawn in, and since when it is known.
    std::optional<std::pair<int, int>> Display;
    int64_t WindowSince = 0;
    int64_t RastersMade = 0;
};

// Textures belong to the renderer of one world: each runtime keeps its own, freed when it ends.
// Outside a world nothing is kept: sizes are read and pictures made afresh each time.
Cache* C() {
    auto* runtime = Runtime::Current();
    return runtime ? &runtime->Get<Cache>() : nullptr;
}

void ReportOnce(const std::string& name, const std::string& message) {
    Cache* cache = C();
    if (!cache || cache->Reported.insert(name).second)
        Log::Error(message);
}

// Reads the leading number and ignores what follows, so "24px" gives 24; text without a number
// gives 0.
float Number(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == ','))
        s.remove_prefix(1);
    float v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

std::string_view Attribute(std::string_view tag, std::string_view name) {
    size_t pos = 0;
    while ((pos = tag.find(name, pos)) != std::string_view::npos) {
        // The character before must be a separator, or "width" would also match inside
        // "stroke-width".
        bool boundary =
            pos == 0 || tag[pos - 1] == ' ' || tag[pos - 1] == '\n' || tag[pos - 1] == '\t';
        size_t eq = pos + name.size();
        if (boundary && eq + 1 < tag.size() && tag[eq] == '=' &&
            (tag[eq + 1] == '"' || tag[eq + 1] == '\'')) {
            char q = tag[eq + 1];
            size_t end = tag.find(q, eq + 2);
            if (end != std::string_view::npos)
                return tag.substr(eq + 2, end - eq - 2);
        }
        pos = eq;
    }
    return {};
}

Vec2 ParseSvgSize(std::string_view svg) {
    size_t start = svg.find("<svg");
    size_t end = start == std::string_view::npos ? start : svg.find('>', start);
    if (end == std::string_view::npos)
        return {};
    std::string_view tag = svg.substr(start, end - start);
    Vec2 size{Number(Attribute(tag, "width")), Number(Attribute(tag, "height"))};
    if (size.X > 0 && size.Y > 0)
        return size;
    // Without a usable width and height, the last two viewBox numbers count: "0 0 24 12" gives 24
    // x 12.
    std::string_view box = Attribute(tag, "viewBox");
    float v[4] = {};
    for (float& f : v) {
        while (!box.empty() && (box.front() == ' ' || box.front() == ','))
            box.remove_prefix(1);
        f = Number(box);
        size_t next = box.find_first_of(" ,");
        box = next == std::string_view::npos ? std::string_view{} : box.substr(next);
    }
    return {v[2], v[3]};
}

// The SVG with its root sized exactly width x height pixels and stretched to fill them, so that
// a box of another shape is rasterised at the pixels it shows (not at a cover size that drawing
// then squeezes, up to several times as many pixels). Empty when the root cannot be found.
std::vector<uint8_t> Stretched(std::span<const uint8_t> bytes, Vec2 natural, int width,
                               int height) {
    std::string_view svg(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t start = svg.find("<svg");
    size_t end = start == std::string_view::npos ? start : svg.find('>', start);
    if (end == std::string_view::npos)
        return {};
    // Drops the root's own size and aspect rule; the view box keeps the drawing's coordinates.
    std::string_view tag = svg.substr(start + 4, end - start - 4);
    bool selfClosing = tag.ends_with('/');
    std::string root = "<svg";
    bool hasViewBox = false;
    for (size_t pos = 0; pos < tag.size();) {
        size_t nameStart = tag.find_first_not_of(" \t\r\n/", pos);
        if (nameStart == std::string_view::npos)
            break;
        size_t eq = tag.find('=', nameStart);
        if (eq == std::string_view::npos || eq + 1 >= tag.size())
            return {};
        char q = tag[eq + 1];
        size_t close = tag.find(q, eq + 2);
        if ((q != '"' && q != '\'') || close == std::string_view::npos)
            return {};
        std::string_view name = tag.substr(nameStart, eq - nameStart);
        hasViewBox |= name == "viewBox";
        if (name != "width" && name != "height" && name != "preserveAspectRatio") {
            root += ' ';
            root += tag.substr(nameStart, close + 1 - nameStart);
        }
        pos = close + 1;
    }
    if (!hasViewBox)
        root +=
            " viewBox=\"0 0 " + std::to_string(natural.X) + " " + std::to_string(natural.Y) + "\"";
    root += " width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
            "\" preserveAspectRatio=\"none\"";
    root += selfClosing ? "/>" : ">";
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(start));
    out.insert(out.end(), root.begin(), root.end());
    out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(end) + 1, bytes.end());
    return out;
}

}  // namespace

Sprite::Sprite(std::string_view name) {
    if (name.starts_with("sprites/"))
        name.remove_prefix(8);
    if (name.ends_with(".svg"))
        name.remove_suffix(4);
    if (name.empty())
        return;
    // Never freed: sprites outlive runtimes (statics, tests), and the names are few.
    static auto* names = new std::set<std::string, std::less<>>();
    static std::mutex lock;
    std::lock_guard guard(lock);
    auto it = names->find(name);
    if (it == names->end())
        it = names->emplace(name).first;
    // Nodes of a std::set do not move when others are added, so this pointer stays valid, and
    // comparing pointers compares names.
    m_name = &*it;
}

const std::string& Sprite::Name() const {
    static const std::string none;
    return m_name ? *m_name : none;
}

Sprite Sprite::FromSet(std::string_view set, std::string_view name) {
    std::string n(set);
    n += '/';
    n += name;
    return Sprite(n);
}

bool Sprite::Exists() const {
    return !IsNull() && Assets::Find(AssetName()).has_value();
}

Vec2 Sprite::NaturalSize() const {
    if (IsNull())
        return {};
    Cache* cache = C();
    if (cache)
        if (auto it = cache->NaturalSizes.find(Name()); it != cache->NaturalSizes.end())
            return it->second;
    auto bytes = Assets::Find(AssetName());
    Vec2 size = bytes ? ParseSvgSize({reinterpret_cast<const char*>(bytes->data()), bytes->size()})
                      : Vec2{};
    if (cache)
        cache->NaturalSizes.emplace(Name(), size);
    return size;
}

TexturePtr Sprite::TextureFor(Renderer& renderer, int width, int height, bool* pending,
                              Holding holding) const {
    if (pending)
        *pending = false;
    if (IsNull() || width <= 0 || height <= 0)
        return nullptr;
    Cache* cache = C();
    auto key = std::make_tuple(Name(), width, height, renderer.Id());
    if (cache)
        if (auto it = cache->Textures.find(key); it != cache->Textures.end())
            return it->second;
    auto bytes = Assets::Find(AssetName());
    if (!bytes) {
        ReportOnce(Name(), "Sprite: no built-in asset '" + AssetName() +
                               "' (add the SVG under assets/sprites)");
        return nullptr;
    }
    // The picture is rasterised at exactly the box's pixels: a box of another shape gets it
    // stretched by the rasteriser, and one a rounding away from its shape has no half-covered
    // row at its edge (a background then covers every pixel and is copied, not blended).
    Vec2 natural = NaturalSize();
    int rw = width, rh = height;
    std::span<const uint8_t> svgBytes = *bytes;
    std::vector<uint8_t> stretched;
    if (natural.X > 0 && natural.Y > 0) {
        float s = std::max(width / natural.X, height / natural.Y);
        rw = std::max(1, static_cast<int>(std::ceil(natural.X * s)));
        rh = std::max(1, static_cast<int>(std::ceil(natural.Y * s)));
        if (rw != width || rh != height) {
            stretched = Stretched(*bytes, natural, width, height);
            if (!stretched.empty()) {
                rw = width, rh = height;
                svgBytes = stretched;
            }
        }
    }
    std::string error;
    TexturePtr t;
    const RasterKey rasterKey{Name(), rw, rh};
    if (cache && !cache->Display && renderer.Kind() == Renderer::Backend::Window)
        if ((cache->Display = renderer.DisplayPixelSize()))
            cache->WindowSince = cache->Owner.TimeNanos();
    std::optional<Raster> ready;
    if (cache)
        if (auto it = cache->Ready.find(rasterKey); it != cache->Ready.end()) {
            ready = std::move(it->second);
            cache->Ready.erase(it);
        }
    if (ready) {
        error = ready->Error;
        if (error.empty() && !(t = renderer.CreateTexture(ready->Pixels)))
            error = "cannot make a texture of its pixels";
    } else if (const PixelImage* prepared = cache ? cache->PreparedFor(Name(), rw, rh) : nullptr) {
        if (pending && holding == Holding::Previous && !cache->AtOnce && cache->Defer(rasterKey)) {
            *pending = true;
            return nullptr;
        }
        if (!(t = renderer.CreateStretchedTexture(*prepared, rw, rh)))
            error = "cannot resample its prepared pixels";
    } else if (cache && pending && !cache->AtOnce && renderer.Kind() == Renderer::Backend::Window &&
               static_cast<int64_t>(rw) * rh >= BACKGROUND_PIXELS) {
        *pending = true;
        if (!cache->Pending.count(rasterKey)) {
            if (holding == Holding::Previous && cache->Defer(rasterKey))
                return nullptr;
            std::vector<uint8_t> svg(svgBytes.begin(), svgBytes.end());
            ++cache->RastersMade;
            cache->Pending.emplace(rasterKey, std::async(std::launch::async, [svg, rw, rh] {
                                       Raster raster;
                                       Renderer::RasteriseSvg(svg, rw, rh, raster.Pixels,
                                                              raster.Error);
                                       return raster;
                                   }));
        }
        return nullptr;
    } else if (cache && pending && holding == Holding::Previous && !cache->AtOnce &&
               renderer.Kind() == Renderer::Backend::Window && cache->Defer(rasterKey)) {
        // A small picture waits for its new size to settle too: the layout a turn hides shows
        // the new size for up to half a second, with a few dozen of them.
        *pending = true;
        return nullptr;
    } else {
        if (cache)
            ++cache->RastersMade;
        t = renderer.CreateSvgTexture(svgBytes, rw, rh, error);
    }
    if (!t) {
        ReportOnce(Name(), "Sprite: '" + AssetName() + "': " + error);
        return nullptr;
    }
    if (!cache)
        return t;
    auto& textures = cache->Textures;
    if (textures.size() >= TEXTURE_CACHE_SOFT_LIMIT)
        std::erase_if(textures, [](auto& e) { return e.second.use_count() == 1; });
    textures.emplace(std::move(key), t);
    return t;
}

void Sprite::PrepareForScreen() const {
    Cache* cache = C();
    if (!IsNull() && cache && !cache->Prepared.count(Name()) && cache->PreparingName != Name())
        cache->ToPrepare.insert(Name());
}

int64_t Sprite::RastersMade() {
    Cache* cache = C();
    return cache ? cache->RastersMade : 0;
}

bool Sprite::IsPrepared() const {
    Cache* cache = C();
    return cache && cache->Prepared.count(Name()) && cache->Prepared.at(Name()).Width > 0;
}

void Sprite::FinishRasters() {
    if (Cache* cache = C())
        cache->FinishPending();
}

std::vector<std::string> SpriteSet::Names(std::string_view set) {
    std::string prefix = "sprites/" + std::string(set) + "/";
    std::vector<std::string> names;
    for (auto& asset : Assets::List(prefix)) {
        std::string_view n = asset;
        n.remove_prefix(prefix.size());
        // Only pictures directly in the set's folder count: "sprites/UI/Button.svg" gives
        // "Button", while one in a deeper folder is skipped.
        if (n.ends_with(".svg") && n.find('/') == std::string_view::npos)
            names.emplace_back(n.substr(0, n.size() - 4));
    }
    return names;
}

}  // namespace Engine
