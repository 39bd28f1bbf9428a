#pragma once
// The SDL types the engine's headers name, declared without SDL's own headers (which pull in a
// large part of the C library and the CPU intrinsics). Sources that use them include <SDL.h>.
struct SDL_FPoint;
struct SDL_FRect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;
union SDL_Event;
