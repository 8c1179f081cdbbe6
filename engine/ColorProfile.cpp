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

ProfileOutcome Convert(Raster& raster, const Profile& source) {
  if (!source) return ProfileOutcome::Damaged;
  if (cmsGetColorSpace(source.get()) != cmsSigRgbData) return ProfileOutcome::NotForRgb;
  const Profile srgb(cmsCreate_sRGBProfile());
  const Transform transform(cmsCreateTransform(source.get(), TYPE_RGB_8, srgb.get(), TYPE_RGB_8,
                                               INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
  if (!transform) return ProfileOutcome::Unusable;
  for (std::int32_t y = 0; y < raster.Height(); ++y)
    cmsDoTransform(transform.get(), raster.Row(y), raster.Row(y),
                   static_cast<cmsUInt32Number>(raster.Width()));
  return ProfileOutcome::Converted;
}

}  // namespace

ProfileOutcome ConvertToSrgb(Raster& raster, const ByteVector& profile) {
  return Convert(raster, Profile(cmsOpenProfileFromMem(
                             profile.data(), static_cast<cmsUInt32Number>(profile.size()))));
}

ProfileOutcome ConvertAdobeRgbToSrgb(Raster& raster) {
  // Adobe RGB (1998): D65 white, its primaries, and a pure gamma of 563/256.
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {
      {0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  Profile source(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(gamma);
  return Convert(raster, source);
}

ProfileOutcome ConvertCmykToSrgb(const Raster& cmyk, Raster& rgb, const ByteVector& profile,
                                 bool inverted) {
  const Profile source(
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  if (!source) return ProfileOutcome::Damaged;
  if (cmsGetColorSpace(source.get()) != cmsSigCmykData) return ProfileOutcome::NotForRgb;
  const Profile srgb(cmsCreate_sRGBProfile());
  const Transform transform(cmsCreateTransform(source.get(),
                                               inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.get(),
                                               TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
  if (!transform) return ProfileOutcome::Unusable;
  for (std::int32_t y = 0; y < cmyk.Height(); ++y)
    cmsDoTransform(transform.get(), cmyk.Row(y), rgb.Row(y),
                   static_cast<cmsUInt32Number>(cmyk.Width()));
  return ProfileOutcome::Converted;
}

}  // namespace imbrix
