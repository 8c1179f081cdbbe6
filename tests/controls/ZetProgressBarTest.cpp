/*
 * Checks FillWidth rounding and how TZetProgressBar paints, by grabbing the widget into an image
 * and probing single pixels. FilledColumns reduces an image to the width of the blue fill, and
 * DarkInk reduces it to the span of dark text pixels, so tests can compare both against expected
 * column counts. Tests that never resize the bar still probe up to column 99 and row 14.
 * CountingBar counts paint events, which lets the last test tell a repaint done inside a setter
 * from one deferred to the event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "controls/ZetProgressBar.h"

namespace imbrix {
namespace {

// Paints goes up before the base class paints, so a count read right after a setter shows whether
// that setter painted before returning.
class CountingBar : public TZetProgressBar {
 public:
  int Paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++Paints;
    TZetProgressBar::paintEvent(event);
  }
};

QImage Render(TZetProgressBar& bar) {
  // Converting to RGB32 makes every pixel opaque, so pixelColor can be compared directly with
  // opaque QColor values.
  return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The first interior column, from the left, that is not the fill colour on the middle row's
// edges (row 1, above the text).
int FilledColumns(const QImage& image) {
  // Column 0 is the frame, so scanning starts at 1. The loop never reaches the right frame column,
  // so a full bar of width 100 stops at x = 99 and returns 98.
  int x = 1;
  while (x < image.width() - 1 && image.pixelColor(x, 1) == QColor(0, 0, 255)) ++x;
  return x - 1;
}

// The first and last interior columns with dark (text) pixels; -1 when there are none.
struct Ink {
  int left = -1;
  int right = -1;
};
Ink DarkInk(const QImage& image) {
  Ink ink;
  // The frame is excluded by starting at 1 and stopping before the last row and column. Any pixel
  // with lightness below 128 counts as text.
  for (int x = 1; x < image.width() - 1; ++x)
    for (int y = 1; y < image.height() - 1; ++y)
      if (image.pixelColor(x, y).lightness() < 128) {
        // Because x is the outer loop, left is set once at the first dark column, while right is
        // overwritten until it holds the last dark column.
        if (ink.left < 0) ink.left = x;
        ink.right = x;
      }
  return ink;
}

TEST(FillWidth, RoundsTiesToEven) {
  // Each expected value is (width - 2) * position / 100, rounded half to even. For example, 49 *
  // 0.5 = 24.5 gives 24, and 415 * 0.5 = 207.5 gives 208. Positions outside the range are not
  // clamped: 150 gives 147 and -20 gives -20.
  EXPECT_EQ(FillWidth(51, 50, 0, 100), 24);    // 24.5
  EXPECT_EQ(FillWidth(149, 50, 0, 100), 74);   // 73.5
  EXPECT_EQ(FillWidth(417, 50, 0, 100), 208);  // 207.5
  EXPECT_EQ(FillWidth(100, 150, 0, 100), 147);
  EXPECT_EQ(FillWidth(100, -20, 0, 100), -20);
  EXPECT_EQ(FillWidth(100, 5, 10, 10), 0) << "an empty range does not divide by zero";
  // In an empty range, a position above it fills the whole interior (100 - 2 = 98), and one below
  // it fills nothing.
  EXPECT_EQ(FillWidth(100, 11, 10, 10), 98);
}

// The expected counts follow the same formula. For example, width 417 at 30 gives 415 * 0.3 =
// 124.5, which rounds to the even 124, and at 10 gives 41.5, which becomes 42.
TEST(TZetProgressBar, FillsTheDocumentedColumns) {
  const struct {
    int width, position, filled;
  } cases[] = {{100, 25, 24},  {100, 50, 49},  {100, 75, 74}, {417, 10, 42},
               {417, 30, 124}, {417, 50, 208}, {100, 0, 0},   {100, 100, 98}};
  for (const auto& c : cases) {
    TZetProgressBar bar;
    bar.resize(c.width, 15);
    bar.SetPosition(c.position);
    const QImage image = Render(bar);
    EXPECT_EQ(FilledColumns(image), c.filled) << c.width << " at " << c.position;
    // The column just after the fill must show the Button background. This is checked only while
    // the fill stops short of the right frame column at width - 1.
    if (c.filled < c.width - 2) {
      EXPECT_EQ(image.pixelColor(c.filled + 1, 1), bar.palette().color(QPalette::Button));
    }
  }
}

// The default-size bar shows a sunken bevel: the top row and left column are gray, the bottom row
// and right column are white, and the white bottom row wins at the lower-left corner.
TEST(TZetProgressBar, FrameCorners) {
  TZetProgressBar bar;
  bar.SetPosition(40);
  const QImage image = Render(bar);
  const QColor gray(128, 128, 128), white(255, 255, 255);
  EXPECT_EQ(image.pixelColor(0, 0), gray);
  EXPECT_EQ(image.pixelColor(99, 0), gray) << "the whole top row is gray";
  EXPECT_EQ(image.pixelColor(0, 13), gray);
  EXPECT_EQ(image.pixelColor(0, 14), white) << "the whole bottom row is white";
  EXPECT_EQ(image.pixelColor(99, 14), white);
  EXPECT_EQ(image.pixelColor(99, 1), white);
}

TEST(TZetProgressBar, TextChangesColourExactlyAtTheFillEdge) {
  TZetProgressBar bar;
  bar.resize(417, 15);
  bar.SetPosition(50);  // "50%" centred, fill ends at column 208 inside the text
  const QImage image = Render(bar);
  bool whiteLeft = false, darkRight = false;
  // Rows 1 to 13 cover the interior. Over the fill (columns 150 to 208), blue stays at 255 and red
  // rises only where white text is drawn. Past the edge (from 209), no bluish pixel may appear,
  // yet dark text must be present.
  for (int y = 1; y < 14; ++y) {
    for (int x = 150; x <= 208; ++x) {
      const QColor c = image.pixelColor(x, y);
      ASSERT_EQ(c.blue(), 255) << "over the fill only blue to white: " << x << "," << y;
      whiteLeft |= c.red() > 200;
    }
    for (int x = 209; x < 260; ++x) {
      const QColor c = image.pixelColor(x, y);
      ASSERT_FALSE(c.blue() > c.red() + 40) << "no fill colour past the edge: " << x << "," << y;
      darkRight |= c.red() < 128;
    }
  }
  EXPECT_TRUE(whiteLeft);
  EXPECT_TRUE(darkRight);
}

TEST(TZetProgressBar, OutsideTheRangeAndWideText) {
  TZetProgressBar bar;
  // Above the maximum, the fill reaches column 98, the last interior column, and the white right
  // frame at column 99 is drawn over it.
  bar.SetPosition(150);
  QImage image = Render(bar);
  EXPECT_EQ(image.pixelColor(98, 1), QColor(0, 0, 255)) << "above the maximum: all filled";
  EXPECT_EQ(image.pixelColor(99, 1), QColor(255, 255, 255)) << "the frame overdraws";
  bar.SetPosition(-5);
  image = Render(bar);
  EXPECT_EQ(image.pixelColor(1, 1), bar.palette().color(QPalette::Button));
  bar.resize(40, 15);
  bar.SetPosition(0);
  bar.SetAddText("||||||||||||||||||||||||||||||||||||||||");
  image = Render(bar);  // wider than the control: centred with a negative X, cut at both ends
  const Ink ink = DarkInk(image);
  // Ink within three columns of either edge of the 40-pixel control shows that the text is cut at
  // both sides rather than shifted to one.
  EXPECT_LE(ink.left, 3) << "the text runs into the left edge";
  EXPECT_GE(ink.right, 36) << "and into the right one";
  EXPECT_EQ(image.pixelColor(0, 7), QColor(128, 128, 128)) << "the frame stays on top";
  EXPECT_EQ(image.pixelColor(39, 7), QColor(255, 255, 255));
}

TEST(TZetProgressBar, TextIsCentred) {
  for (const int width : {100, 417}) {
    TZetProgressBar bar;
    bar.resize(width, 15);
    bar.SetPosition(0);
    const Ink ink = DarkInk(Render(bar));
    ASSERT_GE(ink.left, 0);
    // Margins count interior columns only, which is why 1 and width - 2 are subtracted for the
    // frame. A difference of up to 2 allows for uneven pixel splits.
    const int leftMargin = ink.left - 1, rightMargin = width - 2 - ink.right;
    EXPECT_LE(std::abs(leftMargin - rightMargin), 2)
        << width << ": " << ink.left << ".." << ink.right;
  }
}

TEST(TZetProgressBar, TextColourWhenCompletelyFullAndEmpty) {
  TZetProgressBar bar;
  bar.SetPosition(100);
  QImage image = Render(bar);
  // All text over the fill is drawn white, so a full bar has no dark pixel. The scan below needs
  // one pixel with full blue and high red, which only light text on the blue fill produces.
  EXPECT_LT(DarkInk(image).left, 0) << "no dark text over a full bar";
  bool white = false;
  for (int y = 1; y < 14; ++y)
    for (int x = 1; x < 99; ++x) {
      const QColor c = image.pixelColor(x, y);
      white |= c.blue() == 255 && c.red() > 180;
    }
  EXPECT_TRUE(white) << "the text is white over the fill";
  bar.SetPosition(0);
  image = Render(bar);
  EXPECT_GE(DarkInk(image).left, 0) << "black text over an empty bar";
}

// In every case, columns 1, 50 and 98 must be uniformly Button background or uniformly fill. This
// holds both when maximum equals minimum and when it lies below it, as in 100..0.
TEST(TZetProgressBar, EmptyOrReversedRangeIsStillPainted) {
  const struct {
    int minimum, maximum, position;
    bool full;
  } cases[] = {{50, 50, 50, false}, {50, 50, 40, false}, {50, 50, 60, true}, {100, 0, 50, false}};
  for (const auto& c : cases) {
    TZetProgressBar bar;
    bar.SetMaximum(c.maximum);
    bar.SetMinimum(c.minimum);
    bar.SetPosition(c.position);
    const QImage image = Render(bar);
    const QColor expected = c.full ? QColor(0, 0, 255) : bar.palette().color(QPalette::Button);
    for (const int x : {1, 50, 98})
      EXPECT_EQ(image.pixelColor(x, 1), expected)
          << c.minimum << ".." << c.maximum << " at " << c.position << ", column " << x;
  }
}

TEST(TZetProgressBar, PercentRuleAndStoredOrder) {
  TZetProgressBar bar;
  bar.SetAddText(" files");
  bar.SetMaximum(100);
  // The "%" suffix is restored only at the moment Maximum becomes 100 with Minimum at 0. A suffix
  // set afterwards stays, and a later Maximum other than 100 leaves the suffix alone.
  EXPECT_EQ(bar.AddText(), "%") << "Maximum 100 with Minimum 0 restores the percent sign";
  bar.SetAddText(" files");
  EXPECT_EQ(bar.AddText(), " files");
  bar.SetMaximum(50);
  EXPECT_EQ(bar.AddText(), " files");
  // A stored description applies Maximum and Minimum before AddText, so its suffix survives.
  TZetProgressBar stored;
  stored.SetMaximum(100);
  stored.SetMinimum(0);
  stored.SetAddText(" pcs");
  EXPECT_EQ(stored.AddText(), " pcs");
}

TEST(TZetProgressBar, RepaintsAtOnceOnlyWhenAsked) {
  CountingBar bar;
  bar.show();
  QApplication::processEvents();
  // The count is taken after the show-time paints have been processed, so only paints caused by
  // the setters below are measured.
  int before = bar.Paints;
  bar.SetPosition(10);
  EXPECT_EQ(bar.Paints, before + 1) << "painted before the write returned";
  bar.SetColorPos(TColor::Rgb(255, 0, 0));
  EXPECT_EQ(bar.Paints, before + 1) << "ColorPos only stores";
  bar.SetRefreshOnChange(false);
  before = bar.Paints;
  // With refresh on change turned off, SetPosition only schedules a repaint, which runs once
  // events are processed.
  bar.SetPosition(20);
  EXPECT_EQ(bar.Paints, before);
  QApplication::processEvents();
  EXPECT_GT(bar.Paints, before);
  // Position 20 fills 98 * 0.2 = 19.6, rounded to 20 columns, so column 1 shows the red stored
  // earlier by SetColorPos.
  EXPECT_EQ(Render(bar).pixelColor(1, 1), QColor(255, 0, 0));
}

}  // namespace
}  // namespace imbrix
