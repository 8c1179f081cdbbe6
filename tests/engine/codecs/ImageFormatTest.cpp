/*
 * Checks how an image format is told, first from a file's opening bytes and then from names and
 * lists. Content is judged by fixed signatures, by RIFF with its WebP form, and by the brands of
 * an ISO file type box, which a helper builds. Names are judged by their last extension, both when
 * reading a picture's format and when choosing the name a result is written under.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/codecs/ImageFormat.h"

namespace imbrix {
namespace {

std::vector<std::uint8_t> BytesOf(std::string_view text) {
  // Built from a string of explicit length, the view keeps embedded zero bytes, as the RIFF cases
  // need.
  return {text.begin(), text.end()};
}

// A file type box: size, "ftyp", major brand, minor version, compatible brands.
std::vector<std::uint8_t> Ftyp(const std::string& major, const std::vector<std::string>& brands) {
  // Four zero bytes are kept for the size, and four more after the major brand for the minor
  // version.
  std::string box = std::string(4, '\0') + "ftyp" + major + std::string(4, '\0');
  for (const std::string& brand : brands) box += brand;
  // Only the size's lowest byte is set, so a box stays correct only while it is shorter than 256
  // bytes; for example, heic with two brands comes to 24.
  box[3] = static_cast<char>(box.size());
  // The bytes after the box look like the start of the next one, so the data continues past the
  // file type box, as it does in a real file.
  return BytesOf(box + "....meta");
}

// AVIF wins wherever its brand appears, even under a major brand of mif1, while mif1 alone means
// HEIF; an MP4's brands match neither. A signature cut short, or a RIFF file of another kind,
// gives no format.
TEST(FormatOfData, TellsFormatsByTheirFirstBytes) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> data;
    std::optional<ImageFormat> format;
  } cases[] = {
      {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0}, ImageFormat::Jpeg},
      {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}, ImageFormat::Png},
      {"PNG cut in its signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A}, std::nullopt},
      {"WebP", BytesOf(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)), ImageFormat::WebP},
      {"a RIFF that is no WebP", BytesOf(std::string("RIFF\x10\0\0\0WAVEfmt ", 16)), std::nullopt},
      {"HEIC of a phone", Ftyp("heic", {"mif1", "heic"}), ImageFormat::Heic},
      {"HEIF by its structural brand alone", Ftyp("mif1", {"mif1"}), ImageFormat::Heic},
      {"AVIF", Ftyp("avif", {"avif", "mif1", "miaf"}), ImageFormat::Avif},
      {"AVIF named by a compatible brand", Ftyp("mif1", {"mif1", "avif"}), ImageFormat::Avif},
      {"an MP4 video", Ftyp("isom", {"isom", "mp41"}), std::nullopt},
      {"text", BytesOf("hello, world"), std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatOfData(c.data.data(), c.data.size()), c.format) << c.name;
}

// The box is 20 bytes long, so inserting at box[3] places the avif brand right after the box's
// end, ahead of the trailing bytes.
TEST(FormatOfData, ReadsNoBrandBeyondItsBox) {
  std::vector<std::uint8_t> box = Ftyp("isom", {"isom"});
  const std::vector<std::uint8_t> after = BytesOf("avif");
  box.insert(box.begin() + box[3], after.begin(), after.end());  // just after the box
  EXPECT_EQ(FormatOfData(box.data(), box.size()), std::nullopt);
  // Only 20 bytes are passed while the size claims 255, so a reader that trusted the box's size
  // would read past the data.
  box[3] = 0xFF;  // a box longer than the data: the brands up to the data's end
  EXPECT_NO_THROW(FormatOfData(box.data(), 20));
}

// Names match regardless of case and include aliases such as JPG and heif. An empty name, an
// unknown one, a stray or doubled comma, or all mixed with a name each throw.
TEST(FormatsNamed, ReadsListsAndRefusesUnknownNames) {
  EXPECT_EQ(FormatsNamed("jpeg"), kJpegOnly);
  EXPECT_EQ(FormatsNamed("all"), kAllFormats);
  EXPECT_EQ(FormatsNamed("JPG,heif,png"), FormatBit(ImageFormat::Jpeg) |
                                              FormatBit(ImageFormat::Heic) |
                                              FormatBit(ImageFormat::Png));
  for (const char* bad : {"", "gif", "jpeg,", "jpeg,,png", "all,png"})
    EXPECT_THROW(FormatsNamed(bad), std::invalid_argument) << bad;
}

TEST(ResultFileName, FollowsTheOutputFormatOnlyBeyondTheWindowsRun) {
  const FormatSet all = kAllFormats;
  const struct {
    const char* name;
    FormatSet formats;
    ImageFormat output;
    const char* result;
  } cases[] = {
      // The window's run keeps every name, whatever it holds.
      {"JPG_export.png", kJpegOnly, ImageFormat::Jpeg, "JPG_export.png"},
      {"a.jpg.bak", kJpegOnly, ImageFormat::Jpeg, "a.jpg.bak"},
      {"IMG_1.HEIC", all, ImageFormat::Jpeg, "IMG_1.jpg"},
      {"a.webp", all, ImageFormat::Jpeg, "a.jpg"},
      {"a.JPEG", all, ImageFormat::Jpeg, "a.JPEG"},
      {"notes.jpg.bak", all, ImageFormat::Jpeg, "notes.jpg.bak"},
      {"no-extension", all, ImageFormat::Jpeg, "no-extension"},
      {"a.jpg", kJpegOnly, ImageFormat::WebP, "a.webp"},
      {"a.webp", all, ImageFormat::WebP, "a.webp"},
      {"no-extension", kJpegOnly, ImageFormat::Png, "no-extension.png"},
      {"sub/dir.d/a.heic", all, ImageFormat::Png, "sub/dir.d/a.png"},
      {"sub/dir.d/no-extension", all, ImageFormat::Png, "sub/dir.d/no-extension.png"},
      {".hidden", all, ImageFormat::WebP, ".hidden.webp"},
  };
  // Only the last extension counts, so notes.jpg.bak is kept. A dot that opens the name, or that
  // sits in a directory, starts no extension, so those names gain one. A name already ending in
  // the output's extension, such as a.JPEG, is left unchanged.
  for (const auto& c : cases)
    EXPECT_EQ(ResultFileName(c.name, c.formats, c.output), c.result) << c.name;
}

TEST(FormatOfName, KnowsThePictureExtensions) {
  EXPECT_EQ(FormatOfName("IMG_0001.HEIC"), ImageFormat::Heic);
  EXPECT_EQ(FormatOfName("x.hif"), ImageFormat::Heic);
  EXPECT_EQ(FormatOfName("x.avif"), ImageFormat::Avif);
  EXPECT_EQ(FormatOfName("x.Png"), ImageFormat::Png);
  EXPECT_EQ(FormatOfName("x.jpeg"), ImageFormat::Jpeg);
  EXPECT_EQ(FormatOfName("png"), std::nullopt);
  EXPECT_EQ(FormatOfName(".png"), std::nullopt);
  // The extension must be last and must follow a base name: png alone and .png are not taken as
  // pictures.
  EXPECT_EQ(FormatOfName("x.png.txt"), std::nullopt);
}

}  // namespace
}  // namespace imbrix
