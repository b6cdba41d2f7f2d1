// The frame against SDL's own software renderer: the same lines, rectangles and
// points must light exactly the same pixels in the same colours.
#include <gtest/gtest.h>

#include <SDL.h>

#include <Arduino.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Draws one fixed list of lines, outlined and filled rectangles and points twice: on a
// DisplayCompat frame and on SDL's software renderer under the dummy video driver. It then
// compares the two pictures pixel by pixel. Both sides widen each colour through sdlSetColor565,
// so they paint the same RGB bytes. The first test draws each shape alone on freshly cleared
// surfaces, so a mismatch points at one shape. The second draws the whole list in order, so it
// also checks that overlapping shapes paint over each other alike.
constexpr int W = 800;
constexpr int H = 480;

// For Line, a, b, c, d are the two endpoints; for Rect and Fill they are x, y, width and height;
// Point reads only a and b.
struct Shape {
  enum Kind { Line, Rect, Fill, Point } kind;
  int a, b, c, d;
  uint16_t color;
};

// The list order matters in the whole-picture test: later shapes paint over earlier ones on both
// sides.
const Shape kShapes[] = {
    // Lines in all eight octants, steep and flat, and single points.
    {Shape::Line, 100, 100, 300, 160, 0xF800}, {Shape::Line, 100, 100, 160, 300, 0x07E0},
    {Shape::Line, 300, 160, 100, 100, 0x001F}, {Shape::Line, 160, 300, 100, 100, 0xFFE0},
    {Shape::Line, 400, 100, 200, 170, 0x8410}, {Shape::Line, 400, 100, 330, 330, 0x07FF},
    {Shape::Line, 200, 170, 400, 100, 0xF81F}, {Shape::Line, 330, 330, 400, 100, 0x4208},
    {Shape::Line, 10, 400, 790, 401, 0xFFFF},  {Shape::Line, 500, 20, 503, 470, 0x1234},
    {Shape::Line, 600, 50, 700, 150, 0xABCD},  {Shape::Line, 700, 50, 600, 150, 0x5555},
    {Shape::Line, 50, 50, 50, 50, 0xFFFF},     {Shape::Line, 20, 30, 420, 30, 0xC618},
    {Shape::Line, 25, 35, 25, 335, 0x39E7},
    // Lines that leave the surface are clipped the way the renderer clips them.
    {Shape::Line, -100, -50, 900, 530, 0xF800}, {Shape::Line, 850, -20, -30, 460, 0x07E0},
    {Shape::Line, 400, -300, 420, 900, 0x001F}, {Shape::Line, -500, 200, 1300, 260, 0xFFE0},
    {Shape::Line, -10, 100, 810, 100, 0x07FF},  {Shape::Line, 700, -10, 700, 490, 0xF81F},
    {Shape::Line, 900, 100, 950, 300, 0xFFFF},  {Shape::Line, 790, 470, 1200, 900, 0x8410},
    {Shape::Line, -3, 5, 7, -8, 0x1234},
    // Rectangles, outlined and filled, inside and across the edges.
    {Shape::Rect, 120, 200, 200, 100, 0xF800},  {Shape::Fill, 140, 220, 50, 40, 0x07E0},
    {Shape::Rect, 5, 5, 1, 1, 0xFFFF},          {Shape::Rect, 8, 8, 1, 9, 0xFFFF},
    {Shape::Rect, 12, 8, 9, 1, 0xFFFF},         {Shape::Rect, 760, 440, 100, 100, 0x001F},
    {Shape::Fill, -20, 300, 60, 60, 0xFFE0},    {Shape::Fill, 780, -10, 40, 40, 0x07FF},
    {Shape::Rect, -5, -5, 30, 30, 0xF81F},      {Shape::Fill, 300, 300, 1, 1, 0xABCD},
    // Points, the last ones outside.
    {Shape::Point, 0, 0, 0, 0, 0xFFFF},         {Shape::Point, 799, 479, 0, 0, 0xF800},
    {Shape::Point, 450, 250, 0, 0, 0x07E0},     {Shape::Point, -1, 10, 0, 0, 0xFFFF},
    {Shape::Point, 800, 10, 0, 0, 0xFFFF},      {Shape::Point, 10, 480, 0, 0, 0xFFFF},
};

void drawOnFrame(DisplayCompat& d, const Shape& s) {
  switch (s.kind) {
    case Shape::Line: d.drawLine(s.a, s.b, s.c, s.d, s.color); break;
    case Shape::Rect: d.drawRect(s.a, s.b, s.c, s.d, s.color); break;
    case Shape::Fill: d.fillRect(s.a, s.b, s.c, s.d, s.color); break;
    case Shape::Point: d.drawPixel(s.a, s.b, s.color); break;
  }
}

// Splits the widened 32-bit pixel into its red, green and blue bytes with full alpha; for example
// 0xF800 becomes 255, 0, 0.
void drawOnRenderer(SDL_Renderer* r, const Shape& s) {
  const uint32_t p = sdlSetColor565(s.color);
  SDL_SetRenderDrawColor(r, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, 0xFF);
  // Built for every kind, but only the Rect and Fill cases read it.
  const SDL_Rect rect = {s.a, s.b, s.c, s.d};
  switch (s.kind) {
    case Shape::Line: SDL_RenderDrawLine(r, s.a, s.b, s.c, s.d); break;
    case Shape::Rect: SDL_RenderDrawRect(r, &rect); break;
    case Shape::Fill: SDL_RenderFillRect(r, &rect); break;
    case Shape::Point: SDL_RenderDrawPoint(r, s.a, s.b); break;
  }
}

class RendererDiffTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before SDL_Init so the dummy driver is chosen and no real window opens; the software
    // renderer still draws in memory, so its pixels can be read back.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("diff", 0, 0, W, H, 0);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
  }
  // Runs even when an assertion in SetUp stopped early, so each handle is destroyed only if it was
  // created.
  void TearDown() override {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // Draws each shape on both sides and counts the pixels that differ.
  int differingPixels(const std::function<void(DisplayCompat&)>& onFrame,
                      const std::function<void(SDL_Renderer*)>& onRenderer) {
    // Both sides start from black: fillScreen(0x0000) and a clear with 0, 0, 0. Without this,
    // pixels a shape leaves alone would differ.
    DisplayCompat frame;
    frame.fillScreen(0x0000);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0xFF);
    SDL_RenderClear(renderer_);
    onFrame(frame);
    onRenderer(renderer_);
    std::vector<uint32_t> rendered(W * H);
    // The pitch is 4 bytes per ARGB8888 pixel times 800 pixels per row; a null rectangle reads the
    // whole target.
    EXPECT_EQ(SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, rendered.data(),
                                   W * 4),
              0)
        << SDL_GetError();
    int differing = 0;
    // The frame's widened pixels carry 0xFF in the top byte, so OR-ing that into each read-back
    // pixel makes the comparison look only at the colour bytes.
    for (int i = 0; i < W * H; ++i) differing += (rendered[i] | 0xFF000000u) != frame.frameData()[i];
    return differing;
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

// Each shape is compared on its own; the message prints its kind number and its four values.
TEST_F(RendererDiffTest, EachShapeLightsTheSamePixels) {
  for (const Shape& s : kShapes) {
    const int differing = differingPixels([&](DisplayCompat& d) { drawOnFrame(d, s); },
                                          [&](SDL_Renderer* r) { drawOnRenderer(r, s); });
    EXPECT_EQ(differing, 0) << "shape " << int(s.kind) << " " << s.a << "," << s.b << ","
                            << s.c << "," << s.d;
  }
}

// One mismatch count over the whole list; a zero also needs the overdraw order to match.
TEST_F(RendererDiffTest, AWholePictureOfOverlappingShapesIsIdentical) {
  const int differing = differingPixels(
      [](DisplayCompat& d) {
        for (const Shape& s : kShapes) drawOnFrame(d, s);
      },
      [](SDL_Renderer* r) {
        for (const Shape& s : kShapes) drawOnRenderer(r, s);
      });
  EXPECT_EQ(differing, 0);
}

}  // namespace
