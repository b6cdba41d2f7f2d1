#include "scale.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One source pixel's share of one output pixel. Along an axis of src source and
// dst output pixels, source pixel i spans [i*dst, (i+1)*dst) and output pixel o
// spans [o*src, (o+1)*src); the overlap is the weight, and the weights of one
// output pixel add up to src.
struct Share {
  int source;
  uint32_t weight;
};

// For each output pixel, its run of shares; starts[o]..starts[o+1] index into shares.
void buildShares(int src, int dst, std::vector<Share>* shares, std::vector<size_t>* starts) {
  shares->clear();
  starts->assign(static_cast<size_t>(dst) + 1, 0);
  for (int o = 0; o < dst; o++) {
    (*starts)[static_cast<size_t>(o)] = shares->size();
    uint64_t begin = uint64_t(o) * uint64_t(src);
    uint64_t end = begin + uint64_t(src);
    for (uint64_t i = begin / uint64_t(dst); i * uint64_t(dst) < end; i++) {
      uint64_t from = i * uint64_t(dst) > begin ? i * uint64_t(dst) : begin;
      uint64_t to = (i + 1) * uint64_t(dst) < end ? (i + 1) * uint64_t(dst) : end;
      if (to > from) shares->push_back({static_cast<int>(i), static_cast<uint32_t>(to - from)});
    }
  }
  (*starts)[static_cast<size_t>(dst)] = shares->size();
}

}  // namespace

namespace {

// The shares of one output column split into a run of whole source pixels
// (weight == dst, summed without multiplying) and the partial ones at its ends.
struct Column {
  int fullStart = 0;
  int fullCount = 0;
  std::vector<Share> partial;
};

std::vector<Column> buildColumns(const std::vector<Share>& shares,
                                 const std::vector<size_t>& starts, uint32_t whole) {
  std::vector<Column> columns(starts.size() - 1);
  for (size_t o = 0; o + 1 < starts.size(); o++) {
    Column& col = columns[o];
    for (size_t i = starts[o]; i < starts[o + 1]; i++) {
      if (shares[i].weight == whole && (col.fullCount == 0 ||
                                        shares[i].source == col.fullStart + col.fullCount)) {
        if (col.fullCount == 0) col.fullStart = shares[i].source;
        col.fullCount++;
      } else {
        col.partial.push_back(shares[i]);
      }
    }
  }
  return columns;
}

// Byte lanes of a packed sum: bytes 0 and 2 in `even`, 1 and 3 in `odd`, 16 bits each.
inline uint32_t lane(uint32_t even, uint32_t odd, int shift) {
  switch (shift) {
    case 0: return even & 0xFFFF;
    case 8: return odd & 0xFFFF;
    case 16: return even >> 16;
    default: return odd >> 16;
  }
}

}  // namespace

void scale_box(const uint8_t* src, int src_width, int src_height, size_t src_stride,
               const PixelLayout& layout, int dst_width, int dst_height, uint8_t* dst) {
  std::vector<Share> cols, rows;
  std::vector<size_t> colStart, rowStart;
  buildShares(src_width, dst_width, &cols, &colStart);
  buildShares(src_height, dst_height, &rows, &rowStart);
  const std::vector<Column> columns = buildColumns(cols, colStart, uint32_t(dst_width));

  const size_t outValues = static_cast<size_t>(dst_width) * 3;
  // A row sum is at most 255 * src_width (the weights of one output pixel add up
  // to src_width): 32 bits hold it for any screen. The column sums of those
  // another factor of src_height need 64.
  std::vector<uint32_t> rowSum(outValues);
  std::vector<uint64_t> acc(outValues);
  const uint64_t total = uint64_t(src_width) * uint64_t(src_height);
  const int rs = layout.red_shift, gs = layout.green_shift, bs = layout.blue_shift;
  const uint32_t whole = uint32_t(dst_width);
  int summedRow = -1;  // a source row shared by two output rows is summed once

  for (int oy = 0; oy < dst_height; oy++) {
    std::fill(acc.begin(), acc.end(), 0);
    for (size_t r = rowStart[size_t(oy)]; r < rowStart[size_t(oy) + 1]; r++) {
      if (rows[r].source != summedRow) {
        summedRow = rows[r].source;
        const uint8_t* line = src + size_t(summedRow) * src_stride;
        uint32_t* out = rowSum.data();
        for (const Column& col : columns) {
          uint32_t red = 0, green = 0, blue = 0;
          // Whole pixels: all four bytes summed at once in two registers; 257
          // pixels of 255 still fit a 16-bit lane.
          const uint8_t* p = line + size_t(col.fullStart) * 4;
          for (int left = col.fullCount; left > 0;) {
            int n = left < 257 ? left : 257;
            uint32_t even = 0, odd = 0;
            for (int i = 0; i < n; i++, p += 4) {
              uint32_t pixel;
              std::memcpy(&pixel, p, 4);
              even += pixel & 0x00FF00FF;
              odd += (pixel >> 8) & 0x00FF00FF;
            }
            red += lane(even, odd, rs) * whole;
            green += lane(even, odd, gs) * whole;
            blue += lane(even, odd, bs) * whole;
            left -= n;
          }
          for (const Share& share : col.partial) {
            uint32_t pixel;
            std::memcpy(&pixel, line + size_t(share.source) * 4, 4);
            red += ((pixel >> rs) & 0xFF) * share.weight;
            green += ((pixel >> gs) & 0xFF) * share.weight;
            blue += ((pixel >> bs) & 0xFF) * share.weight;
          }
          out[0] = red;
          out[1] = green;
          out[2] = blue;
          out += 3;
        }
      }
      const uint64_t wy = rows[r].weight;
      for (size_t i = 0; i < outValues; i++) acc[i] += rowSum[i] * wy;
    }
    uint8_t* out = dst + size_t(oy) * outValues;
    for (size_t i = 0; i < outValues; i++) {
      out[i] = static_cast<uint8_t>((acc[i] + total / 2) / total);
    }
  }
}
