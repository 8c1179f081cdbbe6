#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/EstimateLabel.h"
#include "app/RowBinding.h"
#include "engine/batch/BatchSettings.h"
#include "settings/RunOptions.h"
#include "widgets/SpinEdit.h"

namespace imbrix {

// The Options dialog: what the batch engine can do beyond the window's own controls, in the
// groups a photographer thinks in (resizing, photos, files) and presets that set everything at
// once. Every choice is an option row of the engine, with its help for a tooltip; the dialog
// changes nothing until OK.
class OptionsDialog : public QDialog {
 public:
  // choices: the window's sizing and quality and the options; own: the user's presets.
  OptionsDialog(const BatchSettings& choices, std::vector<Preset> own, QWidget* parent = nullptr);

  // After OK: the options, and the sizing and quality as a preset left them.
  const BatchSettings& Choices() const { return choices_; }
  // The user's presets as the dialog left them, OK or not: a preset saved is kept.
  const std::vector<Preset>& OwnPresets() const { return own_; }

  // Asks for a preset's name (title, the current name); nothing when the user cancels. A box
  // by default; tests answer instead.
  std::function<std::optional<QString>(const QString& title, const QString& current)> AskName;
  // Tells why a choice cannot be taken. A box by default.
  std::function<void(const QString& text)> ShowError;

  // Resizing
  QComboBox* cmbFilter;
  QCheckBox* chkLinear;
  QCheckBox* chkSharpen;
  QComboBox* cmbFit;  // the window's constant size: stretched, filled and cropped, or padded
  QComboBox* cmbGravity;
  // Photos
  QCheckBox* chkUpright;
  QCheckBox* chkSrgb;
  QCheckBox* chkKeepMetadata;
  QCheckBox* chkNoLocation;  // camera data kept without the place it was taken
  QCheckBox* chkKeepDate;
  SpinEdit* edDpi;
  // Files
  QCheckBox* chkSubfolders;
  QLineEdit* edExclude;
  std::vector<std::pair<ImageFormat, QCheckBox*>> chkRead;  // the formats beyond JPEG
  QComboBox* cmbWrite;
  QComboBox* cmbEncoder;
  QCheckBox* chkUpdate;
  QLineEdit* edName;
  SpinEdit* edMaxKb;  // KB of 1024 bytes; 0: no limit
  SpinEdit* edJobs;
  // More results of each photo
  QTableWidget* tblAlso;
  QPushButton* btAddResult;
  QPushButton* btRemoveResult;
  // What the run will make, following the choices
  QComboBox* cmbPreview;  // which photo is shown made
  EstimateLabel* lbEstimate;
  // Presets
  QListWidget* lstPresets;
  QPushButton* btApplyPreset;
  QPushButton* btSavePreset;
  QPushButton* btRenamePreset;
  QPushButton* btDeletePreset;
  QPushButton* btDefaults;

  // Shows what the run will make of the photos (the window's chosen ones, or else the source
  // folder's as the choices take them), and follows the choices from here on.
  // photos: the window's list, to pick the photo shown from.
  void ShowEstimate(std::optional<FileNameList> chosen, const FileNameList& photos = {});

  void accept() override;
  // The controls read into choices; false, after ShowError, where one cannot be taken.
  bool Store();
  // Every control bound to its option row, in the dialog's order.
  const std::vector<std::unique_ptr<RowBinding>>& Bindings() const { return bindings_; }

 private:
  void Load();
  void UpdateEnabled();
  void FillPresets(const QString& select = {});
  const Preset* SelectedPreset() const;
  void ApplySelectedPreset();
  void SavePreset();
  void RenamePreset();
  void DeletePreset();

  // A control bound to the row of name, made by the binding; its changes update the enabling.
  template <typename Binding, typename... More>
  Binding& Bind(const char* name, QWidget* parent, More&&... more);
  // What the controls hold now, each value a row cannot take left out.
  BatchSettings Current() const;

  BatchSettings choices_;
  bool estimating_ = false;
  std::vector<Preset> own_;
  std::vector<std::unique_ptr<RowBinding>> bindings_;
};

}  // namespace imbrix
