/*
 * Exercises the about box through Qt's test tools: its designed geometry and captions, the version
 * text written on each window activation, the links and buttons, the guide lookup, the Ok button's
 * pixel spacing, and keyboard handling. Link clicks are caught by a recorder registered as the
 * desktop URL handler for the https, http and file schemes, so nothing is opened for real. Each
 * test builds its own box, so no state passes between tests, and the handlers one test registers
 * are unset before it ends.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFontMetrics>
#include <QTest>
#include <QUrl>

#include "about/About.h"
#include "about/AboutTexts.h"
#include "about/Guide.h"
#include "platform/ExecutablePath.h"
#include "platform/Folders.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

// Collects each URL that QDesktopServices routes to it; Open must stay a slot, because
// setUrlHandler invokes it by name.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QStringList Opened;
 public slots:
  void Open(const QUrl& url) { Opened << url.toString(); }
};

TEST(TfrmAboutBox, ControlsAsDesigned) {
  TfrmAboutBox box;
  EXPECT_EQ(box.windowTitle(), "About...");
  EXPECT_EQ(box.size(), QSize(315, 232));
  EXPECT_EQ(box.pnl1->geometry(), QRect(16, 16, 281, 201));
  EXPECT_EQ(box.stProgramName->text(), "Imbrix");
  EXPECT_EQ(box.stVersion->text(), "Version");
  EXPECT_EQ(box.btOk->geometry(), QRect(192, 165, 75, 25));
  EXPECT_EQ(box.btMore->geometry(), QRect(112, 165, 75, 25));
  EXPECT_TRUE(box.btOk->isDefault());
  EXPECT_EQ(box.btOk->toolTip(), "Close");
  // The web caption shows the home page address when one is configured and falls back to the
  // guide's caption when that address is empty.
  EXPECT_EQ(box.stWeb->text(), *HomePageAddress != '\0' ? HomePageAddress : "Imbrix guide");
  // The title bar offers no close button.
  EXPECT_FALSE(box.windowFlags() & Qt::WindowCloseButtonHint);
  // Every caption fits its box at the designed size.
  for (ShadowLabel* label : {box.stProgramName, box.stCopyright, box.stEmail, box.stWeb})
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()) + label->ShadowSize(),
              label->width())
        << label->text().toStdString();
}

TEST(TfrmAboutBox, ActivationWritesTheVersionEveryTime) {
  TfrmAboutBox box;
  box.show();
  // A synthetic activation event triggers the version writing without depending on the window
  // manager to activate the box.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&box, &activate);
  const QString expected = QString("Version ") + IMBRIX_TEST_VERSION_TEXT;
  EXPECT_EQ(box.stVersion->text(), expected);
  // Resetting the caption shows that the text is rewritten on the second activation, not kept from
  // the first.
  box.stVersion->setText("Version");
  QApplication::sendEvent(&box, &activate);
  EXPECT_EQ(box.stVersion->text(), expected);
  EXPECT_LE(QFontMetrics(box.stVersion->font()).horizontalAdvance(expected),
            box.stVersion->width());
}

TEST(TfrmAboutBox, LinksOpenTheirAddressesAndOkHides) {
  UrlRecorder recorder;
  // Routing all three schemes to the recorder captures whatever the two clicks would open.
  QDesktopServices::setUrlHandler("https", &recorder, "Open");
  QDesktopServices::setUrlHandler("http", &recorder, "Open");
  QDesktopServices::setUrlHandler("file", &recorder, "Open");
  TfrmAboutBox box;
  box.show();
  QTest::mouseClick(box.stWeb, Qt::LeftButton);
  QTest::mouseClick(box.btMore, Qt::LeftButton);
  // With no home page address, both links open the local guide, the second at its versions anchor;
  // otherwise they open the home and update pages.
  if (*HomePageAddress == '\0') {
    // No home page yet: the guide that lies beside the program.
    const QString guide =
        QUrl::fromLocalFile(QString::fromStdString(GuidePath(ExecutablePath()))).toString();
    ASSERT_TRUE(guide.endsWith("/guide.html")) << guide.toStdString();
    EXPECT_EQ(recorder.Opened, (QStringList{guide, guide + "#versions"}));
  } else {
    EXPECT_EQ(recorder.Opened, (QStringList{QUrl::fromUserInput(HomePageAddress).toString(),
                                            QUrl::fromUserInput(UpdatePageAddress).toString()}));
  }
  QDesktopServices::unsetUrlHandler("file");
  QTest::mouseClick(box.btOk, Qt::LeftButton);
  EXPECT_FALSE(box.isVisible());
  QDesktopServices::unsetUrlHandler("https");
  QDesktopServices::unsetUrlHandler("http");
}

TEST(Guide, BesideTheProgramOrInTheInstalledDocumentation) {
  const test::TempDir dir;
  const std::string sep(1, kPathSeparator);
  const std::string bin = dir.Path() + sep + "bin", doc = dir.Path() + sep + "share" + sep + "doc";
  for (const std::string& folder : {bin, doc + sep + "imbrix"}) CreateTargetPath(folder);
  const std::string program = bin + sep + "imbrix";
  // With neither copy of the guide present, the lookup yields an empty path.
  EXPECT_EQ(GuidePath(program), "");
  test::WriteText(doc + sep + "imbrix" + sep + "guide.html", "installed");
  // Only the installed copy under share/doc/imbrix exists, so that copy is found.
  EXPECT_NE(GuidePath(program).find("imbrix" + sep + "guide.html"), std::string::npos);
  test::WriteText(bin + sep + "guide.html", "beside");
  // Once a copy sits beside the program, it wins; the last 14 characters are bin, one separator
  // and guide.html (3 + 1 + 10).
  EXPECT_EQ(GuidePath(program).substr(GuidePath(program).size() - 14), "bin" + sep + "guide.html");
}

// Columns of a grabbed button: the tick's last green column and the caption's first dark one.
TEST(TfrmAboutBox, OkHasEightPixelsBetweenTickAndCaption) {
  TfrmAboutBox box;
  box.show();
  const QImage image = box.btOk->grab().toImage();
  int tickRight = -1, captionLeft = -1;
  // Scanning columns left to right, tickRight ends as the rightmost column with a green pixel, and
  // captionLeft is the first later column with a dark pixel. If green appears again after the
  // caption starts, tickRight passes captionLeft and the assertion below fails. The 4-pixel bands
  // at the top and bottom keep the button frame out of the scan.
  for (int x = 0; x < image.width(); ++x)
    for (int y = 4; y < image.height() - 4; ++y) {
      const QColor c = image.pixelColor(x, y);
      if (c.green() > 100 && c.red() < 80 && c.blue() < 80) tickRight = x;
      if (tickRight >= 0 && captionLeft < 0 && x > tickRight && c.lightness() < 60) captionLeft = x;
    }
  ASSERT_GE(tickRight, 0);
  ASSERT_GT(captionLeft, tickRight);
  // The gap counts the columns strictly between the two, hence the minus one: a tick ending at 20
  // and a caption starting at 29 give 8.
  EXPECT_EQ(captionLeft - tickRight - 1, 8);
}

TEST(TfrmAboutBox, EscDoesNotCloseIt) {
  TfrmAboutBox box;
  box.show();
  // Esc is swallowed, while Return reaches the default Ok button and hides the box.
  QTest::keyClick(&box, Qt::Key_Escape);
  EXPECT_TRUE(box.isVisible());
  QTest::keyClick(&box, Qt::Key_Return);
  EXPECT_FALSE(box.isVisible()) << "Enter presses Ok";
}

}  // namespace
}  // namespace imbrix

#include "AboutBoxTest.moc"
