// Where a smooth filter resamples: RGB (libjpeg's colour conversion and chroma upsampling on
// decode, three channels resampled, conversion and chroma downsampling again on encode), or
// straight on the YCbCr planes (libjpeg's raw data: luma and the smaller chroma planes resampled
// each to their own size, no conversion either way). For each colour photo, both ways to about
// one megapixel with Lanczos-3 after the same reduced decode, quality 90, progressive; the best
// of three, the seconds of each step summed over the photos.
//   imbrix-planes FILE...
// clang-format off
#include <cstdio>
#include <jpeglib.h>  // needs FILE and size_t declared first
// clang-format on

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/codecs/Decoder.h"
#include "engine/codecs/Encoder.h"
#include "engine/pixels/Resample.h"

using imbrix::Filter;
using imbrix::Raster;
using Clock = std::chrono::steady_clock;

namespace {

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

imbrix::Buffer Copy(const std::vector<unsigned char>& file) {
  imbrix::Buffer buffer(file.size());
  std::memcpy(buffer.Data(), file.data(), file.size());
  return buffer;
}

struct Steps {
  double Decode = 0, Resample = 0, Encode = 0;
  double Total() const { return Decode + Resample + Encode; }
};

Steps ThroughRgb(const std::vector<unsigned char>& file, int reduction, int width, int height) {
  Steps steps;
  auto start = Clock::now();
  const auto source = imbrix::OpenDecoder(imbrix::ImageFormat::Jpeg, Copy(file),
                                          imbrix::MetadataParts::All, SIZE_MAX);
  Raster decoded(imbrix::Reduced(source->Width(), reduction),
                 imbrix::Reduced(source->Height(), reduction));
  source->DecodeInto(decoded, reduction, {});
  steps.Decode = Since(start);
  start = Clock::now();
  Raster target(width, height);
  imbrix::Resample(decoded, target, Filter::Lanczos3);
  steps.Resample = Since(start);
  start = Clock::now();
  imbrix::MakeEncoder(imbrix::ImageFormat::Jpeg)->Encode(target, {}, 90);
  steps.Encode = Since(start);
  return steps;
}

// A plane of exactly width x height, its last row and column repeated out to the padded size
// libjpeg reads and writes in whole blocks.
Raster Padded(const Raster& plane, int width, int height) {
  Raster padded(width, height, SIZE_MAX, 1);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = plane.Row(std::min(y, plane.Height() - 1));
    std::uint8_t* out = padded.Row(y);
    std::memcpy(out, in, static_cast<std::size_t>(plane.Width()));
    std::fill(out + plane.Width(), out + width, in[plane.Width() - 1]);
  }
  return padded;
}

Steps ThroughPlanes(const std::vector<unsigned char>& file, int reduction, int width, int height) {
  Steps steps;
  auto start = Clock::now();
  jpeg_error_mgr errors;
  jpeg_decompress_struct d;
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  d.raw_data_out = TRUE;
  d.scale_num = 1;
  d.scale_denom = static_cast<unsigned>(reduction);
  jpeg_start_decompress(&d);
  // Chroma may come at luma's size: libjpeg-turbo scales a subsampled plane up in its IDCT.
  std::vector<Raster> decoded;
  std::vector<Raster> padded;
  for (int c = 0; c < 3; ++c) {
    const jpeg_component_info& info = d.comp_info[c];
    padded.emplace_back(
        static_cast<int>(info.width_in_blocks) * info.DCT_scaled_size,
        static_cast<int>(info.height_in_blocks + static_cast<unsigned>(info.v_samp_factor)) *
            info.DCT_scaled_size,
        SIZE_MAX, 1);
  }
  const int group = d.max_v_samp_factor * d.min_DCT_scaled_size;
  while (d.output_scanline < d.output_height) {
    std::vector<JSAMPROW> rows[3];
    JSAMPARRAY planes[3];
    for (int c = 0; c < 3; ++c) {
      const int count = d.comp_info[c].v_samp_factor * d.comp_info[c].DCT_scaled_size;
      const int first = static_cast<int>(d.output_scanline) / group * count;
      for (int y = 0; y < count; ++y)
        rows[c].push_back(padded[static_cast<std::size_t>(c)].Row(first + y));
      planes[c] = rows[c].data();
    }
    jpeg_read_raw_data(&d, planes, static_cast<JDIMENSION>(group));
  }
  for (int c = 0; c < 3; ++c) {
    const jpeg_component_info& info = d.comp_info[c];
    Raster plane(static_cast<int>(info.downsampled_width),
                 static_cast<int>(info.downsampled_height), SIZE_MAX, 1);
    for (int y = 0; y < plane.Height(); ++y)
      std::memcpy(plane.Row(y), padded[static_cast<std::size_t>(c)].Row(y),
                  static_cast<std::size_t>(plane.Width()));
    decoded.push_back(std::move(plane));
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  steps.Decode = Since(start);

  start = Clock::now();
  std::vector<Raster> resampled;
  for (int c = 0; c < 3; ++c) {
    const int w = c == 0 ? width : (width + 1) / 2, h = c == 0 ? height : (height + 1) / 2;
    Raster plane(w, h, SIZE_MAX, 1);
    imbrix::Resample(decoded[static_cast<std::size_t>(c)], plane, Filter::Lanczos3);
    resampled.push_back(std::move(plane));
  }
  steps.Resample = Since(start);

  start = Clock::now();
  jpeg_compress_struct e;
  e.err = jpeg_std_error(&errors);
  jpeg_create_compress(&e);
  // Room for the result from the start, as the engine's encoder has it.
  static std::vector<unsigned char> room(std::size_t{16} << 20);
  unsigned char* output = room.data();
  unsigned long outputSize = static_cast<unsigned long>(room.size());
  jpeg_mem_dest(&e, &output, &outputSize);
  e.image_width = static_cast<JDIMENSION>(width);
  e.image_height = static_cast<JDIMENSION>(height);
  e.input_components = 3;
  e.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&e);
  jpeg_set_quality(&e, 90, TRUE);
  jpeg_simple_progression(&e);
  e.raw_data_in = TRUE;
  jpeg_start_compress(&e, TRUE);
  std::vector<Raster> blocks;
  for (int c = 0; c < 3; ++c) {
    const int rowsPerGroup = e.comp_info[c].v_samp_factor * DCTSIZE;
    const int w = static_cast<int>(e.comp_info[c].width_in_blocks) * DCTSIZE;
    const int h = (resampled[static_cast<std::size_t>(c)].Height() + rowsPerGroup - 1) /
                  rowsPerGroup * rowsPerGroup;
    blocks.push_back(Padded(resampled[static_cast<std::size_t>(c)], w, h));
  }
  while (e.next_scanline < e.image_height) {
    std::vector<JSAMPROW> rows[3];
    JSAMPARRAY planes[3];
    for (int c = 0; c < 3; ++c) {
      const int count = e.comp_info[c].v_samp_factor * DCTSIZE;
      const int first = static_cast<int>(e.next_scanline) / (e.max_v_samp_factor * DCTSIZE) * count;
      for (int y = 0; y < count; ++y) {
        const int row = std::min(first + y, blocks[static_cast<std::size_t>(c)].Height() - 1);
        rows[c].push_back(blocks[static_cast<std::size_t>(c)].Row(row));
      }
      planes[c] = rows[c].data();
    }
    jpeg_write_raw_data(&e, planes, static_cast<JDIMENSION>(e.max_v_samp_factor * DCTSIZE));
  }
  jpeg_finish_compress(&e);
  jpeg_destroy_compress(&e);
  if (output != room.data()) std::free(output);
  steps.Encode = Since(start);
  return steps;
}

int Components(const std::vector<unsigned char>& file) {
  jpeg_error_mgr errors;
  jpeg_decompress_struct d;
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  const int components = d.num_components;
  jpeg_destroy_decompress(&d);
  return components;
}

Steps Best(const Steps& a, const Steps& b) {
  return a.Total() <= b.Total() ? a : b;
}

}  // namespace

int main(int argc, char** argv) {
  struct Photo {
    std::vector<unsigned char> file;
    int reduction, width, height;
  };
  std::vector<Photo> photos;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    Photo photo{{std::istreambuf_iterator<char>(in), {}}, 1, 0, 0};
    if (Components(photo.file) != 3) continue;  // grey has no chroma to spare
    const auto header = imbrix::OpenDecoder(imbrix::ImageFormat::Jpeg, Copy(photo.file),
                                            imbrix::MetadataParts::All, SIZE_MAX);
    const double f = std::sqrt(static_cast<double>(header->Width()) * header->Height() / 1e6);
    photo.width = static_cast<int>(std::lround(header->Width() / f));
    photo.height = static_cast<int>(std::lround(header->Height() / f));
    photo.reduction =
        imbrix::ShrinkOnLoad(header->Width(), header->Height(), photo.width, photo.height);
    photos.push_back(std::move(photo));
  }
  // One way after the other over all photos, so that each finds its buffers in the pool as a
  // batch does; the best of three runs per photo.
  const auto measure = [&photos](Steps (*way)(const std::vector<unsigned char>&, int, int, int)) {
    Steps all;
    for (const Photo& p : photos) {
      Steps best = way(p.file, p.reduction, p.width, p.height);
      for (int run = 1; run < 3; ++run)
        best = Best(best, way(p.file, p.reduction, p.width, p.height));
      all.Decode += best.Decode, all.Resample += best.Resample, all.Encode += best.Encode;
    }
    return all;
  };
  const Steps rgb = measure(ThroughRgb);
  const Steps planes = measure(ThroughPlanes);
  std::printf("%zu colour photos to about 1 MPix, Lanczos-3, seconds in all\n", photos.size());
  std::printf("| way | decode | resample | encode | total |\n|---|---|---|---|---|\n");
  for (const auto& [name, steps] : {std::pair{"RGB", rgb}, std::pair{"YCbCr planes", planes}})
    std::printf("| %s | %.3f | %.3f | %.3f | %.3f |\n", name, steps.Decode, steps.Resample,
                steps.Encode, steps.Total());
  return 0;
}
