#pragma once
// Row-by-row PNG decoder driven by the caller's file and row callbacks.

#include <cstddef>
#include <cstdint>
#include <vector>

struct PNGFILE {
  void* fHandle = nullptr;
  int32_t iSize = 0;
  int32_t iPos = 0;
};

struct PNGDRAW {
  int y = 0;
  int iWidth = 0;
  uint8_t* pPixels = nullptr;  // iWidth x 4 bytes: red, green, blue, alpha
};

typedef void* (*PNG_OPEN_CALLBACK)(const char* szFilename, int32_t* pFileSize);
typedef void (*PNG_CLOSE_CALLBACK)(void* pHandle);
typedef int32_t (*PNG_READ_CALLBACK)(PNGFILE* pFile, uint8_t* pBuf, int32_t iLen);
typedef int32_t (*PNG_SEEK_CALLBACK)(PNGFILE* pFile, int32_t iPosition);
typedef int (*PNG_DRAW_CALLBACK)(PNGDRAW* pDraw);

class PNG {
 public:
  PNG() = default;
  ~PNG();
  PNG(const PNG&) = delete;
  PNG& operator=(const PNG&) = delete;

  // 0 when the file is a PNG this decoder can draw, else -1 (and closed).
  int open(const char* szFilename, PNG_OPEN_CALLBACK openCb, PNG_CLOSE_CALLBACK closeCb,
           PNG_READ_CALLBACK readCb, PNG_SEEK_CALLBACK seekCb, PNG_DRAW_CALLBACK drawCb);
  // Delivers every row top to bottom; -1 on corrupt data or when the draw callback stops.
  int decode(void* pUser, int iOptions);
  void close();

  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  bool hasAlpha() const { return hasAlpha_; }
  int getPixelType() const { return pixelType_; }
  void getLineAsRGB565(PNGDRAW* pDraw, uint16_t* pPixels, int iEndianness, uint32_t u32Bkgd);

  struct Rgba {
    uint8_t r, g, b, a;
  };

  // Hard limits: no chunk, inflated image or RGBA row beyond these.
  static constexpr uint32_t kMaxChunkBytes = 64u * 1024u * 1024u;
  static constexpr uint64_t kMaxInflatedBytes = 128u * 1024u * 1024u;

 private:
  static uint32_t be32(const uint8_t* p);
  bool readU32(uint32_t& out);
  bool readExact(uint8_t* buf, size_t n);
  bool skipBytes(uint32_t n);
  bool appendChunkData(std::vector<uint8_t>& out, uint32_t length);
  static int channelsForColorType(uint8_t colorType);
  uint32_t bitsPerPixel() const;
  uint64_t rowBytes() const;
  uint32_t filterBppBytes() const;
  uint32_t readPackedSample(const uint8_t* row, uint32_t index) const;
  uint8_t scaleSample(uint32_t sample) const;
  static uint8_t paeth(uint8_t a, uint8_t b, uint8_t c);
  static bool unfilterRow(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n,
                          size_t bpp);
  bool expandRowToRgba(const uint8_t* row);
  bool validFormat() const;
  void updateAlphaFlags();
  bool readChunks();

  PNGFILE file_;
  PNG_OPEN_CALLBACK openCb_ = nullptr;
  PNG_CLOSE_CALLBACK closeCb_ = nullptr;
  PNG_READ_CALLBACK readCb_ = nullptr;
  PNG_SEEK_CALLBACK seekCb_ = nullptr;
  PNG_DRAW_CALLBACK drawCb_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t bitDepth_ = 0;
  uint8_t colorType_ = 0;
  uint8_t compression_ = 0;
  uint8_t filter_ = 0;
  uint8_t interlace_ = 0;
  bool opened_ = false;
  bool hasAlpha_ = false;
  int pixelType_ = 2;
  std::vector<uint8_t> idat_;
  std::vector<Rgba> palette_;
  std::vector<uint8_t> trns_;
  std::vector<uint8_t> rowRgba_;
};
