#include "jpeg_encode.h"

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>

namespace {

constexpr size_t GROW_STEP = 16384;

struct ErrorExit {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// libjpeg's default ends the process; jump back and fail the one frame instead.
void onError(j_common_ptr info) { longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1); }
void onMessage(j_common_ptr) {}

// Destination straight into a vector, so nothing is left to free on an error.
struct VectorDest {
  jpeg_destination_mgr pub;
  std::vector<uint8_t>* out;
};

void initDest(j_compress_ptr info) {
  VectorDest* d = reinterpret_cast<VectorDest*>(info->dest);
  d->out->resize(GROW_STEP);
  d->pub.next_output_byte = d->out->data();
  d->pub.free_in_buffer = d->out->size();
}

boolean emptyDest(j_compress_ptr info) {
  VectorDest* d = reinterpret_cast<VectorDest*>(info->dest);
  size_t used = d->out->size();
  d->out->resize(used * 2);
  d->pub.next_output_byte = d->out->data() + used;
  d->pub.free_in_buffer = d->out->size() - used;
  return TRUE;
}

void termDest(j_compress_ptr info) {
  VectorDest* d = reinterpret_cast<VectorDest*>(info->dest);
  d->out->resize(d->out->size() - d->pub.free_in_buffer);
}

}  // namespace

std::vector<uint8_t> encode_jpeg(const uint8_t* rgb, int width, int height, int quality) {
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  std::vector<uint8_t> jpeg;
  jpeg_compress_struct info;
  ErrorExit err;
  info.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onError;
  err.pub.output_message = onMessage;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_compress(&info);
    throw std::runtime_error("JPEG encoding failed");
  }
  jpeg_create_compress(&info);
  VectorDest dest;
  dest.pub.init_destination = initDest;
  dest.pub.empty_output_buffer = emptyDest;
  dest.pub.term_destination = termDest;
  dest.out = &jpeg;
  info.dest = &dest.pub;
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + info.next_scanline * rowBytes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  if (jpeg.empty()) throw std::runtime_error("JPEG encoding failed");
  return jpeg;
}
