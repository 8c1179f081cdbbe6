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

}  // namespace

ProfileOutcome ConvertToSrgb(Raster& raster, const ByteVector& profile) {
  const Profile source(
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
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

}  // namespace imbrix
