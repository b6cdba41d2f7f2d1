// Decodes a JPEG file with libjpeg and prints "width height", then "r g b" for
// each x y pair given: the tests' independent look at what the sender made.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 2;
  jpeg_decompress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);  // a broken file ends this probe with a message
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const size_t w = info.output_width, h = info.output_height;
  std::vector<unsigned char> rgb(w * h * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &rgb[info.output_scanline * w * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(f);
  std::printf("%zu %zu\n", w, h);
  for (int i = 2; i + 1 < argc; i += 2) {
    size_t x = std::strtoul(argv[i], nullptr, 10), y = std::strtoul(argv[i + 1], nullptr, 10);
    if (x >= w || y >= h) return 3;
    const unsigned char* p = &rgb[(y * w + x) * 3];
    std::printf("%d %d %d\n", p[0], p[1], p[2]);
  }
  return 0;
}
