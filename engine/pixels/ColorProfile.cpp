/*
 * Converts raster pixels to sRGB with Little CMS and builds RGB ICC profiles. Profiles and
 * transforms sit in unique_ptrs with custom deleters, so they are released on every return path.
 * ConvertToSrgb, ConvertAdobeRgbToSrgb and ConvertCmykToSrgb each obtain a source profile, from
 * ICC bytes or built from a white point, primaries and a curve, and pass it to Convert. Convert
 * checks the profile's colour space and runs a perceptual transform row by row. RgbProfile builds
 * a profile the same way and serialises it to bytes.
 */
#include "engine/pixels/ColorProfile.h"

#include <lcms2.h>

#include <memory>

namespace imbrix {
namespace {

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// The pixels of in, of the colour space and layout given, as sRGB into out (may be in).
ProfileOutcome Convert(const Profile& source, cmsColorSpaceSignature space, cmsUInt32Number layout,
                       const Raster& in, Raster& out) {
  // A null profile, such as a failed parse in FromMemory, is reported as Damaged before anything
  // else is checked.
  if (!source) return ProfileOutcome::Damaged;
  if (cmsGetColorSpace(source.get()) != space) return ProfileOutcome::NotForRgb;
  const Profile srgb(cmsCreate_sRGBProfile());
  // When out keeps alpha, both sides use the RGBA layout and the layout argument is ignored;
  // cmsFLAGS_COPY_ALPHA carries each alpha byte across unchanged.
  const bool alpha = out.Alpha();  // RGBA in and out, the alpha copied
  const Transform transform(cmsCreateTransform(
      source.get(), alpha ? TYPE_RGBA_8 : layout, srgb.get(), alpha ? TYPE_RGBA_8 : TYPE_RGB_8,
      INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE | (alpha ? cmsFLAGS_COPY_ALPHA : 0)));
  if (!transform) return ProfileOutcome::Unusable;
  // One transform call per row, with the width given in pixels. When in and out are the same
  // raster, each row is overwritten in place.
  for (std::int32_t y = 0; y < in.Height(); ++y)
    cmsDoTransform(transform.get(), in.Row(y), out.Row(y),
                   static_cast<cmsUInt32Number>(in.Width()));
  return ProfileOutcome::Converted;
}

Profile FromMemory(const ByteVector& profile) {
  return Profile(
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
}

}  // namespace

ProfileOutcome ConvertToSrgb(Raster& raster, const ByteVector& profile) {
  return Convert(FromMemory(profile), cmsSigRgbData, TYPE_RGB_8, raster, raster);
}

ProfileOutcome ConvertAdobeRgbToSrgb(Raster& raster) {
  // Adobe RGB (1998): D65 white, its primaries, and a pure gamma of 563/256.
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {
      {0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
  // All three channels share one curve. The profile keeps its own copy, so the curve is freed as
  // soon as the profile exists.
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  Profile source(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(gamma);
  return Convert(source, cmsSigRgbData, TYPE_RGB_8, raster, raster);
}

ProfileOutcome ConvertCmykToSrgb(const Raster& cmyk, Raster& rgb, const ByteVector& profile,
                                 bool inverted) {
  return Convert(FromMemory(profile), cmsSigCmykData, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                 cmyk, rgb);
}

ByteVector RgbProfile(const std::array<float, 8>& xy, ToneCurve curve) {
  const cmsCIExyY white = {xy[6], xy[7], 1.0};
  const cmsCIExyYTRIPLE primaries = {{xy[0], xy[1], 1.0}, {xy[2], xy[3], 1.0}, {xy[4], xy[5], 1.0}};
  cmsToneCurve* tone = nullptr;
  switch (curve) {
    case ToneCurve::Srgb: {  // IEC 61966-2-1
      // Parametric type 4 takes g, a, b, c, d: (aX+b)^g for X at or above d, cX below. At X =
      // 0.04045 both pieces give about 0.00313.
      const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
      tone = cmsBuildParametricToneCurve(nullptr, 4, parameters);
      break;
    }
    case ToneCurve::Bt709: {  // ITU-R BT.709, inverted: the camera's curve
      const cmsFloat64Number parameters[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
      tone = cmsBuildParametricToneCurve(nullptr, 4, parameters);
      break;
    }
    case ToneCurve::Linear:
      tone = cmsBuildGamma(nullptr, 1.0);
      break;
    case ToneCurve::Gamma22:
      tone = cmsBuildGamma(nullptr, 2.2);
      break;
    case ToneCurve::Gamma28:
      tone = cmsBuildGamma(nullptr, 2.8);
      break;
  }
  // A failed curve build gives an empty vector, the same result as a failed profile build.
  if (tone == nullptr) return {};
  cmsToneCurve* curves[3] = {tone, tone, tone};
  const Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(tone);
  // Two-call pattern: the first call, with no buffer, asks for the size; the second writes the
  // bytes, and the vector is then trimmed to the size reported.
  cmsUInt32Number size = 0;
  if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return {};
  ByteVector bytes(size);
  if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) return {};
  bytes.resize(size);
  return bytes;
}

}  // namespace imbrix
