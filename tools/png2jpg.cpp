// Build tool: converts PNG pictures to JPEG (flattened on white), used for the pictures that the
// game downloads as ".jpg". Usage: klov-png2jpg IN.png OUT.jpg QUALITY [IN OUT QUALITY ...]
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Each IN, OUT, QUALITY triple is converted on its own, so a picture that fails is reported and
// the rest still run; the exit code is then 1, or 2 for a wrong argument count.
int main(int argc, char** argv) {
    // Two triples give argc 7, and 6 % 3 is 0; argc 6 leaves 2 and is refused.
    if (argc < 4 || (argc - 1) % 3 != 0) {
        std::fprintf(stderr, "usage: %s IN.png OUT.jpg QUALITY [IN OUT QUALITY ...]\n", argv[0]);
        return 2;
    }
    if (IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG) == 0) {
        std::fprintf(stderr, "SDL_image: %s\n", IMG_GetError());
        return 1;
    }
    int status = 0;
    for (int i = 1; i + 2 < argc; i += 3) {
        SDL_Surface* in = IMG_Load(argv[i]);
        if (!in) {
            std::fprintf(stderr, "cannot read %s: %s\n", argv[i], IMG_GetError());
            status = 1;
            continue;
        }
        SDL_Surface* flat = SDL_CreateRGBSurfaceWithFormat(0, in->w, in->h, 32, SDL_PIXELFORMAT_RGB888);
        SDL_FillRect(flat, nullptr, SDL_MapRGB(flat->format, 255, 255, 255));
        // Blending lets a pixel of alpha 0 leave the white untouched; a plain copy would bring
        // over its hidden colour.
        SDL_SetSurfaceBlendMode(in, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(in, nullptr, flat, nullptr);
        const std::string out = argv[i + 1];
        const std::string tmp = out + ".tmp";
        // The rename runs only after a successful save, so a failed encode leaves an existing OUT
        // as it was.
        if (IMG_SaveJPG(flat, tmp.c_str(), std::atoi(argv[i + 2])) != 0 || std::rename(tmp.c_str(), out.c_str()) != 0) {
            std::fprintf(stderr, "cannot write %s: %s\n", out.c_str(), IMG_GetError());
            status = 1;
        }
        SDL_FreeSurface(flat);
        SDL_FreeSurface(in);
    }
    IMG_Quit();
    return status;
}
