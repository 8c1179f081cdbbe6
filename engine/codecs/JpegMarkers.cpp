/*
 * Builds the segment references from a result's metadata without copying any data: EXIF as one
 * APP1 if it fits, the profile as numbered APP2 chunks whose small headers live in heads_, then
 * each XMP packet as APP1 and each comment as a COM segment.
 */
#include "engine/codecs/JpegMarkers.h"

#include <algorithm>
#include <cstring>

namespace imbrix {

JpegMarkers::JpegMarkers(const ResultMetadata& metadata) {
  const auto add = [this](int code, const ByteVector& data) {
    markers_.push_back({code, nullptr, 0, data.data(), static_cast<unsigned>(data.size())});
  };
  if (!metadata.Exif.empty() && metadata.Exif.size() <= kMaxSegmentData) add(0xE1, metadata.Exif);
  // Each chunk behind its header, its number and the count; a profile of more chunks than a
  // count can say is left out.
  constexpr std::size_t kChunk = kMaxSegmentData - kIccHeader.size() - 2;
  const std::size_t chunks = (metadata.Icc.size() + kChunk - 1) / kChunk;
  // heads_ is sized once, before any pointer into it is stored in markers_, so those pointers stay
  // valid; an empty profile gives no chunks.
  heads_.resize(chunks <= 255 ? chunks : 0);
  for (std::size_t i = 0; i < heads_.size(); ++i) {
    std::memcpy(heads_[i].data(), kIccHeader.data(), kIccHeader.size());
    // The sequence number starts at 1 and shares one byte with the count, which is why the count
    // stops at 255.
    heads_[i][kIccHeader.size()] = static_cast<unsigned char>(i + 1);
    heads_[i][kIccHeader.size() + 1] = static_cast<unsigned char>(chunks);
    // Every chunk is full but the last: a profile of 2.5 chunks' length gives two full chunks and
    // one of half.
    const std::size_t size = std::min(kChunk, metadata.Icc.size() - i * kChunk);
    markers_.push_back({0xE2, heads_[i].data(), static_cast<unsigned>(heads_[i].size()),
                        metadata.Icc.data() + i * kChunk, static_cast<unsigned>(size)});
  }
  for (const ByteVector& xmp : metadata.Xmp) add(0xE1, xmp);
  for (const ByteVector& comment : metadata.Comments) add(0xFE, comment);
}

}  // namespace imbrix
