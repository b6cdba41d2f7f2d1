// SDL calls of the window that fail on purpose, a given number of times, with
// no hook in the program: linked into a test program, these definitions stand
// before SDL's own (the executable comes first in the symbol lookup, also
// under the sanitizers' runtimes) and pass every other call through to SDL by
// dlsym(RTLD_NEXT). QUORREL_TEST_FAIL_<function>=N fails the next N calls of
// that function; the count left is written back to the variable.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool failNow(const char* function) {
  const std::string variable = std::string("QUORREL_TEST_FAIL_") + function;
  const char* value = std::getenv(variable.c_str());
  const long left = value ? std::strtol(value, nullptr, 10) : 0;
  if (left <= 0) return false;
  setenv(variable.c_str(), std::to_string(left - 1).c_str(), 1);
  SDL_SetError("%s failed on purpose", function);
  return true;
}

template <typename Function>
Function* sdlOwn(Function*, const char* name) {
  void* found = dlsym(RTLD_NEXT, name);
  if (!found) {
    std::fprintf(stderr, "sdl_call_failures: SDL has no %s\n", name);
    std::abort();
  }
  return reinterpret_cast<Function*>(found);
}

}  // namespace

#define QUORREL_SDL_OWN(name) static auto* const own = sdlOwn(&name, #name)

extern "C" {

SDL_Surface* SDL_GetWindowSurface(SDL_Window* window) {
  QUORREL_SDL_OWN(SDL_GetWindowSurface);
  return failNow("SDL_GetWindowSurface") ? nullptr : own(window);
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
  QUORREL_SDL_OWN(SDL_UpdateWindowSurfaceRects);
  return failNow("SDL_UpdateWindowSurfaceRects") ? -1 : own(window, rects, count);
}

SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
  QUORREL_SDL_OWN(SDL_CreateRenderer);
  return failNow("SDL_CreateRenderer") ? nullptr : own(window, index, flags);
}

int SDL_LockTexture(SDL_Texture* texture, const SDL_Rect* rect, void** pixels, int* pitch) {
  QUORREL_SDL_OWN(SDL_LockTexture);
  return failNow("SDL_LockTexture") ? -1 : own(texture, rect, pixels, pitch);
}

int SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* from, const SDL_Rect* to) {
  QUORREL_SDL_OWN(SDL_RenderCopy);
  return failNow("SDL_RenderCopy") ? -1 : own(renderer, texture, from, to);
}

}  // extern "C"
