/*
 * Checks name patterns three ways. First, Apply fills each field from the source name, the sizing
 * entry, a running number and facts read from the photo's EXIF, and ReadsPhoto tells whether any
 * field needs the photo. Second, camera models are made into file names. Third, patterns that
 * could name no file throw std::invalid_argument, most at construction and some only when applied.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/batch/NamePattern.h"
#include "tests/support/JpegSegments.h"

namespace imbrix {
namespace {

TEST(NamePattern, FieldsAndBraces) {
  SizingSettings percent;
  percent.Mode = SizingMode::smPercent;
  percent.Percent = 50;
  SizingSettings box;
  box.Mode = SizingMode::smMaximum;
  box.SizeX = 1600;
  box.SizeY = 1200;
  const SizingSettings resolution;  // the default entry
  const ByteVector exif =
      test::ExifBlock({.Ifd0 = {test::AsciiEntry(0x0110, "Canon EOS R5")},
                       .ExifIfd = {test::AsciiEntry(0x9003, "2024:07:03 08:05:09")}});
  // The {width}x{height} case yields 1155x866, so those fields take the last two numbers, not
  // 4000x3000; exif is held by pointer, so it must outlive photo.
  const PhotoFacts photo{{4000, 3000, 1155, 866}, &exif};
  const struct {
    const char* pattern;
    const char* source;
    const SizingSettings* sizing;
    const char* name;
    bool readsPhoto;
  } cases[] = {
      {"{stem}-{width}x{height}.jpg", "IMG_1.JPG", &percent, "IMG_1-1155x866.jpg", true},
      {"{stem}.{ext}", "a.b.jpeg", &percent, "a.b.jpeg", false},
      {"{name}", ".hidden.jpg", &percent, ".hidden.jpg", false},
      {"{stem}_{ext}", ".jpg", &percent, ".jpg_", false},  // a leading dot is no extension
      {"{stem}{ext}.jpg", "noext", &percent, "noext.jpg", false},
      {"{stem}-{sizing}.jpg", "a.jpg", &percent, "a-50pct.jpg", false},
      {"{stem}-{sizing}.jpg", "a.jpg", &box, "a-max1600x1200.jpg", false},
      {"{stem}-{sizing}.jpg", "a.jpg", &resolution, "a-1mpix.jpg", false},
      {"{{{stem}}}.jpg", "a.jpg", &percent, "{a}.jpg", false},
      {"{n}-{stem}.jpg", "a.jpg", &percent, "42-a.jpg", false},
      {"{n:04}.jpg", "a.jpg", &percent, "0042.jpg", false},
      {"{n:1}.jpg", "a.jpg", &percent, "42.jpg", false},
      {"{n:09}.jpg", "a.jpg", &percent, "000000042.jpg", false},
      {"{date}_{stem}.jpg", "a.jpg", &percent, "2024-07-03_a.jpg", true},
      {"{date:%Y%m%d-%H%M%S}.jpg", "a.jpg", &percent, "20240703-080509.jpg", true},
      {"{date:%y %d%% }.jpg", "a.jpg", &percent, "24 03% .jpg", true},
      {"{camera}-{stem}.jpg", "a.jpg", &percent, "Canon EOS R5-a.jpg", true},
  };
  for (const auto& c : cases) {
    const NamePattern pattern(c.pattern);
    // The running number is 42 in every case: {n:04} pads it to four digits, while {n:1} sets a
    // width the number already exceeds and leaves it as it is.
    EXPECT_EQ(pattern.Apply(c.source, photo, *c.sizing, 42), c.name) << c.pattern;
    EXPECT_EQ(pattern.ReadsPhoto(), c.readsPhoto) << c.pattern;
  }
}

TEST(NamePattern, CameraModelsBecomeSafeFileNames) {
  const struct {
    const char* model;
    const char* name;
  } cases[] = {
      {"Canon EOS R5", "Canon EOS R5"},
      {"  PowerShot G7 X. ", "PowerShot G7 X"},
      {"A/B\\C:D*?\"<>|", "A_B_C_D______"},
      {"caf\xc3\xa9\tcam", "caf___cam"},
      {"", "unknown"},
      {" . ", "unknown"},
      {"..", "unknown"},
  };
  // Leading and trailing spaces and dots go, each character a file name cannot hold becomes one
  // underscore (a tab included), and a model left empty becomes 'unknown'.
  for (const auto& c : cases) EXPECT_EQ(CameraForFileName(c.model), c.name) << c.model;
}

TEST(NamePattern, WhatNamesNoFileIsRefused) {
  for (const char* bad : {"", "{stem", "stem}", "{size}.jpg", "sub/{name}", "{}", "{n:}", "{n:0}",
                          "{n:10}", "{n:x}", "{n:-4}", "{N}", "{date:%Q}", "{date:%}", "{Date}"})
    EXPECT_THROW(NamePattern{bad}, std::invalid_argument) << bad;
  // These pass construction but fail in Apply: 'noext' gives {ext} nothing, and '..jpg' has the
  // stem '.', so '{stem}.' would give '..'.
  EXPECT_THROW(NamePattern("{ext}").Apply("noext", {}, {}), std::invalid_argument);
  EXPECT_THROW(NamePattern("{stem}.").Apply("..jpg", {}, {}), std::invalid_argument);
}

}  // namespace
}  // namespace imbrix
