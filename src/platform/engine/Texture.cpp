/*
 * Decodes pictures into ARGB8888 surfaces and derives from those what drawing needs: a GPU
 * texture, resized GPU textures and resized, tinted surfaces. The surface is the source of truth;
 * the derived copies are made on request, kept by the texture and thrown away when the pixels, the
 * filter or the renderer change. Pixel access goes through pixels(), which first decodes a picture
 * still waiting in its file. Pixel edits reach the derived copies only after apply(). Resources
 * finds pictures by path under a root folder and shares one texture per path through a cache.
 */
#include "platform/engine/Texture.hpp"
#include "platform/core/Paths.hpp"

#include <SDL_image.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace engine {

namespace {
// Takes ownership of s: the result is either s itself or a converted copy, with s freed. A null
// input or a failed conversion gives null, so callers need one check for both loading and
// converting.
SDL_Surface* toArgb(SDL_Surface* s) {
    if (!s) return nullptr;
    if (s->format->format == SDL_PIXELFORMAT_ARGB8888) return s;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    return c;
}

// PNG or JPEG bytes as an ARGB surface; nothing (after a log line naming the picture) when they
// cannot be decoded.
// The PNG and JPEG decoders are set up once, before the first picture, so that pictures may then be
// decoded on any thread.
void setUpDecoders() {
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); });
}

SDL_Surface* decode(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    setUpDecoders();
    if (bytes.empty()) {
        spdlog::warn("Picture '{}' has no bytes", name);
        return nullptr;
    }
    // The stream reads straight from bytes without copying them, so it must be finished with
    // before this function returns; the 1 passed to IMG_Load_RW closes it, on failure too.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* s = toArgb(IMG_Load_RW(rw, 1));
    if (!s) spdlog::warn("Picture '{}' cannot be decoded: {}", name, IMG_GetError());
    return s;
}

std::filesystem::path g_root = core::Paths::resources();
std::unordered_map<std::string, std::shared_ptr<Texture>> g_cache;

// Every texture alive, so that a renderer going away can drop its GPU textures. Guarded, since a
// picture may be decoded into a new texture off the main thread.
std::mutex g_liveMutex;
// A static inside a function is built on first use, so a texture created during static
// initialisation still finds the set. Hold g_liveMutex while using it.
std::unordered_set<Texture*>& liveTextures() {
    static std::unordered_set<Texture*> set;
    return set;
}

Uint32 toArgbPixel(Color c) {
    // Clamps before scaling, so a channel cannot spill into its neighbour. Red at half alpha gives
    // 127.5, rounded to 128, hence 0x80ff0000.
    auto b = [](float v) { return static_cast<Uint32>(std::lround(clampf(v, 0, 1) * 255.f)); };
    return (b(c.a) << 24) | (b(c.r) << 16) | (b(c.g) << 8) | b(c.b);
}
}  // namespace

Texture::Texture() {
    std::lock_guard lock(g_liveMutex);
    liveTextures().insert(this);
}

// While the file is pending the size comes from its header, so asking for it does not trigger
// decoding. After a failed decode there is no surface and the size becomes 0.
int Texture::width() const { return !m_pendingFile.empty() ? m_pendingWidth : m_surface ? m_surface->w : 0; }
int Texture::height() const { return !m_pendingFile.empty() ? m_pendingHeight : m_surface ? m_surface->h : 0; }

// Const because reading a picture may trigger it; the members it changes are mutable.
void Texture::decodePending() const {
    const std::filesystem::path file = std::move(m_pendingFile);
    // A moved-from path has no guaranteed content, and an empty m_pendingFile is what marks the
    // picture as decoded. It is cleared whether or not loading succeeds, so a broken file is tried
    // and logged once, not at every access.
    m_pendingFile.clear();
    setUpDecoders();
    m_surface = toArgb(IMG_Load(file.c_str()));
    if (!m_surface) spdlog::warn("Picture {} cannot be loaded: {}", file.string(), IMG_GetError());
}

void Texture::forgetRenderer(SDL_Renderer* renderer) {
    // Held over the whole walk, so no texture can join or leave the set meanwhile.
    // dropGpuTexture() takes no lock itself, which is why it can be called here.
    std::lock_guard lock(g_liveMutex);
    for (Texture* t : liveTextures())
        if (t->m_textureRenderer == renderer) t->dropGpuTexture();
}

// The answer is kept in m_opaque until the pixels change, because the scan may visit the whole
// picture. It stops at the first pixel whose alpha is below 0xff. A texture without a surface
// counts as opaque.
bool Texture::opaque() const {
    pixels();
    if (m_opaque < 0) {
        m_opaque = 1;
        if (m_surface) {
            for (int y = 0; y < m_surface->h && m_opaque; ++y) {
                // Rows are pitch bytes apart, which may be more than w * 4, so each row's address
                // is computed from the pitch.
                auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(m_surface->pixels) +
                                                                   y * m_surface->pitch);
                for (int x = 0; x < m_surface->w; ++x)
                    if ((row[x] >> 24) != 0xff) {
                        m_opaque = 0;
                        break;
                    }
            }
        }
    }
    return m_opaque == 1;
}

// Despite its name this also frees the resized surfaces in main memory and forgets the opacity,
// since all of them derive from the pixels. The surface itself stays, so everything can be made
// again on demand.
void Texture::dropGpuTexture() {
    m_opaque = -1;
    for (auto& s : m_scaledSurfaces) SDL_FreeSurface(s.surface);
    m_scaledSurfaces.clear();
    for (auto& s : m_scaled) SDL_DestroyTexture(s.texture);
    m_scaled.clear();
    if (m_texture) SDL_DestroyTexture(m_texture);
    m_texture = nullptr;
    m_textureRenderer = nullptr;
}

namespace {
// The caller owns the result. Stretching needs source and target in the same format, which holds
// because surfaces are kept as ARGB8888. At equal size a plain blit does, and it copies alpha
// unchanged only when the source's blend mode is none, which the caller must set.
SDL_Surface* resized(SDL_Surface* from, int w, int h, FilterMode filter) {
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!dst) return nullptr;
    int rc = w == from->w && h == from->h ? SDL_BlitSurface(from, nullptr, dst, nullptr)
             : filter == FilterMode::Point ? SDL_SoftStretch(from, nullptr, dst, nullptr)
                                           : SDL_SoftStretchLinear(from, nullptr, dst, nullptr);
    if (rc != 0) {
        SDL_FreeSurface(dst);
        return nullptr;
    }
    return dst;
}
constexpr std::size_t kKeepSizes = 6;  // sizes and tints of one picture
}  // namespace

namespace {
// Multiplies every pixel of an ARGB surface by the tint (8-bit channels, rounded).
void multiply(SDL_Surface* s, std::uint32_t tint) {
    const std::uint32_t ta = tint >> 24, tr = (tint >> 16) & 0xff, tg = (tint >> 8) & 0xff, tb = tint & 0xff;
    // Adding 127 before dividing rounds to nearest: 200 tinted by 128 is (25600 + 127) / 255 =
    // 100. A tint channel of 255 leaves the value as it was.
    auto mul = [](std::uint32_t v, std::uint32_t k) { return (v * k + 127) / 255; };
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const std::uint32_t p = row[x];
            row[x] = (mul(p >> 24, ta) << 24) | (mul((p >> 16) & 0xff, tr) << 16) | (mul((p >> 8) & 0xff, tg) << 8) |
                     mul(p & 0xff, tb);
        }
    }
}
}  // namespace

// The returned surface belongs to this texture. It stays valid until it is pushed out by newer
// sizes or tints, or until the copies are dropped, so callers should use it at once and not free
// it.
SDL_Surface* Texture::scaledSurface(int w, int h, Color tint) {
    if (!pixels() || w <= 0 || h <= 0) return nullptr;
    // The area limit is 16777216 pixels, 64 MiB at four bytes each: 8192 x 2048 just passes, 8192
    // x 2049 does not.
    if (w > 8192 || h > 8192 || static_cast<long>(w) * h > 16L * 1024 * 1024) return nullptr;
    // Tints are compared after reduction to 8 bits per channel, so colours that differ by less
    // than that share one copy.
    const std::uint32_t argb = toArgbPixel(tint);
    // A counter rather than a time: a higher lastUse means used more recently. Both caches of
    // resized copies draw on it.
    ++m_useClock;
    for (auto& s : m_scaledSurfaces)
        if (s.w == w && s.h == h && s.tint == argb) {
            s.lastUse = m_useClock;
            return s.surface;
        }
    // With blending on, the equal-size blit in resized() would mix the picture into the empty
    // target instead of copying its pixels and alpha.
    SDL_SetSurfaceBlendMode(m_surface, SDL_BLENDMODE_NONE);
    SDL_Surface* dst = resized(m_surface, w, h, m_filter);
    if (!dst) return nullptr;
    if (argb != 0xffffffffu) multiply(dst, argb);
    // Only an opaque picture under an opaque tint can be copied without blending. Run-length
    // encoding comes last, because an encoded surface's pixels can no longer be written directly
    // as multiply() does.
    if (opaque() && (argb >> 24) == 0xff) {
        SDL_SetSurfaceBlendMode(dst, SDL_BLENDMODE_NONE);
    } else {
        SDL_SetSurfaceBlendMode(dst, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceRLE(dst, 1);
    }
    // Makes room before adding, so the list never grows beyond kKeepSizes; the copy unused for
    // longest goes.
    if (m_scaledSurfaces.size() >= kKeepSizes) {
        auto oldest = std::min_element(m_scaledSurfaces.begin(), m_scaledSurfaces.end(),
                                       [](const ScaledSurface& x, const ScaledSurface& y) { return x.lastUse < y.lastUse; });
        SDL_FreeSurface(oldest->surface);
        m_scaledSurfaces.erase(oldest);
    }
    m_scaledSurfaces.push_back({w, h, argb, dst, m_useClock});
    return dst;
}

SDL_Texture* Texture::sdlTextureScaled(SDL_Renderer* renderer, int w, int h) {
    // Must come before the search below: when the renderer has changed, sdlTexture() drops the
    // resized textures of the old one, so what remains in m_scaled belongs to this renderer. It
    // also makes sure the pixels are decoded.
    SDL_Texture* base = sdlTexture(renderer);
    if (!base || w <= 0 || h <= 0) return nullptr;
    if (w == m_surface->w && h == m_surface->h) return base;
    if (w > 8192 || h > 8192 || static_cast<long>(w) * h > 16L * 1024 * 1024) return nullptr;
    ++m_useClock;
    for (auto& s : m_scaled)
        if (s.w == w && s.h == h) {
            s.lastUse = m_useClock;
            return s.texture;
        }
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!dst) return nullptr;
    int rc = m_filter == FilterMode::Point ? SDL_SoftStretch(m_surface, nullptr, dst, nullptr)
                                           : SDL_SoftStretchLinear(m_surface, nullptr, dst, nullptr);
    SDL_Texture* tex = rc == 0 ? SDL_CreateTextureFromSurface(renderer, dst) : nullptr;
    // The surface only carries the pixels to the GPU, so it goes whether or not the upload worked.
    SDL_FreeSurface(dst);
    if (!tex) return nullptr;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    constexpr std::size_t kKeep = 4;
    if (m_scaled.size() >= kKeep) {
        auto oldest = std::min_element(m_scaled.begin(), m_scaled.end(),
                                       [](const Scaled& x, const Scaled& y) { return x.lastUse < y.lastUse; });
        SDL_DestroyTexture(oldest->texture);
        m_scaled.erase(oldest);
    }
    m_scaled.push_back({w, h, tex, m_useClock});
    return tex;
}

std::shared_ptr<Texture> Texture::create(int width, int height, TextureFormat format, bool /*mipmaps*/, FilterMode filter) {
    // The format is only recorded; the surface has the same layout for either value.
    auto t = create(width, height);
    t->m_format = format;
    t->m_filter = filter;
    return t;
}

bool Texture::loadImage(const std::vector<std::uint8_t>& bytes) {
    // Decoding comes first, so a failure leaves the old pixels and their copies in place. Name,
    // filter and format survive a success.
    SDL_Surface* s = decode(bytes, m_name);
    if (!s) return false;
    pixels();  // a picture still in its file is replaced, never decoded over the new one later
    if (m_surface) SDL_FreeSurface(m_surface);
    m_surface = s;
    dropGpuTexture();
    return true;
}

// Coordinates outside the picture are ignored. Here y counts rows from the top of the surface,
// unlike Sprite::rect, which counts from the bottom.
void Texture::setPixel(int x, int y, Color c) {
    if (!pixels() || x < 0 || y < 0 || x >= m_surface->w || y >= m_surface->h) return;
    m_opaque = -1;
    auto* row = static_cast<std::uint8_t*>(m_surface->pixels) + y * m_surface->pitch;
    reinterpret_cast<std::uint32_t*>(row)[x] = toArgbPixel(c);
}

void Texture::fill(Color c) {
    m_opaque = -1;
    if (pixels()) SDL_FillRect(m_surface, nullptr, toArgbPixel(c));
}

void Texture::apply() { dropGpuTexture(); }

std::shared_ptr<Texture> Texture::fromBytes(const std::vector<std::uint8_t>& bytes, std::string name, FilterMode filter) {
    SDL_Surface* s = decode(bytes, name);
    if (!s) return nullptr;
    // The constructor is private, so std::make_shared cannot be used. It also enters the texture
    // in the live set, under the lock since this may run on another thread.
    auto t = std::shared_ptr<Texture>(new Texture());
    t->m_surface = s;
    t->m_name = std::move(name);
    t->m_filter = filter;
    return t;
}

void Texture::releaseDecodingThread() { SDL_TLSCleanup(); }

std::shared_ptr<Texture> Texture::fromFile(const std::filesystem::path& path, FilterMode filter) {
    setUpDecoders();
    SDL_Surface* s = toArgb(IMG_Load(path.c_str()));
    if (!s) {
        spdlog::warn("Picture {} cannot be loaded: {}", path.string(), IMG_GetError());
        return nullptr;
    }
    auto t = std::shared_ptr<Texture>(new Texture());
    t->m_surface = s;
    t->m_name = path.stem().string();
    t->m_filter = filter;
    return t;
}

std::shared_ptr<Texture> Texture::fromFileWhenUsed(const std::filesystem::path& path, FilterMode filter) {
    // The size from the header: the signature, then the IHDR chunk (length, type, width, height).
    unsigned char head[24] = {0};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const bool read = f && std::fread(head, 1, sizeof head, f) == sizeof head;
    if (f) std::fclose(f);
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // PNG stores numbers with the highest byte first: the bytes 00 00 01 00 read as 256, on any
    // machine.
    auto be32 = [&head](int at) {
        return (std::uint32_t(head[at]) << 24) | (std::uint32_t(head[at + 1]) << 16) | (std::uint32_t(head[at + 2]) << 8) |
               std::uint32_t(head[at + 3]);
    };
    const std::uint32_t w = be32(16), h = be32(20);
    // Whatever is unreadable, not a PNG or of an implausible size goes to fromFile, which decodes
    // it now or logs the failure. The width sits at byte 16 and the height at 20, after the 8-byte
    // signature, 4-byte length and 4-byte type.
    if (!read || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0 || w == 0 || h == 0 ||
        w > 65535 || h > 65535)
        return fromFile(path, filter);
    auto t = std::shared_ptr<Texture>(new Texture());
    t->m_pendingFile = path;
    t->m_pendingWidth = static_cast<int>(w);
    t->m_pendingHeight = static_cast<int>(h);
    t->m_name = path.stem().string();
    t->m_filter = filter;
    return t;
}

std::shared_ptr<Texture> Texture::create(int width, int height, std::string name) {
    auto t = std::shared_ptr<Texture>(new Texture());
    // Sizes below 1 are raised to 1, so create(0, 0) gives a 1 x 1 picture.
    t->m_surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32, SDL_PIXELFORMAT_ARGB8888);
    t->m_name = std::move(name);
    return t;
}

Texture::~Texture() {
    {
        // Leaves the live set before anything is freed, so forgetRenderer() cannot reach a texture
        // that is being taken apart.
        std::lock_guard lock(g_liveMutex);
        liveTextures().erase(this);
    }
    dropGpuTexture();
    if (m_surface) SDL_FreeSurface(m_surface);
}

// Resized copies have the old filter baked into their pixels and must be made again. The main
// texture holds the picture unscaled, so changing its scale mode is enough.
void Texture::setFilter(FilterMode f) {
    if (f != m_filter) {
        for (auto& s : m_scaled) SDL_DestroyTexture(s.texture);
        m_scaled.clear();
        for (auto& s : m_scaledSurfaces) SDL_FreeSurface(s.surface);
        m_scaledSurfaces.clear();
    }
    m_filter = f;
    if (m_texture) SDL_SetTextureScaleMode(m_texture, f == FilterMode::Point ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
}

SDL_Texture* Texture::sdlTexture(SDL_Renderer* renderer) {
    if (!pixels() || !renderer) return nullptr;
    if (m_texture && m_textureRenderer == renderer) return m_texture;
    // Copies made for another renderer cannot be used with this one. If creating the texture
    // fails, m_texture stays null and the next call tries again.
    dropGpuTexture();
    m_texture = SDL_CreateTextureFromSurface(renderer, m_surface);
    m_textureRenderer = renderer;
    if (m_texture) {
        // Set explicitly because a new texture takes over its surface's blend mode, and
        // scaledSurface() may have left that at none.
        SDL_SetTextureBlendMode(m_texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(m_texture, m_filter == FilterMode::Point ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    }
    return m_texture;
}

// Reads the surface, so edits show here even before apply(). Outside the picture the answer is
// clear, not an error.
Color Texture::pixel(int x, int y) const {
    if (!pixels() || x < 0 || y < 0 || x >= m_surface->w || y >= m_surface->h) return Color::clear();
    auto* row = static_cast<const std::uint8_t*>(m_surface->pixels) + y * m_surface->pitch;
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    return Color::rgb((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, (p >> 24) & 0xff);
}

std::shared_ptr<Sprite> Sprite::fromTexture(std::shared_ptr<Texture> texture, std::string name, float pixelsPerUnit) {
    auto s = std::make_shared<Sprite>();
    // Reads the texture's name before the pointer is moved away on the next line.
    s->name = name.empty() && texture ? texture->name() : name;
    s->texture = std::move(texture);
    s->pixelsPerUnit = pixelsPerUnit;
    return s;
}

// The whole-texture size is looked up at each call, so it follows a texture that later loads
// another picture, and it does not force a pending file to be decoded.
Rect Sprite::pixelRect() const {
    if (rect.w > 0 && rect.h > 0) return rect;
    return {0, 0, static_cast<float>(texture ? texture->width() : 0), static_cast<float>(texture ? texture->height() : 0)};
}

// A 256 x 128 picture at 100 pixels per unit measures 2.56 x 1.28 world units.
Vec2 Sprite::worldSize() const {
    Rect r = pixelRect();
    return {r.w / pixelsPerUnit, r.h / pixelsPerUnit};
}

void Resources::setRoot(std::filesystem::path root) {
    g_root = std::move(root);
    // Cache keys are relative to the root, so old entries would otherwise answer for the new
    // folder.
    g_cache.clear();
}

const std::filesystem::path& Resources::root() { return g_root; }

std::filesystem::path Resources::pathOf(const std::string& resourcePath) {
    for (const char* ext : {".png", ".jpg", ".jpeg"}) {
        // The extension is appended, not substituted, so a dot in the resource name is kept. The
        // error_code overload makes an unreadable path count as not found instead of throwing.
        auto p = g_root / (resourcePath + ext);
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    return {};
}

// Callers asking for the same path share one Texture, so a filter change or pixel edit shows for
// all of them. Failures are not cached: a later call looks on disk again.
std::shared_ptr<Texture> Resources::loadTexture(const std::string& resourcePath) {
    if (auto it = g_cache.find(resourcePath); it != g_cache.end()) return it->second;
    auto path = pathOf(resourcePath);
    if (path.empty()) {
        spdlog::warn("Resource '{}' not found under {}", resourcePath, g_root.string());
        return nullptr;
    }
    auto t = Texture::fromFileWhenUsed(path);
    if (t) {
        t->setName(std::filesystem::path(resourcePath).filename().string());
        g_cache[resourcePath] = t;
    }
    return t;
}

// Makes a new Sprite at each call around the shared texture, so its pivot, rect and scale can be
// changed without touching other sprites.
std::shared_ptr<Sprite> Resources::loadSprite(const std::string& resourcePath) {
    auto t = loadTexture(resourcePath);
    if (!t) return nullptr;
    return Sprite::fromTexture(t, t->name());
}

// Drops only the cache's own references: textures still held elsewhere live on, while the next
// load of their path makes a separate one.
void Resources::clearCache() { g_cache.clear(); }

}  // namespace engine
