#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/codecs/Encoder.h"
#include "engine/codecs/ImageMetadata.h"
#include "engine/codecs/JpegErrors.h"
#include "engine/pixels/Raster.h"
#include "platform/Buffer.h"

namespace imbrix {

// The calls of a compressor over libjpeg's structs: libjpeg's own, or jpegli's, which has the
// same ones under its own prefix.
struct JpegCompressCalls {
  jpeg_error_mgr* (*StdError)(jpeg_error_mgr* manager);
  void (*Create)(j_compress_ptr cinfo, int version, std::size_t structSize);
  void (*MemoryDestination)(j_compress_ptr cinfo, unsigned char** buffer, unsigned long* size);
  void (*SetDefaults)(j_compress_ptr cinfo);
  void (*SetQuality)(j_compress_ptr cinfo, int quality, boolean forceBaseline);
  void (*SimpleProgression)(j_compress_ptr cinfo);
  void (*Start)(j_compress_ptr cinfo, boolean writeAllTables);
  void (*WriteMarkerHeader)(j_compress_ptr cinfo, int marker, unsigned int length);
  void (*WriteMarkerByte)(j_compress_ptr cinfo, int value);
  JDIMENSION (*WriteScanlines)(j_compress_ptr cinfo, JSAMPARRAY rows, JDIMENSION count);
  void (*Finish)(j_compress_ptr cinfo);
  void (*Destroy)(j_compress_ptr cinfo);
};

// picture (RGB, or CMYK kept as CMYK) as a progressive JPEG through calls: the library's
// defaults, quality with force-baseline, its standard progression, JFIF on RGB (with metadata's
// print resolution) and the Adobe marker on CMYK, as libjpeg marks them, and metadata's
// segments after the frame header. Throws a Failure with the library's message.
Buffer CompressProgressiveJpeg(const JpegCompressCalls& calls, const Raster& picture,
                               const ResultMetadata& metadata, int quality);

// The encoder of CompressProgressiveJpeg through calls, which must outlive it. Its memory
// need is a progressive libjpeg encoder's: jpegli's measured peak stays below it too (4 bytes a
// pixel at 12 MPix).
std::unique_ptr<Encoder> MakeProgressiveJpegEncoder(const JpegCompressCalls& calls);

}  // namespace imbrix
