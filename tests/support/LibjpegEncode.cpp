/*
 * Runs whole images through libjpeg in memory, encoding packed pixels to a JPEG byte vector and
 * decoding one back into Pixels. Both use libjpeg's standard error handler.
 */
#include "tests/support/LibjpegEncode.h"

#include <cstdlib>

namespace imbrix::test {

std::vector<std::uint8_t> EncodeWithLibjpeg(
    const Pixels& pixels, J_COLOR_SPACE colorSpace,
    const std::function<void(jpeg_compress_struct&)>& configure) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  // libjpeg allocates the output buffer, which is copied out and released with free at the end.
  jpeg_mem_dest(&cinfo, &output, &outputSize);
  cinfo.image_width = static_cast<JDIMENSION>(pixels.Width);
  cinfo.image_height = static_cast<JDIMENSION>(pixels.Height);
  cinfo.input_components = pixels.Channels;
  cinfo.in_color_space = colorSpace;
  // jpeg_set_defaults reads the colour space and component count, so those must be set first;
  // configure then overrides the defaults before compression starts.
  jpeg_set_defaults(&cinfo);
  if (configure) configure(cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = static_cast<std::size_t>(pixels.Width) * pixels.Channels;
  // Rows go in one at a time from packed data, width times channels bytes each.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(pixels.Data.data()) + cinfo.next_scanline * stride;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> bytes(output, output + outputSize);
  std::free(output);
  return bytes;
}

Pixels DecodeWithLibjpeg(const std::vector<std::uint8_t>& bytes, J_COLOR_SPACE colorSpace) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Must be set between reading the header and starting decompression; the output size and
  // component count are known only after jpeg_start_decompress.
  cinfo.out_color_space = colorSpace;
  jpeg_start_decompress(&cinfo);
  Pixels pixels{static_cast<int>(cinfo.output_width),
                static_cast<int>(cinfo.output_height),
                cinfo.output_components,
                {}};
  const std::size_t stride = static_cast<std::size_t>(pixels.Width) * pixels.Channels;
  pixels.Data.resize(stride * static_cast<std::size_t>(pixels.Height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.Data.data() + cinfo.output_scanline * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

}  // namespace imbrix::test
