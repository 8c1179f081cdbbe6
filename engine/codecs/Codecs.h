#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/codecs/Decoder.h"
#include "engine/codecs/Encoder.h"

// Each library's decoder and encoder, as the format table makes them; one file per library.
namespace imbrix {

std::unique_ptr<Decoder> OpenJpeg(ImageFormat format, Buffer data, MetadataParts parts,
                                  std::size_t memoryLimit);
std::unique_ptr<Encoder> MakeJpegEncoder(EncoderChoice choice);
std::unique_ptr<Encoder> MakeJpegliEncoder();
// What a progressive JPEG encoder holds besides the picture (Encoder::MemoryNeed), libjpeg's
// or jpegli's: jpegli's measured peak stays below it too (4 bytes a pixel at 12 MPix).
std::uint64_t ProgressiveJpegMemory(std::int32_t width, std::int32_t height, int channels);

std::unique_ptr<Decoder> OpenPng(ImageFormat format, Buffer data, MetadataParts parts,
                                 std::size_t memoryLimit);
std::unique_ptr<Encoder> MakePngEncoder(EncoderChoice choice);

std::unique_ptr<Decoder> OpenWebP(ImageFormat format, Buffer data, MetadataParts parts,
                                  std::size_t memoryLimit);
std::unique_ptr<Encoder> MakeWebPEncoder(EncoderChoice choice);

std::unique_ptr<Decoder> OpenHeif(ImageFormat format, Buffer data, MetadataParts parts,
                                  std::size_t memoryLimit);

}  // namespace imbrix
