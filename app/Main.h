#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>

#include "about/About.h"
#include "controls/ZetProgressBar.h"
#include "engine/FolderScan.h"
#include "engine/ProcessThread.h"
#include "engine/RunHost.h"
#include "platform/widgets/BevelPanel.h"
#include "platform/widgets/CalcEdit.h"
#include "platform/widgets/DirectoryEdit.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/RadioButton.h"
#include "platform/widgets/SpinEdit.h"

class QSessionManager;

namespace imbrix {

// The main window: folders, sizing choices, quality, the two options, the progress display, and
// the run control. It hosts the batch worker (RunHost): the worker's synchronized steps, its
// questions and its cursor changes reach this window's thread through blocking queued calls.
class TfrmMain : public QWidget, public RunHost {
 public:
  // Runs FormCreate: Processing cleared, settings loaded from iniFileName (the file beside the
  // executable when empty), controls updated.
  explicit TfrmMain(const std::string& iniFileName = {});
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

  bool Processing() const { return Processing_; }
  bool StopRequested() const { return StopRequested_; }
  // A run is in progress until its termination handler has run.
  bool RunInProgress() const { return Processing_ || runFinishDue_; }
  const FileNameList* FileList() const { return FileList_.get(); }
  const std::string& IniFileName() const { return IniFileName_; }
  TProcessThread* ProcessThread() const { return ProcessThread_.get(); }

  // The heights of the client area when idle and during a run.
  static constexpr int kIdleHeight = 306;
  static constexpr int kRunHeight = 401;

  // RunHost, for the worker
  void RunOnUiThread(const std::function<void()>& step) override;
  bool ReadStopRequested() const override { return StopRequested_; }
  void ClearProcessing() override { Processing_ = false; }
  SizingSettings Sizing() const override;
  void ShowProgress(const std::string& file, const std::string& sizes, int percent) override;
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
  void SetCursor(Cursor cursor) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void UpdateControls();
  void RunFinished();
  void LoadSettings();
  void SaveSettings();
  SizingSettings ReadSizingControls() const;
  void CommitData(QSessionManager& manager);

  std::unique_ptr<FileNameList> FileList_;
  std::string IniFileName_;
  std::atomic<bool> StopRequested_{false};
  std::atomic<bool> Processing_{false};
  std::unique_ptr<TProcessThread> ProcessThread_;
  bool runFinishDue_ = false;
  bool FirstActivation_ = true;
  bool placed_ = false;
  SizingSettings runSizing_;
  std::atomic<bool> canEnlarge_{false};
  TfrmAboutBox* frmAboutBox_ = nullptr;
};

// Runs an event handler; a failure that escapes it is shown in the application's error box.
void RunHandler(const std::function<void()>& handler);

// The application's error box text: the failure's text with a full stop added when its last
// character sorts after ".".
QString ErrorBoxText(const QString& message);

// The application's title, the caption of its error box.
inline constexpr const char* kApplicationTitle = "Imbrix";

}  // namespace imbrix
