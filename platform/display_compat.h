#pragma once
// The panel: an 800 x 480 frame in memory, drawn with RGB565 colours and the
// built-in 5 x 7 font. Nothing reaches the window before flush().

#include <cstddef>
#include <cstdint>
#include <vector>

#include "arduino_string.h"

struct DesktopFrameRect;

// RGB565 from 8-bit channels.
uint16_t color565(uint8_t r, uint8_t g, uint8_t b);

// The frame pixel (0xAARRGGBB, alpha 0xFF) that an RGB565 colour becomes:
// each channel widened with integer division, so 0x8410 gives 131, 129, 131.
uint32_t sdlSetColor565(uint16_t c);

class DisplayCompat {
public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 480;

  DisplayCompat();

  // Opens the window on the first call (a failure ends the run with exit code
  // 1); then, and on every later call, clears the frame to black and shows it.
  void init();
  // The frame exists from construction on, so drawing always lands in it;
  // init() clears it, so nothing drawn before init() is ever shown.
  bool ready() const { return true; }
  int16_t width() const { return kWidth; }
  int16_t height() const { return kHeight; }

  // Polls window events; shows the frame when it differs from the one last
  // shown (drawing the same picture again sends nothing), or shows the last
  // one again when the window asks to be repainted. Only the part drawing
  // touched since the last present is compared, and only what changed in it
  // is uploaded and sent.
  void flush();

  // 2 shows the picture turned by 180 degrees (touches are mirrored by the
  // sketch); every other value shows it upright.
  void setRotation(uint8_t rotation);

  void setTextFont(uint8_t font);
  void setTextColor(uint16_t fg, uint16_t bg);
  void setTextDatum(uint8_t datum);

  void fillScreen(uint16_t color);
  void drawPixel(int16_t x, int16_t y, uint16_t color);
  void drawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint16_t color);
  void drawFastHLine(int16_t x, int16_t y, int16_t w, uint16_t color);
  void drawFastVLine(int16_t x, int16_t y, int16_t h, uint16_t color);
  void drawRect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t color);
  void fillRect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t color);
  // Corners stay square: the radius is ignored.
  void drawRoundRect(int16_t x, int16_t y, int16_t w, int16_t h, int16_t radius, uint16_t color);
  void fillRoundRect(int16_t x, int16_t y, int16_t w, int16_t h, int16_t radius, uint16_t color);
  // 90 points, one every 4 degrees: large circles show gaps.
  void drawCircle(int16_t cx, int16_t cy, int16_t r, uint16_t color);
  void fillCircle(int16_t cx, int16_t cy, int16_t r, uint16_t color);
  void pushImage(int16_t x, int16_t y, int16_t w, int16_t h, const uint16_t* data);

  // Draws the text on a filled background box; returns its width in pixels.
  // The text is UTF-8, shown as spelledText() spells it.
  int16_t drawString(const String& text, int16_t x, int16_t y);
  // One glyph cell per letter of spelledText(), as drawString draws it.
  int16_t textWidth(const String& text) const;
  // The letters the panel shows for a UTF-8 text, the one rule for what the
  // font lacks: German ä ö ü ß as "ae" "oe" "ue" "ss" (upper case in an
  // upper-case word, "Ae" for a capital before small letters), every other
  // Latin letter with a mark its base letter, any other character without a
  // glyph, and each broken sequence, one "?".
  static String spelledText(const String& text);
  // Where the character that begins at byte i ends, by the same rule: past a
  // whole sequence, or past a broken one, which shows as one "?". Never past
  // the text; its length when i is at or past the end. Cutting a text only
  // at these places keeps every character before the cut as it was.
  static size_t characterEnd(const String& text, size_t i);

  int fontScale() const;
  int glyphW() const { return 6 * fontScale(); }
  int glyphH() const { return 7 * fontScale(); }
  void drawGlyphBitmap(char c, int x, int y, uint16_t color);
  // The 7 row bytes (top first, bit 4 = left column) of a byte's glyph.
  static const uint8_t* glyphRows(char c);

  // Read-only view of the frame for tests: 0xAARRGGBB pixels, row by row.
  const uint32_t* frameData() const { return frame_.data(); }
  // The pixel at (x, y); 0 outside the surface.
  uint32_t framePixel(int x, int y) const;

private:
  // What changed inside the part drawing touched since the last present
  // (w 0: nothing); the whole frame when the window's picture is not known.
  DesktopFrameRect changedSinceShown() const;
  // Uploads that part and keeps it as shown.
  void present(const DesktopFrameRect& changed);
  // Notes that drawing reached the box (already clipped to the surface).
  void touch(int x0, int y0, int x1, int y1) {
    touchedLeft_ = x0 < touchedLeft_ ? x0 : touchedLeft_;
    touchedTop_ = y0 < touchedTop_ ? y0 : touchedTop_;
    touchedRight_ = x1 > touchedRight_ ? x1 : touchedRight_;
    touchedBottom_ = y1 > touchedBottom_ ? y1 : touchedBottom_;
  }
  void forgetTouched();
  void fillSpan(int x0, int x1, int y, uint32_t pixel);
  void fillBox(int x, int y, int w, int h, uint32_t pixel);
  void plot(int x, int y, uint32_t pixel);

  uint8_t datum_ = 0;
  uint8_t font_ = 2;
  uint8_t textSize_ = 1;
  uint16_t fg_ = 0xFFFF;
  uint16_t bg_ = 0x0000;
  bool rotated_ = false;
  std::vector<uint32_t> frame_;
  // The frame as the window last got it (empty: unknown) and how it was turned.
  std::vector<uint32_t> shown_;
  bool shownRotated_ = false;
  // The box drawing reached since the last present (left > right: none).
  int touchedLeft_ = 0;
  int touchedTop_ = 0;
  int touchedRight_ = kWidth - 1;
  int touchedBottom_ = kHeight - 1;
};

extern DisplayCompat tft;
