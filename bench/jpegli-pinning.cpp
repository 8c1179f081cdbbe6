// Encodes pictures (binary PPM) with jpegli as Imbrix calls it (progressive, quality 90) RUNS
// times each; prints for each the fastest encode in ms and the result's size and FNV-1a hash,
// so that two builds of jpegli (bench/encoders.sh: pinned to SSE2, or choosing SIMD code at
// run time) can be compared in speed and in bytes.
//   jpegli-pinning RUNS PICTURE.ppm...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lib/jpegli/encode.h"

namespace {

int Encode(const char* path, int runs) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  if (!(in >> magic >> width >> height >> maxValue) || magic != "P6" || maxValue != 255) return 1;
  in.get();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  double fastest = 1e9;
  unsigned long size = 0;
  unsigned long long hash = 14695981039346656037ull;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpegli_std_error(&errors);
    jpegli_create_compress(&c);
    unsigned char* out = nullptr;
    jpegli_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpegli_set_defaults(&c);
    jpegli_set_quality(&c, 90, TRUE);
    c.write_JFIF_header = TRUE;
    jpegli_simple_progression(&c);
    jpegli_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = &pixels[static_cast<std::size_t>(c.next_scanline) * width * 3];
      jpegli_write_scanlines(&c, &row, 1);
    }
    jpegli_finish_compress(&c);
    jpegli_destroy_compress(&c);
    fastest = std::min(
        fastest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    hash = 14695981039346656037ull;
    for (unsigned long i = 0; i < size; ++i) hash = (hash ^ out[i]) * 1099511628211ull;
    std::free(out);
  }
  std::printf("%s %.2f %lu %016llx\n", path, fastest, size, hash);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: jpegli-pinning RUNS PICTURE.ppm...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i)
    if (Encode(argv[i], std::atoi(argv[1])) != 0) return 1;
}
