/*
 * Drives the main window end to end through Qt's test tools: loading and saving the settings file,
 * enabling inputs by mode, folder scans, layout, tab order, accessibility, and whole batch runs
 * with their questions and stops. The fixture gives each test a fresh temporary folder and
 * settings path, plus a recording desktop that takes the place of message boxes, beeps and the
 * cursor. Its OnBox callback answers each box as a user would. A run ends with a beep, so tests
 * start a run and serve the event loop with WaitUntil until the beep count grows. Photos are small
 * JPEGs made in each test, and results are checked by reading the headers of the written files.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <filesystem>
#include <set>

#include "app/Main.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JpegInfo.h"
#include "tests/support/RecordingDesktop.h"
#include "widgets/ErrorBox.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Waits, serving the event loop, until the condition holds; a hung test fails after a minute.
bool WaitUntil(const std::function<bool()>& condition) {
  // Checks the condition before each turn of the loop, so a condition that is already true returns
  // at once; each turn processes events for at most 10 ms.
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 60000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

using test::ReadText;

class MainWindowTest : public ::testing::Test {
 protected:
  // The settings path lies inside the test's own temporary folder, so no test sees another test's
  // file.
  void SetUp() override { ini = dir / "imbrix.ini"; }

  std::unique_ptr<TfrmMain> Window() {
    auto window = std::make_unique<TfrmMain>(ini, desktop);
    window->show();
    return window;
  }
  int BeepCount() const { return desktop.Beeps; }
  // Starts a run with the button and waits for the beep that ends it.
  void RunToTheBeep(TfrmMain& window) {
    // Counting beeps before the click keeps a beep from an earlier run from ending the wait.
    const int beeps = BeepCount();
    QTest::mouseClick(window.btStart, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return BeepCount() > beeps; })) << "no beep";
  }
  // Names run from IMG_0.JPG upward in the given folder, which is created first if it is missing.
  void MakePhotos(const std::string& folder, int count, int width = 64, int height = 48) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i)
      test::MakeJpeg(folder + "/IMG_" + std::to_string(i) + ".JPG", width, height, "-quality 90",
                     static_cast<unsigned>(i + 1));
  }

  TempDir dir;
  std::string ini;
  test::RecordingDesktop desktop;
  // These references into the desktop let tests read the boxes shown and set the answering
  // callback directly.
  std::vector<std::string>& boxes = desktop.Boxes;
  std::function<int(const QString&, const QString&, unsigned)>& onBox = desktop.OnBox;
};

TEST_F(MainWindowTest, FirstStartWithoutSettingsFile) {
  auto w = Window();
  EXPECT_EQ(w->windowTitle(), "Imbrix");
  EXPECT_EQ(w->deSource->Text(), "");
  EXPECT_EQ(w->deTarget->Text(), "");
  EXPECT_FALSE(w->chkAutoreplace->isChecked());
  EXPECT_EQ(w->edQuality->Value(), 90);
  EXPECT_FALSE(w->chkCanUpResize->isChecked());
  EXPECT_TRUE(w->rbResolution->isChecked());
  EXPECT_EQ(w->cmbResolution->currentText(), "1 MPix");
  EXPECT_EQ(w->edPercent->Value(), 50);
  EXPECT_EQ(w->edSizeX->Value(), 1024);
  EXPECT_EQ(w->edSizeY->Value(), 768);
  EXPECT_EQ(w->stFiles->text(), "0");
  EXPECT_EQ(w->FileList(), nullptr) << "no scan without a stored source folder";
  EXPECT_EQ(w->height(), TfrmMain::kIdleHeight);
  EXPECT_EQ(w->width(), 467);
  EXPECT_FALSE(w->pnlProgress->isVisible());
  EXPECT_FALSE(fs::exists(ini)) << "loading never creates the file";
}

TEST_F(MainWindowTest, EnabledStatesFollowTheMode) {
  auto w = Window();
  const struct {
    RadioButton* mode;
    bool resolution, percent, size;
  } cases[] = {{w->rbResolution, true, false, false},
               {w->rbPercent, false, true, false},
               {w->rbSize, false, false, true},
               {w->rbMaximum, false, false, true}};
  // Maximum enables the same two size fields as Size.
  for (const auto& c : cases) {
    QTest::mouseClick(c.mode, Qt::LeftButton);
    EXPECT_TRUE(c.mode->isChecked());
    EXPECT_EQ(w->cmbResolution->isEnabled(), c.resolution) << c.mode->text().toStdString();
    EXPECT_EQ(w->edPercent->isEnabled(), c.percent) << c.mode->text().toStdString();
    EXPECT_EQ(w->edSizeX->isEnabled(), c.size) << c.mode->text().toStdString();
    EXPECT_EQ(w->edSizeY->isEnabled(), c.size) << c.mode->text().toStdString();
    // Switching the mode never disables the mode buttons, the folder fields, quality or Close.
    for (QWidget* input :
         std::initializer_list<QWidget*>{w->rbResolution, w->rbPercent, w->rbSize, w->rbMaximum,
                                         w->deSource, w->deTarget, w->edQuality, w->btClose})
      EXPECT_TRUE(input->isEnabled());
  }
  // Counting the checked buttons after the last click shows that the four behave as one exclusive
  // group.
  int checked = 0;
  for (RadioButton* r : {w->rbResolution, w->rbPercent, w->rbSize, w->rbMaximum})
    checked += r->isChecked();
  EXPECT_EQ(checked, 1) << "checking one unchecks the others";
}

TEST_F(MainWindowTest, NoModeStoredDisablesEverySizingInput) {
  test::WriteBytes(ini, {});
  {
    ProfileFile file(ini);
    // Size and Maximum both read true, so the later key, Maximum, selects the mode.
    file.WriteString("RESIZE", "IsResolution", "0");
    file.WriteString("RESIZE", "IsSize", "1");
    file.WriteString("RESIZE", "IsMaximum", "1");
  }
  auto w = Window();
  EXPECT_TRUE(w->rbMaximum->isChecked()) << "the last true key decides";
  EXPECT_FALSE(w->rbSize->isChecked());
  // Once every mode key is false, no button is checked and every sizing input is disabled, while
  // the mode buttons stay usable.
  ProfileFile(ini).WriteString("RESIZE", "IsMaximum", "0");
  ProfileFile(ini).WriteString("RESIZE", "IsSize", "0");
  auto none = Window();
  for (RadioButton* r : {none->rbResolution, none->rbPercent, none->rbSize, none->rbMaximum})
    EXPECT_FALSE(r->isChecked());
  for (QWidget* input : std::initializer_list<QWidget*>{none->cmbResolution, none->edPercent,
                                                        none->edSizeX, none->edSizeY})
    EXPECT_FALSE(input->isEnabled());
  EXPECT_TRUE(none->rbPercent->isEnabled());
}

TEST_F(MainWindowTest, AboutBoxAtTheFirstActivationOnly) {
  auto w = Window();
  TfrmAboutBox about(w.get());
  // The window shows the box it is given on its first activation only; after the box is hidden, a
  // second activation leaves it hidden.
  w->SetAboutBox(&about);
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(w.get(), &activate);
  EXPECT_TRUE(about.isVisible());
  about.hide();
  QApplication::sendEvent(w.get(), &activate);
  EXPECT_FALSE(about.isVisible());
}

TEST_F(MainWindowTest, SourceFieldScansOnEveryChange) {
  MakePhotos(dir / "a", 3);
  MakePhotos(dir / "b", 1);
  auto w = Window();
  w->deSource->SetText(QString::fromStdString(dir / "a"));
  EXPECT_EQ(w->stFiles->text(), "3");
  const FileNameList* list = w->FileList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->size(), 3u);
  w->deSource->SetText(QString::fromStdString(dir / "b"));
  EXPECT_EQ(w->stFiles->text(), "1");
  EXPECT_EQ(w->FileList(), list) << "the same list object is refilled";
  // Typing one character makes the source a folder that does not exist; its scan finds nothing,
  // and the cursor ends at its default.
  QTest::keyClicks(w->deSource->Edit(), "x");  // typing scans each intermediate text
  EXPECT_EQ(w->stFiles->text(), "0");
  EXPECT_EQ(desktop.AppCursor, Cursor::crDefault);
}

TEST_F(MainWindowTest, SettingsRoundTripThroughTheWindow) {
  // The stored source ends in a slash and a backslash, quality 250 is above range, resolution 12
  // is outside the twelve entries 0 to 11, and SizeX 5 is below 10; the unrelated Mine section
  // must survive saving.
  const std::string start = "[DIRECTORIES]\r\nSource=" + dir.Path() +
                            "/\\\r\nTarget=/t\r\n[Mine]\r\nkeep=1\r\n"
                            "[PROCESS]\r\nQuality=250\r\n[RESIZE]\r\nResolution=12\r\nSizeX=5\r\n";
  test::WriteBytes(ini, {start.begin(), start.end()});
  auto w = Window();
  EXPECT_EQ(w->edQuality->Value(), 100);
  EXPECT_EQ(w->cmbResolution->currentIndex(), -1);
  EXPECT_EQ(w->edSizeX->Value(), 10);
  QTest::mouseClick(w->rbPercent, Qt::LeftButton);
  w->edPercent->SetValue(35);
  w->chkCanUpResize->setChecked(true);
  // 1023.5 lies halfway between two whole numbers, so rounding to the even neighbour stores 1024.
  w->edSizeY->Edit()->setText("1023.5");
  ASSERT_TRUE(w->close());
  // Saving keeps the file's layout, including the foreign section. Existing keys are rewritten in
  // place, and missing keys are appended to their sections in table order: Autoreplace and
  // CanUpSize after Quality, and the mode keys, Percent and SizeY after SizeX. The source text
  // comes back unchanged.
  EXPECT_EQ(ReadText(ini),
            "[DIRECTORIES]\r\nSource=" + dir.Path() +
                "/\\\r\nTarget=/t\r\n[Mine]\r\nkeep=1\r\n"
                "[PROCESS]\r\nQuality=100\r\nAutoreplace=0\r\nCanUpSize=1\r\n[RESIZE]\r\n"
                "Resolution=-1\r\nSizeX=10\r\nIsResolution=0\r\nIsPercent=1\r\nIsSize=0\r\n"
                "IsMaximum=0\r\nPercent=35\r\nSizeY=1024\r\n");
}

TEST_F(MainWindowTest, StoredValuesOutOfRangeAreShownWithinTheControls) {
  // Each number lies outside its control's range: quality below 1, percent above 999, SizeX below
  // 10 and SizeY above 9999.
  test::WriteText(ini,
                  "[PROCESS]\r\nQuality=0\r\n[RESIZE]\r\nPercent=1000\r\nSizeX=5\r\n"
                  "SizeY=20000\r\nIsSize=1\r\n");
  auto w = Window();
  EXPECT_EQ(w->edQuality->Value(), 1);
  EXPECT_EQ(w->edPercent->Value(), 999);
  EXPECT_EQ(w->edSizeX->Value(), 10);
  EXPECT_EQ(w->edSizeY->Value(), 9999);
  EXPECT_TRUE(w->rbSize->isChecked()) << "the last true mode key wins";
  EXPECT_FALSE(w->rbResolution->isChecked());
  ASSERT_TRUE(w->close());
  const std::string saved = ReadText(ini);
  // Closing writes back the clamped values, not the ones that were stored.
  for (const char* line : {"Quality=1\r\n", "Percent=999\r\n", "SizeX=10\r\n", "SizeY=9999\r\n",
                           "IsResolution=0\r\n", "IsSize=1\r\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line;
}

TEST_F(MainWindowTest, FailedSaveShowsTheErrorBoxAndStillCloses) {
  fs::create_directory(dir / "gone");
  // The settings folder is removed after the window opens, so the save on close cannot create its
  // file.
  ini = dir / "gone/imbrix.ini";
  auto w = Window();
  fs::remove(dir / "gone");
  EXPECT_TRUE(w->close());
  EXPECT_FALSE(w->isVisible());
  // ErrorBoxText adds the full stop after the path, and the box carries only OK with the error
  // icon.
  EXPECT_EQ(boxes, std::vector<std::string>{"Imbrix: Unable to write to " + ini + "."});
  EXPECT_EQ(desktop.Flags, std::vector<unsigned>{MB_OK | MB_ICONERROR});
}

// A settings "file" that is no regular file reads as empty, never blocks or aborts, and is
// reported, not written over, when the window closes.
TEST_F(MainWindowTest, SettingsFileThatIsNoFile) {
  fs::create_directory(dir / "folder.ini");
  // Every name checked, the helper's entries plus a folder, must load the defaults (quality 90)
  // and report the failed write when the window closes.
  const std::vector<std::string> others = test::MakeOtherThanFiles(dir.Path(), ".ini");
  std::vector<std::string> names = others;
  names.push_back("folder.ini");
  for (const std::string& name : names) {
    ini = dir / name;
    auto w = Window();
    EXPECT_EQ(w->edQuality->Value(), 90) << name;
    boxes.clear();
    EXPECT_TRUE(w->close()) << name;
    EXPECT_EQ(boxes, std::vector<std::string>{"Imbrix: Unable to write to " + ini + "."}) << name;
  }
  // Afterwards each entry is as it was: the folder is still a folder and the others are still not
  // regular files.
  EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));
  for (const std::string& name : others) EXPECT_FALSE(fs::is_regular_file(dir / name)) << name;
}

// A stop follows a last character that comes after '.' in character code order, such as b or 0,
// but not '.', '!' or ')', which come at or before it. Empty text stays empty.
TEST(ErrorBoxText, AddsAFullStopAfterCharactersThatSortAfterIt) {
  EXPECT_EQ(ErrorBoxText("Unable to write to /a/b.ini"), "Unable to write to /a/b.ini.");
  EXPECT_EQ(ErrorBoxText("Done."), "Done.");
  EXPECT_EQ(ErrorBoxText("Really!"), "Really!");
  EXPECT_EQ(ErrorBoxText("(x)"), "(x)");
  EXPECT_EQ(ErrorBoxText("size 10"), "size 10.");
  EXPECT_EQ(ErrorBoxText(""), "");
}

// Every control at its designed place and size, as the window's design table gives them.
std::vector<std::pair<QWidget*, QRect>> DesignedGeometry(TfrmMain& w) {
  return {
      {w.btStart, {296, 272, 75, 25}},
      {w.Panel1, {8, 8, 449, 97}},
      {w.Panel2, {8, 112, 449, 153}},
      {w.btClose, {382, 272, 75, 25}},
      {w.pnlProgress, {8, 304, 449, 89}},
      {w.btUpdate, {8, 272, 121, 25}},
      {w.btOptions, {204, 272, 81, 25}},
      {w.lbSource, {16, 20, 80, 13}},
      {w.deSource, {104, 16, 313, 21}},
      {w.Label1, {16, 44, 77, 13}},
      {w.deTarget, {104, 40, 313, 21}},
      {w.lbFilesLabel, {16, 68, 81, 13}},
      {w.stFiles, {104, 68, 49, 13}},
      {w.chkAutoreplace, {272, 68, 145, 17}},
      {w.lbResizeTo, {16, 16, 47, 13}},
      {w.rbResolution, {24, 32, 89, 25}},
      {w.cmbResolution, {136, 36, 73, 21}},
      {w.rbPercent, {24, 64, 113, 17}},
      {w.edPercent, {136, 60, 73, 21}},
      {w.rbSize, {24, 92, 105, 17}},
      {w.rbMaximum, {24, 120, 105, 17}},
      {w.Label2, {128, 102, 5, 13}},
      {w.Label3, {128, 113, 5, 13}},
      {w.Label4, {136, 107, 7, 13}},  // 6 designed: "--" needs a pixel more in the fallback face
      {w.edSizeX, {152, 104, 73, 21}},
      {w.Label5, {230, 108, 5, 13}},
      {w.edSizeY, {240, 104, 73, 21}},
      {w.Label6, {320, 108, 26, 13}},
      {w.lbQuality, {328, 16, 35, 13}},
      {w.edQuality, {368, 12, 49, 21}},
      {w.chkCanUpResize, {336, 40, 81, 17}},
      {w.lbFileProcessing, {16, 16, 19, 13}},
      {w.stFileProcessing, {56, 16, 377, 17}},
      {w.lbInformation, {16, 40, 28, 13}},
      {w.stFileSizes, {56, 40, 377, 17}},
      {w.ProgressBar, {16, 64, 417, 15}},
  };
}

// Where a control draws its caption, measured with its own font and style; an empty rectangle
// for controls without one.
QRect CaptionRect(QWidget* control) {
  const QFontMetrics metrics(control->font());
  if (auto* label = qobject_cast<QLabel*>(control))
    return {0, 0, metrics.horizontalAdvance(label->text()), metrics.height()};
  // For check boxes and radio buttons, the area is the indicator united with the text's measured
  // width, starting where the style places the contents.
  if (auto* box = qobject_cast<QCheckBox*>(control)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    const QRect mark = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    return mark.united(
        QRect(text.left(), text.top(), metrics.horizontalAdvance(box->text()), text.height()));
  }
  if (auto* radio = qobject_cast<QRadioButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    const QRect text =
        radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    const QRect mark =
        radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
    return mark.united(
        QRect(text.left(), text.top(), metrics.horizontalAdvance(radio->text()), text.height()));
  }
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    // The style puts 4 pixels between icon and text and a margin on either side.
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    // The '&' marks a mnemonic and is not drawn, so it is removed before measuring; with a margin
    // of 6 and a 16-pixel icon, for example, the width is 12 + 16 + 4 plus the text width.
    return {0, 0,
            2 * margin + button->iconSize().width() + 4 +
                metrics.horizontalAdvance(button->text().remove('&')),
            metrics.height()};
  }
  return {};
}

TEST_F(MainWindowTest, EveryControlAtItsDesignedPlaceAndEveryCaptionWhole) {
  auto w = Window();
  for (const auto& [control, designed] : DesignedGeometry(*w)) {
    const QString name = control->metaObject()->className() + QString(" at ") +
                         QString::number(designed.x()) + "," + QString::number(designed.y());
    EXPECT_EQ(control->geometry(), designed) << name.toStdString();
    const QRect caption = CaptionRect(control);
    // right() is left + width - 1, so the caption fits when it ends at or before the last pixel
    // column.
    EXPECT_LE(caption.right(), control->width() - 1) << name.toStdString() << " is cut";
    EXPECT_LE(caption.height(), control->height()) << name.toStdString();
    EXPECT_GE(caption.left(), 0) << name.toStdString();
  }
  // Each entry of the drop-down in the style's text area, the arrow beside it.
  QStyleOptionComboBox option;
  option.initFrom(w->cmbResolution);
  // Only the edit field's width counts, so the arrow part is excluded from the measurement.
  const QRect field = w->cmbResolution->style()->subControlRect(
      QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, w->cmbResolution);
  for (int entry = 0; entry < w->cmbResolution->count(); ++entry)
    EXPECT_LE(
        QFontMetrics(w->cmbResolution->font()).horizontalAdvance(w->cmbResolution->itemText(entry)),
        field.width())
        << w->cmbResolution->itemText(entry).toStdString();
}

// What each control draws must stay clear of its neighbours in the same panel; the three
// labels that together draw the small ">" mark are one drawing.
TEST_F(MainWindowTest, NoControlOverlapsAnother) {
  auto w = Window();
  const std::set<QWidget*> mark = {w->Label2, w->Label3, w->Label4};
  std::vector<std::pair<QWidget*, QRect>> drawn;
  for (const auto& [control, designed] : DesignedGeometry(*w)) {
    // Labels, check boxes and radio buttons are judged by what they draw, mapped into the parent's
    // coordinates; every other control is judged by its whole geometry.
    QRect area = control->geometry();
    if (qobject_cast<QLabel*>(control) || qobject_cast<QCheckBox*>(control) ||
        qobject_cast<QRadioButton*>(control)) {
      const QRect caption = CaptionRect(control);
      area = QRect(control->mapToParent(caption.topLeft()), caption.size());
      // In a right-to-left layout the caption is drawn against the right edge, so the area is
      // moved there.
      if (control->layoutDirection() == Qt::RightToLeft)
        area.moveRight(control->geometry().right());
    }
    drawn.emplace_back(control, area);
  }
  for (std::size_t i = 0; i < drawn.size(); ++i)
    for (std::size_t j = i + 1; j < drawn.size(); ++j) {
      const auto& [a, areaA] = drawn[i];
      const auto& [b, areaB] = drawn[j];
      // Controls in different panels are not compared, and neither are two labels of the mark.
      if (a->parentWidget() != b->parentWidget() || (mark.count(a) && mark.count(b))) continue;
      EXPECT_FALSE(areaA.intersects(areaB))
          << a->metaObject()->className() << " " << areaA.x() << "," << areaA.y() << " "
          << areaA.width() << "x" << areaA.height() << " overlaps " << b->metaObject()->className()
          << " " << areaB.x() << "," << areaB.y() << " " << areaB.width() << "x" << areaB.height();
    }
}

TEST_F(MainWindowTest, TabOrderAsDesigned) {
  auto w = Window();
  const std::vector<QWidget*> expected = {
      w->btStart,           w->deSource->Edit(), w->deTarget->Edit(), w->chkAutoreplace,
      w->rbResolution,      w->rbPercent,        w->rbSize,           w->cmbResolution,
      w->edPercent->Edit(), w->rbMaximum,        w->edSizeX->Edit(),  w->edSizeY->Edit(),
      w->edQuality->Edit(), w->chkCanUpResize,   w->btClose,          w->btUpdate,
      w->btOptions};
  const std::set<QWidget*> wanted(expected.begin(), expected.end());
  std::vector<QWidget*> chain;
  QWidget* at = w->btStart;
  // Walks the focus chain from Start, keeping each wanted widget once in the order it is first met
  // and passing over inner widgets not in the list. The walk ends back at Start or as soon as
  // every expected widget has been collected.
  do {
    if (wanted.count(at) && std::find(chain.begin(), chain.end(), at) == chain.end())
      chain.push_back(at);
    at = at->nextInFocusChain();
  } while (at != w->btStart && chain.size() < expected.size());
  EXPECT_EQ(chain, expected);
}

TEST_F(MainWindowTest, RunFromStartToTheBeep) {
  MakePhotos(dir / "in", 3, 80, 60);
  auto w = Window();
  w->deSource->SetText(QString::fromStdString(dir / "in"));
  w->deTarget->SetText(QString::fromStdString(dir / "out/a/b"));  // three levels to create
  QTest::mouseClick(w->rbPercent, Qt::LeftButton);
  w->edPercent->SetValue(50);
  w->edQuality->SetValue(75);
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  const int beeps = BeepCount();
  QTest::mouseClick(w->btStart, Qt::LeftButton);
  QTest::keyClick(w.get(), Qt::Key_Escape);  // Close is disabled: Esc does nothing
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->btStart->text(), "Stop");
  EXPECT_EQ(w->height(), TfrmMain::kRunHeight);
  EXPECT_TRUE(w->pnlProgress->isVisible());
  // During a run the settings inputs and Close are disabled, while both check boxes and the update
  // button stay usable.
  for (QWidget* input : std::initializer_list<QWidget*>{
           w->rbResolution, w->rbPercent, w->rbSize, w->rbMaximum, w->cmbResolution, w->edPercent,
           w->edSizeX, w->edSizeY, w->deSource, w->deTarget, w->edQuality, w->btClose})
    EXPECT_FALSE(input->isEnabled())
        << input->metaObject()->className() << " at " << input->x() << "," << input->y();
  EXPECT_TRUE(w->chkCanUpResize->isEnabled());
  EXPECT_TRUE(w->chkAutoreplace->isEnabled());
  EXPECT_TRUE(w->btUpdate->isEnabled());
  ASSERT_TRUE(WaitUntil([&] { return BeepCount() > beeps; }));
  EXPECT_EQ(w->btStart->text(), "Start");
  EXPECT_TRUE(w->btStart->isEnabled());
  EXPECT_EQ(w->height(), TfrmMain::kIdleHeight);
  EXPECT_FALSE(w->pnlProgress->isVisible());
  // After the run, the bar reads 100 and the sizes line shows the last photo halved: 80 x 60 at 50
  // percent gives 40 x 30.
  EXPECT_EQ(w->ProgressBar->Position(), 100);
  EXPECT_EQ(w->stFileSizes->text(), "80 x 60  ->  40 x 30");
  EXPECT_TRUE(boxes.empty());
  for (int i = 0; i < 3; ++i) {
    const auto info =
        test::ReadJpegInfo(test::ReadBytes(dir / ("out/a/b/IMG_" + std::to_string(i) + ".JPG")));
    // Each written file is a progressive three-component JPEG at the new width.
    EXPECT_TRUE(info.Progressive);
    EXPECT_EQ(info.Components, 3);
    EXPECT_EQ(info.Width, 40);
  }
  QTest::keyClick(w.get(), Qt::Key_Escape);  // idle: Esc closes and saves
  EXPECT_FALSE(w->isVisible());
  EXPECT_NE(ReadText(ini).find("IsPercent=1\r\n"), std::string::npos);
}

// Photos opened from outside (the command line, a file manager) are the run: files are its
// list and their folder its source; a second opening adds to them until a run takes them; a
// folder, or another source typed, is scanned as ever.
TEST_F(MainWindowTest, OpenedPhotosAreExactlyTheRunsPhotos) {
  const std::string in = dir / "my photos";
  MakePhotos(in, 4);
  const std::vector<std::string> odd = {"a b.jpg", "\xC3\xBC.jpg"};  // a blank, and "ü"
  for (std::size_t i = 0; i < odd.size(); ++i)
    fs::rename(test::Utf8Path(in + "/IMG_" + std::to_string(i) + ".JPG"),
               test::Utf8Path(in + "/" + odd[i]));
  // As a start gives them: absolute, with the system's separators, in its file name bytes
  // (UTF-8 on Windows, where the program's manifest makes it the code page; the tests have
  // none).
  const auto native = [](const std::string& path) {
    const QString text = QDir::toNativeSeparators(QString::fromStdString(path));
    return (kPathSeparator == '\\' ? text.toUtf8() : QFile::encodeName(text)).toStdString();
  };
  const auto path = [&](const std::string& name) { return native(in + "/" + name); };
  auto w = Window();
  w->deTarget->SetText(QString::fromStdString(dir / "out"));
  w->OpenPaths({path(odd[0]), path(odd[1]), path("IMG_2.JPG")});
  // Three opened files give "3 chosen", and their folder becomes the source.
  EXPECT_EQ(w->stFiles->text(), "3 chosen");
  EXPECT_EQ(QDir::fromNativeSeparators(w->deSource->Text()),
            QDir::fromNativeSeparators(QString::fromStdString(in)));
  w->OpenPaths({path("IMG_3.JPG"), path(odd[0])});  // another start: one window, one list
  // IMG_3 is new and odd[0] is already listed, so the count grows by one, to 4.
  EXPECT_EQ(w->stFiles->text(), "4 chosen");
  w->OpenPaths({path("IMG_3.JPG"), native(dir / "none.jpg")});  // in another folder: above both
  EXPECT_EQ(w->stFiles->text(), "4 chosen") << "a file that is not there is no photo";
  w->OpenPaths({path("IMG_3.JPG")});
  RunToTheBeep(*w);
  std::size_t written = 0;
  // Counting every regular file under the target shows that only the four chosen photos were
  // written.
  for (const auto& entry : fs::recursive_directory_iterator(test::Utf8Path(dir / "out")))
    written += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(written, 4u) << "exactly the photos opened";
  w->OpenPaths({path("IMG_2.JPG")});
  EXPECT_EQ(w->stFiles->text(), "1 chosen") << "the run took the others: a new choice";
  w->OpenPaths({native(in)});
  EXPECT_EQ(w->stFiles->text(), "4") << "a folder is scanned";
  w->OpenPaths({path("IMG_2.JPG")});
  w->deSource->SetText(QString::fromStdString(dir / "out"));
  // The typed source, the target folder holding four results, is scanned as a folder, so the
  // single chosen file is dropped.
  EXPECT_EQ(w->stFiles->text(), "4") << "a source typed is scanned: the results";
}

TEST_F(MainWindowTest, StopAnsweredNoThenYesAtTheReplaceQuestion) {
  MakePhotos(dir / "in", 3);
  // Every photo already exists in the target, so each file raises the replace question.
  MakePhotos(dir / "out", 3);
  auto w = Window();
  w->deSource->SetText(QString::fromStdString(dir / "in"));
  w->deTarget->SetText(QString::fromStdString(dir / "out"));
  int questions = 0;
  // At the first question, Stop is clicked and answered No, so the run goes on and a close attempt
  // is refused with an error box. At the second, Stop is answered Yes, and the button reads Wait
  // and stays disabled until the run ends.
  onBox = [&](const QString&, const QString& caption, unsigned) {
    if (caption == "File exists") {
      if (++questions == 1) {
        QTest::mouseClick(w->btStart, Qt::LeftButton);  // Stop, answered No: the run goes on
        EXPECT_EQ(w->btStart->text(), "Stop");
        EXPECT_FALSE(w->close()) << "closing is refused during a run";
      } else {
        QTest::mouseClick(w->btStart, Qt::LeftButton);  // Stop, answered Yes
        EXPECT_EQ(w->btStart->text(), "Wait");
        EXPECT_FALSE(w->btStart->isEnabled());
      }
      return int(IDYES);
    }
    if (caption == "Stop processing") return int(questions == 1 ? IDNO : IDYES);
    return int(IDOK);
  };
  RunToTheBeep(*w);
  // Only two questions are asked: the second file, in hand when Yes was given, is still written,
  // and the third is never reached.
  EXPECT_EQ(questions, 2) << "the stop took effect before the third file";
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(),
                       "Error: Processing is in progress. Stop the processing and try again."),
            1);
  EXPECT_EQ(w->btStart->text(), "Start");
  EXPECT_TRUE(w->isVisible());
  const FileNameList& order = *w->FileList();
  EXPECT_TRUE(test::ReadJpegInfo(test::ReadBytes(dir / ("out/" + order[1]))).Progressive)
      << "the file in hand when Stop was confirmed is written";
  EXPECT_FALSE(test::ReadJpegInfo(test::ReadBytes(dir / ("out/" + order[2]))).Progressive)
      << "later files are not touched";
}

TEST_F(MainWindowTest, RunEndingWhileTheStopQuestionIsOpen) {
  MakePhotos(dir / "in", 2);
  auto w = Window();
  w->deSource->SetText(QString::fromStdString(dir / "in"));
  w->deTarget->SetText(QString::fromStdString(dir / "out"));
  const int beeps = BeepCount();
  onBox = [&](const QString&, const QString& caption, unsigned) {
    if (caption == "Stop processing") {
      EXPECT_TRUE(WaitUntil([&] { return BeepCount() > beeps; }));  // the run ends meanwhile
    }
    return int(IDYES);
  };
  QTest::mouseClick(w->btStart, Qt::LeftButton);
  QTest::mouseClick(w->btStart, Qt::LeftButton);  // a second click is a Stop click
  EXPECT_EQ(w->btStart->text(), "Start") << "a late Yes changes nothing";
  EXPECT_TRUE(w->btStart->isEnabled());
  // The run ended before Yes was given, so no stop stays pending, and the window closed the open
  // question once.
  EXPECT_FALSE(w->StopRequested());
  EXPECT_EQ(desktop.Closes, 1) << "the question is closed when the run ends";
}

// Names come from the file system: whatever they look like, they are shown as they stand.
TEST_F(MainWindowTest, MarkupInNamesIsShownAsItStands) {
  const std::string name = test::MarkupJpegName();
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  test::MakeJpeg(dir / ("in/" + name), 32, 24);
  // A one-byte file of the same name in the target forces the replace question, so the question's
  // text can be checked.
  test::WriteBytes(dir / ("out/" + name), {'o'});
  auto w = Window();
  w->deSource->SetText(QString::fromStdString(dir / "in"));
  w->deTarget->SetText(QString::fromStdString(dir / "out"));
  bool asked = false;
  onBox = [&](const QString& text, const QString& caption, unsigned flags) {
    if (caption != "File exists") return int(IDOK);
    asked = true;
    EXPECT_EQ(w->stFileProcessing->text().toStdString(), name);
    EXPECT_EQ(w->stFileProcessing->textFormat(), Qt::PlainText);
    // The real message box is built from the same arguments to check that it would show plain
    // text.
    const auto box = MakeMessageBox(w.get(), text, caption, flags);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text().toStdString(),
              "Target file " + dir / "out" + kPathSeparator + name + " exists.\n\nReplace ?");
    // Answering No keeps the old target file.
    return int(IDNO);
  };
  RunToTheBeep(*w);
  EXPECT_TRUE(asked);
  // Every label in the window must use plain text, not only the processing line.
  for (QLabel* label : w->findChildren<QLabel*>())
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

TEST_F(MainWindowTest, CancelAtTheReplaceQuestionEndsTheRun) {
  MakePhotos(dir / "in", 3);
  fs::create_directories(dir / "out");
  auto w = Window();
  w->deSource->SetText(QString::fromStdString(dir / "in"));
  w->deTarget->SetText(QString::fromStdString(dir / "out"));
  const FileNameList order = *w->FileList();  // the folder's own order
  // An old copy of the second file raises the question. Cancel there ends the run: the first file
  // is written, the old second file is kept and the third is never made.
  test::WriteBytes(dir / ("out/" + order[1]), {'o', 'l', 'd'});
  onBox = [](const QString&, const QString&, unsigned) { return int(IDCANCEL); };
  RunToTheBeep(*w);
  EXPECT_TRUE(fs::exists(dir / ("out/" + order[0])));
  EXPECT_EQ(test::ReadBytes(dir / ("out/" + order[1])), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists(dir / ("out/" + order[2])));
  EXPECT_FALSE(w->Processing());
}

// A folder that cannot work is said once, with why, before anything runs: not a box per photo,
// and not a run that "wrote 0 files".
TEST_F(MainWindowTest, FoldersThatCannotWorkAreSaidOnceBeforeTheRun) {
  MakePhotos(dir / "in", 3, 40, 30);
  // A plain file used as a path level makes the target impossible to create.
  test::WriteBytes(dir / "file", {'x'});
  const struct {
    std::string source, target, says;
  } cases[] = {
      {dir / "in", dir / "file/out", "Imbrix: Cannot create target files in " + dir / "file/out"},
      {dir / "missing", dir / "out", "Imbrix: The source directory " + dir / "missing"},
  };
  for (const auto& c : cases) {
    auto w = Window();
    w->deSource->SetText(QString::fromStdString(c.source));
    w->deTarget->SetText(QString::fromStdString(c.target));
    boxes.clear();
    QTest::mouseClick(w->btStart, Qt::LeftButton);
    // Exactly one box appears, it begins with the reason, and the button still reads Start, so no
    // run began.
    ASSERT_EQ(boxes.size(), 1u) << c.target;
    EXPECT_TRUE(boxes[0].starts_with(c.says)) << boxes[0];
    EXPECT_EQ(w->btStart->text(), "Start") << "no run";
  }
}

// The keyboard alone: Tab comes round to Start, Return on it starts the run, and the summary of
// the run before goes when the next starts.
// Every control a person can reach has a name and a description for assistive technology,
// the tab order reaches every one of them, and a run is set up and started from the keyboard
// alone: Alt and a letter of a caption reach its control.
TEST_F(MainWindowTest, EveryControlIsNamedAndReachedAndTheKeyboardAloneRunsABatch) {
  MakePhotos(dir / "in", 2, 80, 60);
  auto w = Window();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QTest::mouseClick(w->rbPercent, Qt::LeftButton);  // every sizing field enabled but one
  std::set<QWidget*> focusable;
  for (QWidget* widget : w->findChildren<QWidget*>()) {
    // Only widgets that take Tab focus and would be visible are checked. Each must have an
    // accessible name and description, and each enabled one must be reached by tabbing.
    if ((widget->focusPolicy() & Qt::TabFocus) == 0 || !widget->isVisibleTo(w.get())) continue;
    const std::string where = std::string(widget->metaObject()->className()) + " at " +
                              std::to_string(widget->mapTo(w.get(), QPoint()).x()) + "," +
                              std::to_string(widget->mapTo(w.get(), QPoint()).y());
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(access, nullptr) << where;
    EXPECT_FALSE(access->text(QAccessible::Name).isEmpty()) << where;
    EXPECT_FALSE(access->text(QAccessible::Description).isEmpty()) << where;
    if (widget->isEnabled()) focusable.insert(widget);
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w->deSource->Edit())->text(QAccessible::Name),
            "Source directory");
  std::set<QWidget*> reached;
  w->btStart->setFocus();
  // Pressing Tab twice as many times as there are focusable widgets leaves room to pass every
  // widget even if the chain holds other stops.
  for (std::size_t i = 0; i < 2 * focusable.size(); ++i) {
    reached.insert(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  for (QWidget* widget : focusable)
    EXPECT_TRUE(reached.contains(widget)) << widget->metaObject()->className() << " not reached";

  // Sends Alt with the capital letter to the focused widget, then processes events so that the
  // mnemonic's effect lands before the next check.
  const auto alt = [&w](char letter) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(Qt::Key_A + letter - 'A'),
                    Qt::AltModifier);
    QApplication::processEvents();
  };
  alt('R');
  EXPECT_TRUE(w->rbResolution->isChecked());
  alt('S');
  ASSERT_EQ(QApplication::focusWidget(), w->deSource->Edit());
  QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(dir / "in"));
  alt('T');
  ASSERT_EQ(QApplication::focusWidget(), w->deTarget->Edit());
  QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(dir / "out"));
  alt('P');
  EXPECT_TRUE(w->rbPercent->isChecked());
  alt('A');
  EXPECT_TRUE(w->chkAutoreplace->isChecked());
  alt('Q');
  ASSERT_EQ(QApplication::focusWidget(), w->edQuality->Edit());
  // At most 20 Tabs bring the focus round from quality to Start.
  for (int i = 0; i < 20 && QApplication::focusWidget() != w->btStart; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), w->btStart);
  const int beeps = BeepCount();
  QTest::keyClick(w->btStart, Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return BeepCount() > beeps; }));
  // The output width proves the percent mode was used: 80 times the percent over 100, in integer
  // division.
  EXPECT_EQ(test::ReadJpegInfo(test::ReadBytes(dir / "out/IMG_0.JPG")).Width,
            80 * w->edPercent->Value() / 100);
}

TEST_F(MainWindowTest, TheKeyboardReachesAndPressesStart) {
  MakePhotos(dir / "in", 2, 40, 30);
  auto w = Window();
  w->deSource->SetText(QString::fromStdString(dir / "in"));
  w->deTarget->SetText(QString::fromStdString(dir / "out"));
  w->chkAutoreplace->setChecked(true);  // the second run replaces the first's results
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  // Options comes last in the tab order, so Tab from it must wrap to Start.
  w->btOptions->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w->btStart)
      << "after the last control, the first, not "
      << QApplication::focusWidget()->metaObject()->className() << " "
      << QApplication::focusWidget()->objectName().toStdString();
  RunToTheBeep(*w);
  // The first run leaves a summary box; Return on Start for the next run must remove or hide it
  // before that run ends.
  ASSERT_NE(w->SummaryBox(), nullptr);
  const int beeps = BeepCount();
  w->btStart->setFocus();
  QTest::keyClick(w->btStart, Qt::Key_Return);
  EXPECT_TRUE(w->SummaryBox() == nullptr || !w->SummaryBox()->isVisible())
      << "the last run's figures are gone";
  ASSERT_TRUE(WaitUntil([&] { return BeepCount() > beeps; })) << "Return on Start runs";
}

// With no source and no chosen files the run ends at once, with a beep but no box and no file
// list.
TEST_F(MainWindowTest, EmptySourceWithoutListEndsAtOnce) {
  auto w = Window();
  RunToTheBeep(*w);
  EXPECT_EQ(w->btStart->text(), "Start");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(w->FileList(), nullptr);
}

TEST(CreateTargetPath, EveryLevelShortestFirstSplitOnlyOnTheSeparator) {
  TempDir dir;
  CreateTargetPath(dir / "Out/A/B");
  EXPECT_TRUE(fs::is_directory(dir / "Out/A/B"));
  CreateTargetPath(dir / "Out\\C");  // one level named with a backslash
  EXPECT_TRUE(fs::is_directory(dir / "Out\\C"));
  CreateTargetPath(dir / "Out/A/B");  // existing levels are no failure
  // An empty path must return without failing.
  CreateTargetPath("");
}

// Many runs over many files, stopped and cancelled at random moments: no crash, no hang, no
// leak (under the sanitizer build), and no partial or temporary file left behind.
TEST_F(MainWindowTest, StressStopAndCancelAtRandomMoments) {
  MakePhotos(dir / "in", 200, 16, 16);
  fs::create_directories(dir / "out");
  auto w = Window();
  w->deSource->SetText(QString::fromStdString(dir / "in"));
  w->deTarget->SetText(QString::fromStdString(dir / "out"));
  // The fixed seed makes the sequence, and so every run, repeatable; each linear congruential step
  // yields a value from 0 to 99.
  unsigned seed = 7;
  const auto random = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % 100;
  };
  onBox = [&](const QString&, const QString& caption, unsigned) {
    if (caption == "Stop processing") return int(IDYES);
    // About 3 replace questions in 100 are cancelled; the rest are answered Yes or No about
    // equally often.
    return int(random() < 3 ? IDCANCEL : (random() < 50 ? IDYES : IDNO));
  };
  for (int run = 0; run < 12; ++run) {
    const int beeps = BeepCount();
    QTest::mouseClick(w->btStart, Qt::LeftButton);
    // Each run is stopped at a random turn of the event loop, but only while it runs and Start is
    // enabled; a stopAfter of 0 never matches, so that run finishes on its own.
    const int stopAfter = static_cast<int>(random());
    int turns = 0;
    ASSERT_TRUE(WaitUntil([&] {
      if (++turns == stopAfter && w->RunInProgress() && w->btStart->isEnabled())
        QTest::mouseClick(w->btStart, Qt::LeftButton);
      return BeepCount() > beeps;
    })) << "run "
        << run;
  }
  // No file left in the target may begin with a dot, and each one must parse as a JPEG.
  for (const auto& entry : fs::directory_iterator(dir / "out")) {
    const std::string name = entry.path().filename().string();
    ASSERT_NE(name.front(), '.') << "temporary file left: " << name;
    EXPECT_NO_THROW(test::ReadJpegInfo(test::ReadBytes(entry.path().string())));
  }
}

}  // namespace
}  // namespace imbrix
