#pragma once

#include <string>
#include <string_view>

namespace imbrix {

// What a result may keep of its source's metadata, by what it tells: each group a bit.
// Camera and dates are parts of EXIF and XMP that a user may want gone from either; so are
// the GPS position and the copyright (artist, rights), which can also be kept on their own.
using MetadataGroups = unsigned;
inline constexpr MetadataGroups kExifGroup = 1;    // EXIF: exposure, lens settings, the rest
inline constexpr MetadataGroups kGpsGroup = 2;     // EXIF's GPS IFD, XMP's exif:GPS...
inline constexpr MetadataGroups kCameraGroup = 4;  // make, model, lens, serial numbers, maker notes
inline constexpr MetadataGroups kDatesGroup = 8;   // when it was taken, digitised, changed
inline constexpr MetadataGroups kCopyrightGroup =
    16;                                              // artist, copyright, XMP's creator and rights
inline constexpr MetadataGroups kXmpGroup = 32;      // the XMP packet
inline constexpr MetadataGroups kCommentGroup = 64;  // JPEG comments
inline constexpr MetadataGroups kIccGroup = 128;     // the colour profile
inline constexpr MetadataGroups kAllMetadata = 255;

// "gps,camera" -> the groups; fails with std::invalid_argument naming what is no group.
MetadataGroups MetadataGroupsNamed(std::string_view list);
// The names of groups, comma-separated, in the order of the bits: "gps,camera".
std::string MetadataGroupNames(MetadataGroups groups);
// Every group's name, joined by blanks, for --help and the completion.
std::string AllMetadataGroupNames();

}  // namespace imbrix
