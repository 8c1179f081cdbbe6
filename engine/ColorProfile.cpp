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

bool ConvertToSrgb(Raster& raster, const ByteVector& profile, std::string& problem) {
  const Profile source(
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  if (!source) {
    problem = "its colour profile is damaged";
    return false;
  }
  if (cmsGetColorSpace(source.get()) != cmsSigRgbData) {
    problem = "its colour profile is not for RGB pixels";
    return false;
  }
  const Profile srgb(cmsCreate_sRGBProfile());
  const Transform transform(cmsCreateTransform(source.get(), TYPE_RGB_8, srgb.get(), TYPE_RGB_8,
                                               INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
  if (!transform) {
    problem = "its colour profile cannot be used";
    return false;
  }
  for (std::int32_t y = 0; y < raster.Height(); ++y)
    cmsDoTransform(transform.get(), raster.Row(y), raster.Row(y),
                   static_cast<cmsUInt32Number>(raster.Width()));
  return true;
}

}  // namespace imbrix
