#pragma once

#include <QDialog>

#include "widgets/BevelPanel.h"
#include "widgets/Desktop.h"
#include "widgets/GlyphButton.h"
#include "widgets/ShadowLabel.h"

namespace imbrix {

// The About box: program name, version line from the executable's version block, notice,
// contact and home page; "More..." opens the update page. Shown without a modal loop; Ok hides.
class TfrmAboutBox : public QDialog {
 public:
  explicit TfrmAboutBox(QWidget* parent = nullptr, Desktop& desktop = SystemDesktop());

  BevelPanel* pnl1;
  ShadowLabel* stProgramName;
  ShadowLabel* stVersion;
  ShadowLabel* stCopyright;
  ShadowLabel* stEmail;
  ShadowLabel* stWeb;
  GlyphButton* btMore;
  GlyphButton* btOk;

  void FormActivate();
  void stWebClick();
  void btMoreClick();
  void btOkClick();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  Desktop& desktop_;
  bool placed_ = false;
};

}  // namespace imbrix
