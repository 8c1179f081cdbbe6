/*
 * Moves one file through its codec objects. LoadSource reads Stream into Jpeg, DecodeSource fills
 * SourceBitmap, and ScaleImage stretches it onto TargetBitmap. PrepareTarget and SaveTarget then
 * compress TargetBitmap through a fresh Jpeg back into Stream. Each step dereferences objects that
 * earlier steps made, so the steps must run in that order.
 */
#include "engine/ImagePipeline.h"

#include "engine/Stretch.h"
#include "platform/Failure.h"

namespace imbrix {

void ImagePipeline::LoadSource() {
  Jpeg = std::make_unique<JpegImage>();
  Jpeg->LoadFromStream(*Stream);
  SourceWidth = Jpeg->Width();
  SourceHeight = Jpeg->Height();
}

void ImagePipeline::DecodeSource() {
  // The raster's size check comes before any pixel or coefficient memory is taken.
  SourceBitmap = std::make_unique<Raster>(SourceWidth, SourceHeight);
  Jpeg->DecodeInto(*SourceBitmap);
}

void ImagePipeline::AllocateTarget(std::int32_t width, std::int32_t height) {
  TargetBitmap = std::make_unique<Raster>(width, height);
}

void ImagePipeline::ScaleImage() {
  StretchNearest(*SourceBitmap, *TargetBitmap);
}

void ImagePipeline::ReleaseSource() {
  Jpeg.reset();
  SourceBitmap.reset();
}

void ImagePipeline::PrepareTarget() {
  Jpeg = std::make_unique<JpegImage>();
  Jpeg->Assign(TargetBitmap.get());
}

void ImagePipeline::SaveTarget() {
  Jpeg->SetQuality(Quality);
  Jpeg->SetProgressive(true);
  Jpeg->Compress();
  Jpeg->SaveToStream(*Stream);
  // Stream is closed and emptied here, so nothing more can be written to the target after this
  // step.
  Stream->Close();
  Stream.reset();
  Jpeg.reset();
}

void ImagePipeline::ReleaseTarget() {
  TargetBitmap.reset();
}

}  // namespace imbrix
