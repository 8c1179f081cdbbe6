#include "engine/codecs/Encoder.h"

namespace imbrix {

std::string Refusal(const Encoder& encoder, ImageFormat format, int channels, bool alpha) {
  const EncoderInput input = encoder.Accepts();
  const std::string title = FormatTitle(format);
  if (channels == 4 && alpha && !input.Alpha)
    return "A picture with transparency is written as " + title + " only on a background.";
  if (channels == 4 && !alpha && !input.Cmyk)
    return "A CMYK photo is written as " + title +
           " only when it is converted to sRGB (--srgb, with its colour profile).";
  return {};
}

}  // namespace imbrix
