#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/codecs/ImageMetadata.h"
#include "engine/pixels/Raster.h"
#include "platform/Buffer.h"
#include "platform/FileStream.h"

namespace imbrix {

// One JPEG image: its compressed bytes in memory with the frame header's size, or a picture to
// compress. Decoding uses libjpeg's defaults with RGB output (CMYK for CMYK and YCCK files,
// which keep their colours that way); compressing uses jpeg_set_defaults
// and the quality with force-baseline, plus the standard progressive script when asked.
// libjpeg's errors become Failures with libjpeg's message; its warnings are counted, never shown.
class JpegImage {
 public:
  // memoryLimit bounds the compressed data read and libjpeg's own allocations.
  explicit JpegImage(std::size_t memoryLimit = SIZE_MAX) : memoryLimit_(memoryLimit) {}

  // Reads every byte from the stream's position to its end, then parses the frame header.
  void LoadFromStream(FileStream& stream);
  // Takes bytes already in memory; parses the frame header.
  void LoadFromMemory(Buffer data);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  // The decoded raster's channels: 4 (CMYK) for CMYK and YCCK files, 3 (RGB) for the rest.
  int Channels() const { return channels_; }
  // CMYK stored inverted (0 for full ink), as files with an Adobe marker keep it.
  bool InvertedCmyk() const { return invertedCmyk_; }
  int Warnings() const { return warnings_; }
  // What libjpeg's decoder allocates besides the raster (whole-image coefficient buffers of a
  // file with several scans), from the header.
  std::size_t DecoderMemory() const { return decoderMemory_; }
  // The loaded data is too short for any complete file of the frame the header declares: it
  // is damaged or cut, or made to cost a full decode of an image that is not there.
  bool TooLittleData() const { return tooLittleData_; }

  // Decodes into a raster of Width x Height with Channels, or of Reduced sides where libjpeg
  // scales by 1/reduction (2, 4 or 8) in the DCT domain as it decodes.
  void DecodeInto(Raster& raster, int reduction = 1);
  // A side of the image decoded at 1/reduction of its size, as libjpeg rounds it: up.
  static std::int32_t Reduced(std::int32_t length, int reduction) {
    return (length + reduction - 1) / reduction;
  }

  // Takes a picture to compress (not owned); drops any compressed data.
  void Assign(const Raster* picture);
  void SetQuality(int quality) { quality_ = quality; }
  void SetProgressive(bool progressive) { progressive_ = progressive; }
  // Segments written after the frame header (EXIF, profile, XMP, comments).
  void SetMarkers(std::vector<JpegMarker> markers) { markers_ = std::move(markers); }
  void Compress();

  const Buffer& Data() const { return data_; }
  // The compressed data handed out and back, to keep one result while another is tried.
  Buffer TakeData() { return std::move(data_); }
  void PutData(Buffer data) { data_ = std::move(data); }
  // Writes the compressed data in one piece.
  void SaveToStream(FileStream& stream) const;

 private:
  Buffer data_;
  const Raster* picture_ = nullptr;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  int channels_ = 3;
  bool invertedCmyk_ = false;
  std::size_t memoryLimit_;
  int quality_ = 0;  // libjpeg's lowest; SetQuality gives the run's
  bool progressive_ = false;
  int warnings_ = 0;
  std::vector<JpegMarker> markers_;
  std::size_t decoderMemory_ = 0;
  bool tooLittleData_ = false;
};

}  // namespace imbrix
