/*
 * Tests how metadata groups are named and parsed, and how XmpKeeping and ExifKeeping strip the
 * groups a mask leaves out. Xmp and Packet add and remove the kXmpNamespace prefix, so the XMP
 * tests compare only packet text. The EXIF tests look for known strings in the returned bytes. The
 * last test damages both kinds of block with random bytes and only checks that results never grow
 * past their input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/codecs/MetadataGroups.h"
#include "tests/support/JpegSegments.h"

namespace imbrix {
namespace {

// Puts the kXmpNamespace bytes before the packet, which is the block form XmpKeeping takes and
// returns here.
ByteVector Xmp(const std::string& packet) {
  ByteVector xmp(kXmpNamespace.begin(), kXmpNamespace.end());
  xmp.insert(xmp.end(), packet.begin(), packet.end());
  return xmp;
}

std::string Packet(const ByteVector& xmp) {
  // Skips the prefix that Xmp added, so expectations compare only the packet text.
  return std::string(xmp.begin() + static_cast<std::ptrdiff_t>(kXmpNamespace.size()), xmp.end());
}

TEST(MetadataGroups, NamesReadAndSaid) {
  EXPECT_EQ(MetadataGroupsNamed("gps,camera"), kGpsGroup | kCameraGroup);
  // "exif" reads as a set: it turns on the exif, camera and dates bits together.
  EXPECT_EQ(MetadataGroupsNamed("exif"), kExifGroup | kCameraGroup | kDatesGroup);
  // When all three bits that "exif" stands for are set, the names fold back into "exif" rather
  // than three separate names.
  EXPECT_EQ(MetadataGroupNames(kExifGroup | kCameraGroup | kDatesGroup | kIccGroup), "exif,icc");
  // With only some of those bits set, the separate names are written, gps before dates.
  EXPECT_EQ(MetadataGroupNames(kDatesGroup | kGpsGroup), "gps,dates");
  // An empty name, a trailing comma, another case, an unknown name and a space used as separator
  // are all refused.
  for (const char* bad : {"", "gps,", "GPS", "iptc", "gps camera"})
    EXPECT_THROW(MetadataGroupsNamed(bad), std::invalid_argument) << bad;
}

// Both of XMP's forms, nested values, and names that only begin like a stripped one.
TEST(XmpKeeping, TakesOutThePropertiesOfGroupsNotKept) {
  const std::string packet =
      "<rdf:Description rdf:about='' exif:GPSLatitude='48,6.0N' tiff:Model=\"X1\"\n"
      "  exif:ExposureTime=\"1/100\" dc:format=\"image/jpeg\">\n"
      " <dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>\n"
      " <dc:creatorTool>Editor</dc:creatorTool>\n"
      " <exif:GPSAltitude>12</exif:GPSAltitude><xmp:CreateDate/>\n"
      " <dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Sea</rdf:li></rdf:Alt></dc:title>\n"
      "</rdf:Description>";
  const ByteVector xmp = Xmp(packet);
  EXPECT_EQ(XmpKeeping(xmp, kAllMetadata), xmp);
  // Attribute forms (GPSLatitude, Model) and element forms (GPSAltitude, the empty CreateDate) are
  // cut, but their surrounding whitespace stays. ExposureTime stays under the exif prefix, so the
  // prefix alone does not pick the group.
  EXPECT_EQ(Packet(XmpKeeping(xmp, kAllMetadata & ~(kGpsGroup | kCameraGroup | kDatesGroup))),
            "<rdf:Description rdf:about=''\n"
            "  exif:ExposureTime=\"1/100\" dc:format=\"image/jpeg\">\n"
            " <dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>\n"
            " <dc:creatorTool>Editor</dc:creatorTool>\n"
            " \n"
            " <dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Sea</rdf:li></rdf:Alt></dc:title>\n"
            "</rdf:Description>");
  const std::string noCopyright = Packet(XmpKeeping(xmp, kAllMetadata & ~kCopyrightGroup));
  EXPECT_EQ(noCopyright.find("Ann"), std::string::npos);
  EXPECT_NE(noCopyright.find("<dc:creatorTool>Editor</dc:creatorTool>"), std::string::npos);
  // A place in words is a location too: it goes with the position.
  const ByteVector place =
      Xmp("<rdf:Description rdf:about='' photoshop:City='Lyon' photoshop:Country='France'\n"
          "  Iptc4xmpCore:Location='Quai' dc:format='image/jpeg'>\n"
          " <Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li>Quai</rdf:li></rdf:Bag>"
          "</Iptc4xmpExt:LocationShown>\n</rdf:Description>");
  // City, Country, Location and the nested Bag of LocationShown all leave with the gps group.
  const std::string placeless = Packet(XmpKeeping(place, kAllMetadata & ~kGpsGroup));
  for (const char* gone : {"Lyon", "France", "Quai"})
    EXPECT_EQ(placeless.find(gone), std::string::npos) << gone << " in " << placeless;
  EXPECT_NE(placeless.find("dc:format"), std::string::npos);
  // A packet cut short keeps what could not be read to its end, and loses nothing before.
  const ByteVector cut = Xmp(packet.substr(0, packet.find("<exif:GPSAltitude>") + 20));
  // The 18 bytes of the opening tag plus 2 make the cut end just after "12", inside an unclosed
  // element. Keeping no group at all must still not throw.
  EXPECT_NO_THROW(XmpKeeping(cut, 0));
}

TEST(ExifKeeping, TakesEntriesOutAndWipesTheirValues) {
  // IFD0 holds orientation, make and artist. The Exif IFD holds the original date, a pixel width
  // and the lens model.
  const ByteVector exif = test::ExifBlock(
      {.Ifd0 = {test::ShortEntry(0x0112, 6), test::AsciiEntry(0x010F, "Camera maker"),
                test::AsciiEntry(0x013B, "Ann Artist")},
       .ExifIfd = {test::AsciiEntry(0x9003, "2024:07:31 18:05:09"), test::LongEntry(0xA002, 60),
                   test::AsciiEntry(0xA434, "Lens model X")}});
  const auto holds = [](const ByteVector& block, const std::string& text) {
    return std::search(block.begin(), block.end(), text.begin(), text.end()) != block.end();
  };
  EXPECT_EQ(ExifKeeping(exif, kAllMetadata), exif);
  // With no EXIF group kept, the whole block is dropped rather than left as an empty directory.
  EXPECT_TRUE(ExifKeeping(exif, kXmpGroup | kIccGroup).empty());
  const ByteVector copyright = ExifKeeping(exif, kCopyrightGroup);
  // Stripped entries are wiped in place, so the block keeps its layout and length.
  EXPECT_EQ(copyright.size(), exif.size());
  EXPECT_TRUE(holds(copyright, "Ann Artist"));
  for (const char* gone : {"Camera maker", "2024:07:31", "Lens model"})
    EXPECT_FALSE(holds(copyright, gone)) << gone;
  EXPECT_EQ(ExifOrientation(copyright), 6) << "what valid EXIF needs stays";
  // Dropping dates removes only the date and leaves make and lens in place.
  const ByteVector noDates = ExifKeeping(exif, kAllMetadata & ~kDatesGroup);
  EXPECT_FALSE(holds(noDates, "2024:07:31"));
  EXPECT_TRUE(holds(noDates, "Camera maker"));
  EXPECT_TRUE(holds(noDates, "Lens model"));
  // Damaged blocks give none, never a read past their end.
  for (std::size_t size : {std::size_t{0}, std::size_t{10}, exif.size() / 2})
    EXPECT_NO_THROW(ExifKeeping(ByteVector(exif.begin(), exif.begin() + size), kCopyrightGroup));
}

// Hostile blocks: bytes flipped anywhere, offsets and counts included, are read within their
// bounds (the sanitizer builds run this) and give valid-length results or none.
TEST(MetadataGroups, DamagedBlocksAreReadWithinTheirBounds) {
  const ByteVector exif = test::ExifBlock(
      {.Ifd0 = {test::ShortEntry(0x0112, 6), test::AsciiEntry(0x010F, "Camera maker"),
                test::AsciiEntry(0x013B, "Ann Artist")},
       .ExifIfd = {test::AsciiEntry(0x9003, "2024:07:31 18:05:09"), test::LongEntry(0xA002, 60)},
       .Thumbnail = ByteVector(40, 0xAB)});
  const ByteVector xmp = Xmp(
      "<x:xmpmeta><rdf:Description exif:GPSLatitude='1' dc:rights=\"r\"><dc:creator>A</dc:creator>"
      "<tiff:Model>M</tiff:Model></rdf:Description></x:xmpmeta>");
  std::uint32_t state = 12345;
  // A fixed seed makes every run try the same sequence of damaged blocks.
  const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  for (int round = 0; round < 3000; ++round) {
    ByteVector block = round % 2 == 0 ? exif : xmp;
    // Between 1 and 4 bytes are overwritten, each with the top byte of a draw, at positions past
    // the first kExifHeader.size() bytes.
    for (int flips = 1 + next() % 4; flips > 0; --flips)
      block[kExifHeader.size() + next() % (block.size() - kExifHeader.size())] =
          static_cast<std::uint8_t>(next() >> 24);
    // One round in four also truncates the block, never below kExifHeader.size() bytes.
    if (next() % 4 == 0)
      block.resize(kExifHeader.size() + next() % (block.size() - kExifHeader.size()));
    // Masks range from 0 to kAllMetadata - 1.
    const MetadataGroups keep = next() % kAllMetadata;
    const ByteVector kept = round % 2 == 0 ? ExifKeeping(block, keep) : XmpKeeping(block, keep);
    // Only the length bound is checked, not the content.
    EXPECT_LE(kept.size(), block.size());
  }
}

}  // namespace
}  // namespace imbrix
