/*
 * Builds a fixed-size About dialog: a silver bevel panel holding shadowed labels for the program
 * name, version, notice, contact and a clickable link, plus Ok and More... buttons. Button clicks,
 * a left-button release on the link and each window activation all reach their handler method
 * through RunHandler with the injected Desktop. Activation rereads the version from the running
 * executable and replaces the placeholder "Version" text. The link and More... open addresses
 * chosen by Guide. The box is centred on screen only the first time it is shown.
 */
#include "about/About.h"

#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>

#include "about/AboutTexts.h"
#include "about/Guide.h"
#include "about/VersionText.h"
#include "platform/ExecutablePath.h"
#include "widgets/Accessibility.h"
#include "widgets/Colors.h"
#include "widgets/ErrorBox.h"
#include "widgets/Fonts.h"

namespace imbrix {

namespace {

// With the style's own gap, 8 pixels between the tick and "Ok", as designed.
constexpr int kOkExtraSpacing = 5;

// Each label gets an Arial font made by ArialFont at the given pixel height, with both flags
// passed as true. The text colour defaults to black, and only the web link passes blue.
ShadowLabel* MakeLabel(QWidget* parent, const QString& text, QRect geometry, int pixelHeight,
                       QColor color = Qt::black) {
  auto* label = new ShadowLabel(text, parent);
  label->setGeometry(geometry);
  label->setFont(ArialFont(pixelHeight, true, true));
  label->SetTextColor(color);
  return label;
}

}  // namespace

TfrmAboutBox::TfrmAboutBox(QWidget* parent, Desktop& desktop)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      desktop_(desktop) {
  setObjectName("frmAboutBox");
  setWindowTitle("About...");
  setFixedSize(315, 232);
  setFont(MsSansSerif());

  pnl1 = new BevelPanel(this);
  pnl1->setGeometry(16, 16, 281, 201);
  pnl1->SetColor(clSilver.Value);

  stProgramName = MakeLabel(pnl1, "Imbrix", QRect(24, 32, 241, 41), 28);
  // Only the program name gets a two-pixel shadow; the smaller labels keep ShadowLabel's own
  // setting.
  stProgramName->SetShadowSize(2);
  stVersion = MakeLabel(pnl1, "Version", QRect(24, 88, 185, 13), 11);
  stVersion->SetBackground(clSilver.Value);
  stCopyright = MakeLabel(pnl1, NoticeText, QRect(24, 104, 241, 14), 11);
  stEmail = MakeLabel(pnl1, ContactText, QRect(24, 120, 145, 14), 11);
  // HomeCaption returns a std::string: the configured home address, or "Imbrix guide" when none
  // was built in.
  stWeb = MakeLabel(pnl1, QString::fromStdString(HomeCaption()), QRect(24, 136, 121, 14), 11,
                    QColor(0, 0, 255));
  stWeb->setCursor(Qt::PointingHandCursor);
  // The label has no click signal, so the dialog filters its events, and eventFilter turns a
  // left-button release into stWebClick.
  stWeb->installEventFilter(this);

  btOk = new GlyphButton(Glyph::GreenTick, "&Ok", pnl1);
  btOk->setGeometry(192, 165, 75, 25);
  QFont bold = MsSansSerif();
  bold.setBold(true);
  btOk->setFont(bold);
  btOk->setToolTip("Close");
  btOk->SetExtraSpacing(kOkExtraSpacing);
  btOk->setDefault(true);
  btMore = new GlyphButton(Glyph::BluePlus, "More...", pnl1);
  btMore->setGeometry(112, 165, 75, 25);
  // Tab goes from Ok to More..., although More... sits to the left of Ok.
  setTabOrder(btOk, btMore);

  // Each click runs inside RunHandler with the dialog's Desktop, the same wrapper that activation
  // and the link use.
  connect(btOk, &QPushButton::clicked, this,
          [this] { RunHandler(desktop_, [this] { btOkClick(); }); });
  connect(btMore, &QPushButton::clicked, this,
          [this] { RunHandler(desktop_, [this] { btMoreClick(); }); });
  DescribeForAccessibility(this);
}

void TfrmAboutBox::FormActivate() {
  std::string number, suffix;
  if (ReadFileVersion(ExecutablePath(), 3, number, suffix))
    stVersion->setText(QString::fromStdString("Version " + number + suffix));
}

void TfrmAboutBox::stWebClick() {
  // fromUserInput accepts both a plain web address and the file URL that HomeAddress builds for
  // the local guide.
  QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(HomeAddress())));
}

void TfrmAboutBox::btMoreClick() {
  QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(UpdateAddress())));
}

void TfrmAboutBox::btOkClick() {
  close();
}

bool TfrmAboutBox::event(QEvent* event) {
  // WindowActivate arrives every time the dialog regains focus, so the version text is reread on
  // each activation and not only the first.
  if (event->type() == QEvent::WindowActivate) RunHandler(desktop_, [this] { FormActivate(); });
  return QDialog::event(event);
}

void TfrmAboutBox::keyPressEvent(QKeyEvent* event) {
  // The box is closed by Ok (and Enter, which presses it); Esc does not close it.
  if (event->key() == Qt::Key_Escape) {
    // Accepting the key and returning keeps it from QDialog::keyPressEvent, which would otherwise
    // reject the dialog on Esc.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TfrmAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == stWeb && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    RunHandler(desktop_, [this] { stWebClick(); });
    // Returning true consumes the release, so the label itself never sees it; every other event,
    // and every other button, passes through to the base class.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmAboutBox::showEvent(QShowEvent* event) {
  if (!placed_) CenterOnScreen(this);  // the first time only
  // Later shows keep whatever position the dialog has since been moved to.
  placed_ = true;
  QDialog::showEvent(event);
}

}  // namespace imbrix
