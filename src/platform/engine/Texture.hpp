#pragma once
// Pictures: textures decoded from PNG/JPEG bytes or files, and sprites (a texture rectangle with a
// pivot) that know their name. Pixels live in an SDL surface; the GPU texture is made on first draw.
#include "platform/engine/SdlTypes.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.hpp"

namespace engine {

enum class FilterMode { Point, Bilinear };
// The pixel layout asked for at creation; pixels are kept as 32-bit ARGB either way.
enum class TextureFormat { ARGB32, RGBA32 };

class Texture {
public:
    // nullptr (with a log line) when the bytes are not a PNG or JPEG picture. May run on any thread
    // (a large picture is decoded off the main thread); the texture is drawn on the main thread.
    static std::shared_ptr<Texture> fromBytes(const std::vector<std::uint8_t>& bytes, std::string name = {},
                                              FilterMode filter = FilterMode::Bilinear);
    // Frees what decoding keeps for the calling thread; a thread of its own that decoded pictures
    // calls it before it ends.
    static void releaseDecodingThread();
    static std::shared_ptr<Texture> fromFile(const std::filesystem::path& path, FilterMode filter = FilterMode::Bilinear);
    // A PNG file whose pixels are decoded when they are first needed (drawn, read or edited); its
    // size comes from the file's header at once. Screens load many pictures they may never show
    // (a list of every country's flag). A file that is not a PNG is decoded at once, as by fromFile.
    static std::shared_ptr<Texture> fromFileWhenUsed(const std::filesystem::path& path, FilterMode filter = FilterMode::Bilinear);
    // Whether the pixels are decoded (false only for a picture of fromFileWhenUsed not used yet).
    bool decoded() const { return m_pendingFile.empty(); }
    // An empty texture of the given size (transparent black), for generated pictures.
    static std::shared_ptr<Texture> create(int width, int height, std::string name = {});
    // A texture of a size, format and filter (mip maps are not kept) into which bytes are decoded.
    static std::shared_ptr<Texture> create(int width, int height, TextureFormat format, bool mipmaps,
                                           FilterMode filter = FilterMode::Bilinear);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const;
    int height() const;
    const std::string& name() const { return m_name; }
    void setName(std::string n) { m_name = std::move(n); }
    FilterMode filter() const { return m_filter; }
    void setFilter(FilterMode f);
    TextureFormat format() const { return m_format; }
    SDL_Surface* surface() const { return pixels(); }
    // Decodes PNG or JPEG bytes into this texture, which takes the picture's size. False (logged,
    // the texture unchanged) when the bytes cannot be decoded.
    bool loadImage(const std::vector<std::uint8_t>& bytes);
    // Pixel edits for generated pictures; apply() makes the next draw use them.
    void setPixel(int x, int y, Color c);
    void fill(Color c);
    void apply();
    // The texture for this renderer, made on first use (and again when the renderer changes).
    SDL_Texture* sdlTexture(SDL_Renderer* renderer);
    // True when every pixel is fully opaque (such pictures are copied without blending).
    bool opaque() const;
    // The whole picture resized to w × h with this texture's filter, for software renderers, which
    // then copy without scaling. A few sizes are kept; nullptr when the size is out of reach.
    SDL_Texture* sdlTextureScaled(SDL_Renderer* renderer, int w, int h);
    // The same resized picture as a surface for blitting straight onto an off-screen target
    // (run-length encoded, so transparent runs cost nothing), with the tint multiplied in once.
    SDL_Surface* scaledSurface(int w, int h, Color tint = Color::white());
    // Pixel as RGBA (tests, hit checks).
    Color pixel(int x, int y) const;

    // Drops the GPU textures made for a renderer that is going away (the display calls this).
    static void forgetRenderer(SDL_Renderer* renderer);

private:
    Texture();
    void dropGpuTexture();
    // The pixels, decoded first when they are still in the file.
    SDL_Surface* pixels() const {
        if (!m_pendingFile.empty()) decodePending();
        return m_surface;
    }
    void decodePending() const;
    mutable SDL_Surface* m_surface = nullptr;  // ARGB8888
    mutable std::filesystem::path m_pendingFile;  // pixels not decoded yet (fromFileWhenUsed)
    int m_pendingWidth = 0, m_pendingHeight = 0;
    SDL_Texture* m_texture = nullptr;
    SDL_Renderer* m_textureRenderer = nullptr;
    std::string m_name;
    FilterMode m_filter = FilterMode::Bilinear;
    TextureFormat m_format = TextureFormat::ARGB32;
    mutable int m_opaque = -1;  // -1 not known yet
    struct Scaled {
        int w, h;
        SDL_Texture* texture;
        std::uint64_t lastUse;
    };
    std::vector<Scaled> m_scaled;  // made for m_textureRenderer
    struct ScaledSurface {
        int w, h;
        std::uint32_t tint;  // ARGB
        SDL_Surface* surface;
        std::uint64_t lastUse;
    };
    std::vector<ScaledSurface> m_scaledSurfaces;
    std::uint64_t m_useClock = 0;
};

struct Sprite {
    std::shared_ptr<Texture> texture;
    Rect rect;                  // in texture pixels from the bottom-left; empty means the whole texture
    Vec2 pivot{0.5f, 0.5f};     // 0..1 within rect, from the bottom-left
    float pixelsPerUnit = 100;  // world units = pixels / pixelsPerUnit
    std::string name;

    static std::shared_ptr<Sprite> fromTexture(std::shared_ptr<Texture> texture, std::string name = {},
                                               float pixelsPerUnit = 100);
    Rect pixelRect() const;
    Vec2 worldSize() const;  // width and height in world units
};

// The resources folder, read by path without extension ("Sprites/blue"); PNG first, then JPEG.
class Resources {
public:
    static void setRoot(std::filesystem::path root);
    static const std::filesystem::path& root();
    static std::filesystem::path pathOf(const std::string& resourcePath);  // empty when not found
    static std::shared_ptr<Texture> loadTexture(const std::string& resourcePath);
    static std::shared_ptr<Sprite> loadSprite(const std::string& resourcePath);
    static void clearCache();
};

}  // namespace engine
