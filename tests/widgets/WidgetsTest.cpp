/*
 * Tests of the application's widgets under a QApplication: the folder field's change events, start
 * folder and folder creation, the input filtering and clamping of the spin and calculator fields,
 * the radio button's own grouping, greyed glyphs, and message boxes closed by their window.
 * Widgets live on the stack and are driven by QTest key and mouse events or by direct calls.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "platform/MessageBox.h"
#include "tests/support/Fixtures.h"
#include "widgets/CalcEdit.h"
#include "widgets/Desktop.h"
#include "widgets/DirectoryEdit.h"
#include "widgets/GlyphButton.h"
#include "widgets/RadioButton.h"
#include "widgets/SpinEdit.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;

// Sends the focus-out event straight to the widget, so fields that rewrite their text on losing
// focus do so without any window holding the focus.
void LeaveFocus(QWidget* widget) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(widget, &out);
}

TEST(DirectoryEdit, EveryChangeOfTheTextRaisesOnChange) {
  DirectoryEdit edit;
  int changes = 0;
  edit.OnChange = [&changes] { ++changes; };
  QTest::keyClicks(edit.Edit(), "/tm");
  EXPECT_EQ(changes, 3) << "one per keystroke";
  edit.SetText("/usr");
  EXPECT_EQ(changes, 4);
  EXPECT_TRUE(edit.Choose("/tmp"));
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(edit.Text(), QDir::toNativeSeparators("/tmp")) << "a choice in the system's spelling";
}

TEST(DirectoryEdit, BrowseStartsAtTheFieldTheLastChoiceOrHome) {
  test::TempDir dir;
  const QString folder = QString::fromStdString(dir.Path());
  DirectoryEdit edit;
  // With an empty field and no choice made, browsing starts at home.
  EXPECT_EQ(edit.StartFolder(), QDir::homePath());
  edit.SetText(folder);
  EXPECT_EQ(edit.StartFolder(), folder);
  // A field naming a folder that does not exist also falls back to home while no choice has been
  // made.
  edit.SetText(folder + "/missing");
  EXPECT_EQ(edit.StartFolder(), QDir::homePath());
  edit.Choose(folder);
  edit.SetText("");
  EXPECT_EQ(edit.StartFolder(), folder) << "an empty field starts at the last choice";
  edit.SetText(folder + "/missing");
  EXPECT_EQ(edit.StartFolder(), folder) << "a missing folder in the field: the last choice";
}

TEST(DirectoryEdit, CreatesAMissingFolderOnlyWhenAllowedAndConfirmed) {
  test::TempDir dir;
  // Two levels are missing, so creating it needs both new and new/deeper.
  const QString missing = QString::fromStdString(dir / "new/deeper");
  DirectoryEdit source;
  EXPECT_FALSE(source.Choose(missing)) << "the source field takes existing folders only";
  DirectoryEdit target;
  target.SetAllowCreate(true);
  // Declining the confirmation must leave the disk untouched.
  target.ConfirmCreate = [](const QString&) { return false; };
  EXPECT_FALSE(target.Choose(missing));
  EXPECT_FALSE(fs::exists(dir / "new"));
  target.ConfirmCreate = [](const QString&) { return true; };
  EXPECT_TRUE(target.Choose(missing));
  EXPECT_TRUE(fs::is_directory(dir / "new/deeper"));
  EXPECT_EQ(target.Text(), QDir::toNativeSeparators(missing));
}

TEST(SpinEdit, StepsRefusesAndClamps) {
  QWidget window;
  // As the checks below show: range 1 to 999, step 5, at most three characters.
  SpinEdit percent(1, 999, 5, 3, &window);
  window.show();
  percent.SetValue(990);
  percent.StepBy(1);
  EXPECT_EQ(percent.Value(), 995);
  // 995 plus 5 would be 1000, so the step stops at the maximum of 999.
  percent.StepBy(1);
  EXPECT_EQ(percent.Value(), 999) << "steps stay within the range";
  percent.SetValue(2000);
  EXPECT_EQ(percent.Value(), 999) << "setting a value puts it in the range first";

  percent.Edit()->setFocus();
  percent.Edit()->selectAll();
  QTest::keyClicks(percent.Edit(), "a5x");
  EXPECT_EQ(percent.Edit()->text(), "5") << "characters of no whole number are refused";
  QTest::keyClicks(percent.Edit(), "0000");
  EXPECT_EQ(percent.Edit()->text(), "500") << "at most three characters";

  percent.Edit()->setText("0");
  EXPECT_EQ(percent.Value(), 0) << "the text as it stands until the focus leaves";
  LeaveFocus(percent.Edit());
  // On focus out, 0 is clamped up to the minimum of 1 and written back.
  EXPECT_EQ(percent.Edit()->text(), "1");
  percent.Edit()->setText("");
  EXPECT_EQ(percent.Value(), 1) << "not a whole number: the minimum";
}

TEST(CalcEdit, ValueRangeFormatAndCalculator) {
  // A fixed locale makes the group separator a comma for the expected texts.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QWidget window;
  // Range 10 to 9999, at most four digits.
  CalcEdit width(10, 9999, 4, &window);
  window.show();
  width.SetValue(1024);
  EXPECT_EQ(width.Edit()->text(), "1,024") << "display format ,0";
  EXPECT_EQ(width.Value(), 1024);
  width.Edit()->setText("20000");
  EXPECT_EQ(width.Value(), 9999);
  width.Edit()->setText("abc");
  EXPECT_EQ(width.Value(), 10);
  width.Edit()->setText("1234.6");
  LeaveFocus(width.Edit());
  // 1234.6 rounds to the whole number 1235 before it is grouped.
  EXPECT_EQ(width.Edit()->text(), "1,235") << "rewritten from its value when the focus leaves";

  // Typed as it is shown, with or without the grouping: four digits, not four characters.
  const struct {
    const char* typed;
    const char* shown;
    double value;
  } typing[] = {
      {"1,600", "1,600", 1600}, {"1600", "1600", 1600},
      {"16000", "1600", 1600},  // the fifth digit is refused
      {"1.6", "16", 16},        // no decimal point: it would make another number
      {"12a3", "123", 123},
  };
  for (const auto& t : typing) {
    // Each row starts from a full selection, so the typed text replaces the previous row's.
    width.Edit()->selectAll();
    QTest::keyClicks(width.Edit(), t.typed);
    EXPECT_EQ(width.Edit()->text().toStdString(), t.shown) << t.typed;
    EXPECT_EQ(width.Value(), t.value) << t.typed;
  }
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  width.Edit()->selectAll();
  // Under German grouping the dot is the separator, so 2.048 reads as 2048.
  QTest::keyClicks(width.Edit(), "2.048");
  EXPECT_EQ(width.Value(), 2048) << "the German grouping";
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

  Calculator* calculator = width.Popup();
  calculator->Start(0);
  // 12 * 3 = gives 36; then + 4 and OK apply the pending sum, and 40 reaches the field through
  // OnAccept.
  for (const char* key : {"1", "2", "*", "3", "=", "+", "4", "OK"}) calculator->Press(key);
  EXPECT_EQ(width.Value(), 40);
  calculator->Start(5);
  // C clears to 0; then 8 / 0 = hits the zero divisor, which the calculator turns into 0.
  for (const char* key : {"C", "8", "/", "0", "="}) calculator->Press(key);
  EXPECT_EQ(calculator->Display(), "0") << "no crash on a division by zero";
  // Restores the system default so later tests do not inherit the English locale.
  QLocale::setDefault(QLocale::system());
}

TEST(RadioButton, GroupOfItsOwn) {
  QWidget panel;
  RadioButton a("a", &panel), b("b", &panel);
  a.JoinGroup({&a, &b});
  b.JoinGroup({&a, &b});
  int clicks = 0;
  b.OnClick = [&clicks] { ++clicks; };
  a.SetChecked(true);
  // Checking b by code unchecks a, the other member of its group.
  b.SetChecked(true);
  EXPECT_FALSE(a.isChecked());
  EXPECT_EQ(clicks, 1) << "checking by code raises OnClick";
  b.SetChecked(false);
  EXPECT_FALSE(a.isChecked() || b.isChecked()) << "unchecking leaves the others alone";
  panel.show();
  // Two clicks on a: the first checks it, the second must leave it checked.
  QTest::mouseClick(&a, Qt::LeftButton);
  QTest::mouseClick(&a, Qt::LeftButton);
  EXPECT_TRUE(a.isChecked()) << "a click never unchecks";
}

TEST(GlyphButton, DisabledGlyphIsGrey) {
  for (Glyph glyph : {Glyph::BluePlus, Glyph::GreenTick, Glyph::RedTick, Glyph::Globe,
                      Glyph::CancelCross, Glyph::Sliders}) {
    const QImage normal = DrawGlyph(glyph, false).toImage();
    const QImage grey = DrawGlyph(glyph, true).toImage();
    EXPECT_NE(normal, grey);
    // Only fully opaque pixels of the 16 by 16 glyph must be grey; transparent and partly
    // transparent pixels are skipped.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const QColor c = grey.pixelColor(x, y);
        if (c.alpha() == 255) {
          ASSERT_TRUE(c.red() == c.green() && c.green() == c.blue());
        }
      }
  }
}

// A box its window closes answers as No would: the question it asked has gone.
TEST(Desktop, AnOpenBoxClosedByItsWindowAnswersNo) {
  QWidget owner;
  Desktop desktop;
  // The zero-delay timer fires inside the box's modal event loop and closes the box from outside.
  QTimer::singleShot(0, &owner, [&] { desktop.CloseMessageBoxes(&owner); });
  EXPECT_EQ(desktop.MessageBox(&owner, "Stop?", "Stop processing", MB_YESNO), IDNO);
  QTimer::singleShot(0, &owner, [&] { desktop.CloseMessageBoxes(&owner); });
  // With Cancel among the answers, a closed box answers Cancel instead.
  EXPECT_EQ(desktop.MessageBox(&owner, "Replace?", "File exists", MB_YESNOCANCEL), IDCANCEL);
}

}  // namespace
}  // namespace imbrix
