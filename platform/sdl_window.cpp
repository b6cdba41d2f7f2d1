// The display window: the SDL window, its surface or a renderer, and the event pumps.
#include <SDL.h>
#include <SDL_syswm.h>

#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "desktop_process.h"
#include "desktop_touch_input.h"
#include "desktop_trace.h"
#include "desktop_window.h"
#include "display_compat.h"

namespace {

constexpr int W = DisplayCompat::kWidth;
constexpr int H = DisplayCompat::kHeight;

SDL_Window* gWindow = nullptr;
// The default road: the frame's changed part written into SDL's window
// surface and sent alone. No renderer may share the window with it.
bool gSurfaceRoad = false;
// The surface as last taken; null when SDL may have made a new one.
SDL_Surface* gSurface = nullptr;
// The accelerated road: a renderer and a streaming texture, the whole frame per present.
SDL_Renderer* gRenderer = nullptr;
SDL_Texture* gTexture = nullptr;
// A renderer that failed a present is not tried again: a texture whose uploads
// keep failing would leave the window black. The next present takes the surface.
bool gRendererFailed = false;
// The picture last sent, as the window shows it: a new surface starts undefined.
std::vector<uint32_t> gShown;
bool gFailed = false;
bool gRepaintRequested = false;
// A failing present is said once, not at every turn.
bool gPresentFailing = false;
// The X11 connection the events arrive on; null under other video drivers.
Display* gXDisplay = nullptr;

// Xlib calls this when the connection to the X server breaks, and ends the
// process when it returns. It runs on the thread that was using the
// connection, never while that thread holds the log (tracing makes no X
// calls), so the trace and the log's close are safe here; SDL is not touched,
// its connection is gone.
int onDisplayLost(Display* display) {
  desktopTraceFatal("[DESKTOP][FATAL] the X display %s was lost; the program ends.\n",
                    DisplayString(display));
  desktopCloseLog();
  _exit(1);
}

bool failStartUp(const char* what) {
  desktopTraceFatal("[DESKTOP][FATAL] %s failed: %s\n", what, SDL_GetError());
  gFailed = true;
  gDesktopRunning = false;
  return false;
}

bool acceleratedRendererRequested() {
  const char* value = std::getenv("QUORREL_DESKTOP_ACCEL");
  return value && std::strcmp(value, "0") != 0;
}

// Whether SDL_VIDEODRIVER, a comma-separated list as SDL reads it, names `driver`.
bool videoDriverAskedFor(const char* driver) {
  const char* item = std::getenv("SDL_VIDEODRIVER");
  const size_t length = std::strlen(driver);
  while (item) {
    const char* end = std::strchr(item, ',');
    const size_t itemLength = end ? static_cast<size_t>(end - item) : std::strlen(item);
    if (itemLength == length && strncasecmp(item, driver, length) == 0) return true;
    item = end ? end + 1 : nullptr;
  }
  return false;
}

// NAME="value", or NAME unset.
std::string describeVariable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(name) + "=\"" + value + "\"" : std::string(name) + " unset";
}

// The display of the Xvfb scripts/run.sh started for this run, when DISPLAY
// still names it; null otherwise.
const char* runScriptXvfb() {
  const char* started = std::getenv("QUORREL_DESKTOP_XVFB_DISPLAY");
  const char* display = std::getenv("DISPLAY");
  if (!started || !*started || !display || std::strcmp(started, display) != 0) return nullptr;
  return started;
}

// Reaching no display, SDL quietly takes a video driver that shows nothing,
// and the program would run unseen: unless that was asked for, the start fails.
bool checkVideoDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) driver = "(none)";
  desktopTrace("[DESKTOP] SDL video driver: %s.\n", driver);
  if (strcasecmp(driver, "offscreen") != 0 && strcasecmp(driver, "dummy") != 0) return true;
  if (videoDriverAskedFor(driver)) {
    desktopTrace(
        "[DESKTOP] the %s video driver, as SDL_VIDEODRIVER asks: the window is drawn, "
        "but nothing is shown.\n",
        driver);
    return true;
  }
  const std::string display = describeVariable("DISPLAY");
  const std::string wayland = describeVariable("WAYLAND_DISPLAY");
  const char* runXvfb = runScriptXvfb();
  if (runXvfb) {
    desktopTraceFatal(
        "[DESKTOP][FATAL] SDL reached no display and took its %s video driver, which shows "
        "nothing (%s, %s). The Xvfb that scripts/run.sh started on %s was not reached.\n",
        driver, display.c_str(), wayland.c_str(), runXvfb);
  } else {
    desktopTraceFatal(
        "[DESKTOP][FATAL] SDL reached no display and took its %s video driver, which shows "
        "nothing (%s, %s). Set DISPLAY (X11) or WAYLAND_DISPLAY to a display server that runs, "
        "or unset both and start with scripts/run.sh, which starts Xvfb; "
        "SDL_VIDEODRIVER=offscreen runs the program with no window on purpose.\n",
        driver, display.c_str(), wayland.c_str());
  }
  gFailed = true;
  gDesktopRunning = false;
  return false;
}

bool openSurfaceRoad() {
  SDL_Surface* surface = SDL_GetWindowSurface(gWindow);
  if (!surface) return false;
  gSurface = surface;
  gSurfaceRoad = true;
  // Asked to (SDL_FRAMEBUFFER_ACCELERATION), SDL keeps the surface on a texture
  // of a renderer of its own and sends all of it at every present.
  SDL_RendererInfo info;
  SDL_Renderer* sdlOwn = SDL_GetRenderer(gWindow);
  if (sdlOwn && SDL_GetRendererInfo(sdlOwn, &info) == 0) {
    desktopTrace(
        "[DESKTOP] SDL renderer ready (software): window surface, %s, which SDL puts on a "
        "GL texture of its %s renderer and sends whole at every present "
        "(SDL_FRAMEBUFFER_ACCELERATION).\n",
        SDL_GetPixelFormatName(surface->format->format), info.name);
  } else {
    desktopTrace("[DESKTOP] SDL renderer ready (software): window surface, %s.\n",
                 SDL_GetPixelFormatName(surface->format->format));
  }
  return true;
}

// SDL_RENDER_DRIVER, when set, picks the driver before the flags do.
bool openAcceleratedRoad(Uint32 flags) {
  gRenderer = SDL_CreateRenderer(gWindow, -1, flags);
  if (!gRenderer) return false;
  gTexture =
      SDL_CreateTexture(gRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, W, H);
  if (!gTexture) {
    desktopTrace("[DESKTOP][WARN] SDL texture creation failed: %s\n", SDL_GetError());
    SDL_DestroyRenderer(gRenderer);
    gRenderer = nullptr;
    return false;
  }
  // The frame is opaque; blending would only cost time.
  SDL_SetTextureBlendMode(gTexture, SDL_BLENDMODE_NONE);
  SDL_RendererInfo info;
  const char* name = SDL_GetRendererInfo(gRenderer, &info) == 0 ? info.name : "unknown";
  desktopTrace("[DESKTOP] SDL renderer ready (accelerated): renderer %s.\n", name);
  return true;
}

void destroyAcceleratedRoad() {
  if (gTexture) SDL_DestroyTexture(gTexture);
  if (gRenderer) SDL_DestroyRenderer(gRenderer);
  gTexture = nullptr;
  gRenderer = nullptr;
  gRendererFailed = false;
}

// After a renderer failed. SDL allows no surface beside a renderer on the same
// window, so the renderer goes first. The surface is then new to us, and the
// present sends the whole picture.
void leaveFailedRenderer() {
  desktopTrace("[DESKTOP][WARN] the renderer failed; the window's surface takes over.\n");
  destroyAcceleratedRoad();
  gSurface = nullptr;
  gSurfaceRoad = true;
}

// Writes the part of the picture last sent into the surface, converted where
// the surface's pixels are not the frame's.
bool writeToSurface(SDL_Surface* surface, const SDL_Rect& part) {
  SDL_Rect clip = {0, 0, surface->w, surface->h};
  SDL_Rect inside;
  if (!SDL_IntersectRect(&part, &clip, &inside)) return true;  // the window is smaller
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  const uint32_t* from = gShown.data() + static_cast<size_t>(inside.y) * W + inside.x;
  uint8_t* to = static_cast<uint8_t*>(surface->pixels) +
                static_cast<size_t>(inside.y) * surface->pitch +
                static_cast<size_t>(inside.x) * surface->format->BytesPerPixel;
  const SDL_PixelFormat* f = surface->format;
  bool written = true;
  if (f->BytesPerPixel == 4 && f->Rmask == 0xFF0000u && f->Gmask == 0xFF00u && f->Bmask == 0xFFu) {
    // The frame's own layout; the unused byte is the frame's opaque alpha.
    for (int row = 0; row < inside.h; ++row) {
      std::memcpy(to + static_cast<size_t>(row) * surface->pitch,
                  from + static_cast<size_t>(row) * W,
                  static_cast<size_t>(inside.w) * sizeof(uint32_t));
    }
  } else {
    written = SDL_ConvertPixels(inside.w, inside.h, SDL_PIXELFORMAT_ARGB8888, from,
                                W * static_cast<int>(sizeof(uint32_t)), f->format, to,
                                surface->pitch) == 0;
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return written;
}

// Sends `part` of the picture last sent through the window's surface. A
// surface SDL made anew (a size change, or one SDL says is invalid) gets the
// whole picture.
bool presentThroughSurface(SDL_Rect part) {
  const SDL_Rect whole = {0, 0, W, H};
  for (int attempt = 0; attempt < 2; ++attempt) {
    SDL_Surface* surface = SDL_GetWindowSurface(gWindow);
    if (!surface) return false;
    if (surface != gSurface) part = whole;
    gSurface = surface;
    if (!writeToSurface(surface, part)) return false;
    if (SDL_UpdateWindowSurfaceRects(gWindow, &part, 1) == 0) return true;
    // The surface went stale under us: take it again, once.
    gSurface = nullptr;
    part = whole;
  }
  return false;
}

// Uploads `part` of the picture last sent to the texture, which keeps the
// rest, and presents the whole of it: a renderer's back buffer is undefined
// after a present.
bool presentThroughRenderer(const SDL_Rect& part) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(gTexture, &part, &pixels, &pitch) != 0) return false;
  for (int row = 0; row < part.h; ++row) {
    std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<size_t>(row) * pitch,
                gShown.data() + static_cast<size_t>(part.y + row) * W + part.x,
                static_cast<size_t>(part.w) * sizeof(uint32_t));
  }
  SDL_UnlockTexture(gTexture);
  if (SDL_RenderCopy(gRenderer, gTexture, nullptr, nullptr) != 0) return false;
  SDL_RenderPresent(gRenderer);
  return true;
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
          // After a size change SDL makes the surface anew, with nothing in it.
          if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) gSurface = nullptr;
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
  if (desktopWindowExists()) return true;
  // The process keeps its own SIGINT/SIGTERM handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
    return failStartUp("SDL_Init");
  }
  if (!checkVideoDriver()) return false;
  gWindow = SDL_CreateWindow("Quorrel - Desktop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             W, H, SDL_WINDOW_SHOWN);
  if (!gWindow) return failStartUp("SDL_CreateWindow");
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(gWindow, &info) && info.subsystem == SDL_SYSWM_X11) {
    gXDisplay = info.info.x11.display;
    XSetIOErrorHandler(onDisplayLost);
  }
  gShown.assign(static_cast<size_t>(W) * H, 0xFF000000u);

  // Left to itself SDL would put the window's surface on a GL texture; its
  // own X11 framebuffer sends a part alone. SDL_FRAMEBUFFER_ACCELERATION in
  // the environment still has the last word.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const bool accelerated = acceleratedRendererRequested();
  if (accelerated && openAcceleratedRoad(SDL_RENDERER_ACCELERATED)) return true;
  if (accelerated) {
    desktopTrace("[DESKTOP][WARN] no accelerated renderer (%s); using the window's surface.\n",
                 SDL_GetError());
  }
  if (openSurfaceRoad()) return true;
  if (!accelerated) {
    desktopTrace("[DESKTOP][WARN] SDL gives the window no surface (%s); using a renderer.\n",
                 SDL_GetError());
    if (openAcceleratedRoad(0)) return true;
  }
  return failStartUp("SDL renderer creation");
}

bool desktopWindowExists() { return gSurfaceRoad || gTexture != nullptr; }

bool desktopWindowFailed() { return gFailed; }

bool desktopWindowPresent(const uint32_t* frame, bool rotate180, const DesktopFrameRect& changed) {
  if (!desktopWindowExists()) return false;
  const DesktopFrameRect part =
      frame ? desktopWindowRectOf(changed, rotate180) : DesktopFrameRect{0, 0, W, H};
  const SDL_Rect rect = {part.x, part.y, part.w, part.h};
  if (frame) {
    desktopCopyFrameRect(frame, rotate180, changed,
                         gShown.data() + static_cast<size_t>(part.y) * W + part.x,
                         W * static_cast<int>(sizeof(uint32_t)));
  }
  if (gRendererFailed) leaveFailedRenderer();
  SDL_Rect send = rect;
  bool shown = false;
  if (gSurfaceRoad) {
    shown = presentThroughSurface(send);
    if (!shown && !SDL_GetWindowSurface(gWindow)) {
      // The surface is gone: the whole picture goes by a renderer from now on.
      // Where SDL has none to give (its own holds the window), the surface is
      // asked for again next time.
      if (!gPresentFailing) {
        desktopTrace("[DESKTOP][WARN] the window's surface is gone (%s); trying a renderer.\n",
                     SDL_GetError());
      }
      if (openAcceleratedRoad(0)) {
        gSurfaceRoad = false;
        gSurface = nullptr;
        send = SDL_Rect{0, 0, W, H};
      }
    }
  }
  if (!shown && gTexture) {
    shown = presentThroughRenderer(send);
    gRendererFailed = !shown;
  }
  if (!shown) {
    if (!gPresentFailing) {
      desktopTrace("[DESKTOP][WARN] the window could not be shown: %s\n", SDL_GetError());
    }
    gPresentFailing = true;
    // The next turn tries the whole picture again, also on a page that draws nothing.
    gRepaintRequested = true;
    return false;
  }
  gPresentFailing = false;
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
  destroyAcceleratedRoad();
  if (gWindow) SDL_DestroyWindow(gWindow);
  gWindow = nullptr;
  gSurfaceRoad = false;
  gSurface = nullptr;
  gShown.clear();
  // Other connections of the process keep Xlib's own handler.
  if (gXDisplay) XSetIOErrorHandler(nullptr);
  gXDisplay = nullptr;
  gPresentFailing = false;
  gRepaintRequested = false;
  SDL_Quit();
}
