#include <algorithm>
#include <array>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/codecs/Codecs.h"
#include "engine/codecs/JpegCompress.h"
#include "engine/codecs/JpegErrors.h"
#include "engine/codecs/Limits.h"
#include "platform/Failure.h"

namespace imbrix {
namespace {

struct ScanLimit {
  jpeg_progress_mgr manager;
  JpegErrorState* errors;
  int maxScans;
};

extern "C" void CheckScanCount(j_common_ptr cinfo) {
  auto* limit = reinterpret_cast<ScanLimit*>(cinfo->progress);
  auto* decompressor = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (decompressor->input_scan_number > limit->maxScans) {
    std::snprintf(limit->errors->message, sizeof limit->errors->message,
                  "The file has more than %d scans.", limit->maxScans);
    std::longjmp(limit->errors->jump, 1);
  }
}

struct Decompressor {
  jpeg_decompress_struct cinfo;
  JpegErrorState errors;
  ScanLimit limit;
};

// What the frame header says beyond the size: how much libjpeg's decoder will allocate and how
// little data a complete file of this frame can have.
struct HeaderFacts {
  JDIMENSION width;
  JDIMENSION height;
  unsigned long long blocks;            // 8 x 8 blocks of every component
  unsigned long long coefficientBytes;  // whole-image coefficient buffers; 0 for one scan
  int arithmetic;
  int channels;  // 4 for CMYK and YCCK, which decode to CMYK; 3 for the rest, which decode to RGB
  int adobe;     // an Adobe marker: its CMYK is stored inverted, as Photoshop writes it
};

bool ReadHeader(Decompressor* d, const unsigned char* data, unsigned long size,
                HeaderFacts* facts) {
  std::memset(d, 0, sizeof *d);
  d->cinfo.err = LeaveThroughJump(&d->errors, jpeg_std_error);
  if (setjmp(d->errors.jump)) {
    jpeg_destroy_decompress(&d->cinfo);
    return false;
  }
  jpeg_create_decompress(&d->cinfo);
  jpeg_mem_src(&d->cinfo, data, size);
  jpeg_read_header(&d->cinfo, TRUE);
  facts->width = d->cinfo.image_width;
  facts->height = d->cinfo.image_height;
  facts->arithmetic = d->cinfo.arith_code;
  facts->adobe = d->cinfo.saw_Adobe_marker;
  facts->channels =
      d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK ? 4 : 3;
  const bool multiScan = jpeg_has_multiple_scans(&d->cinfo);
  for (int c = 0; c < d->cinfo.num_components; ++c) {
    const jpeg_component_info& component = d->cinfo.comp_info[c];
    const unsigned long long blocks =
        static_cast<unsigned long long>(component.width_in_blocks) * component.height_in_blocks;
    facts->blocks += blocks;
    if (multiScan) {
      // Rounded up to whole MCUs, as libjpeg allocates them, at 64 coefficients of 2 bytes.
      const unsigned long long across = (component.width_in_blocks + component.h_samp_factor - 1) /
                                        component.h_samp_factor * component.h_samp_factor;
      const unsigned long long down = (component.height_in_blocks + component.v_samp_factor - 1) /
                                      component.v_samp_factor * component.v_samp_factor;
      facts->coefficientBytes += across * down * 128;
    }
  }
  jpeg_destroy_decompress(&d->cinfo);
  return true;
}

bool DecodeRows(Decompressor* d, const unsigned char* data, unsigned long size,
                unsigned char* pixels, std::size_t stride, JDIMENSION width, JDIMENSION height,
                int channels, unsigned reduction, long memoryLimit, int* warnings) {
  std::memset(d, 0, sizeof *d);
  d->cinfo.err = LeaveThroughJump(&d->errors, jpeg_std_error);
  if (setjmp(d->errors.jump)) {
    *warnings = d->errors.manager.num_warnings;
    jpeg_destroy_decompress(&d->cinfo);
    return false;
  }
  jpeg_create_decompress(&d->cinfo);
  d->cinfo.mem->max_memory_to_use = memoryLimit;
  d->limit.manager.progress_monitor = CheckScanCount;
  d->limit.errors = &d->errors;
  d->limit.maxScans = kMaxScans;
  d->cinfo.progress = &d->limit.manager;
  jpeg_mem_src(&d->cinfo, data, size);
  jpeg_read_header(&d->cinfo, TRUE);
  // RGB also turns a grey source into three equal channels; CMYK stays CMYK.
  d->cinfo.out_color_space = channels == 4 ? JCS_CMYK : JCS_RGB;
  // 1/2, 1/4 or 1/8 of each side, scaled in the DCT domain while decoding.
  d->cinfo.scale_num = 1;
  d->cinfo.scale_denom = reduction;
  jpeg_start_decompress(&d->cinfo);
  if (d->cinfo.output_width != width || d->cinfo.output_height != height ||
      d->cinfo.output_components != channels) {
    std::snprintf(d->errors.message, sizeof d->errors.message,
                  "The decoded image does not have the size of its header.");
    std::longjmp(d->errors.jump, 1);
  }
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    JSAMPROW rows[16];
    JDIMENSION count = d->cinfo.output_height - d->cinfo.output_scanline;
    if (count > 16) count = 16;
    for (JDIMENSION i = 0; i < count; ++i)
      rows[i] = pixels + (d->cinfo.output_scanline + i) * stride;
    jpeg_read_scanlines(&d->cinfo, rows, count);
  }
  jpeg_finish_decompress(&d->cinfo);
  *warnings = d->errors.manager.num_warnings;
  jpeg_destroy_decompress(&d->cinfo);
  return true;
}

// libjpeg's own backstop against runaway allocations: the limit, as far as a long holds it.
long LibjpegMemoryLimit(std::size_t limit) {
  return limit > static_cast<std::size_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(limit);
}

// A JPEG's decoder: libjpeg's defaults with RGB output (CMYK for CMYK and YCCK files, which
// keep their colours that way), scaled in the DCT domain where a reduced size is asked for.
class JpegDecoder final : public Decoder {
 public:
  JpegDecoder(Buffer data, MetadataParts parts, std::size_t memoryLimit)
      : Decoder(ImageFormat::Jpeg, std::move(data)), memoryLimit_(memoryLimit) {
    Decompressor decompressor;
    HeaderFacts facts;
    std::memset(&facts, 0, sizeof facts);
    if (!ReadHeader(&decompressor, data_.Data(), data_.Size(), &facts))
      throw Failure(decompressor.errors.message);
    width_ = static_cast<std::int32_t>(facts.width);
    height_ = static_cast<std::int32_t>(facts.height);
    decoderMemory_ = facts.coefficientBytes;
    channels_ = facts.channels;
    invertedCmyk_ = channels_ == 4 && facts.adobe;
    // Huffman coding spends at least one bit on the DC coefficient of every block, in every
    // complete file; arithmetic coding can spend less.
    tooLittleData_ = !facts.arithmetic && data_.Size() < facts.blocks / 8;
    metadata_ = ReadJpegMetadata(data_.Data(), data_.Size(), parts);
  }

  bool DecodesReduced() const override { return true; }

  void DecodeInto(Raster& raster, int reduction, Rgb /*background*/) override {
    if (reduction != 1 && reduction != 2 && reduction != 4 && reduction != 8)
      throw Failure("A JPEG decodes at 1/2, 1/4 or 1/8 of its size, or whole.");
    CheckRaster(raster, reduction);
    Decompressor decompressor;
    const bool decoded = DecodeRows(
        &decompressor, data_.Data(), data_.Size(), raster.Row(0), raster.Stride(),
        static_cast<JDIMENSION>(raster.Width()), static_cast<JDIMENSION>(raster.Height()),
        channels_, static_cast<unsigned>(reduction), LibjpegMemoryLimit(memoryLimit_), &warnings_);
    if (!decoded) throw Failure(decompressor.errors.message);
  }

 private:
  std::size_t memoryLimit_;
};

// libjpeg's calls for CompressProgressiveJpeg.
const JpegCompressCalls kLibjpeg = {
    jpeg_std_error,    jpeg_CreateCompress,     jpeg_mem_dest,        jpeg_set_defaults,
    jpeg_set_quality,  jpeg_simple_progression, jpeg_start_compress,  jpeg_write_m_header,
    jpeg_write_m_byte, jpeg_write_scanlines,    jpeg_finish_compress, jpeg_destroy_compress,
};

}  // namespace

std::unique_ptr<Decoder> OpenJpeg(ImageFormat, Buffer data, MetadataParts parts,
                                  std::size_t memoryLimit) {
  return std::make_unique<JpegDecoder>(std::move(data), parts, memoryLimit);
}

std::unique_ptr<Encoder> MakeJpegEncoder(EncoderSettings settings) {
  // A progressive JPEG through jpeg_set_defaults, the quality with force-baseline and the
  // standard progressive script; CMYK pictures as CMYK.
  if (settings.Jpeg == JpegLibrary::LibjpegTurbo) return MakeProgressiveJpegEncoder(kLibjpeg);
#if IMBRIX_HAS_JPEGLI
  return MakeJpegliEncoder();
#else
  throw Failure("This build of Imbrix has no jpegli encoder.");
#endif
}

bool JpegLibraryBuilt(JpegLibrary library) {
  return library == JpegLibrary::LibjpegTurbo || IMBRIX_HAS_JPEGLI;
}

}  // namespace imbrix
