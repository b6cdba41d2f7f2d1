// Country flags and the images drawn from the storage. Images are drawn a
// row (PNG) or a few pixels (BMP) at a time; none is held whole in memory.
#include "ui/flags.h"

#include "state/globals.h"
#include "state/text_helpers.h"
#include "state/theme.h"
#include "state/theme_palette.h"
#include "ui/widgets.h"

namespace {

// code ":" prefixes "," ... ";" in table order: the first rule with a
// matching prefix wins, not the longest prefix.
const char kCountryRules[] =
    "un:4U;icao:4Y;wmo:C7;no:3Y,JW,JX,LA,LB,LC,LD,LE,LF,LG,LH,LI,LJ,LK,LL,LM,LN;hk:VR;mo:XX;ps:E4;"
    "uk:2,G,M,VP,VQ,VS,ZB,ZC,ZD,ZE,ZF,ZG,ZH,ZI,ZJ,ZN,ZO,ZQ;"
    "de:DA,DB,DC,DD,DE,DF,DG,DH,DI,DJ,DK,DL,DM,DN,DO,DP,DQ,DR,Y2,Y3,Y4,Y5,Y6,Y7,Y8,Y9;"
    "fr:F,HW,HX,HY,TH,TK,TM,TO,TP,TQ,TV,TW,TX;es:EA,EB,EC,ED,EE,EF,EG,EH,AM,AN,AO;it:I;"
    "nl:PA,PB,PC,PD,PE,PF,PG,PH,PI;be:ON,OO,OP,OQ,OR,OS,OT;dk:OU,OV,OW,OX,OY,OZ,5P,5Q,XP;"
    "fi:OH,OF,OG,OI,OJ;at:OE;cz:OK,OL;sk:OM;ch:HB,HE;lu:LX;lt:LY;bg:LZ;md:ER;ee:ES;by:EU,EV,EW;am:EK;"
    "kg:EX;tj:EY;tm:EZ;si:S5;hr:9A;hu:HA,HG;pl:HF,3Z,SN,SO,SP,SQ,SR;ro:YO,YP,YQ,YR;rs:YT,YU;mk:Z3;"
    "ba:E7;me:4O;gr:SV,SW,SX,SY,SZ,J4;tr:TA,TB,TC,YM;sm:T7;pt:CT,CQ,CR,CS,CU;ie:EI,EJ;"
    "ru:UA,UB,UC,UD,UE,UF,UG,UH,UI,RA,RB,RC,RD,RE,RF,RG,RH,RI,RJ,RK,RL,RM,RN,RO,RP,RQ,RR,RS,RT,RU,RV,RW,RX,RY,RZ;"
    "ua:UR,US,UT,UU,UV,UW,UX,UY,UZ,EM,EN,EO;uz:UJ,UK,UL,UM;kz:UN,UO,UP,UQ;"
    "us:K,N,W,AA,AB,AC,AD,AE,AF,AG,AH,AI,AJ,AK,KA,KB,KC,KD,KE,KF,KG,KH,KI,KJ,KK,KL,KM,KN,KO,KP,KQ,KR,KS,KT,KU,KV,KW,KX,KY,KZ,NA,NB,NC,ND,NE,NF,NG,NH,NI,NJ,NK,NL,NM,NN,NO,NP,NQ,NR,NS,NT,NU,NV,NW,NX,NY,NZ,WA,WB,WC,WD,WE,WF,WG,WH,WI,WJ,WK,WL,WM,WN,WO,WP,WQ,WR,WS,WT,WU,WV,WW,WX,WY,WZ;"
    "ca:CF,CG,CH,CI,CJ,CK,CY,CZ,VA,VB,VC,VD,VE,VF,VG,VO,VX,VY,XJ,XK,XL,XM,XN,XO;"
    "mx:XA,XB,XC,XD,XE,XF,XG,XH,XI,4A,4B,4C,6D,6E,6F,6G,6H,6I,6J;ag:V2;bz:V3;kn:V4;gd:J3;lc:J6;dm:J7;"
    "vc:J8;bb:8P;gy:8R;tt:9Y,9Z;bs:C6;cu:CO,CL,CM,T4;pa:HP,HO,H3,H8,H9,3E,3F;aw:P4;cw:PJ;sr:PZ;"
    "cr:TI,TE;gt:TG,TD;ni:YN,H6,H7,HT;hn:HR,HQ;sv:HU,YS;do:HI;ht:HH,4V;"
    "ar:AY,AZ,L2,L3,L4,L5,L6,L7,L8,L9,LO,LP,LQ,LR,LS,LT,LU,LV,LW;bo:CP;uy:CX,CV,CW;ec:HC,HD;"
    "co:HK,HJ,5J,5K;pe:OA,OB,OC,4T;ve:YV,YW,YX,YY,4M;br:PP,PQ,PR,PS,PT,PU,PV,PW,PX,PY,ZV,ZW,ZX,ZY,ZZ;"
    "cl:CA,CB,CC,CD,CE,3G,XQ,XR;py:ZP;bw:A2,8O;mu:3B;gq:3C;fj:3DN;sz:3D;gn:3D,3DN,3X;ly:5A;tz:5H,5I;"
    "lr:5L,5M,6Z,A8,D5,EL;ng:5N,5O;mg:5R,5S,6X;mr:5T;ne:5U;tg:5V;ug:5X;ke:5Y,5Z;sn:6V,6W;ls:7P;mw:7Q;"
    "dz:7R,7T,7U,7V,7W,7X,7Y;et:9E,9F,ET;gh:9G;zm:9I,9J;sl:9L;cd:9O,9P,9Q,9R,9S,9T;bi:9U;rw:9X;gm:C5;"
    "mz:C8,C9;ma:CN,5C,5D,5E,5F,5G;ao:D2,D3;cv:D4;km:D6;dj:J2;sc:S7;za:S8,ZR,ZS,ZT,ZU;st:S9;"
    "eg:SU,SSA,SSB,SSC,SSD,SSE,SSF,SSG,SSH,SSI,SSJ,SSK,SSL,SSM;"
    "sd:SSN,SSO,SSP,SSQ,SSR,SSS,SST,SSU,SSV,SSW,SSX,SSY,SSZ,ST,6T,6U;cm:TJ;cf:TL;cg:TN;ga:TR;"
    "tn:TS,3V;td:TT;ci:TU;bj:TY;ml:TZ;bf:XT;zw:Z2;ss:Z8;az:4J,4K;ge:4L;il:4X,4Z;cy:5B,C4,H2,P3;ye:7O;"
    "sa:7Z,8Z,HZ;kw:9K;np:9N;om:A4;bt:A5;ae:A6;qa:A7;bh:A9;pk:AP,AQ,AR,AS,6P,6Q,6R,6S;"
    "ir:EP,EQ,9B,9C,9D;iq:HN,YI;jo:JY;lb:OD;sy:YK,6C;ps:E4;af:T6,YA;mv:8Q;"
    "in:8T,8U,8V,8W,8X,8Y,AT,AU,AV,AW,VT,VU,VV,VW;my:9M,9W;sg:9V,S6;"
    "cn:B,3H,3I,3J,3K,3L,3M,3N,3O,3P,3Q,3R,3S,3T,3U,BA,BB,BC,BD,BE,BF,BG,BH,BI,BJ,BK,BL,BM,BN,BO,BP,BQ,BR,BS,BT,BU,BV,BW,BX,BY,BZ,XS;"
    "tw:BV;kr:DS,DT,D7,D8,D9,6K,6L,6M,6N,HL;kp:HM,P5,P6,P7,P8,P9;th:E2,HS;"
    "jp:JA,JB,JC,JD,JE,JF,JG,JH,JI,JJ,JK,JL,JM,JN,JO,JP,JQ,JR,JS,7J,7K,7L,7M,7N,8J,8K,8L,8M,8N;"
    "mn:JT,JU,JV;"
    "id:PK,PL,PM,PN,PO,7A,7B,7C,7D,7E,7F,7G,7H,7I,8A,8B,8C,8D,8E,8F,8G,8H,8I,JZ,YB,YC,YD,YE,YF,YG,YH;"
    "bn:V8;kh:XU;vn:XV,3W;la:XW;mm:XY,XZ;pg:P2;to:A3;nr:C2;ck:E5;nu:E6;sb:H4;tv:T2;ki:T3;pw:T8;fm:V6;"
    "mh:V7;vu:YJ;tl:4W;au:AX,VH,VI,VJ,VK,VL,VM,VN,VZ;nz:ZK,ZL,ZM;ws:5W;";

// The state of the one PNG being drawn: the decoder's callbacks reach it here.
PNG pngDecoder;
// pngOpen hands the decoder this object's address as its file handle, so only one PNG can be open
// at a time.
fs::File pngFile;
// Grown by realloc in drawPngInBox and never shrunk; pngLineBufferPixels is its capacity, not the
// current image width.
uint16_t* pngLineBuffer = nullptr;
size_t pngLineBufferPixels = 0;
// Top left of the image on screen and its declared size; pngDraw rejects any row beyond this size.
int16_t pngDrawX = 0;
int16_t pngDrawY = 0;
int16_t pngMaxW = 0;
int16_t pngMaxH = 0;
// Cleared by pngDraw on a rejected row, which turns the whole draw into a failure.
bool pngDecodeOk = false;
// The blend background as given, converted for the line buffer, and split into 8-bit components
// for mixing partly transparent pixels.
uint16_t pngBlendBg565 = 0;
uint16_t pngBlendBg565Buffer = 0;
uint8_t pngBlendBgR = 0;
uint8_t pngBlendBgG = 0;
uint8_t pngBlendBgB = 0;
int pngPixelType = 0;
bool pngHasAlpha = false;

// Sizes above the int32 range are clamped: a longer file reports exactly 0x7FFFFFFF. A failed open
// reports size 0 and a null handle.
void* pngOpen(const char* filename, int32_t* size) {
  pngFile = storageOpen(String(filename), "rb");
  if (!pngFile) {
    *size = 0;
    return nullptr;
  }
  const size_t n = pngFile.size();
  *size = n > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(n);
  return &pngFile;
}

void pngClose(void*) {
  if (pngFile) pngFile.close();
  pngFile = fs::File();
}

int32_t pngRead(PNGFILE*, uint8_t* buffer, int32_t length) {
  if (!pngFile || length <= 0) return 0;
  return int32_t(pngFile.read(buffer, size_t(length)));
}

int32_t pngSeek(PNGFILE*, int32_t position) {
  if (!pngFile || position < 0 || !pngFile.seek(uint32_t(position))) return 0;
  return position;
}

// Called once per decoded row. A row wider than the declared width, or with an index at or past
// the declared height, marks the draw failed, and returning 0 stops the decoder. Pixel type 6
// (RGBA in the PNG standard) with alpha is blended here; other types use the decoder's conversion.
int pngDraw(PNGDRAW* draw) {
  if (!pngLineBuffer || !pngDecodeOk) return 0;
  if (draw->iWidth <= 0 || draw->iWidth > pngMaxW || draw->y >= pngMaxH) {
    pngDecodeOk = false;
    return 0;
  }
  if (pngHasAlpha && pngPixelType == 6 && draw->pPixels) {
    const uint8_t* p = draw->pPixels;
    for (int i = 0; i < draw->iWidth; ++i, p += 4) {
      const uint8_t fa = p[3];
      if (fa == 0) {
        pngLineBuffer[i] = pngBlendBg565Buffer;
      } else if (fa == 255) {
        pngLineBuffer[i] = pngBufferColor565(rgb888To565(p[0], p[1], p[2]));
      } else {
        // Rounded mix: with fa = 128, red 255 over background red 0 gives (255*128 + 127) / 255 =
        // 128. Fully transparent and fully opaque pixels skip this arithmetic.
        const unsigned inv = 255u - fa;
        const uint8_t r = uint8_t((p[0] * fa + pngBlendBgR * inv + 127u) / 255u);
        const uint8_t g = uint8_t((p[1] * fa + pngBlendBgG * inv + 127u) / 255u);
        const uint8_t b = uint8_t((p[2] * fa + pngBlendBgB * inv + 127u) / 255u);
        pngLineBuffer[i] = pngBufferColor565(rgb888To565(r, g, b));
      }
    }
  } else {
    pngDecoder.getLineAsRGB565(draw, pngLineBuffer, 1, 0xFFFFFFFF);
  }
  tft.pushImage(pngDrawX, int16_t(pngDrawY + draw->y), int16_t(draw->iWidth), 1, pngLineBuffer);
  return 1;
}

// The decoder returns 0 on success; on failure the file pngOpen may have opened is closed here.
bool openPng(const char* filename) {
  if (pngDecoder.open(filename, pngOpen, pngClose, pngRead, pngSeek, pngDraw) == 0) return true;
  pngClose(nullptr);
  return false;
}

void closePng() {
  pngDecoder.close();
  pngClose(nullptr);
}

bool readExact(fs::File& f, uint8_t* buf, size_t n) { return f.read(buf, n) == n; }

bool readLe16(fs::File& f, uint16_t& v) {
  uint8_t b[2];
  if (!readExact(f, b, 2)) return false;
  v = uint16_t(b[0] | (b[1] << 8));
  return true;
}

bool readLe32(fs::File& f, uint32_t& v) {
  uint8_t b[4];
  if (!readExact(f, b, 4)) return false;
  v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  return true;
}

// Where the pixel rows lie and how to reach a row counted from the top; rowSize includes the
// padding to a multiple of 4 bytes.
struct BmpLayout {
  uint32_t imageOffset = 0;
  int32_t width = 0;
  int32_t height = 0;  // rows, always positive
  bool topDown = false;
  uint32_t rowSize = 0;
  // Bottom-up files store the top row last: with height 10, display row 0 is stored row 9.
  uint32_t storedRow(int32_t row) const { return uint32_t(topDown ? row : height - 1 - row); }
};

// An uncompressed 24-bit BMP whose pixel rows all lie inside the file. Every
// header read is checked: a short or inconsistent file is refused rather than
// drawn from whatever the reads left behind.
bool readBmpLayout(fs::File& f, BmpLayout& out) {
  uint16_t signature = 0, planes = 0, depth = 0;
  uint32_t fileSize = 0, reserved = 0, offset = 0, headerSize = 0, compression = 0;
  uint32_t rawW = 0, rawH = 0;
  if (!readLe16(f, signature) || signature != 0x4D42) return false;
  if (!readLe32(f, fileSize) || !readLe32(f, reserved) || !readLe32(f, offset)) return false;
  if (!readLe32(f, headerSize) || !readLe32(f, rawW) || !readLe32(f, rawH)) return false;
  if (!readLe16(f, planes) || planes != 1) return false;
  if (!readLe16(f, depth) || !readLe32(f, compression)) return false;
  if (headerSize < 40 || depth != 24 || compression != 0) return false;
  // Width and height are read as signed 32-bit: a negative width is refused, and a negative height
  // means rows are stored top-down. The 0x7FFF cap keeps both within int16 for drawing.
  const int64_t width = int32_t(rawW);
  const int64_t signedH = int32_t(rawH);
  const int64_t height = signedH < 0 ? -signedH : signedH;
  if (width < 1 || height < 1 || width > 0x7FFF || height > 0x7FFF) return false;
  // Example: width 5 needs 15 bytes, padded to 16.
  const uint64_t rowSize = (uint64_t(width) * 3 + 3) & ~uint64_t(3);
  // Pixels must start after the 14-byte file header and the info header.
  if (uint64_t(offset) < 14 + uint64_t(headerSize)) return false;
  if (uint64_t(offset) + rowSize * uint64_t(height) > f.size()) return false;
  out.imageOffset = offset;
  out.width = int32_t(width);
  out.height = int32_t(height);
  out.topDown = signedH < 0;
  out.rowSize = uint32_t(rowSize);
  return true;
}

// The storage in the search order of flag files; "" when none is there.
String searchFlagFile(const String& cc, bool preferLarge) {
  // PNG is tried before BMP, so a small PNG beats a large BMP. Example for "de" preferring large:
  // /flags/de_64.png, /de_64.png, /flags/de.png, /de.png, then the same four with .bmp.
  for (const char* kind : {".png", ".bmp"}) {
    if (preferLarge) {
      for (const char* folder : {"/flags/", "/"}) {
        const String p = String(folder) + cc + "_64" + kind;
        if (storageExistsRemembered(p)) return p;
      }
    }
    for (const char* folder : {"/flags/", "/"}) {
      const String p = String(folder) + cc + kind;
      if (storageExistsRemembered(p)) return p;
    }
  }
  return "";
}

// The last few searches' answers, each good until the storage changes: a page
// redraws the same flag again and again.
struct FlagSearch {
  String code;
  bool preferLarge = false;
  String path;
  // storageGeneration() when the search ran; an entry with another generation is never reused.
  uint32_t generation = 0;
  bool used = false;
};
// Four slots overwritten round robin, oldest first; a search that found nothing is remembered too.
FlagSearch flagSearches[4];
size_t nextFlagSearch = 0;

const FlagSearch* rememberedFlagSearch(const String& cc, bool preferLarge, uint32_t generation) {
  for (const FlagSearch& e : flagSearches) {
    if (e.used && e.generation == generation && e.preferLarge == preferLarge && e.code == cc) return &e;
  }
  return nullptr;
}

// Writes the slot at nextFlagSearch and advances it: after slot 3 the next search overwrites slot
// 0.
void rememberFlagSearch(const String& cc, bool preferLarge, const String& path, uint32_t generation) {
  FlagSearch& e = flagSearches[nextFlagSearch];
  nextFlagSearch = (nextFlagSearch + 1) % (sizeof flagSearches / sizeof flagSearches[0]);
  e.code = cc;
  e.preferLarge = preferLarge;
  e.path = path;
  e.generation = generation;
  e.used = true;
}

// On success the file stays open just after the header fields; callers seek to each row. A bad
// layout closes it.
bool openBmp(const char* filename, fs::File& f, BmpLayout& layout) {
  if (!filename) return false;
  f = storageOpen(String(filename), "rb");
  if (!f) return false;
  if (readBmpLayout(f, layout)) return true;
  f.close();
  return false;
}

// Flags and their sizes are read up to this edge.
bool withinFlagLimit(int width, int height) {
  // Example: 600x400 fails, 512x512 passes.
  return width >= 1 && height >= 1 && width <= 512 && height <= 512;
}

// The open BMP's rows, pixel for pixel, with its top left at (x, y).
bool drawBmpRows(fs::File& f, const BmpLayout& layout, int16_t x, int16_t y) {
  // Pixels are stored blue, green, red, hence p[2] as red below.
  uint8_t block[60];  // 20 pixels
  for (int32_t row = 0; row < layout.height; ++row) {
    if (!f.seek(layout.imageOffset + layout.storedRow(row) * layout.rowSize)) return false;
    int32_t col = 0;
    while (col < layout.width) {
      const int32_t pixels = min<int32_t>(20, layout.width - col);
      if (!readExact(f, block, size_t(pixels) * 3)) return false;
      for (int32_t i = 0; i < pixels; ++i, ++col) {
        const uint8_t* p = block + i * 3;
        tft.drawPixel(int16_t(x + col), int16_t(y + row), rgb888To565(p[2], p[1], p[0]));
      }
    }
  }
  return true;
}

// The open BMP sampled nearest-neighbour to drawW x drawH, each source row read once.
bool drawBmpScaledRows(fs::File& f, const BmpLayout& layout, int16_t x, int16_t y, int16_t drawW, int16_t drawH) {
  // One heap row of rowSize bytes, padding included, freed on every return path.
  uint8_t* row = static_cast<uint8_t*>(malloc(layout.rowSize));
  if (!row) return false;
  int32_t lastSourceRow = -1;
  for (int32_t dy = 0; dy < drawH; ++dy) {
    // Nearest neighbour by integer division. Example: 40 source rows drawn as 20 read row 2*dy;
    // when enlarging, consecutive dy share a source row and the read is skipped.
    const int32_t sourceRow = dy * layout.height / drawH;
    if (sourceRow != lastSourceRow) {
      if (!f.seek(layout.imageOffset + layout.storedRow(sourceRow) * layout.rowSize) ||
          !readExact(f, row, layout.rowSize)) {
        free(row);
        return false;
      }
      lastSourceRow = sourceRow;
    }
    for (int32_t dx = 0; dx < drawW; ++dx) {
      const uint8_t* p = row + 3 * (dx * layout.width / drawW);
      tft.drawPixel(int16_t(x + dx), int16_t(y + dy), rgb888To565(p[2], p[1], p[0]));
    }
  }
  free(row);
  return true;
}

// Draws a PNG that fits the box: its top left at (x, y), or centred in the box
// (a flag, also held to the flag limit). The file is opened once.
bool drawPngInBox(const char* filename, int x, int y, int boxW, int boxH, uint16_t bg565, bool centred) {
  // The blend globals are set before openPng because pngDraw reads them; pngDecodeOk starts true
  // and only pngDraw clears it.
  if (!filename || boxW < 1 || boxH < 1) return false;
  pngDecodeOk = true;
  pngBlendBg565 = bg565;
  pngBlendBg565Buffer = pngBufferColor565(bg565);
  rgb565To888Components(bg565, pngBlendBgR, pngBlendBgG, pngBlendBgB);
  pngPixelType = 0;
  pngHasAlpha = false;
  if (!openPng(filename)) return false;
  pngPixelType = pngDecoder.getPixelType();
  pngHasAlpha = pngDecoder.hasAlpha();
  const int width = pngDecoder.getWidth();
  const int height = pngDecoder.getHeight();
  // Images larger than the box are refused, never scaled; centred draws must also pass the
  // 512-pixel flag limit.
  if (width < 1 || height < 1 || width > boxW || height > boxH || (centred && !withinFlagLimit(width, height))) {
    closePng();
    return false;
  }
  // Example: a 48-pixel-wide image in a 64-pixel box starts 8 px in.
  pngDrawX = int16_t(centred ? x + (boxW - width) / 2 : x);
  pngDrawY = int16_t(centred ? y + (boxH - height) / 2 : y);
  pngMaxW = int16_t(width);
  pngMaxH = int16_t(height);
  // On realloc failure the old buffer and its recorded capacity stay as they were, and the draw
  // fails without decoding.
  if (pngLineBufferPixels < size_t(width)) {
    uint16_t* grown = static_cast<uint16_t*>(realloc(pngLineBuffer, size_t(width) * 2));
    if (!grown) {
      closePng();
      return false;
    }
    pngLineBuffer = grown;
    pngLineBufferPixels = size_t(width);
  }
  // Rows arrive through pngDraw during decode; success needs both a 0 return and no row rejected
  // by pngDraw.
  const int rc = pngDecoder.decode(nullptr, 0);
  closePng();
  return rc == 0 && pngDecodeOk;
}

}  // namespace

// Scans kCountryRules rule by rule and prefix by prefix against the start of the normalised,
// upper-cased call; the first hit in table order returns its code, cut to 5 characters. Example: a
// call beginning with G matches no earlier rule and hits the uk rule's G.
String countryCodeFromCallsign(const String& cs) {
  String c = normalizeHamCallsign(cs);
  c.toUpperCase();
  if (c.length() == 0) return "";
  const char* text = c.c_str();
  const size_t textLen = c.length();
  const char* rule = kCountryRules;
  while (*rule) {
    const char* codeEnd = strchr(rule, ':');
    if (!codeEnd) break;
    const char* ruleEnd = strchr(codeEnd, ';');
    if (!ruleEnd) break;
    const char* prefix = codeEnd + 1;
    while (prefix < ruleEnd) {
      const char* prefixEnd = prefix;
      while (prefixEnd < ruleEnd && *prefixEnd != ',') ++prefixEnd;
      const size_t prefixLen = size_t(prefixEnd - prefix);
      // Empty prefixes, as between two commas, never match; the call must be at least as long as
      // the prefix.
      if (prefixLen > 0 && textLen >= prefixLen && memcmp(text, prefix, prefixLen) == 0) {
        const size_t codeLen = size_t(codeEnd - rule);
        return String(rule).substring(0, codeLen < 5 ? codeLen : 5);
      }
      prefix = prefixEnd + 1;
    }
    rule = ruleEnd + 1;
  }
  return "";  // no country rather than someone else's
}

// The code is used exactly as given. Remembered answers, misses included, hold only for the
// storage generation read here.
String flagExistingPathForCode(const String& cc, bool preferLarge) {
  if (cc.length() == 0) return "";
  const uint32_t generation = storageGeneration();
  if (const FlagSearch* remembered = rememberedFlagSearch(cc, preferLarge, generation)) return remembered->path;
  const String path = searchFlagFile(cc, preferLarge);
  rememberFlagSearch(cc, preferLarge, path, generation);
  return path;
}

// So " DE " and "de" share one search and one remembered entry.
String flagFilePathFromCode(const String& code, bool preferLarge) {
  String cc = trimSafe(code);
  cc.toLowerCase();
  return flagExistingPathForCode(cc, preferLarge);
}

// Smaller size preferred, PNG before BMP as in searchFlagFile, so the path returned may end in
// .png.
String flagBmpPathFromCode(const String& code) { return flagFilePathFromCode(code, false); }

bool flagPathIsPng(const String& path) {
  String p = path;
  p.toLowerCase();
  return p.endsWith(".png");
}

// Always 64: min(80, 64) is 64, already within 24..64.
int responsiveFlagIconSize() { return constrain(min(80, 64), 24, 64); }

// BMPs shrink to fit and keep their aspect, but never grow. Example: 96x64 in a 48x48 box gives
// scale 0.5, a 48x32 image drawn 8 px below y.
bool drawFlagFileCentered(const String& path, int x, int y, int w, int h, uint16_t bg565) {
  if (path.length() == 0 || w < 1 || h < 1) return false;
  // PNG flags are never scaled.
  if (flagPathIsPng(path)) return drawPngInBox(path.c_str(), x, y, w, h, bg565, true);
  fs::File f;
  BmpLayout layout;
  if (!openBmp(path.c_str(), f, layout) || !withinFlagLimit(layout.width, layout.height)) return false;
  const int bmpW = layout.width;
  const int bmpH = layout.height;
  float scale = 1.0f;
  if (bmpW > w || bmpH > h) {
    const float sx = float(w) / float(bmpW);
    const float sy = float(h) / float(bmpH);
    scale = sx < sy ? sx : sy;
  }
  const int drawW = max(1, int(0.5f + bmpW * scale));
  const int drawH = max(1, int(0.5f + bmpH * scale));
  const int16_t drawX = int16_t(x + (w - drawW) / 2);
  const int16_t drawY = int16_t(y + (h - drawH) / 2);
  if (drawW == bmpW && drawH == bmpH) return drawBmpRows(f, layout, drawX, drawY);
  return drawBmpScaledRows(f, layout, drawX, drawY, int16_t(drawW), int16_t(drawH));
}

bool drawFlagForCountryCode(int x, int y, int w, int h, const String& code, uint16_t bg565) {
  if (w <= 0 || h <= 0) return false;
  // Large files are sought once the smaller side is 48 or more.
  const bool preferLarge = min(w, h) > 47;
  return drawFlagFileCentered(flagFilePathFromCode(code, preferLarge), x, y, w, h, bg565);
}

bool drawFlagForCallsign(int x, int y, int w, int h, const String& callsign, uint16_t bg565) {
  return drawFlagForCountryCode(x, y, w, h, countryCodeFromCallsign(callsign), bg565);
}

void drawFlagOrPlaceholder(int x, int y, int w, int h, const String& code) {
  fillPanel(x, y, w, h, theme.panel2, theme.border);
  String cc = trimSafe(code);
  cc.toLowerCase();
  // Example: a 60x60 panel pads max(4, 6) = 6, leaving a 48x48 flag box, big enough to prefer _64
  // files. The text fallback shows the code as passed, not lower-cased.
  const int pad = max(4, min(w, h) / 10);
  bool drawn = false;
  if (cc.length() > 0) drawn = drawFlagForCountryCode(x + pad, y + pad, w - 2 * pad, h - 2 * pad, cc, theme.panel2);
  if (drawn) return;
  tft.setTextDatum(4);
  tft.setTextColor(theme.accent, theme.panel2);
  tft.setTextFont(2);
  tft.drawString(code.length() > 0 ? code : String("--"), int16_t(x + w / 2), int16_t(y + h / 2));
}

// A short read gives 0, since v starts at 0 and readLe16 writes only on success.
uint16_t bmpRead16(fs::File& f) {
  uint16_t v = 0;
  readLe16(f, v);
  return v;
}

uint32_t bmpRead32(fs::File& f) {
  uint32_t v = 0;
  readLe32(f, v);
  return v;
}

bool bmp24DimensionsFromSD(const char* filename, int16_t& bmpW, int16_t& bmpH) {
  bmpW = 0;
  bmpH = 0;
  fs::File f;
  BmpLayout layout;
  if (!openBmp(filename, f, layout) || !withinFlagLimit(layout.width, layout.height)) return false;
  bmpW = int16_t(layout.width);
  bmpH = int16_t(layout.height);
  return true;
}

// No flag limit here; an image larger than maxW x maxH is refused rather than cropped.
bool drawBmp24FromSD(const char* filename, int16_t x, int16_t y, int16_t maxW, int16_t maxH) {
  fs::File f;
  BmpLayout layout;
  if (!openBmp(filename, f, layout)) return false;
  if (layout.width > maxW || layout.height > maxH) return false;
  return drawBmpRows(f, layout, x, y);
}

// The source must pass the flag limit; the target size is free.
bool drawBmp24ScaledFromSD(const char* filename, int16_t x, int16_t y, int16_t drawW, int16_t drawH) {
  if (!filename || drawW < 1 || drawH < 1) return false;
  fs::File f;
  BmpLayout layout;
  if (!openBmp(filename, f, layout) || !withinFlagLimit(layout.width, layout.height)) return false;
  return drawBmpScaledRows(f, layout, x, y, drawW, drawH);
}

bool drawPngFromSD(const char* filename, int16_t x, int16_t y, int16_t maxW, int16_t maxH, uint16_t bg565) {
  return drawPngInBox(filename, x, y, maxW, maxH, bg565, false);
}

// Opens only for the header size; nothing is decoded, and the file is closed before the limit
// check.
bool flagPngDimensionsFromSD(const char* filename, int16_t& pngW, int16_t& pngH) {
  pngW = 0;
  pngH = 0;
  if (!filename || !openPng(filename)) return false;
  const int width = pngDecoder.getWidth();
  const int height = pngDecoder.getHeight();
  closePng();
  if (!withinFlagLimit(width, height)) return false;
  pngW = int16_t(width);
  pngH = int16_t(height);
  return true;
}

// Every slot is cleared and the round-robin index restarts, so each lookup searches the storage
// again.
void forgetFlagSearches() {
  for (FlagSearch& search : flagSearches) search = FlagSearch();
  nextFlagSearch = 0;
}
