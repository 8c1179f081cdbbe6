// The window beyond its own controls: the Options dialog's choices in a run, presets, dropped
// folders, what a run did, and paths typed with "~".
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <set>

#include "app/Main.h"
#include "app/OptionsDialog.h"
#include "engine/batch/ArgumentLine.h"
#include "engine/batch/ByteSize.h"
#include "engine/batch/OptionRows.h"
#include "engine/codecs/Encoder.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ForeignFixtures.h"
#include "tests/support/JpegInfo.h"
#include "tests/support/RecordingDesktop.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Each test gets a fresh temporary folder and a recording desktop. Windows built by Window() all
// use the same dir/imbrix.ini, so a second window in one test starts from what the first one
// stored, and the preset test relies on this.
class OptionsWindowTest : public ::testing::Test {
 protected:
  // The returned pointer owns the window, so it is destroyed when that pointer's scope ends. The
  // preset test reads the settings file only after such a scope has closed.
  std::unique_ptr<TfrmMain> Window() {
    auto window = std::make_unique<TfrmMain>(dir / "imbrix.ini", desktop);
    window->show();
    return window;
  }
  // Opens the Options dialog, lets choose fill it in, and presses OK.
  static void ChooseOptions(TfrmMain& w, const std::function<void(OptionsDialog&)>& choose) {
    // Replaces the window's dialog hook, so no modal loop runs. The callback fills the dialog, and
    // Store() decides the result: a failed Store reports Rejected, which, as the Cancel case below
    // shows, leaves the window's options as they were.
    w.RunOptionsDialog = [choose](OptionsDialog& dialog) {
      choose(dialog);
      return dialog.Store() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    // The hook runs inside this click, so callers can check the window's options as soon as
    // ChooseOptions returns.
    QTest::mouseClick(w.btOptions, Qt::LeftButton);
  }
  // The end of a run is seen only as a rise in the desktop's beep count. Events are pumped in 10
  // ms slices for at most 60 s. Being fatal inside a helper, ASSERT_GT returns only from this
  // function, so its caller goes on.
  void RunToTheEnd(TfrmMain& w) {
    const int beeps = desktop.Beeps;
    QTest::mouseClick(w.btStart, Qt::LeftButton);
    // Checked straight after the click: a started run must already have disabled the Options
    // button.
    EXPECT_FALSE(w.btOptions->isEnabled()) << "no options during a run";
    QElapsedTimer timer;
    timer.start();
    while (desktop.Beeps == beeps && timer.elapsed() < 60000)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_GT(desktop.Beeps, beeps) << "no beep";
    EXPECT_TRUE(w.btOptions->isEnabled());
  }
  // The run as imbrix-batch makes it from the same options: the engine alone.
  static void RunAsTheEngineWould(const BatchSettings& run) {
    // Progress events are ignored, any Problem fails the test, and AskReplace answers No, so a
    // file already in the target is kept rather than overwritten.
    struct : BatchEvents {
      void RunStarted(const FileNameList&) override {}
      void FileStarted(std::size_t) override {}
      void FileSized(std::size_t, const FileSizes&) override {}
      void Problem(std::size_t, const FileProblem& problem) override {
        ADD_FAILURE() << problem.Name << ": " << problem.Reason;
      }
      ReplaceChoice AskReplace(std::size_t, const std::string&) override {
        return ReplaceChoice::No;
      }
      void FileFinished(std::size_t, const FileResult&) override {}
      void RunFinished(const BatchSummary&) override {}
    } events;
    // 1 << 30 gives a budget of 1073741824 bytes (1 GiB). The stop flag is never set, so Run goes
    // through every file.
    MemoryBudget memory(std::size_t{1} << 30);
    const std::atomic<bool> stop{false};
    Batch(run, events, memory, stop).Run();
  }
  static std::string Summary(const TfrmMain& w) {
    // Without a summary box this returns a placeholder text, so a comparison fails with a readable
    // message instead of a null dereference.
    return w.SummaryBox() != nullptr ? w.SummaryBox()->text().toStdString() : "(no summary)";
  }

  TempDir dir;
  test::RecordingDesktop desktop;
};

TEST_F(OptionsWindowTest, TheDialogsChoicesGiveTheResultsOfTheSameOptionsOnTheCommandLine) {
  const std::string in = dir / "in";
  fs::create_directories(in);
  test::MakeJpeg(in + "/a.jpg", 96, 64, "-quality 90", 1);
  test::WriteBytes(in + "/c.png", test::MakePng(72, 40, 2 /* RGB */, 8, false, 3).File);
  // Where libheif has an HEVC encoder (not in the Windows build, which decodes only).
  const test::Bytes heic = test::MakeHeif(test::RgbaLike(80, 60, 2, false), false, {});
  if (!heic.empty()) test::WriteBytes(in + "/b.heic", heic);
  const std::string formats = heic.empty() ? "jpeg,png" : "jpeg,heic,png";

  auto w = Window();
  w->deSource->SetText(QString::fromStdString(in));
  w->deTarget->SetText(QString::fromStdString(dir / "window"));
  QTest::mouseClick(w->rbPercent, Qt::LeftButton);
  w->edPercent->SetValue(50);
  // Before the Options dialog only a.jpg counts, because the PNG and HEIC are not read until their
  // formats are ticked.
  EXPECT_EQ(w->stFiles->text(), "1");
  const bool jpegli = JpegLibraryBuilt(JpegLibrary::Jpegli);
  ChooseOptions(*w, [&heic, jpegli](OptionsDialog& d) {
    d.cmbFilter->setCurrentIndex(1);
    EXPECT_EQ(d.cmbFilter->currentText().toStdString(), "Lanczos 3 (smooth and sharpest)");
    EXPECT_TRUE(d.chkLinear->isEnabled()) << "linear light goes with a smooth filter";
    // Every chkRead box is set from its format: ticked only for PNG, and for HEIC when the file
    // was made.
    for (const auto& [format, box] : d.chkRead)
      box->setChecked(format == ImageFormat::Png || (format == ImageFormat::Heic && !heic.empty()));
    d.chkUpright->setChecked(true);
    d.edJobs->SetValue(2);  // the same bytes for any number
    // The no-location box stays disabled until metadata is kept, so the order of these three steps
    // matters.
    EXPECT_FALSE(d.chkNoLocation->isEnabled()) << "a part of the camera data";
    d.chkKeepMetadata->setChecked(true);
    EXPECT_TRUE(d.chkNoLocation->isEnabled());
    d.chkNoLocation->setChecked(true);
    d.edDpi->SetValue(300);
    if (jpegli) d.cmbEncoder->setCurrentIndex(d.cmbEncoder->findData("jpegli"));
  });
  // Two files without HEIC (a.jpg, c.png), three with it.
  const std::string taken = heic.empty() ? "2" : "3";
  EXPECT_EQ(w->stFiles->text().toStdString(), taken) << "the other formats count once taken";
  RunToTheEnd(*w);
  EXPECT_TRUE(desktop.Boxes.empty());
  // The first 38 characters are exactly the first line: "3 files written, 0 skipped, 0 failed." is
  // 37 characters, plus the newline.
  EXPECT_EQ(Summary(*w).substr(0, 38), taken + " files written, 0 skipped, 0 failed.\n");

  // The same run as imbrix-batch makes it from these options.
  BatchSettings run;
  run.SourceDir = in;
  run.TargetDir = dir / "line";
  run.Quality = kDefaultQuality;
  // Each flag mirrors one dialog choice: filter index 1 is lanczos3, chkUpright is --auto-orient,
  // chkNoLocation is --strip gps. Jobs has no flag, because the bytes do not depend on it.
  std::vector<std::pair<std::string, std::string>> options = {
      {"--percent", "50"},   {"--filter", "lanczos3"}, {"--formats", formats},
      {"--auto-orient", ""}, {"--keep-metadata", ""},  {"--strip", "gps"},
      {"--dpi", "300"}};
  if (jpegli) options.emplace_back("--encoder", "jpegli");
  for (const auto& [option, value] : options) FindOptionRow(option)->Apply(run, value);
  RunAsTheEngineWould(run);
  // The results are named .jpg, including those of c.png and b.heic. b.jpg is skipped when no HEIC
  // was made.
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    if (heic.empty() && std::string(name) == "b.jpg") continue;
    const auto made = test::ReadBytes(dir / "window" + "/" + name);
    EXPECT_FALSE(made.empty()) << name;
    EXPECT_EQ(made, test::ReadBytes(dir / "line" + "/" + name)) << name;
  }
}

// The dialog shows what the run will make, made in memory off the window's thread, and follows
// the choices as they change: the first photo's bytes are the bytes the run then writes.
TEST_F(OptionsWindowTest, TheDialogShowsWhatTheRunWillMakeAndFollowsTheChoices) {
  const std::string in = dir / "in";
  fs::create_directories(in);
  test::MakeJpeg(in + "/a.jpg", 400, 300, "-quality 90", 1);
  test::MakeJpeg(in + "/b.jpg", 200, 150, "-quality 90", 2);
  auto w = Window();
  w->deSource->SetText(QString::fromStdString(in));
  w->deTarget->SetText(QString::fromStdString(dir / "out"));
  QTest::mouseClick(w->rbPercent, Qt::LeftButton);
  w->edPercent->SetValue(50);
  std::vector<std::string> shown;
  ChooseOptions(*w, [&shown](OptionsDialog& d) {
    // Waits up to 60 s for the estimate's marker text, then returns whatever the label holds.
    const auto settled = [&d] {
      QElapsedTimer timer;
      timer.start();
      while (!d.lbEstimate->text().contains("The run: about") && timer.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
      return d.lbEstimate->text().toStdString();
    };
    shown.push_back(settled());
    // The label is blanked before each change, so that settled() waits for the new estimate
    // instead of returning the old one, which still holds the marker.
    d.lbEstimate->setText(" ");
    d.cmbFilter->setCurrentIndex(1);  // Lanczos 3: other bytes
    shown.push_back(settled());
    // Another photo picked: its result is the one shown.
    const std::string first = shown.back().substr(0, shown.back().find(':'));
    const QString other = first == "a.jpg" ? "b.jpg" : "a.jpg";
    EXPECT_EQ(d.cmbPreview->count(), 3) << "the run's first, and each photo";
    d.lbEstimate->setText(" ");
    d.cmbPreview->setCurrentIndex(d.cmbPreview->findData(other));
    shown.push_back(settled());
    EXPECT_EQ(QString::fromStdString(shown.back()).section(':', 0, 0), other);
    // The third estimate is dropped, so shown keeps only the two made for the run's first photo;
    // only the second of these is compared with the written file.
    shown.pop_back();
  });
  ASSERT_EQ(shown.size(), 2u);
  for (const std::string& text : shown)
    EXPECT_NE(text.find("for 2 photos"), std::string::npos) << text;
  RunToTheEnd(*w);
  // The first photo of the list, as the run then wrote it.
  const std::string name = shown[1].substr(0, shown[1].find(':'));
  // At 50 percent, 400 x 300 becomes 200 x 150, and 200 x 150 becomes 100 x 75.
  const std::string sizes = name == "a.jpg" ? "400 x 300" : "200 x 150";
  const std::string result = name == "a.jpg" ? "200 x 150" : "100 x 75";
  const std::string bytes = ShortByteSize(test::ReadBytes(dir / ("out/" + name)).size());
  // shown[1] was made with Lanczos 3, the filter the run then used, so its size must equal the
  // written file's size.
  EXPECT_EQ(shown[1].substr(0, shown[1].find('\n')),
            name + ": " + sizes + ", " + ShortByteSize(test::ReadBytes(in + "/" + name).size()) +
                "  ->  " + result + ", " + bytes);
  EXPECT_NE(shown[0], shown[1]) << "the estimate follows the filter";
  // Estimating must leave no .imbrix-probe file in the target folder.
  EXPECT_FALSE(fs::exists(dir / "out/.imbrix-probe"));
}

// The window's constant size filled and cropped, or fitted on a border, where the gravity
// says: the bytes the same options give without the window.
TEST_F(OptionsWindowTest, FillAndPadTakeTheWindowsConstantSize) {
  const std::string in = dir / "in";
  fs::create_directories(in);
  test::MakeJpeg(in + "/a.jpg", 120, 60, "-quality 90", 1);
  // A fresh window for each pass, with its own target folder, so the fill and pad results do not
  // overwrite each other.
  for (const bool fill : {true, false}) {
    auto w = Window();
    const std::string out = dir / (fill ? "fill" : "pad");
    w->deSource->SetText(QString::fromStdString(in));
    w->deTarget->SetText(QString::fromStdString(out));
    QTest::mouseClick(w->rbMaximum, Qt::LeftButton);
    ChooseOptions(*w, [](OptionsDialog& d) {
      // In maximum mode there is no constant size, so the fit choice is disabled.
      EXPECT_FALSE(d.cmbFit->isEnabled()) << "the constant size is theirs alone";
    });
    QTest::mouseClick(w->rbSize, Qt::LeftButton);
    w->edSizeX->SetValue(50);
    w->edSizeY->SetValue(50);
    ChooseOptions(*w, [fill](OptionsDialog& d) {
      ASSERT_TRUE(d.cmbFit->isEnabled());
      d.cmbFit->setCurrentIndex(d.cmbFit->findData(fill ? "--fill" : "--pad"));
      d.cmbGravity->setCurrentIndex(d.cmbGravity->findData(fill ? "east" : "north"));
    });
    RunToTheEnd(*w);
    BatchSettings run;
    run.SourceDir = in;
    run.TargetDir = dir / "line";
    run.Quality = kDefaultQuality;
    // "50x50" matches the edSizeX and edSizeY values set above.
    FindOptionRow(fill ? "--fill" : "--pad")->Apply(run, "50x50");
    FindOptionRow("--gravity")->Apply(run, fill ? "east" : "north");
    RunAsTheEngineWould(run);
    const auto made = test::ReadBytes(out + "/a.jpg");
    // Both fill and pad must give a result 50 pixels wide from the 120 x 60 photo.
    EXPECT_EQ(test::ReadJpegInfo(made).Width, 50);
    EXPECT_EQ(made, test::ReadBytes(dir / "line/a.jpg")) << (fill ? "fill" : "pad");
    // Removed so the next pass writes line/a.jpg anew. With AskReplace answering No, it would
    // otherwise keep this pass's file and compare against it.
    fs::remove_all(dir / "line");
  }
}

// More results of each photo, each a row of the table: the bytes the same --also give without
// the window, and what a settings file holds comes back as it was.
TEST_F(OptionsWindowTest, MoreResultsOfEachPhotoAsTheEngineMakesThem) {
  const std::string in = dir / "in";
  fs::create_directories(in);
  test::MakeJpeg(in + "/a.jpg", 160, 120, "-quality 90", 1);
  const std::string thumbs = dir / "thumbs", small = dir / "small";
  auto w = Window();
  w->deSource->SetText(QString::fromStdString(in));
  w->deTarget->SetText(QString::fromStdString(dir / "out"));
  ChooseOptions(*w, [&](OptionsDialog& d) {
    // The first row keeps a new row's defaults and gets only a folder. The engine run below uses
    // --max 320x320 --quality 80 for it, so those defaults must give the same bytes.
    d.btAddResult->click();
    d.tblAlso->item(0, 3)->setText(QString::fromStdString(thumbs));
    d.btAddResult->click();
    // The columns are size, quality, format, folder and further arguments. The blank quality
    // column adds no --quality, as the expected argument line shows.
    d.tblAlso->item(1, 0)->setText("percent 25");
    d.tblAlso->item(1, 1)->setText("");
    d.tblAlso->item(1, 2)->setText("png");
    d.tblAlso->item(1, 3)->setText(QString::fromStdString(small));
    d.tblAlso->item(1, 4)->setText("--filter mitchell");
    // A third row is added and then removed, so the table must end with two rows.
    d.btAddResult->click();
    d.tblAlso->setCurrentCell(2, 0);
    d.btRemoveResult->click();
    EXPECT_EQ(d.tblAlso->rowCount(), 2);
  });
  ASSERT_EQ(w->Options().Also.size(), 2u);
  EXPECT_EQ(w->Options().Also[1], JoinArguments({"--percent", "25", "--output-format", "png",
                                                 "--to", small, "--filter", "mitchell"}));
  RunToTheEnd(*w);
  BatchSettings run;
  run.SourceDir = in;
  run.TargetDir = dir / "line";
  run.Quality = kDefaultQuality;
  FindOptionRow("--also")->Apply(run, "--max 320x320 --quality 80 --to " + dir / "line-thumbs");
  FindOptionRow("--also")->Apply(
      run, "--percent 25 --output-format png --filter mitchell --to " + dir / "line-small");
  RunAsTheEngineWould(run);
  EXPECT_EQ(test::ReadBytes(dir / "out/a.jpg"), test::ReadBytes(dir / "line/a.jpg"));
  EXPECT_EQ(test::ReadBytes(thumbs + "/a.jpg"), test::ReadBytes(dir / "line-thumbs/a.jpg"));
  // The row asking for png writes a.png, not a.jpg.
  EXPECT_EQ(test::ReadBytes(small + "/a.png"), test::ReadBytes(dir / "line-small/a.png"));

  // Loaded and stored again, the results are what they were.
  const std::vector<std::string> before = w->Options().Also;
  // Opening and accepting the dialog loads the rows and stores them again. The strings must come
  // back unchanged.
  ChooseOptions(*w, [](OptionsDialog& d) { EXPECT_EQ(d.tblAlso->rowCount(), 2); });
  EXPECT_EQ(w->Options().Also, before);
}

TEST_F(OptionsWindowTest, APresetFillsTheWindowAndTheChoicesOutliveTheWindow) {
  {
    auto w = Window();
    ChooseOptions(*w, [](OptionsDialog& d) {
      // Row 3 is the built-in thumbnails preset, which cannot be deleted.
      d.lstPresets->setCurrentRow(3);
      EXPECT_EQ(d.lstPresets->currentItem()->text().toStdString(), "Thumbnails (320 px, smooth)");
      EXPECT_FALSE(d.btDeletePreset->isEnabled()) << "a built-in preset stays";
      d.btApplyPreset->click();
      EXPECT_EQ(d.cmbFilter->currentIndex(), 1);
      d.chkKeepDate->setChecked(true);
      // Replaces the name prompt, so saving needs no input.
      d.AskName = [](const QString&, const QString&) { return std::optional<QString>("Mine"); };
      d.btSavePreset->click();
      EXPECT_EQ(d.lstPresets->currentItem()->text().toStdString(), "Mine");
      EXPECT_TRUE(d.btDeletePreset->isEnabled());
    });
    // Applying the preset sets the window's mode and values: maximum, 320 x 320, quality 85.
    EXPECT_TRUE(w->rbMaximum->isChecked());
    EXPECT_EQ(w->edSizeX->Value(), 320);
    EXPECT_EQ(w->edSizeY->Value(), 320);
    EXPECT_EQ(w->edQuality->Value(), 85);
    EXPECT_EQ(w->Options().Output.Scaling, Filter::Lanczos3);
    EXPECT_TRUE(w->Options().Output.KeepDate);
    ASSERT_EQ(w->OwnPresets().size(), 1u);

    // Cancel keeps the options as they were.
    w->RunOptionsDialog = [](OptionsDialog& d) {
      d.btDefaults->click();
      return int(QDialog::Rejected);
    };
    QTest::mouseClick(w->btOptions, Qt::LeftButton);
    EXPECT_EQ(w->Options().Output.Scaling, Filter::Lanczos3);
    w->close();
  }
  // The file is read after the window is gone. Its lines end in CRLF, the fit and pad entries are
  // stored empty, and the own preset is stored as its command-line flags.
  const std::string ini = test::ReadText(dir / "imbrix.ini");
  EXPECT_NE(ini.find("[OPTIONS]\r\nFill=\r\nPad=\r\nGravity=centre\r\nFilter=lanczos3\r\n"),
            std::string::npos)
      << ini;
  EXPECT_NE(ini.find("Preset1=Mine\r\nPreset1Options=--max 320x320 --quality 85 --filter "
                     "lanczos3 --auto-orient --srgb --keep-date\r\n"),
            std::string::npos)
      << ini;

  // A new window on the same file must bring back the options and the own preset.
  auto again = Window();
  EXPECT_EQ(again->Options().Output.Scaling, Filter::Lanczos3);
  EXPECT_TRUE(again->Options().Output.KeepDate);
  ASSERT_EQ(again->OwnPresets().size(), 1u);
  EXPECT_EQ(again->OwnPresets()[0].Name, "Mine");
  // Back to the window's own results, and the preset deleted.
  ChooseOptions(*again, [](OptionsDialog& d) {
    d.btDefaults->click();
    d.lstPresets->setCurrentRow(4);
    d.btDeletePreset->click();
  });
  // After Defaults, no run option is left set, and deleting the selected preset empties the own
  // presets.
  EXPECT_FALSE(HasRunOptions(again->Options()));
  EXPECT_TRUE(again->OwnPresets().empty());
}

// Every row with a caption has its control, bound to it: enabled exactly where the rows' rules
// allow, and storing back through the row, so that what a cleared control leaves behind (the
// groups of metadata to strip) goes with it.
TEST_F(OptionsWindowTest, EveryCaptionedRowIsBoundAndEnabledAsItsRulesAllow) {
  BatchSettings choices;
  choices.Quality = kDefaultQuality;
  // Stripping GPS makes the dialog start with metadata kept, which the end of this test depends
  // on.
  OptionRowNamed("--strip").Apply(choices, "gps");
  OptionsDialog dialog(choices, {});
  std::set<std::string> bound, captioned;
  for (const auto& binding : dialog.Bindings()) {
    // Each row is bound at most once, and every bound control carries a tooltip.
    EXPECT_TRUE(bound.insert(binding->Row().Name).second) << binding->Row().Name << " twice";
    EXPECT_FALSE(binding->Control()->toolTip().isEmpty()) << binding->Row().Name;
  }
  for (const OptionRow& row : OptionRows())
    if (!row.Caption.empty()) captioned.insert(row.Name);
  EXPECT_EQ(bound, captioned);
  // Each control a person reaches has a name for assistive technology: its caption.
  for (QWidget* widget : dialog.findChildren<QWidget*>()) {
    // Only widgets reachable with Tab are checked for an accessible name.
    if ((widget->focusPolicy() & Qt::TabFocus) == 0) continue;
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).isEmpty())
        << widget->metaObject()->className() << " " << widget->toolTip().toStdString();
  }

  // Each case pairs one setting with the control that setting must disable.
  const struct {
    const char* what;
    std::function<void(OptionsDialog&)> set;
    std::function<QWidget*(OptionsDialog&)> control;
  } unmet[] = {
      {"linear light with nearest neighbour",
       [](OptionsDialog& d) { d.cmbFilter->setCurrentIndex(0); },
       [](OptionsDialog& d) -> QWidget* { return d.chkLinear; }},
      {"a size limit on PNG results",
       [](OptionsDialog& d) { d.cmbWrite->setCurrentIndex(d.cmbWrite->findData("png")); },
       [](OptionsDialog& d) -> QWidget* { return d.edMaxKb; }},
      {"patterns without subfolders", [](OptionsDialog& d) { d.chkSubfolders->setChecked(false); },
       [](OptionsDialog& d) -> QWidget* { return d.edExclude; }},
  };
  // Each case starts from a new dialog in which all needs are met (smooth filter, JPEG results,
  // subfolders), so the control starts enabled before the one setting is changed.
  for (const auto& c : unmet) {
    OptionsDialog d(choices, {});
    d.cmbFilter->setCurrentIndex(1);
    d.cmbWrite->setCurrentIndex(d.cmbWrite->findData("jpeg"));
    d.chkSubfolders->setChecked(true);
    EXPECT_TRUE(c.control(d)->isEnabled()) << c.what;
    c.set(d);
    EXPECT_FALSE(c.control(d)->isEnabled()) << c.what;
  }

  EXPECT_TRUE(dialog.chkKeepMetadata->isChecked()) << "groups to strip keep the rest";
  dialog.chkKeepMetadata->setChecked(false);
  ASSERT_TRUE(dialog.Store());
  EXPECT_FALSE(dialog.Choices().Output.KeepMetadata);
  // Unticking keep-metadata clears the strip groups too, so ticking it later cannot bring GPS
  // stripping back.
  EXPECT_EQ(dialog.Choices().Output.Strip, 0u) << "no groups left for a later tick to keep";
  // An empty string from UnmetNeed means no choice lacks what it needs.
  EXPECT_EQ(UnmetNeed(dialog.Choices()), "");
}

TEST_F(OptionsWindowTest, OptionsTheDialogDoesNotOfferStayAsTheSettingsFileHasThem) {
  // The file holds options the dialog has no control for, plus WebP output, under which the size
  // limit is disabled.
  test::WriteText(dir / "imbrix.ini",
                  "[OPTIONS]\r\nMinQuality=60\r\nBackground=#204080\r\nMaxBytes=300000\r\n"
                  "Lossless=1\r\nOutputFormat=webp\r\n");
  auto w = Window();
  ChooseOptions(*w, [](OptionsDialog& d) {
    EXPECT_FALSE(d.edMaxKb->isEnabled()) << "a size limit needs JPEG results";
    d.cmbWrite->setCurrentIndex(0);  // JPEG
    EXPECT_TRUE(d.edMaxKb->isEnabled());
    // The file's 300000-byte limit is not kept: the control starts at 0 once JPEG is chosen.
    EXPECT_EQ(d.edMaxKb->Value(), 0) << "the file's limit went without JPEG results";
    d.edMaxKb->SetValue(300);
  });
  const OutputOptions& o = w->Options().Output;
  EXPECT_EQ(o.MinQuality, 60);
  // #204080 has a blue component of 0x80.
  EXPECT_EQ(o.Background->B, 0x80);
  // 300 KB in the control is stored as 300 * 1024 = 307200 bytes.
  EXPECT_EQ(o.MaxBytes, 300u * 1024);
  // Lossless, read from the file, is dropped now that the results are JPEG.
  EXPECT_FALSE(o.Encoding.Lossless) << "lossless went with WebP results";
  EXPECT_EQ(UnmetNeed(w->Options()), "");
}

TEST_F(OptionsWindowTest, DroppedFoldersBecomeTheSourceOrTheTarget) {
  fs::create_directories(dir / "in");
  test::MakeJpeg(dir / "in/a.jpg", 32, 32, "-quality 90", 1);
  fs::create_directories(dir / "out");
  auto w = Window();
  // Sends a drag-enter and, only if it is accepted, a drop. The result is whether the drop itself
  // was accepted.
  const auto drop = [&w](const std::string& path, QPoint where, const std::string& also = {}) {
    QMimeData data;
    QList<QUrl> urls = {QUrl::fromLocalFile(QString::fromStdString(path))};
    if (!also.empty()) urls.append(QUrl::fromLocalFile(QString::fromStdString(also)));
    data.setUrls(urls);
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent event(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &event);
    return event.isAccepted();
  };
  const auto shown = [](const std::string& path) {
    return QDir::toNativeSeparators(QString::fromStdString(path)).toStdString();
  };
  // A point 20, 10 inside each path box, mapped into window coordinates so the event goes to the
  // window.
  const QPoint onTarget = w->deTarget->mapTo(w.get(), QPoint(20, 10));
  const QPoint onSource = w->deSource->mapTo(w.get(), QPoint(20, 10));
  EXPECT_TRUE(drop(dir / "out", onTarget));
  EXPECT_EQ(w->deTarget->Text().toStdString(), shown(dir / "out"));
  // Files dropped anywhere else are the photos, their folder the source; never the whole folder.
  test::MakeJpeg(dir / "in/b.jpg", 32, 32, "-quality 90", 2);
  test::MakeJpeg(dir / "in/c.jpg", 32, 32, "-quality 90", 3);
  // Two files dropped away from both boxes: their folder becomes the source, and only the two
  // files are chosen.
  EXPECT_TRUE(drop(dir / "in/a.jpg", QPoint(200, 200), dir / "in/c.jpg"));
  EXPECT_EQ(w->deSource->Text().toStdString(), shown(dir / "in"));
  EXPECT_EQ(w->stFiles->text(), "2 chosen");
  EXPECT_TRUE(drop(dir / "in/b.jpg", QPoint(200, 200)));
  EXPECT_EQ(w->stFiles->text(), "1 chosen") << "a drop is a new choice";
  EXPECT_TRUE(drop(dir / "out", onSource));
  EXPECT_EQ(w->deSource->Text().toStdString(), shown(dir / "out"));

  // Nothing is taken while a run is going.
  w->deSource->SetText(QString::fromStdString(dir / "in"));
  // A run is started, so the next drop must be refused and the source left unchanged.
  QTest::mouseClick(w->btStart, Qt::LeftButton);
  EXPECT_FALSE(drop(dir / "out", onSource));
  EXPECT_EQ(w->deSource->Text().toStdString(), dir / "in");
  const int beeps = desktop.Beeps;
  while (desktop.Beeps == beeps) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST_F(OptionsWindowTest, ATreeRunCountsAndResizesEveryPhotoOfTheTree) {
  const std::string in = dir / "in";
  fs::create_directories(in + "/2025/summer");
  test::MakeJpeg(in + "/a.jpg", 40, 30, "-quality 90", 1);
  test::MakeJpeg(in + "/2025/b.jpg", 40, 30, "-quality 90", 2);
  test::MakeJpeg(in + "/2025/summer/c.jpg", 40, 30, "-quality 90", 3);
  fs::create_directories(in + "/raw");
  test::MakeJpeg(in + "/raw/d.jpg", 40, 30, "-quality 90", 4);
  auto w = Window();
  w->deSource->SetText(QString::fromStdString(in));
  w->deTarget->SetText(QString::fromStdString(dir / "out"));
  // Without subfolders only a.jpg, in the top folder, counts.
  EXPECT_EQ(w->stFiles->text(), "1");
  ChooseOptions(*w, [](OptionsDialog& d) {
    EXPECT_FALSE(d.edExclude->isEnabled()) << "patterns go with subfolders";
    d.chkSubfolders->setChecked(true);
    // The pattern leaves out raw/d.jpg, so 3 photos count: a, b and c.
    d.edExclude->setText("raw/");
  });
  EXPECT_EQ(w->stFiles->text(), "3");
  RunToTheEnd(*w);
  EXPECT_EQ(w->ProgressBar->Position(), 100);
  // The tree is copied with its folders, and the excluded folder is never created in the target.
  EXPECT_TRUE(fs::exists(dir / "out/2025/summer/c.jpg"));
  EXPECT_FALSE(fs::exists(dir / "out/raw"));
  EXPECT_EQ(Summary(*w).substr(0, 38), "3 files written, 0 skipped, 0 failed.\n");
}

TEST_F(OptionsWindowTest, TheSummarySaysWhatTheRunDidAndWhatItLeftOut) {
  const std::string in = dir / "in", out = dir / "out";
  fs::create_directories(in);
  fs::create_directories(out);
  test::MakeJpeg(in + "/IMG_0.JPG", 64, 48, "-quality 95", 1);
  test::MakeJpeg(in + "/IMG_1.JPG", 64, 48, "-quality 95", 2);
  // A JPEG whose frame says it is 0 lines high: libjpeg refuses it.
  test::MakeJpeg(in + "/IMG_2.JPG", 64, 48, "-quality 95", 3);
  auto damaged = test::ReadBytes(in + "/IMG_2.JPG");
  // In the SOF0 segment, FF C0 is followed by a 2-byte length and a 1-byte precision, then the
  // 2-byte height at i+5 and i+6. Requiring i + 6 < size keeps both bytes in range.
  for (std::size_t i = 0; i + 6 < damaged.size(); ++i)
    if (damaged[i] == 0xFF && damaged[i + 1] == 0xC0) {
      damaged[i + 5] = damaged[i + 6] = 0;
      break;
    }
  test::WriteBytes(in + "/IMG_2.JPG", damaged);
  // Three bytes with a .heic name are a file of another format, not a readable picture.
  test::WriteBytes(in + "/phone.heic", {1, 2, 3});
  // An existing IMG_0.JPG brings up the "File exists" question, which is answered No, so that
  // photo is skipped.
  test::WriteBytes(out + "/IMG_0.JPG", {1});
  desktop.OnBox = [](const QString&, const QString& caption, unsigned) {
    return caption == "File exists" ? int(IDNO) : int(IDOK);
  };
  auto w = Window();
  w->deSource->SetText(QString::fromStdString(in));
  w->deTarget->SetText(QString::fromStdString(out));
  EXPECT_EQ(w->SummaryBox(), nullptr);
  RunToTheEnd(*w);
  const auto before = fs::file_size(in + "/IMG_1.JPG"), after = fs::file_size(out + "/IMG_1.JPG");
  ASSERT_LT(after, before);
  // Rounded half up: before 10000 and after 6540 give 34.6 + 0.5 = 35.1, which truncates to 35 %.
  const int saved = static_cast<int>(100.0 * (1.0 - double(after) / double(before)) + 0.5);
  // IMG_1 is written, IMG_0 skipped, the damaged IMG_2 left out as unreadable, and phone.heic left
  // out as another format.
  EXPECT_EQ(Summary(*w), "1 file written, 1 skipped, 0 failed.\nBefore: " + ShortByteSize(before) +
                             ", after: " + ShortByteSize(after) + " (" + std::to_string(saved) +
                             " % saved).\n1 file left out: no picture Imbrix can read.\n1 "
                             "picture of other formats left out: Options... takes them.");
  // After the run the window is back at its idle height, and the summary box stays visible without
  // being modal.
  EXPECT_EQ(w->height(), TfrmMain::kIdleHeight) << "the window is back as it was";
  EXPECT_TRUE(w->SummaryBox()->isVisible());
  EXPECT_FALSE(w->SummaryBox()->isModal());
}

TEST_F(OptionsWindowTest, ATypedTildeIsTheHomeFolder) {
  const std::string home = dir / "home";
  fs::create_directories(home);
  fs::create_directories(dir / "in");
  test::MakeJpeg(dir / "in/a.jpg", 32, 32, "-quality 90", 1);
  // Both variables are saved and pointed at a temporary home, so "~" resolves there on any
  // platform.
  const QByteArray oldHome = qgetenv("HOME"), oldProfile = qgetenv("USERPROFILE");
  qputenv("HOME", QByteArray::fromStdString(home));
  qputenv("USERPROFILE", QByteArray::fromStdString(home));
  const std::string cwd = fs::current_path().string();
  // The working folder is moved into dir, so a literal "~" folder would appear as dir/~ and be
  // caught below.
  fs::current_path(dir.Path());
  {
    // The scope ends the window before the working folder and environment are restored.
    auto w = Window();
    w->deSource->SetText(QString::fromStdString(dir / "in"));
    w->deTarget->SetText(QString("~") + QChar(kPathSeparator) + "small");
    RunToTheEnd(*w);
  }
  // Restored before the checks, and also when RunToTheEnd fails, because its assertion returns
  // only from the helper.
  fs::current_path(cwd);
  qputenv("HOME", oldHome);
  qputenv("USERPROFILE", oldProfile);
  EXPECT_TRUE(fs::exists(home + "/small/a.jpg"));
  EXPECT_FALSE(fs::exists(dir / "~")) << "no folder named ~";
}

}  // namespace
}  // namespace imbrix
