/*
 * Puts into words why an encoder cannot take a picture, from what its Accepts reports; an empty
 * string means it can.
 */
#include "engine/codecs/Encoder.h"

namespace imbrix {

std::string Refusal(const Encoder& encoder, ImageFormat format, std::int32_t width,
                    std::int32_t height, int channels, bool alpha) {
  const EncoderInput input = encoder.Accepts();
  const std::string title = FormatTitle(format);
  // Size is checked first, so a picture that is both too large and has alpha gets only the size
  // message.
  if (width > input.MaxSide || height > input.MaxSide)
    return "A " + title + " result holds at most " + std::to_string(input.MaxSide) +
           " pixels a side; this one would be " + std::to_string(width) + " x " +
           std::to_string(height) + ".";
  // Four channels mean RGBA when alpha is set and CMYK otherwise; three-channel RGB passes every
  // check after the size check.
  if (channels == 4 && alpha && !input.Alpha)
    return "A picture with transparency is written as " + title + " only on a background.";
  if (channels == 4 && !alpha && !input.Cmyk)
    return "A CMYK photo is written as " + title +
           " only when it is converted to sRGB (--srgb, with its colour profile).";
  return {};
}

}  // namespace imbrix
