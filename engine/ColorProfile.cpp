/*
 * Converts pixels to sRGB with Little CMS. Each entry point opens or builds a source profile and
 * hands it to Convert. Convert checks the profile, builds a perceptual transform to the built-in
 * sRGB profile and runs it row by row. The unique_ptr deleters close profiles and transforms on
 * every return path.
 */
#include "engine/ColorProfile.h"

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
  if (!source) return ProfileOutcome::Damaged;
  // The profile's colour space must match the pixel layout given: RGB data for the RGB entry
  // points, CMYK data for the CMYK one.
  if (cmsGetColorSpace(source.get()) != space) return ProfileOutcome::NotForRgb;
  const Profile srgb(cmsCreate_sRGBProfile());
  const Transform transform(cmsCreateTransform(source.get(), layout, srgb.get(), TYPE_RGB_8,
                                               INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
  if (!transform) return ProfileOutcome::Unusable;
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
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  Profile source(cmsCreateRGBProfile(&white, &primaries, curves));
  // The profile keeps its own copies of the curves, so the single curve can be freed right away.
  cmsFreeToneCurve(gamma);
  return Convert(source, cmsSigRgbData, TYPE_RGB_8, raster, raster);
}

ProfileOutcome ConvertCmykToSrgb(const Raster& cmyk, Raster& rgb, const ByteVector& profile,
                                 bool inverted) {
  // inverted chooses the reversed CMYK layout of Little CMS, which reads each byte as its
  // complement.
  return Convert(FromMemory(profile), cmsSigCmykData, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                 cmyk, rgb);
}

}  // namespace imbrix
