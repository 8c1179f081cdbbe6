/*
 * Declares, for each image library, the two factories the format table stores in a row. Each Open
 * takes the format, the compressed bytes, the metadata parts to keep and a memory bound, and
 * returns a decoder whose header is already read. Each Make takes the encoder settings and returns
 * an encoder.
 */
#pragma once

#include <cstddef>
#include <memory>

#include "engine/codecs/Decoder.h"
#include "engine/codecs/Encoder.h"

// Each library's decoder and encoder, as the format table makes them; one file per library.
namespace imbrix {

std::unique_ptr<Decoder> OpenJpeg(ImageFormat format, Buffer data, MetadataParts parts,
                                  std::size_t memoryLimit);
std::unique_ptr<Encoder> MakeJpegEncoder(EncoderSettings settings);
// Unlike the other Make functions, this one takes no settings, and the format table's JPEG row
// names MakeJpegEncoder rather than this.
std::unique_ptr<Encoder> MakeJpegliEncoder();

std::unique_ptr<Decoder> OpenPng(ImageFormat format, Buffer data, MetadataParts parts,
                                 std::size_t memoryLimit);
std::unique_ptr<Encoder> MakePngEncoder(EncoderSettings settings);

std::unique_ptr<Decoder> OpenWebP(ImageFormat format, Buffer data, MetadataParts parts,
                                  std::size_t memoryLimit);
std::unique_ptr<Encoder> MakeWebPEncoder(EncoderSettings settings);

// Both the HEIC and the AVIF rows point here, and the format argument tells them apart; no HEIF
// encoder is declared.
std::unique_ptr<Decoder> OpenHeif(ImageFormat format, Buffer data, MetadataParts parts,
                                  std::size_t memoryLimit);

}  // namespace imbrix
