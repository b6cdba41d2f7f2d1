// What the value boxes' marquee texts show, and the steps that move them.
#include "ui/marquee_field.h"

#include <vector>

namespace {

// What each box's marquee field shows, as last drawn, by box.
struct ShownField {
  MarqueeField field;
  String frame;
};
std::vector<ShownField> shownFields;

ShownField* shownIn(int boxX, int boxY) {
  for (ShownField& s : shownFields) {
    if (s.field.boxX == boxX && s.field.boxY == boxY) return &s;
  }
  return nullptr;
}

String marqueeFrameOf(const MarqueeField& f, const String& value) {
  tft.setTextFont(f.font);
  return scrollingTextFrameInCurrentFont(value, f.clear.w);
}

void drawMarqueeFrame(const MarqueeField& f, const String& frame) {
  tft.setTextDatum(3);
  tft.setTextColor(f.fg, f.bg);
  tft.drawString(frame, int16_t(f.textX), int16_t(f.textY));
  tft.setTextDatum(0);
}

}  // namespace

bool MarqueeField::sameAs(const MarqueeField& o) const {
  return boxX == o.boxX && boxY == o.boxY && clear.x == o.clear.x && clear.y == o.clear.y && clear.w == o.clear.w &&
         clear.h == o.clear.h && textX == o.textX && textY == o.textY && font == o.font && fg == o.fg && bg == o.bg &&
         besideColor == o.besideColor && beside == o.beside;
}

void drawMarqueeField(const MarqueeField& field, const String& value) {
  tft.fillRect(int16_t(field.clear.x), int16_t(field.clear.y), int16_t(field.clear.w), int16_t(field.clear.h),
               field.bg);
  const String frame = marqueeFrameOf(field, value);
  drawMarqueeFrame(field, frame);
  ShownField* shown = shownIn(field.boxX, field.boxY);
  if (shown) {
    *shown = {field, frame};
  } else {
    shownFields.push_back({field, frame});
  }
}

bool stepMarqueeField(const MarqueeField& field, const String& value) {
  // Asked even when nothing is drawn: a moving frame keeps the marquee ticking.
  const String frame = marqueeFrameOf(field, value);
  ShownField* shown = shownIn(field.boxX, field.boxY);
  if (!shown || !shown->field.sameAs(field)) return false;
  if (frame == shown->frame) return true;
  // The rest of the cleared rectangle is its background already, and the text
  // beside it stands: only the rows of the text change.
  const int textTop = field.textY - tft.glyphH() / 2;
  const int top = max(field.clear.y, textTop);
  const int bottom = min(field.clear.y + field.clear.h, textTop + tft.glyphH());
  if (bottom > top) {
    tft.fillRect(int16_t(field.clear.x), int16_t(top), int16_t(field.clear.w), int16_t(bottom - top), field.bg);
  }
  drawMarqueeFrame(field, frame);
  shown->frame = frame;
  return true;
}

void forgetMarqueeFields() { shownFields.clear(); }
