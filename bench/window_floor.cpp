// The floor for a marquee step: a window of the program's size that changes
// the status note's box every 230 ms and does nothing else, on the program's
// default road (the pixels written into SDL's window surface, only the box
// sent, no renderer). What it and its X server spend is the least such a step
// can cost; the window benchmark sets the program's step beside it.
#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

#include <poll.h>

#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 800;
constexpr int kHeight = 480;
// The status note's box on the live page, and the marquee's pace.
constexpr SDL_Rect kBox = {209, 321, 154, 14};
constexpr auto kStep = std::chrono::milliseconds(230);

// Stripes that move one pixel a step, so every step changes the whole box as a scrolling note does.
void drawBox(SDL_Surface* surface, int step) {
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  for (int y = 0; y < kBox.h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + (kBox.y + y) * surface->pitch);
    for (int x = 0; x < kBox.w; ++x) {
      const bool ink = ((x + step) / 3 + y / 4) % 3 == 0;
      row[kBox.x + x] = SDL_MapRGB(surface->format, ink ? 240 : 20, ink ? 240 : 30, ink ? 240 : 60);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

// Takes what the window has to say; false once it was closed.
bool pump(Display* display) {
  pollfd connection{display ? ConnectionNumber(display) : -1, POLLIN, 0};
  // Sending can read events into Xlib's queue, where poll() misses them.
  if (display && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) && XEventsQueued(display, QueuedAlready) == 0 &&
      poll(&connection, 1, 0) == 0) {
    return true;
  }
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) return false;
  }
  return true;
}

}  // namespace

int main(int, char**) {
  // As the program sets it: SDL's X11 shared-memory framebuffer, not a GL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SIGTERM ends it at once; SDL's handler would only queue a quit that nothing pumps.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "floor: SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("Quorrel - Window floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kWidth, kHeight, SDL_WINDOW_SHOWN);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface || surface->format->BytesPerPixel != 4) {
    std::fprintf(stderr, "floor: no 32-bit window surface: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  Display* display =
      SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.display : nullptr;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 20, 30, 60));
  drawBox(surface, 0);
  SDL_UpdateWindowSurface(window);
  std::printf("floor: stepping\n");
  std::fflush(stdout);
  auto next = Clock::now() + kStep;
  for (int step = 1;; ++step) {
    for (;;) {
      if (!pump(display)) return 0;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
      if (left <= 0) break;
      if (!display) {
        SDL_Delay(static_cast<Uint32>(left));
        continue;
      }
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      poll(&connection, 1, static_cast<int>(left));
    }
    next += kStep;
    drawBox(surface, step);
    if (SDL_UpdateWindowSurfaceRects(window, &kBox, 1) != 0) {
      std::fprintf(stderr, "floor: SDL_UpdateWindowSurfaceRects failed: %s\n", SDL_GetError());
      return 1;
    }
  }
}
