/*
 * The main window of a batch resize program: source and target folder fields, the sizing controls,
 * a progress panel, and Start, Close, Update and Options buttons. Clicks, field changes,
 * activation, drops and closing reach their handlers through Handle, which wraps each one in
 * RunHandler with the injected Desktop. FileList_ is filled either by scanning the source folder
 * (deSourceChange) or from photos chosen by opening or dropping files (OpenPaths, ListChosen).
 * Start passes that list, the control values and options_ to run_. ShowProgress, ShowProblem,
 * AskReplace, RunSummarized and RunFinished report a run back to the window, and settings are
 * loaded at construction and saved when the window may close.
 */
#include "app/Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSessionManager>
#include <QShortcut>
#include <QThread>
#include <QUrl>
#include <cstring>

#include "about/Guide.h"
#include "app/OptionsDialog.h"
#include "app/WorkerMessages.h"
#include "engine/batch/ChosenFiles.h"
#include "engine/batch/OptionRows.h"
#include "platform/ExecutablePath.h"
#include "platform/FileStream.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/SettingsLocation.h"
#include "widgets/Accessibility.h"
#include "widgets/ErrorBox.h"
#include "widgets/Fonts.h"

namespace imbrix {
namespace {

// Why no result can be made in folder (it cannot be created, or written); empty where one can.
std::string TargetFolderProblem(const std::string& folder) {
  // An empty target is not checked here.
  if (folder.empty()) return {};
  // A nonzero code from FolderError is turned into its system message by strerror.
  if (const int error = FolderError(folder); error != 0) return std::strerror(error);
  try {
    // The result's temporary file, left unwritten: it goes with its stream.
    FileStream::Create(folder + kPathSeparator + ".imbrix-probe", Placement::NewEntryOnly);
  } catch (const IoFailure& failure) {
    return failure.Reason();
  }
  return {};
}

// Bytes and Text convert between Qt strings and the engine's std::string paths through QFile's
// file-name encoding, and they are used as a pair throughout.
std::string Bytes(const QString& text) {
  return QFile::encodeName(text).toStdString();
}
QString Text(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// A text shown as it stands: file names and folder paths may look like markup.
QLabel* MakeText(QWidget* parent, const QString& text, QRect geometry) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(geometry);
  return label;
}

// A caption at its designed place, one line high.
QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top, int width) {
  // Every caption is 13 pixels high, whatever its font.
  return MakeText(parent, text, QRect(left, top, width, 13));
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& text, QRect geometry, const QString& tip) {
  auto* box = new QCheckBox(text, parent);
  box->setLayoutDirection(Qt::RightToLeft);  // the box right of its caption
  box->setToolTip(tip);
  box->setGeometry(geometry);
  return box;
}

}  // namespace

// BuildControls must run before FormCreate, because loading settings writes into the controls and
// setting the source text starts the first scan.
TfrmMain::TfrmMain(const std::string& iniFileName, Desktop& desktop)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      desktop_(desktop),
      IniFileName_(iniFileName) {
  setObjectName("frmMain");
  setWindowTitle("Imbrix");
  setFont(MsSansSerif());
  // This starts at the run height; UpdateControls then chooses the idle or run height.
  setFixedSize(467, kRunHeight);
  BuildControls();
  // A session that ends asks the same question as closing the window, through CommitData.
  connect(qApp, &QGuiApplication::commitDataRequest, this,
          [this](QSessionManager& manager) { CommitData(manager); });
  FormCreate();
}

TfrmMain::~TfrmMain() {
  // Closing is refused during a run, but a session that ends can still take the window down.
  run_.Shutdown();
}

void TfrmMain::Handle(const std::function<void()>& handler) {
  RunHandler(desktop_, handler);
}

void TfrmMain::BuildControls() {
  const Settings defaults;  // every control starts at its setting's default
  btStart = new GlyphButton(Glyph::RedTick, "Start", this);
  btStart->setGeometry(296, 272, 75, 25);
  // The bold font comes from the window's font, which was just set to MS Sans Serif.
  QFont bold = font();
  bold.setBold(true);
  btStart->setFont(bold);
  btStart->setToolTip("Start processing");
  Panel1 = new BevelPanel(this);
  Panel1->setGeometry(8, 8, 449, 97);
  Panel2 = new BevelPanel(this);
  Panel2->setGeometry(8, 112, 449, 153);
  btClose = new GlyphButton(Glyph::CancelCross, "Close", this);
  btClose->setGeometry(382, 272, 75, 25);
  btClose->setToolTip("Close application");
  pnlProgress = new BevelPanel(this);
  pnlProgress->setGeometry(8, 304, 449, 89);
  btUpdate = new GlyphButton(Glyph::Globe, "Check for update", this);
  btUpdate->setGeometry(8, 272, 121, 25);
  btUpdate->setToolTip("Open website with updates");
  btOptions = new GlyphButton(Glyph::Sliders, "Options...", this);
  // Wider than its neighbours by what its caption takes in the Windows face.
  btOptions->setGeometry(204, 272, 81, 25);
  // The tooltip lists every readable format except kWindowFormat, joined with " and ".
  btOptions->setToolTip(
      QString::fromStdString("Smooth resizing, upright photos, sRGB, camera data, subfolders, " +
                             FormatList(FormatsRead() & ~FormatBit(kWindowFormat), true, " and ") +
                             ", a size limit, presets"));

  lbSource = MakeLabel(Panel1, "Source directory:", 16, 20, 80);
  deSource = new DirectoryEdit(Panel1);
  deSource->setGeometry(104, 16, 313, 21);
  deSource->setToolTip("Source directory");
  Label1 = MakeLabel(Panel1, "Target directory:", 16, 44, 77);
  deTarget = new DirectoryEdit(Panel1);
  deTarget->setGeometry(104, 40, 313, 21);
  deTarget->setToolTip("Target directory (to save images)");
  // Only the target field may name a folder that does not exist yet.
  deTarget->SetAllowCreate(true);
  lbFilesLabel = MakeLabel(Panel1, "Files to resample:", 16, 68, 81);
  stFiles = MakeText(Panel1, "0", QRect(104, 68, 49, 13));
  stFiles->setToolTip("Number of images in source directory");
  chkAutoreplace = MakeCheckBox(Panel1, "Auto replace existing files:", QRect(272, 68, 145, 17),
                                "Automatically replace existing files");
  chkAutoreplace->setChecked(defaults.AutoReplace);

  lbResizeTo = MakeLabel(Panel2, "Resize to:", 16, 16, 47);
  rbResolution = new RadioButton("Resolution of", Panel2);
  rbResolution->setGeometry(24, 32, 89, 25);
  rbResolution->setToolTip("Target size calculated based on resolution");
  cmbResolution = new QComboBox(Panel2);
  cmbResolution->setGeometry(136, 36, 73, 21);
  // Entries are string_views with explicit lengths, so they need no terminating zero.
  for (const std::string_view entry : kResolutionEntries)
    cmbResolution->addItem(QString::fromLatin1(entry.data(), static_cast<int>(entry.size())));
  cmbResolution->setCurrentIndex(defaults.Sizing.ResolutionIndex);
  cmbResolution->setMaxVisibleItems(12);
  cmbResolution->setToolTip("Resolution of saved image");
  rbPercent = new RadioButton("Percent of original", Panel2);
  rbPercent->setGeometry(24, 64, 113, 17);
  rbPercent->setToolTip("Target size calculated as percent from original");
  edPercent = new SpinEdit(kPercentRange.Min, kPercentRange.Max, 5, 3, Panel2);
  edPercent->setGeometry(136, 60, 73, 21);
  edPercent->SetValue(static_cast<int>(defaults.Sizing.Percent));
  edPercent->setToolTip("Reduce the original image to specified amount of percents");
  rbSize = new RadioButton("Constant size of", Panel2);
  rbSize->setGeometry(24, 92, 105, 17);
  rbSize->setToolTip("Target files have all the same size");
  rbMaximum = new RadioButton("Maximal size of", Panel2);
  rbMaximum->setGeometry(24, 120, 105, 17);
  rbMaximum->setToolTip("Target file maximum width and height limited\n(no deformations)");
  Label2 = MakeLabel(Panel2, "\\", 128, 102, 5);
  Label3 = MakeLabel(Panel2, "/", 128, 113, 5);
  // Designed 6 wide; "--" needs 7 in the fallback face, and the label sizes itself to its text.
  Label4 = MakeLabel(Panel2, "--", 136, 107, 7);
  edSizeX = new CalcEdit(kSizeRange.Min, kSizeRange.Max, 4, Panel2);
  edSizeX->setGeometry(152, 104, 73, 21);
  edSizeX->SetValue(static_cast<double>(defaults.Sizing.SizeX));
  edSizeX->setToolTip("Width of saved image");
  Label5 = MakeLabel(Panel2, "x", 230, 108, 5);
  edSizeY = new CalcEdit(kSizeRange.Min, kSizeRange.Max, 4, Panel2);
  edSizeY->setGeometry(240, 104, 73, 21);
  edSizeY->SetValue(static_cast<double>(defaults.Sizing.SizeY));
  edSizeY->setToolTip("Height of saved image");
  Label6 = MakeLabel(Panel2, "pixels", 320, 108, 26);
  lbQuality = MakeLabel(Panel2, "Quality:", 328, 16, 35);
  edQuality = new SpinEdit(kQualityRange.Min, kQualityRange.Max, 1, 0, Panel2);
  edQuality->setGeometry(368, 12, 49, 21);
  edQuality->SetValue(defaults.Quality);
  edQuality->setToolTip("Quality of saved jpeg image (1-100)");
  chkCanUpResize = MakeCheckBox(Panel2, "Can enlarge", QRect(336, 40, 81, 17),
                                "Can enlarge files (target larger then source)");
  // Each button gets the whole group so that checking one clears the others. Every click refreshes
  // which fields are enabled.
  const std::vector<RadioButton*> group = {rbResolution, rbPercent, rbSize, rbMaximum};
  for (RadioButton* button : group) {
    button->JoinGroup(group);
    button->OnClick = [this] { Handle([this] { RadioChanged(); }); };
  }
  // If the default mode matches none of the four, no button starts checked.
  rbResolution->setChecked(defaults.Sizing.Mode == SizingMode::smResolution);
  rbPercent->setChecked(defaults.Sizing.Mode == SizingMode::smPercent);
  rbSize->setChecked(defaults.Sizing.Mode == SizingMode::smSize);
  rbMaximum->setChecked(defaults.Sizing.Mode == SizingMode::smMaximum);

  lbFileProcessing = MakeLabel(pnlProgress, "File:", 16, 16, 19);
  stFileProcessing = MakeText(pnlProgress, " ", QRect(56, 16, 377, 17));
  lbInformation = MakeLabel(pnlProgress, "Sizes:", 16, 40, 28);
  stFileSizes = MakeText(pnlProgress, " ", QRect(56, 40, 377, 17));
  ProgressBar = new TZetProgressBar(pnlProgress);
  ProgressBar->setGeometry(16, 64, 417, 15);

  // Composite editors take part through their inner line edits, so Tab moves straight into the
  // text.
  QWidget* const order[] = {btStart,           deSource->Edit(), deTarget->Edit(), chkAutoreplace,
                            rbResolution,      rbPercent,        rbSize,           cmbResolution,
                            edPercent->Edit(), rbMaximum,        edSizeX->Edit(),  edSizeY->Edit(),
                            edQuality->Edit(), chkCanUpResize,   btClose,          btUpdate,
                            btOptions};
  // Each control is chained to the next one in the list; focusNextPrevChild adds the wrap from
  // Options back to Start.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  deSource->OnChange = [this] { Handle([this] { deSourceChange(); }); };
  connect(btStart, &QPushButton::clicked, this, [this] { Handle([this] { btStartClick(); }); });
  connect(btClose, &QPushButton::clicked, this, [this] { Handle([this] { btCloseClick(); }); });
  connect(btUpdate, &QPushButton::clicked, this, [this] { Handle([this] { btUpdateClick(); }); });
  connect(btOptions, &QPushButton::clicked, this, [this] { Handle([this] { btOptionsClick(); }); });
  // btOptionsClick goes through this member, which by default runs the dialog modally and returns
  // its result code.
  RunOptionsDialog = [](OptionsDialog& dialog) { return dialog.exec(); };
  // Folders dropped on the fields reach the window, which knows which field they are for.
  setAcceptDrops(true);
  // The inner edits refuse drops, so every drop reaches dropEvent, which decides by position which
  // field it is for.
  deSource->Edit()->setAcceptDrops(false);
  deTarget->Edit()->setAcceptDrops(false);
  chkCanUpResize->setChecked(defaults.Sizing.CanEnlarge);
  // chkCanUpResize is not among the inputs UpdateControls disables, so it can change during a run,
  // and each toggle goes straight to run_.
  connect(chkCanUpResize, &QCheckBox::toggled, this, [this](bool on) { run_.SetCanEnlarge(on); });
  // For assistive technology and the keyboard: labels name their fields, every control has a
  // name and a description, and Alt with a letter of a caption reaches its control; the
  // captions are shown as they are.
  LabelField(lbSource, deSource->Edit());
  LabelField(Label1, deTarget->Edit());
  LabelField(lbQuality, edQuality->Edit());
  cmbResolution->setAccessibleName("Resolution");
  edPercent->Edit()->setAccessibleName("Percent of original");
  edSizeX->Edit()->setAccessibleName("Width");
  edSizeY->Edit()->setAccessibleName("Height");
  DescribeForAccessibility(this);
  for (const auto& [letter, control] :
       std::initializer_list<std::pair<char, QWidget*>>{{'S', lbSource},
                                                        {'T', Label1},
                                                        {'A', chkAutoreplace},
                                                        {'R', rbResolution},
                                                        {'P', rbPercent},
                                                        {'C', rbSize},
                                                        {'M', rbMaximum},
                                                        {'W', edSizeX->Edit()},
                                                        {'H', edSizeY->Edit()},
                                                        {'Q', lbQuality},
                                                        {'L', chkCanUpResize},
                                                        {'U', btUpdate},
                                                        {'O', btOptions}})
    AccessKey(this, QChar(letter), control);
  // Esc presses Close while it is enabled.
  auto* escape = new QShortcut(Qt::Key_Escape, this);
  // Pressing Close through click() runs the same handler, and the same closing checks, as a mouse
  // click.
  connect(escape, &QShortcut::activated, this, [this] {
    if (btClose->isEnabled()) btClose->click();
  });
}

void TfrmMain::FormCreate() {
  // Settings are loaded first, so the enabled states follow the loaded sizing mode.
  LoadSettings();
  UpdateControls();
}

void TfrmMain::UpdateControls() {
  const bool idle = !Processing();
  cmbResolution->setEnabled(rbResolution->isChecked() && idle);
  edPercent->setEnabled(rbPercent->isChecked() && idle);
  // Width and height share one enabled state, which is on only for the constant and maximal size
  // modes while idle.
  edSizeX->setEnabled((rbSize->isChecked() || rbMaximum->isChecked()) && idle);
  edSizeY->setEnabled(edSizeX->isEnabled() && idle);
  // btStart is absent because during a run it becomes Stop, and its state belongs to
  // ApplyRunState.
  for (QWidget* input :
       std::initializer_list<QWidget*>{rbResolution, rbSize, rbMaximum, rbPercent, deSource,
                                       deTarget, edQuality, btClose, btOptions})
    input->setEnabled(idle);
  pnlProgress->setVisible(Processing());
  // The height change hides or shows the progress panel at the bottom of the window.
  setFixedHeight(Processing() ? kRunHeight : kIdleHeight);
  // repaint draws at once instead of waiting for the event loop.
  repaint();
}

void TfrmMain::ApplyRunState() {
  // Running keeps whatever enabled state Idle left, so Stop can be pressed; Stopping disables the
  // button until the run ends.
  switch (run_.State()) {
    case RunState::Idle:
      btStart->setText("Start");
      btStart->setEnabled(true);
      break;
    case RunState::Running:
      btStart->setText("Stop");
      break;
    case RunState::Stopping:
      btStart->setText("Wait");
      btStart->setEnabled(false);
      break;
    case RunState::Finishing:
      break;  // the termination handler is due and sets the idle state
  }
  UpdateControls();
}

void TfrmMain::RadioChanged() {
  UpdateControls();
}

void TfrmMain::OpenPaths(const std::vector<std::string>& paths) {
  // An empty list changes nothing.
  if (paths.empty()) return;
  if (RunInProgress()) {
    // Paths opened during a run are queued, and RunFinished opens them once the run is over.
    openedDuringRun_.insert(openedDuringRun_.end(), paths.begin(), paths.end());
    return;
  }
  // A single folder becomes the source and drops any chosen photos.
  if (paths.size() == 1 && IsFolder(paths.front())) {
    chosenPaths_.clear();
    if (Bytes(deSource->Text()) == paths.front())
      deSourceChange();  // the same text: no change to scan on
    else
      deSource->SetText(Text(paths.front()));
    return;
  }
  // chosenRun_ means the current choice has gone to a run or a drop has just begun a new one, so
  // the new files replace it; otherwise they add to it. For example, opening a.jpg and then b.jpg
  // lists both, but after a run b.jpg alone.
  std::vector<std::string> files = chosenRun_ ? std::vector<std::string>{} : chosenPaths_;
  for (const std::string& path : paths)
    if (!IsFolder(path) && FileExists(path)) files.push_back(path);
  const ChosenFiles chosen = ChooseFiles(files);
  // When nothing usable is left, the previous list and source stay as they were.
  if (chosen.Names.empty()) return;
  chosenPaths_ = std::move(files);
  chosenRun_ = false;
  chosenFolder_ = chosen.Folder;
  // While this is set, the change fired by SetText lists the chosen photos even if the field's
  // text does not read back byte for byte as chosenFolder_.
  listingChosen_ = true;
  if (Bytes(deSource->Text()) == chosenFolder_)
    ListChosen();
  else
    deSource->SetText(Text(chosenFolder_));  // lists them through deSourceChange
  // Cleared again so that later edits of the field are judged by their text alone.
  listingChosen_ = false;
}

void TfrmMain::ApplyPresetNamed(const std::string& name) {
  // Built-in presets come first, followed by the user's own.
  std::vector<Preset> presets = BuiltInPresets();
  presets.insert(presets.end(), presets_.begin(), presets_.end());
  const std::vector<const Preset*> named = PresetsNamed(presets, name);
  // Exactly one match is needed. No match, or a name that is the start of several presets, shows
  // every preset name instead.
  if (named.size() != 1) {
    std::string names;
    for (const Preset& preset : presets) names += "\n" + preset.Name;
    desktop_.MessageBox(this,
                        Text((named.empty() ? "There is no preset \"" + name + "\"."
                                            : "\"" + name + "\" is the start of several presets.") +
                             " The presets are:" + names),
                        "Imbrix", MB_OK | MB_ICONERROR);
    return;
  }
  // The options and the current controls are merged, the preset is applied on top, and the result
  // goes back into options_ and the sizing controls.
  BatchSettings choices = options_;
  ApplySettings(ReadControls(), choices);
  ApplyPreset(*named.front(), choices);
  options_ = choices;
  // options_ never keeps a file list; Start passes FileList_ to the run separately.
  options_.Files = nullptr;
  ApplySizingToControls(options_.Quality, options_.Sizing);
  UpdateControls();
  deSourceChange();  // the preset may take other files
}

void TfrmMain::ListChosen() {
  // The list is created the first time it is needed.
  if (!FileList_) FileList_ = std::make_unique<FileNameList>();
  ScanOptions scan = options_.Scan;
  scan.Formats = options_.Output.Formats;
  // The target folder is skipped, so results written there are not taken as sources.
  scan.SkipFolders = {ExpandHome(Bytes(deTarget->Text()))};
  *FileList_ = ChosenList(ChooseFiles(chosenPaths_), scan);
  // Chosen lists have no other names to count.
  otherNames_ = 0;
  // The count says the photos were chosen; the field grows into the free space beside it.
  stFiles->setGeometry(104, 68, 170, 13);
  stFiles->setText(QString("%1 chosen").arg(FileList_->size()));
  stFiles->setToolTip("Number of images chosen in the source directory");
}

void TfrmMain::deSourceChange() {
  // Chosen photos are kept while the choice is being listed, or when the field still names their
  // folder.
  if (!chosenPaths_.empty() && (listingChosen_ || Bytes(deSource->Text()) == chosenFolder_)) {
    ListChosen();
    return;
  }
  chosenPaths_.clear();  // another source: its photos, scanned
  stFiles->setGeometry(104, 68, 49, 13);
  stFiles->setToolTip("Number of images in source directory");
  desktop_.SetAppCursor(Cursor::crHourGlass);
  // The destructor restores the default cursor on every way out of this method, including an
  // exception.
  struct RestoreCursor {
    Desktop& desktop;
    ~RestoreCursor() { desktop.SetAppCursor(Cursor::crDefault); }
  } restore{desktop_};
  stFiles->setText("0");
  if (!FileList_) FileList_ = std::make_unique<FileNameList>();
  // As the run will take them: a tree counts every photo of it.
  ScanOptions scan = options_.Scan;
  scan.Formats = options_.Output.Formats;
  // Only a recursive scan is given the target folder to skip.
  if (scan.Recursive) scan.SkipFolders = {ExpandHome(Bytes(deTarget->Text()))};
  std::vector<FolderNote> notes;
  otherNames_ = 0;
  // The scan runs on the window's thread, so the running count is repainted at once instead of
  // waiting for the event loop.
  ScanSource(ExpandHome(Bytes(deSource->Text())), scan, *FileList_, notes, &otherNames_,
             [this](int count) {
               stFiles->setText(QString::number(count));
               stFiles->repaint();
             });
  // The final count replaces the last progress value.
  stFiles->setText(QString::number(FileList_->size()));
}

void TfrmMain::FormActivate() {
  // The About box is shown and raised only on the first activation, and only when one has been
  // given to the window.
  if (FirstActivation_ && frmAboutBox_ != nullptr) {
    frmAboutBox_->show();
    frmAboutBox_->raise();
  }
  FirstActivation_ = false;
}

void TfrmMain::btCloseClick() {
  close();
}

void TfrmMain::btUpdateClick() {
  // Opens the same page as the About box's More... button.
  QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(UpdateAddress())));
}

void TfrmMain::btOptionsClick() {
  // The dialog starts from the options merged with what the controls show now.
  BatchSettings choices = options_;
  ApplySettings(ReadControls(), choices);
  OptionsDialog dialog(choices, presets_, this);
  // The estimate is offered only when there is a source text or a chosen list. Chosen photos are
  // passed as the run's photos; otherwise nullopt lets the estimate scan the source folder.
  if (!ExpandHome(Bytes(deSource->Text())).empty() || !chosenPaths_.empty())
    dialog.ShowEstimate(
        chosenPaths_.empty() ? std::nullopt : std::optional<FileNameList>(*FileList_),
        FileList_ ? *FileList_ : FileNameList{});
  const int result = RunOptionsDialog(dialog);
  presets_ = dialog.OwnPresets();  // a preset saved is kept, OK or not
  if (result != QDialog::Accepted) return;
  options_ = dialog.Choices();
  // As in ApplyPresetNamed, options_ keeps no file list.
  options_.Files = nullptr;
  ApplySizingToControls(options_.Quality, options_.Sizing);
  UpdateControls();
  deSourceChange();  // the options may take other files
}

bool TfrmMain::DropFolder(const QString& path, QPoint where) {
  // Drops are refused during a run and for an empty path.
  if (RunInProgress() || path.isEmpty()) return false;
  const QFileInfo info(path);
  // A dropped file stands for the folder that holds it.
  const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  // The target field's rectangle in window coordinates, to test against the drop position.
  const QRect target(deTarget->mapTo(this, QPoint(0, 0)), deTarget->size());
  if (target.contains(where))
    deTarget->SetText(QDir::toNativeSeparators(folder));
  else
    deSource->SetText(QDir::toNativeSeparators(folder));  // a changed text scans the folder
  return true;
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  // Only a drop whose first URL is a local file is accepted, and never during a run.
  if (!RunInProgress() && data->hasUrls() && !data->urls().isEmpty() &&
      data->urls().front().isLocalFile())
    event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  bool taken = false;
  if (urls.isEmpty() || !urls.front().isLocalFile()) return;
  const QPoint where = event->position().toPoint();
  const QRect target(deTarget->mapTo(this, QPoint(0, 0)), deTarget->size());
  const QFileInfo first(urls.front().toLocalFile());
  // A dropped folder, or anything dropped on the target field, goes to DropFolder with the first
  // path only. A file dropped on the target field sets the target to the file's folder.
  if (first.isDir() || target.contains(where)) {
    Handle([&] { taken = DropFolder(first.filePath(), where); });
  } else if (!RunInProgress()) {
    // Dropped photos are the photos, never their whole folder.
    std::vector<std::string> paths;
    for (const QUrl& url : urls)
      if (url.isLocalFile())
        paths.push_back(Bytes(QFileInfo(url.toLocalFile()).absoluteFilePath()));
    chosenRun_ = true;  // a drop is a new choice
    Handle([&] { OpenPaths(paths); });
    taken = true;
  }
  if (taken) event->acceptProposedAction();
}

void TfrmMain::btStartClick() {
  // During a run the Start button acts as Stop.
  if (RunInProgress()) {
    // The flag lets RunFinished close this question if the run ends while it is open.
    stopQuestionOpen_ = true;
    const int answer = desktop_.MessageBox(this, "Are you sure to stop the processing?",
                                           "Stop processing", MB_YESNO);
    stopQuestionOpen_ = false;
    // A run that ended while the question was open has nothing left to stop.
    if (answer == IDYES && RunInProgress() && run_.RequestStop()) ApplyRunState();
    return;
  }
  // What the run could only say photo by photo, once for all of them before it starts.
  const std::string source = ExpandHome(Bytes(deSource->Text()));
  // An empty source is not checked here.
  if (!source.empty())
    if (const int error = FolderError(source); error != 0) {
      desktop_.MessageBox(
          this,
          Text("The source directory " + source + " cannot be read: " + std::strerror(error) + "."),
          "Imbrix", MB_OK | MB_ICONERROR);
      return;
    }
  const std::string target = ExpandHome(Bytes(deTarget->Text()));
  // The target is created first, so the probe tests a folder that exists.
  CreateTargetPath(target);
  if (const std::string why = TargetFolderProblem(target); !why.empty()) {
    desktop_.MessageBox(this, Text("Cannot create target files in " + target + ": " + why + "."),
                        "Imbrix", MB_OK | MB_ICONERROR);
    return;
  }
  if (summaryBox_ != nullptr) summaryBox_->close();  // it tells of the run before
  // The tally is cleared so that a summary is shown only when this run reports one.
  tally_.reset();
  run_.Start(FileList_.get(), ReadControls(), options_);
  // After a run, the next file opened replaces the chosen photos instead of adding to them.
  if (!chosenPaths_.empty()) chosenRun_ = true;
  ApplyRunState();
}

void TfrmMain::RunFinished() {
  if (stopQuestionOpen_) desktop_.CloseMessageBoxes(this);  // nothing left to stop
  ApplyRunState();
  if (!openedDuringRun_.empty()) {
    const std::vector<std::string> opened = std::move(openedDuringRun_);
    // The vector is cleared explicitly after the move, so it is empty for certain before OpenPaths
    // runs.
    openedDuringRun_.clear();
    OpenPaths(opened);
  }
  desktop_.Beep();
  // What the run did, once the window is as it was before it; the box waits for no answer.
  if (!tally_) return;
  RunTally tally = *tally_;
  // The scan's count of other names is added unless ChoosesOwnPhotos holds for options_.
  if (!ChoosesOwnPhotos(options_)) tally.OtherFormats += otherNames_;
  if (summaryBox_ == nullptr) {
    // One summary box is reused across runs when it is still open.
    summaryBox_ = new QMessageBox(QMessageBox::Information, "Imbrix", {}, QMessageBox::Ok, this);
    summaryBox_->setWindowModality(Qt::NonModal);
    summaryBox_->setAttribute(Qt::WA_DeleteOnClose);
    // The window keeps the keyboard: Esc still closes it, Enter still starts a run.
    summaryBox_->setAttribute(Qt::WA_ShowWithoutActivating);
  }
  summaryBox_->setText(QString::fromStdString(RunSummaryText(tally)));
  // The box's labels show the summary as plain text, since file names may look like markup.
  for (QLabel* label : summaryBox_->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  summaryBox_->show();
  // The window takes back the focus after the summary appears.
  activateWindow();
}

void TfrmMain::RunSummarized(const RunTally& tally) {
  // The tally is kept until RunFinished shows it.
  tally_ = tally;
}

bool TfrmMain::FormCloseQuery() {
  // Closing is refused while a run is in progress.
  if (RunInProgress()) {
    desktop_.MessageBox(this, "Processing is in progress. Stop the processing and try again.",
                        "Error", MB_OK | MB_ICONWARNING);
    return false;
  }
  // Settings that cannot be written (a read-only file, a folder the user cannot write) are
  // reported in the error box, and the window closes all the same: refusing would leave no way
  // to end the program but killing it.
  Handle([this] { SaveSettings(); });
  return true;
}

bool TfrmMain::focusNextPrevChild(bool next) {
  QWidget* const at = focusWidget();
  // Tab wraps from Options to Start, and Shift+Tab from Start to Options. A disabled destination
  // falls back to the normal focus chain.
  QWidget* const to = next && at == btOptions  ? btStart
                      : !next && at == btStart ? btOptions
                                               : nullptr;
  if (to == nullptr || !to->isEnabled()) return QWidget::focusNextPrevChild(next);
  to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  bool canClose = false;
  Handle([this, &canClose] { canClose = FormCloseQuery(); });
  if (canClose) {
    if (summaryBox_ != nullptr) summaryBox_->close();  // it tells of this window's runs
    event->accept();
  } else {
    event->ignore();
  }
}

void TfrmMain::CommitData(QSessionManager& manager) {
  bool canClose = false;
  Handle([this, &canClose] { canClose = FormCloseQuery(); });
  // Cancelling asks the session manager not to end the session while a run is in progress.
  if (!canClose) manager.cancel();
}

bool TfrmMain::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) Handle([this] { FormActivate(); });
  return QWidget::event(event);
}

void TfrmMain::showEvent(QShowEvent* event) {
  if (!placed_) CenterOnScreen(this);  // the first time only
  placed_ = true;
  QWidget::showEvent(event);
}

void TfrmMain::LoadSettings() {
  if (IniFileName_.empty()) {
    // An empty name means the settings file's location must be found from the executable.
    IniFileName_ = SettingsFileFor(ExecutablePath());
    // In the user's configuration folder, which may not exist before the first save.
    createSettingsFolder_ = IniFileName_ != SettingsFilePath(ExecutablePath());
    // A portable copy in a folder it cannot write (C:\Program Files): said once, the first
    // time, before there is a file there.
    if (SettingsAwayFromPortableCopy(ExecutablePath()) && !FileExists(IniFileName_))
      desktop_.MessageBox(this,
                          Text("Imbrix cannot write its settings beside the program, so it keeps "
                               "them in " +
                               IniFileName_ + "."),
                          "Imbrix", MB_OK | MB_ICONWARNING);
  }
  const ProfileFile file(IniFileName_);
  // Before the folder's scan, which follows them.
  const std::vector<std::string> refused = ReadRunOptions(file, options_);
  presets_ = ReadPresets(file);
  // ApplyToControls sets the source text, which starts the scan, so the run options must already
  // be in options_.
  ApplyToControls(ReadSettings(file));
  if (!refused.empty()) {
    std::string text = "Some options of " + IniFileName_ + " cannot be taken:";
    for (const std::string& each : refused) text += "\n" + each + ".";
    desktop_.MessageBox(this, Text(text), "Imbrix", MB_OK | MB_ICONWARNING);
  }
}

void TfrmMain::SaveSettings() {
  const auto slash = IniFileName_.rfind(kPathSeparator);
  // slash > 0 keeps a file at the root from asking to create an empty folder name.
  if (createSettingsFolder_ && slash != std::string::npos && slash > 0)
    CreateTargetPath(IniFileName_.substr(0, slash));
  ProfileFile file(IniFileName_);
  // The window's own settings are always written; the run options and presets are written only as
  // the following test allows.
  WriteSettings(file, ReadControls());
  // A file of a user who never chose an option keeps the window's three sections only.
  if (HasRunOptions(options_) || !presets_.empty() || HasRunOptionsSection(file)) {
    WriteRunOptions(file, options_);
    WritePresets(file, presets_);
  }
}

void TfrmMain::ApplyToControls(const Settings& settings) {
  deSource->SetText(Text(settings.SourceDir));  // a changed text scans the folder
  deTarget->SetText(Text(settings.TargetDir));
  chkAutoreplace->setChecked(settings.AutoReplace);
  ApplySizingToControls(settings.Quality, settings.Sizing);
}

void TfrmMain::ApplySizingToControls(int quality, const SizingSettings& sizing) {
  edQuality->SetValue(quality);
  chkCanUpResize->setChecked(sizing.CanEnlarge);
  rbResolution->SetChecked(sizing.Mode == SizingMode::smResolution);
  rbPercent->SetChecked(sizing.Mode == SizingMode::smPercent);
  rbSize->SetChecked(sizing.Mode == SizingMode::smSize);
  rbMaximum->SetChecked(sizing.Mode == SizingMode::smMaximum);
  cmbResolution->setCurrentIndex(sizing.ResolutionIndex);
  edPercent->SetValue(static_cast<int>(sizing.Percent));
  edSizeX->SetValue(static_cast<double>(sizing.SizeX));
  edSizeY->SetValue(static_cast<double>(sizing.SizeY));
}

Settings TfrmMain::ReadControls() const {
  Settings settings;
  // "~/Pictures" is the home folder's Pictures, as in a shell.
  settings.SourceDir = ExpandHome(Bytes(deSource->Text()));
  settings.TargetDir = ExpandHome(Bytes(deTarget->Text()));
  settings.AutoReplace = chkAutoreplace->isChecked();
  settings.Quality = edQuality->Value();
  SizingSettings& sizing = settings.Sizing;
  // If no button is checked, Mode stays empty.
  sizing.Mode.reset();
  if (rbResolution->isChecked()) sizing.Mode = SizingMode::smResolution;
  if (rbPercent->isChecked()) sizing.Mode = SizingMode::smPercent;
  if (rbSize->isChecked()) sizing.Mode = SizingMode::smSize;
  if (rbMaximum->isChecked()) sizing.Mode = SizingMode::smMaximum;
  sizing.ResolutionIndex = cmbResolution->currentIndex();
  sizing.Percent = edPercent->Value();
  sizing.SizeX = edSizeX->Value();
  sizing.SizeY = edSizeY->Value();
  sizing.CanEnlarge = chkCanUpResize->isChecked();
  return settings;
}

void TfrmMain::ShowProgress(const std::string& file, const std::string& sizes, int percent) {
  // Only texts that changed are set and repainted, and repaint draws at once instead of waiting
  // for the event loop.
  const QString fileText = Text(file), sizesText = QString::fromStdString(sizes);
  if (stFileProcessing->text() != fileText) {
    stFileProcessing->setText(fileText);
    stFileProcessing->repaint();
  }
  if (stFileSizes->text() != sizesText) {
    stFileSizes->setText(sizesText);
    stFileSizes->repaint();
  }
  ProgressBar->SetPosition(percent);
  // At 0 percent the whole panel is repainted, as happens when a run begins.
  if (percent == 0) pnlProgress->repaint();
}

void TfrmMain::ShowProblem(const FileProblem& problem) {
  const WorkerMessage message = ProblemMessage(problem);
  desktop_.MessageBox(this, Text(message.Text), Text(message.Caption), message.Flags);
}

ReplaceChoice TfrmMain::AskReplace(const std::string& targetPath) {
  const WorkerMessage question = ReplaceQuestion(targetPath);
  // The message box's answer is turned into a ReplaceChoice by ReplaceChoiceOf.
  return ReplaceChoiceOf(
      desktop_.MessageBox(this, Text(question.Text), Text(question.Caption), question.Flags));
}

void TfrmMain::SetCursor(Cursor cursor) {
  desktop_.SetAppCursor(cursor);
}

}  // namespace imbrix
