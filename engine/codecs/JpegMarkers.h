#pragma once

#include <array>
#include <vector>

#include "engine/codecs/ImageMetadata.h"

namespace imbrix {

// A segment to write after the frame header: a short header of its own (a profile chunk's
// number and count) and data that stays where the metadata holds it, so that nothing is
// copied.
struct MarkerRef {
  int code;
  const unsigned char* head;
  unsigned int headSize;
  const unsigned char* data;
  unsigned int size;
};

// The segments a JPEG result carries of metadata, in the order a camera writes them: EXIF, the
// profile in APP2 chunks, XMP, comments. They point into metadata, which must outlive them.
class JpegMarkers {
 public:
  explicit JpegMarkers(const ResultMetadata& metadata);
  const MarkerRef* Data() const { return markers_.data(); }
  std::size_t Count() const { return markers_.size(); }

 private:
  std::vector<std::array<unsigned char, kIccHeader.size() + 2>> heads_;
  std::vector<MarkerRef> markers_;
};

}  // namespace imbrix
