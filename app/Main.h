#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>

#include "about/About.h"
#include "app/ProcessThread.h"
#include "app/RunControl.h"
#include "controls/ZetProgressBar.h"
#include "engine/batch/FolderScan.h"
#include "settings/RunOptions.h"
#include "settings/Settings.h"
#include "widgets/BevelPanel.h"
#include "widgets/CalcEdit.h"
#include "widgets/Desktop.h"
#include "widgets/DirectoryEdit.h"
#include "widgets/GlyphButton.h"
#include "widgets/RadioButton.h"
#include "widgets/SpinEdit.h"

class QSessionManager;

namespace imbrix {

// The main window: folders, sizing choices, quality, the two options, the progress display, and
// the run control's buttons. The worker's progress, problems and questions reach it through
// RunControl, always on this window's thread.
class TfrmMain : public QWidget, public RunView {
 public:
  // Runs FormCreate: Processing cleared, settings loaded from iniFileName (the file beside the
  // executable when empty), controls updated. Message boxes, the beep and the cursor go through
  // desktop.
  explicit TfrmMain(const std::string& iniFileName = {}, Desktop& desktop = SystemDesktop());
  ~TfrmMain() override;

  // The About box shown at the first activation; the window does not own it.
  void SetAboutBox(TfrmAboutBox* box) { frmAboutBox_ = box; }

  // Window
  GlyphButton* btStart;
  BevelPanel* Panel1;
  BevelPanel* Panel2;
  GlyphButton* btClose;
  BevelPanel* pnlProgress;
  GlyphButton* btUpdate;
  GlyphButton* btOptions;  // the Options dialog: what the engine can do beyond these controls
  // Panel1
  QLabel* lbSource;
  DirectoryEdit* deSource;
  QLabel* Label1;
  DirectoryEdit* deTarget;
  QLabel* lbFilesLabel;
  QLabel* stFiles;
  QCheckBox* chkAutoreplace;
  // Panel2
  QLabel* lbResizeTo;
  RadioButton* rbResolution;
  QComboBox* cmbResolution;
  RadioButton* rbPercent;
  SpinEdit* edPercent;
  RadioButton* rbSize;
  RadioButton* rbMaximum;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  CalcEdit* edSizeX;
  QLabel* Label5;
  CalcEdit* edSizeY;
  QLabel* Label6;
  QLabel* lbQuality;
  SpinEdit* edQuality;
  QCheckBox* chkCanUpResize;
  // pnlProgress
  QLabel* lbFileProcessing;
  QLabel* stFileProcessing;
  QLabel* lbInformation;
  QLabel* stFileSizes;
  TZetProgressBar* ProgressBar;

  // Event handlers
  void btStartClick();
  void deSourceChange();
  void RadioChanged();
  void FormCreate();
  void btCloseClick();
  bool FormCloseQuery();  // true: the window may close
  void FormActivate();
  void btUpdateClick();
  void btOptionsClick();
  // A folder dropped on the target field becomes the target, anywhere else the source; a
  // dropped file stands for its folder. False while a run is going, or for nothing local.
  bool DropFolder(const QString& path, QPoint where);
  // Photos opened from outside (the command line, a file manager, a drop), as absolute paths:
  // one folder becomes the source; files become the run's list, their folder the source, and
  // join the photos chosen before until a run takes those. Folders among files are left out.
  // What comes during a run is opened once it has ended.
  void OpenPaths(const std::vector<std::string>& paths);
  // A preset by its name or the start of its name, as imbrix-batch --preset takes it, applied
  // as the Options dialog applies one; a name that means no one preset is said in a box.
  void ApplyPresetNamed(const std::string& name);
  // The photos chosen one by one, in the order they came; empty while the source is scanned.
  const std::vector<std::string>& ChosenPaths() const { return chosenPaths_; }

  bool Processing() const { return run_.Processing(); }
  bool StopRequested() const { return run_.State() == RunState::Stopping; }
  // A run is in progress until its termination handler has run.
  bool RunInProgress() const { return run_.InProgress(); }
  const FileNameList* FileList() const { return FileList_.get(); }
  const std::string& IniFileName() const { return IniFileName_; }
  TProcessThread* ProcessThread() const { return run_.Worker(); }
  // The options beyond the window's controls, and the user's presets.
  const BatchSettings& Options() const { return options_; }
  const std::vector<Preset>& OwnPresets() const { return presets_; }
  // The box that tells what the latest run did; null before a run ends or once closed.
  QMessageBox* SummaryBox() const { return summaryBox_; }
  // Shows the Options dialog and gives its result (exec by default; tests answer it).
  std::function<int(class OptionsDialog&)> RunOptionsDialog;

  // The heights of the client area when idle and during a run.
  static constexpr int kIdleHeight = 306;
  static constexpr int kRunHeight = 401;

  // RunView, for the run control
  void ShowProgress(const std::string& file, const std::string& sizes, int percent) override;
  void ShowProblem(const FileProblem& problem) override;
  ReplaceChoice AskReplace(const std::string& targetPath) override;
  void SetCursor(Cursor cursor) override;
  void RunFinished() override;
  void RunSummarized(const RunTally& tally) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The tab order is a ring: after the last control, Start; before Start, the last.
  bool focusNextPrevChild(bool next) override;
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void UpdateControls();
  // The start button and the inputs for the run control's state.
  void ApplyRunState();
  void LoadSettings();
  void SaveSettings();
  Settings ReadControls() const;
  void ApplyToControls(const Settings& settings);
  void ApplySizingToControls(int quality, const SizingSettings& sizing);
  void CommitData(QSessionManager& manager);
  void Handle(const std::function<void()>& handler);
  // The run's list from the photos chosen, as the options take them.
  void ListChosen();

  Desktop& desktop_;
  bool stopQuestionOpen_ = false;  // "Are you sure to stop the processing?" is on screen
  std::unique_ptr<FileNameList> FileList_;
  std::vector<std::string> chosenPaths_;
  std::string chosenFolder_;    // the source that holds them
  bool chosenRun_ = false;      // a run has taken them: photos opened later start a new list
  bool listingChosen_ = false;  // the source field is set to the chosen photos' folder
  std::vector<std::string> openedDuringRun_;
  std::string IniFileName_;
  bool createSettingsFolder_ = false;
  RunControl run_{*this};
  bool FirstActivation_ = true;
  bool placed_ = false;
  TfrmAboutBox* frmAboutBox_ = nullptr;
  BatchSettings options_;
  std::vector<Preset> presets_;
  int otherNames_ = 0;  // pictures of other formats the latest scan left out, by their names
  QPointer<QMessageBox> summaryBox_;
  std::optional<RunTally> tally_;  // of the run that is ending
};

}  // namespace imbrix
