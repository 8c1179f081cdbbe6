#pragma once

#include <cstdint>
#include <memory>

#include "engine/JpegImage.h"
#include "engine/Raster.h"
#include "platform/FileStream.h"

namespace imbrix {

// The objects of the one file in hand and the steps that turn a source JPEG into a resized
// progressive JPEG. The batch worker opens and creates Stream and decides on which thread each
// step runs; in the order LoadSource, DecodeSource, AllocateTarget, ScaleImage, ReleaseSource,
// PrepareTarget, SaveTarget, ReleaseTarget the steps resize one file on any single thread.
// Every object has a release step and is freed exactly once; its field is empty afterwards.
class ImagePipeline {
 public:
  explicit ImagePipeline(std::int32_t quality) : Quality(quality) {}

  void LoadSource();    // new Jpeg loaded from Stream; sets SourceWidth and SourceHeight
  void DecodeSource();  // new SourceBitmap, the full-size decode of Jpeg
  void AllocateTarget(std::int32_t width, std::int32_t height);  // new TargetBitmap
  void ScaleImage();     // SourceBitmap stretched onto TargetBitmap, nearest neighbour
  void ReleaseSource();  // frees Jpeg (source or result) and SourceBitmap, if present
  void PrepareTarget();  // new Jpeg holding TargetBitmap as its picture
  void SaveTarget();     // compresses Jpeg progressively, writes and closes Stream, frees Jpeg
  void ReleaseTarget();  // frees TargetBitmap

  // With the source loaded: the most memory the file's remaining steps hold at once for a
  // target of width x height (compressed source, coefficient buffers, rasters, result).
  std::uint64_t MemoryNeed(std::int32_t width, std::int32_t height) const;

  std::unique_ptr<JpegImage> Jpeg;
  std::unique_ptr<Raster> SourceBitmap;
  std::unique_ptr<Raster> TargetBitmap;
  std::unique_ptr<FileStream> Stream;
  std::int32_t SourceWidth = 0;
  std::int32_t SourceHeight = 0;
  const std::int32_t Quality;
};

}  // namespace imbrix
