#pragma once

#include <QLabel>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "engine/batch/Estimate.h"

namespace imbrix {

// What a run will make before it runs, as a label: the first photo's sizes and bytes and the
// run's bytes (RunEstimate), worked out off the window's thread a moment after the settings
// last changed, so that typing never waits for it. A change while it works starts it again.
class EstimateLabel : public QLabel {
 public:
  explicit EstimateLabel(QWidget* parent);
  ~EstimateLabel() override;

  // The photos of the run where they were chosen one by one (a copy is kept); without them,
  // those the settings' source folder holds, scanned as the settings say.
  void SetPhotos(std::optional<FileNameList> photos);
  // The photo shown first (its name in the run's list); empty: the list's first.
  void ShowFirst(std::string name);
  // The run's settings as they are now; the estimate follows them.
  void Follow(const BatchSettings& settings);
  // The estimate's words for what it found.
  static QString Text(const RunEstimate& estimate, bool stopped);

 private:
  void Start();
  void Finish();

  std::optional<FileNameList> photos_;
  BatchSettings settings_;
  std::string first_;
  QTimer wait_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
};

}  // namespace imbrix
