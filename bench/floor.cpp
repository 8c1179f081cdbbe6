// The floor: the same libjpeg work as one Imbrix file (full decode, nearest neighbour,
// progressive encode at quality 90, write) made directly, in one process, with every buffer
// reused across files, libjpeg's own large blocks included: they stay in the heap from one
// file to the next instead of being mapped and faulted in anew.
// Usage: imbrix-floor [--percent N] OUTPUT_FOLDER FILE...
// Without --percent each result has about one megapixel.
// clang-format off
#include <cstdio>
#include <jpeglib.h>  // needs FILE and size_t declared first
// clang-format on
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  int percent = 0;
  if (argc > 2 && std::string(argv[1]) == "--percent") {
    percent = std::atoi(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: imbrix-floor [--percent N] OUTPUT_FOLDER FILE...\n");
    return 2;
  }
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, -1);
  std::vector<unsigned char> input, source, target;
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  jpeg_error_mgr errors;
  jpeg_decompress_struct d;
  jpeg_compress_struct c;
  d.err = jpeg_std_error(&errors);
  c.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_create_compress(&c);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 2; i < argc; ++i) {
    FILE* in = std::fopen(argv[i], "rb");
    if (in == nullptr) {
      std::perror(argv[i]);
      return 1;
    }
    std::fseek(in, 0, SEEK_END);
    input.resize(static_cast<std::size_t>(std::ftell(in)));
    std::fseek(in, 0, SEEK_SET);
    if (std::fread(input.data(), 1, input.size(), in) != input.size()) return 1;
    std::fclose(in);

    jpeg_mem_src(&d, input.data(), input.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    const std::size_t sw = d.output_width, sh = d.output_height;
    source.resize(sw * sh * 3);
    while (d.output_scanline < sh) {
      JSAMPROW row = source.data() + d.output_scanline * sw * 3;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);

    const double f = percent > 0 ? 100.0 / percent : std::sqrt(static_cast<double>(sw * sh) / 1e6);
    const std::size_t tw = static_cast<std::size_t>(std::lround(sw / f));
    const std::size_t th = static_cast<std::size_t>(std::lround(sh / f));
    target.resize(tw * th * 3);
    for (std::size_t y = 0; y < th; ++y) {
      const unsigned char* srow = source.data() + (2 * y + 1) * sh / (2 * th) * sw * 3;
      unsigned char* trow = target.data() + y * tw * 3;
      for (std::size_t x = 0; x < tw; ++x) {
        const unsigned char* p = srow + (2 * x + 1) * sw / (2 * tw) * 3;
        trow[3 * x] = p[0];
        trow[3 * x + 1] = p[1];
        trow[3 * x + 2] = p[2];
      }
    }

    jpeg_mem_dest(&c, &output, &outputSize);
    c.image_width = static_cast<JDIMENSION>(tw);
    c.image_height = static_cast<JDIMENSION>(th);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < th) {
      JSAMPROW row = target.data() + c.next_scanline * tw * 3;
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);

    const std::string name = argv[i];
    const std::string out = std::string(argv[1]) + "/" + name.substr(name.rfind('/') + 1);
    FILE* file = std::fopen(out.c_str(), "wb");
    if (file == nullptr || std::fwrite(output, 1, outputSize, file) != outputSize ||
        std::fclose(file) != 0) {
      std::perror(out.c_str());
      return 1;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::free(output);
  jpeg_destroy_decompress(&d);
  jpeg_destroy_compress(&c);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("floor %d files %.4f s/image peak %ld MB\n", argc - 2, seconds / (argc - 2),
              usage.ru_maxrss / 1024);
  return 0;
}
