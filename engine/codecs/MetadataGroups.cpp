#include "engine/codecs/MetadataGroups.h"

#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/codecs/ImageMetadata.h"
#include "engine/codecs/TiffBlock.h"

namespace imbrix {
namespace {

using namespace tiff;

struct GroupName {
  MetadataGroups Bits;
  const char* Name;
};
// "exif" is the whole of EXIF, camera and dates with it; each of those can be named alone.
constexpr GroupName kGroupNames[] = {
    {kExifGroup | kCameraGroup | kDatesGroup, "exif"},
    {kGpsGroup, "gps"},
    {kCameraGroup, "camera"},
    {kDatesGroup, "dates"},
    {kCopyrightGroup, "copyright"},
    {kXmpGroup, "xmp"},
    {kCommentGroup, "comment"},
    {kIccGroup, "icc"},
};

// The group an EXIF tag tells of; 0 for what valid EXIF needs whatever is kept.
MetadataGroups GroupOfTag(std::uint16_t tag) {
  switch (tag) {
    case 0x0112:  // orientation
    case 0x011A:  // resolution
    case 0x011B:
    case 0x0128:
    case 0x0213:  // YCbCr positioning
    case 0x8769:  // the EXIF IFD
    case 0xA005:  // the interoperability IFD
    case 0x9000:  // EXIF version
    case 0x9101:  // components configuration
    case 0xA000:  // FlashPix version
    case 0xA001:  // colour space
    case 0xA002:  // pixel dimensions
    case 0xA003:
      return 0;
    case 0x8825:
      return kGpsGroup;
    case 0x010F:  // make, model
    case 0x0110:
    case 0x927C:  // maker note
    case 0xA420:  // image unique ID
    case 0xA430:  // owner, body serial number, the lens: its range, make, model, serial number
    case 0xA431:
    case 0xA432:
    case 0xA433:
    case 0xA434:
    case 0xA435:
      return kCameraGroup;
    case 0x0132:  // changed, taken, digitised, their zones and fractions of a second
    case 0x9003:
    case 0x9004:
    case 0x9010:
    case 0x9011:
    case 0x9012:
    case 0x9290:
    case 0x9291:
    case 0x9292:
      return kDatesGroup;
    case 0x013B:  // artist, copyright
    case 0x8298:
      return kCopyrightGroup;
    default:
      return kExifGroup;
  }
}

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// Removes the entries of the IFD at ifd whose tags keep does not hold, moving the rest up and
// the link to the next IFD after them; the ranges their values took are added to dropped.
bool RemoveEntries(Tiff& tiff, std::size_t ifd, MetadataGroups keep, Ranges& dropped) {
  const auto count = tiff.Read(ifd, 2);
  const auto link = tiff.NextLink(ifd);
  if (!count || !link) return false;
  const auto next = tiff.Read(*link, 4);
  std::size_t to = ifd + 2;
  for (std::size_t entry = ifd + 2; entry < *link; entry += 12) {
    const std::uint16_t tag = static_cast<std::uint16_t>(*tiff.Read(entry, 2));
    const MetadataGroups group = GroupOfTag(tag);
    if (group != 0 && (group & keep) == 0) {
      const std::uint64_t bytes =
          std::uint64_t{TypeSize(*tiff.Read(entry + 2, 2))} * *tiff.Read(entry + 4, 4);
      if (bytes > 4)
        dropped.emplace_back(*tiff.Read(entry + 8, 4), *tiff.Read(entry + 8, 4) + bytes);
      continue;
    }
    if (to != entry)
      for (int i = 0; i < 12; ++i) tiff.Write(to + i, 1, *tiff.Read(entry + i, 1));
    to += 12;
  }
  tiff.Write(ifd, 2, static_cast<std::uint32_t>((to - ifd - 2) / 12));
  tiff.Write(to, 4, *next);
  for (std::size_t at = to + 4; at < *link + 4; ++at) tiff.Write(at, 1, 0);
  return true;
}

// An XMP property a group holds; a name ending in '*' stands for every name it begins.
struct XmpProperty {
  std::string_view Name;
  MetadataGroups Group;
};
constexpr XmpProperty kXmpProperties[] = {
    {"exif:GPS*", kGpsGroup},
    // Where a photo was taken, in words, is its location as much as its coordinates are.
    {"photoshop:City", kGpsGroup},
    {"photoshop:State", kGpsGroup},
    {"photoshop:Country", kGpsGroup},
    {"Iptc4xmpCore:Location", kGpsGroup},
    {"Iptc4xmpCore:CountryCode", kGpsGroup},
    {"Iptc4xmpExt:Location*", kGpsGroup},
    {"tiff:Make", kCameraGroup},
    {"tiff:Model", kCameraGroup},
    {"aux:*", kCameraGroup},
    {"exifEX:BodySerialNumber", kCameraGroup},
    {"exifEX:CameraOwnerName", kCameraGroup},
    {"exifEX:Lens*", kCameraGroup},
    {"exif:ImageUniqueID", kCameraGroup},
    {"xmp:CreateDate", kDatesGroup},
    {"xmp:ModifyDate", kDatesGroup},
    {"xmp:MetadataDate", kDatesGroup},
    {"exif:DateTime*", kDatesGroup},
    {"tiff:DateTime", kDatesGroup},
    {"photoshop:DateCreated", kDatesGroup},
    {"dc:creator", kCopyrightGroup},
    {"dc:rights", kCopyrightGroup},
    {"tiff:Artist", kCopyrightGroup},
    {"tiff:Copyright", kCopyrightGroup},
    {"xmpRights:*", kCopyrightGroup},
};

bool Dropped(std::string_view name, MetadataGroups keep) {
  for (const XmpProperty& property : kXmpProperties) {
    const bool matches = property.Name.ends_with('*')
                             ? name.starts_with(property.Name.substr(0, property.Name.size() - 1))
                             : name == property.Name;
    if (matches) return (property.Group & keep) == 0;
  }
  return false;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool EndsName(char c) {
  return IsSpace(c) || c == '/' || c == '>' || c == '=';
}

// Where the tag begun at start ends (after its '>'); npos where it does not.
std::size_t TagEnd(const std::string& text, std::size_t start) {
  char quote = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (quote != 0) {
      if (text[i] == quote) quote = 0;
    } else if (text[i] == '"' || text[i] == '\'') {
      quote = text[i];
    } else if (text[i] == '>') {
      return i + 1;
    }
  }
  return std::string::npos;
}

// The packet's text without the properties not kept: elements with what they hold, and
// attributes of the tags that are kept.
std::string WithoutProperties(std::string text, MetadataGroups keep) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<' || i + 1 == text.size() || text[i + 1] == '/' || text[i + 1] == '?' ||
        text[i + 1] == '!') {
      ++i;
      continue;
    }
    std::size_t nameEnd = i + 1;
    while (nameEnd < text.size() && !EndsName(text[nameEnd])) ++nameEnd;
    const std::string name = text.substr(i + 1, nameEnd - i - 1);
    const std::size_t end = TagEnd(text, nameEnd);
    if (end == std::string::npos) break;  // cut short: the rest stays as it is
    if (Dropped(name, keep)) {
      std::size_t after = end;
      if (text[end - 2] != '/') {  // an element with content, up to its end tag
        std::size_t close = text.find("</" + name, end);
        while (close != std::string::npos && close + 2 + name.size() < text.size() &&
               !EndsName(text[close + 2 + name.size()]))
          close = text.find("</" + name, close + 1);
        const std::size_t closeEnd = close == std::string::npos ? close : text.find('>', close);
        if (closeEnd == std::string::npos) break;
        after = closeEnd + 1;
      }
      text.erase(i, after - i);
      continue;
    }
    // The tag's attributes: name="value" each, the ones not kept taken out.
    std::size_t at = nameEnd;
    std::size_t tagEnd = end;
    while (at < tagEnd) {
      if (!IsSpace(text[at])) {
        ++at;
        continue;
      }
      std::size_t attribute = at;
      while (attribute < tagEnd && IsSpace(text[attribute])) ++attribute;
      std::size_t attributeEnd = attribute;
      while (attributeEnd < tagEnd && !EndsName(text[attributeEnd])) ++attributeEnd;
      std::size_t equals = attributeEnd;
      while (equals < tagEnd && IsSpace(text[equals])) ++equals;
      if (attributeEnd == attribute || equals >= tagEnd || text[equals] != '=') {
        at = attributeEnd > at ? attributeEnd : at + 1;
        continue;
      }
      std::size_t open = equals + 1;
      while (open < tagEnd && IsSpace(text[open])) ++open;
      if (open >= tagEnd || (text[open] != '"' && text[open] != '\'')) break;
      const std::size_t close = text.find(text[open], open + 1);
      if (close == std::string::npos || close >= tagEnd) break;
      if (Dropped(std::string_view(text).substr(attribute, attributeEnd - attribute), keep)) {
        text.erase(at, close + 1 - at);
        tagEnd -= close + 1 - at;
      } else {
        at = close + 1;
      }
    }
    i = tagEnd;
  }
  return text;
}

}  // namespace

MetadataGroups MetadataGroupsNamed(std::string_view list) {
  MetadataGroups groups = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view name = list.substr(start, comma - start);
    bool known = false;
    for (const GroupName& group : kGroupNames)
      if (name == group.Name) groups |= group.Bits, known = true;
    if (!known) throw std::invalid_argument("no group '" + std::string(name) + "'");
    if (comma == list.size()) return groups;
    start = comma + 1;
  }
}

std::string MetadataGroupNames(MetadataGroups groups) {
  std::string names;
  for (const GroupName& group : kGroupNames) {
    if ((groups & group.Bits) != group.Bits) continue;
    groups &= ~group.Bits;  // camera and dates are said with exif where it is named
    if (!names.empty()) names += ',';
    names += group.Name;
  }
  return names;
}

std::string AllMetadataGroupNames() {
  std::string names;
  for (const GroupName& group : kGroupNames) {
    if (!names.empty()) names += ' ';
    names += group.Name;
  }
  return names;
}

ByteVector ExifKeeping(const ByteVector& exif, MetadataGroups keep) {
  constexpr MetadataGroups kInExif =
      kExifGroup | kGpsGroup | kCameraGroup | kDatesGroup | kCopyrightGroup;
  if ((keep & kInExif) == kInExif) return exif;
  if ((keep & kInExif) == 0) return {};
  ByteVector copy = exif;
  Tiff tiff(copy);
  if (!tiff.Valid()) return {};
  const auto ifd = tiff.FirstIfd();
  if (!ifd || !tiff.Read(*ifd, 2)) return {};
  Ranges dropped;
  // The GPS IFD goes whole with its pointer: the IFD and its values are wiped too.
  const auto gps = SubIfd(tiff, *ifd, kGpsIfd);
  if (gps && (keep & kGpsGroup) == 0 && !AddUsedRanges(tiff, *gps, dropped)) return {};
  const auto exifIfd = SubIfd(tiff, *ifd, kExifIfd);
  if (!RemoveEntries(tiff, *ifd, keep, dropped)) return {};
  if (exifIfd && !RemoveEntries(tiff, *exifIfd, keep, dropped)) return {};
  // What is left is never wiped, wherever a hostile offset pointed.
  Ranges kept = {{0, 8}};
  bool known = AddUsedRanges(tiff, *ifd, kept);
  if (exifIfd) {
    known = known && AddUsedRanges(tiff, *exifIfd, kept);
    if (const auto interop = SubIfd(tiff, *exifIfd, kInteropIfd))
      known = known && AddUsedRanges(tiff, *interop, kept);
  }
  if (gps && (keep & kGpsGroup) != 0) known = known && AddUsedRanges(tiff, *gps, kept);
  if (!known) return {};
  for (const auto& [from, to] : dropped) {
    const std::size_t end = std::min<std::size_t>(to, tiff.Size());
    for (std::size_t at = from; at < end; ++at) {
      bool used = false;
      for (const auto& range : kept) used = used || (at >= range.first && at < range.second);
      if (!used) tiff.Write(at, 1, 0);
    }
  }
  return copy;
}

ByteVector XmpKeeping(const ByteVector& xmp, MetadataGroups keep) {
  constexpr MetadataGroups kInXmp = kGpsGroup | kCameraGroup | kDatesGroup | kCopyrightGroup;
  if ((keep & kInXmp) == kInXmp || xmp.size() < kXmpNamespace.size()) return xmp;
  const std::string text(xmp.begin() + static_cast<std::ptrdiff_t>(kXmpNamespace.size()),
                         xmp.end());
  const std::string kept = WithoutProperties(text, keep);
  ByteVector result(xmp.begin(), xmp.begin() + static_cast<std::ptrdiff_t>(kXmpNamespace.size()));
  result.insert(result.end(), kept.begin(), kept.end());
  return result;
}

}  // namespace imbrix
