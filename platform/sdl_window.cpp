// The display window: SDL window, renderer, streaming texture and the event pumps.
#include <SDL.h>
#include <SDL_syswm.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>

#include "desktop_process.h"
#include "desktop_touch_input.h"
#include "desktop_trace.h"
#include "desktop_window.h"
#include "display_compat.h"

namespace {

constexpr int W = DisplayCompat::kWidth;
constexpr int H = DisplayCompat::kHeight;

SDL_Window* gWindow = nullptr;
SDL_Renderer* gRenderer = nullptr;
SDL_Texture* gTexture = nullptr;
bool gFailed = false;
bool gRepaintRequested = false;
bool gAccelerated = false;
// The X11 connection the events arrive on; null under other video drivers.
Display* gXDisplay = nullptr;

bool failStartUp(const char* what) {
  desktopTrace("[DESKTOP][FATAL] %s failed: %s\n", what, SDL_GetError());
  gFailed = true;
  gDesktopRunning = false;
  return false;
}

bool acceleratedRendererRequested() {
  const char* value = std::getenv("QUORREL_DESKTOP_ACCEL");
  return value && std::strcmp(value, "0") != 0;
}

// Whether the window can have anything to say: events SDL or Xlib hold
// already, or bytes waiting on the X connection. A pump asks the X server
// several times even when nothing came, and the touch reads pump too, so an
// idle turn would cost a handful of system calls for nothing.
bool eventsMayWait() {
  if (!gXDisplay) return true;  // other video drivers: always pump
  if (desktopWindowEventsQueued()) return true;
  pollfd connection = {ConnectionNumber(gXDisplay), POLLIN, 0};
  return poll(&connection, 1, 0) != 0;
}

// One pass over the waiting events; `raw` selects the rules of the SDL event loop.
void pumpEvents(bool raw) {
  if (!eventsMayWait()) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        gDesktopRunning = false;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          gDesktopRunning = false;
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_RESTORED ||
                   event.window.event == SDL_WINDOWEVENT_SHOWN ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          // The window lost its picture; an unchanged frame is never sent on its own.
          gRepaintRequested = true;
        }
        break;
      case SDL_MOUSEMOTION:
        desktopPointerMotion(event.motion.x, event.motion.y, raw);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        desktopPointerButton(event.type == SDL_MOUSEBUTTONDOWN,
                             event.button.button == SDL_BUTTON_LEFT, event.button.x,
                             event.button.y, raw);
        break;
      case SDL_KEYDOWN:
        if (raw && (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_q)) {
          gDesktopRunning = false;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

void desktopPollEventsOnly() {
  if (!gWindow) return;
  if (desktopSdlEventPollingEnabled()) pumpEvents(true);
  else desktopPumpWindowMessages();
}

bool desktopPumpWindowMessages() {
  if (gWindow) pumpEvents(false);
  return desktopRunning();
}

bool desktopWindowOpen() {
  if (gTexture) return true;
  // The process keeps its own SIGINT/SIGTERM handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
    return failStartUp("SDL_Init");
  }
  gWindow = SDL_CreateWindow("Quorrel - Desktop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             W, H, SDL_WINDOW_SHOWN);
  if (!gWindow) return failStartUp("SDL_CreateWindow");
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(gWindow, &info) && info.subsystem == SDL_SYSWM_X11) {
    gXDisplay = info.info.x11.display;
  }

  if (acceleratedRendererRequested()) {
    gRenderer = SDL_CreateRenderer(gWindow, -1, SDL_RENDERER_ACCELERATED);
    gAccelerated = gRenderer != nullptr;
  }
  if (!gRenderer) {
    // Otherwise SDL would show the software picture through a GL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    gRenderer = SDL_CreateRenderer(gWindow, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!gRenderer) return failStartUp("SDL renderer creation");

  gTexture = SDL_CreateTexture(gRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               W, H);
  if (!gTexture) return failStartUp("SDL texture creation");
  // The frame is opaque; blending would only cost time.
  SDL_SetTextureBlendMode(gTexture, SDL_BLENDMODE_NONE);
  desktopTrace("[DESKTOP] SDL renderer ready (%s).\n", gAccelerated ? "accelerated" : "software");
  return true;
}

bool desktopWindowExists() { return gTexture != nullptr; }

bool desktopWindowFailed() { return gFailed; }

bool desktopWindowPresent(const uint32_t* frame, bool rotate180, const DesktopFrameRect& changed) {
  if (!gTexture) return false;
  const DesktopFrameRect part =
      frame ? desktopWindowRectOf(changed, rotate180) : DesktopFrameRect{0, 0, W, H};
  const SDL_Rect rect = {part.x, part.y, part.w, part.h};
  if (frame) {
    // The texture keeps the rest of the picture: only the changed part is uploaded.
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(gTexture, &rect, &pixels, &pitch) != 0) {
      desktopTrace("[DESKTOP][WARN] SDL_LockTexture failed: %s\n", SDL_GetError());
      return false;
    }
    desktopCopyFrameRect(frame, rotate180, changed, static_cast<uint32_t*>(pixels), pitch);
    SDL_UnlockTexture(gTexture);
  }
  if (gAccelerated) {
    // The whole frame every time: an accelerated back buffer is undefined after a present.
    SDL_RenderCopy(gRenderer, gTexture, nullptr, nullptr);
    SDL_RenderPresent(gRenderer);
    return true;
  }
  // The software renderer draws into the window's own surface, which keeps
  // its picture between presents: the part is blitted there and only it is
  // sent to the window, which is all a present of this renderer would do.
  SDL_RenderCopy(gRenderer, gTexture, &rect, &rect);
  SDL_RenderFlush(gRenderer);
  if (SDL_UpdateWindowSurfaceRects(gWindow, &rect, 1) != 0) {
    desktopTrace("[DESKTOP][WARN] SDL_UpdateWindowSurfaceRects failed: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

int desktopWindowEventFd() { return gXDisplay ? ConnectionNumber(gXDisplay) : -1; }

bool desktopWindowEventsQueued() {
  if (!gWindow) return false;
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  // Drawing can read events off the connection into Xlib's queue, where poll() misses them.
  return gXDisplay && XEventsQueued(gXDisplay, QueuedAlready) > 0;
}

bool desktopWindowTakeRepaintRequest() {
  const bool requested = gRepaintRequested;
  gRepaintRequested = false;
  return requested;
}

void desktopWindowShutdown() {
  if (gTexture) SDL_DestroyTexture(gTexture);
  if (gRenderer) SDL_DestroyRenderer(gRenderer);
  if (gWindow) SDL_DestroyWindow(gWindow);
  gTexture = nullptr;
  gRenderer = nullptr;
  gWindow = nullptr;
  gXDisplay = nullptr;
  gAccelerated = false;
  SDL_Quit();
}
