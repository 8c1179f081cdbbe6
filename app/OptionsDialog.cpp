/*
 * Builds the Options dialog as a set of option bindings, one per command-line row, each owning its
 * control and kept in bindings_, laid out in group boxes. Every binding's change calls
 * UpdateEnabled, which stores all bindings into a copy of choices_ and enables each control by its
 * row's rules, so the controls depend on one another only through that copy. Load pushes choices_
 * into the controls, and Store pulls them back into a copy that replaces choices_ only when every
 * binding succeeds. Presets are listed built-in first, then own_; applying one rewrites choices_
 * and reloads the controls.
 */
#include "app/OptionsDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/batch/OptionRows.h"
#include "widgets/Accessibility.h"
#include "widgets/Fonts.h"

namespace imbrix {
namespace {

// A row's caption as the label of its control, whose buddy the control is.
QLabel* RowLabel(const RowBinding& binding, QWidget* parent) {
  // The control's tooltip is copied, so hovering the caption tells the same as hovering the
  // control.
  auto* label = new QLabel(QString::fromStdString(binding.Row().Caption) + ":", parent);
  label->setToolTip(binding.Control()->toolTip());
  // As the buddy, the control takes the focus when the label's shortcut is used.
  label->setBuddy(binding.Control());
  return label;
}

}  // namespace

OptionsDialog::OptionsDialog(const BatchSettings& choices, std::vector<Preset> own, QWidget* parent)
    : QDialog(parent), choices_(choices), own_(std::move(own)) {
  setObjectName("frmOptions");
  setWindowTitle("Options");
  setModal(true);
  setFont(MsSansSerif());  // the window's face
  // Cancel gives nullopt, so callers can tell a cancelled question from a blank name; both AskName
  // and ShowError are members that can be replaced after construction.
  AskName = [this](const QString& title, const QString& current) -> std::optional<QString> {
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, title, "Name of the preset:", QLineEdit::Normal, current, &ok);
    return ok ? std::optional<QString>(name) : std::nullopt;
  };
  ShowError = [this](const QString& text) { QMessageBox::warning(this, "Options", text); };

  auto* resizing = new QGroupBox("Resizing", this);
  auto* resizingForm = new QFormLayout(resizing);
  // Each Bind appends to bindings_, and that order is the order in which Load, Store and Enable
  // visit the rows.
  const auto& filter = Bind<ChoiceBinding>("--filter", resizing);
  cmbFilter = filter.List();
  resizingForm->addRow(RowLabel(filter, resizing), cmbFilter);
  resizingForm->addRow(chkLinear = Bind<FlagBinding>("--linear", resizing).Box());
  resizingForm->addRow(chkSharpen = Bind<FlagBinding>("--sharpen", resizing).Box());
  // The window's constant size, filled and cropped or fitted on a border instead of stretched.
  const auto constantSize = [this] { return choices_.Sizing.Mode == SizingMode::smSize; };
  auto& fit = Bind<FitBinding>("--fill", resizing);
  fit.AlsoNeeds = constantSize;
  cmbFit = fit.List();
  resizingForm->addRow(RowLabel(fit, resizing), cmbFit);
  const auto& gravity = Bind<ChoiceBinding>("--gravity", resizing);
  cmbGravity = gravity.List();
  resizingForm->addRow(RowLabel(gravity, resizing), cmbGravity);

  auto* photos = new QGroupBox("Photos", this);
  auto* photosLayout = new QVBoxLayout(photos);
  photosLayout->addWidget(chkUpright = Bind<FlagBinding>("--auto-orient", photos).Box());
  photosLayout->addWidget(chkSrgb = Bind<FlagBinding>("--srgb", photos).Box());
  photosLayout->addWidget(chkKeepMetadata = Bind<FlagBinding>("--keep-metadata", photos).Box());
  // The extra argument ties this box to the one "gps" item of the list option.
  auto& noLocation = Bind<ListItemBinding>("--strip", photos, std::string("gps"));
  // Its row keeps metadata by itself, as on a command line; here it is a part of the box above.
  noLocation.AlsoNeeds = [this] { return chkKeepMetadata->isChecked(); };
  chkNoLocation = noLocation.Box();
  auto* noLocationRow = new QHBoxLayout;  // under the camera data it is a part of
  noLocationRow->addSpacing(16);
  noLocationRow->addWidget(chkNoLocation);
  photosLayout->addLayout(noLocationRow);
  photosLayout->addWidget(chkKeepDate = Bind<FlagBinding>("--keep-date", photos).Box());
  const auto& dpi =
      Bind<NumberBinding>("--dpi", photos, 5, 61, "0: as the format writes by default.",
                          NumberBinding::Unit{"", 1, kDpiRange.Max, 1});
  edDpi = dpi.Field();
  // The label, the field and the unit, with a stretch so the field keeps its own width.
  auto* dpiRow = new QHBoxLayout;
  dpiRow->addWidget(RowLabel(dpi, photos));
  dpiRow->addWidget(edDpi);
  dpiRow->addWidget(new QLabel("dpi", photos));
  dpiRow->addStretch();
  photosLayout->addLayout(dpiRow);

  auto* files = new QGroupBox("Files", this);
  auto* filesForm = new QFormLayout(files);
  filesForm->addRow(chkSubfolders = Bind<FlagBinding>("--recursive", files).Box());
  auto& exclude = Bind<TextBinding>("--exclude", files, "raw/; *-draft.jpg",
                                    "Separate patterns with semicolons.");
  // Checked at each call, so the patterns field follows the Subfolders box as soon as it changes.
  exclude.AlsoNeeds = [this] { return chkSubfolders->isChecked(); };
  edExclude = exclude.Edit();
  filesForm->addRow(RowLabel(exclude, files), edExclude);
  const auto& read = Bind<FormatsBinding>("--formats", files);
  // One box per format; Control() is the container that holds them and goes into the form.
  chkRead = read.Boxes();
  filesForm->addRow(RowLabel(read, files), read.Control());
  const auto& write = Bind<ChoiceBinding>("--output-format", files);
  cmbWrite = write.List();
  filesForm->addRow(RowLabel(write, files), cmbWrite);
  const auto& encoder = Bind<ChoiceBinding>("--encoder", files);
  cmbEncoder = encoder.List();
  filesForm->addRow(RowLabel(encoder, files), cmbEncoder);
  // KB of 1024 bytes, in the window's own spin edit: the look of its Quality field.
  const auto& maxBytes =
      Bind<NumberBinding>("--max-bytes", files, 6, 73, "A KB is 1024 bytes; 0: no limit.",
                          NumberBinding::Unit{"K", 1024, 999999});
  edMaxKb = maxBytes.Field();
  auto* maxRow = new QHBoxLayout;
  maxRow->addWidget(edMaxKb);
  maxRow->addWidget(new QLabel("KB (0: no limit)", files));
  maxRow->addStretch();
  filesForm->addRow(RowLabel(maxBytes, files), maxRow);
  const auto& name = Bind<TextBinding>("--name", files, "the photo's own name");
  edName = name.Edit();
  filesForm->addRow(RowLabel(name, files), edName);
  filesForm->addRow(chkUpdate = Bind<FlagBinding>("--update", files).Box());
  const auto& jobs = Bind<NumberBinding>("--jobs", files, 3, 49, "The window's default is one.");
  edJobs = jobs.Field();
  filesForm->addRow(RowLabel(jobs, files), edJobs);

  auto* more = new QGroupBox("More results of each photo", this);
  auto* moreLayout = new QHBoxLayout(more);
  auto& also = Bind<AlsoBinding>("--also", more);
  tblAlso = also.Table();
  // At most seven text lines tall, so the table does not push the lower groups off the screen.
  tblAlso->setMaximumHeight(tblAlso->fontMetrics().height() * 7);
  moreLayout->addWidget(tblAlso, 1);
  auto* moreButtons = new QVBoxLayout;
  btAddResult = new QPushButton("Add &result", more);
  btAddResult->setToolTip(
      "One more result of each photo, with its own sizing, quality, format "
      "and folder");
  btRemoveResult = new QPushButton("Re&move", more);
  btRemoveResult->setToolTip("The selected result no more");
  moreButtons->addWidget(btAddResult);
  moreButtons->addWidget(btRemoveResult);
  moreButtons->addStretch();
  moreLayout->addLayout(moreButtons);
  // The reference stays valid: the binding lives behind a unique_ptr in bindings_, so later
  // push_backs move the pointer, not the binding. AddResult gives the new row's index, which
  // becomes current.
  connect(btAddResult, &QPushButton::clicked, this, [this, &also] {
    const int at = also.AddResult();
    tblAlso->setCurrentCell(at, 0);
    UpdateEnabled();
  });
  connect(btRemoveResult, &QPushButton::clicked, this, [this] {
    // currentRow is -1 when no row is selected; then nothing is removed.
    if (tblAlso->currentRow() >= 0) tblAlso->removeRow(tblAlso->currentRow());
  });

  auto* estimate = new QGroupBox("What the run will make", this);
  auto* estimateLayout = new QVBoxLayout(estimate);
  auto* previewRow = new QHBoxLayout;
  auto* previewLabel = new QLabel("&Photo:", estimate);
  cmbPreview = new QComboBox(estimate);
  cmbPreview->setToolTip("The photo whose result is shown: the run's first, or one picked");
  cmbPreview->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cmbPreview->setMinimumContentsLength(24);
  previewLabel->setBuddy(cmbPreview);
  previewRow->addWidget(previewLabel);
  previewRow->addWidget(cmbPreview, 1);
  estimateLayout->addLayout(previewRow);
  lbEstimate = new EstimateLabel(estimate);
  estimateLayout->addWidget(lbEstimate);
  // The item data holds the photo's full name; an index below zero comes only when the list holds
  // no current item.
  connect(cmbPreview, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) lbEstimate->ShowFirst(cmbPreview->itemData(index).toString().toStdString());
  });
  // ShowEstimate shows the group.
  estimate->setVisible(false);  // until there are photos to estimate

  auto* presets = new QGroupBox("Presets", this);
  auto* presetsLayout = new QHBoxLayout(presets);
  lstPresets = new QListWidget(presets);
  lstPresets->setToolTip(
      "A preset sets the window's sizing and quality and these options at once.");
  lstPresets->setMaximumHeight(lstPresets->fontMetrics().height() * 7);
  presetsLayout->addWidget(lstPresets, 1);
  auto* presetButtons = new QVBoxLayout;
  btApplyPreset = new QPushButton("&Apply", presets);
  btApplyPreset->setToolTip("Set the sizing, the quality and the options as the preset says");
  btSavePreset = new QPushButton("&Save as...", presets);
  btSavePreset->setToolTip("Keep the window's sizing and quality and these options as a preset");
  btRenamePreset = new QPushButton("&Rename...", presets);
  btDeletePreset = new QPushButton("&Delete", presets);
  for (QPushButton* button : {btApplyPreset, btSavePreset, btRenamePreset, btDeletePreset})
    presetButtons->addWidget(button);
  presetButtons->addStretch();
  presetsLayout->addLayout(presetButtons);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  btDefaults = buttons->addButton("De&faults", QDialogButtonBox::ResetRole);
  btDefaults->setToolTip(
      "Every option as the window has it without options: nearest "
      "neighbour, JPEG in and out, nothing kept");

  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(resizing);
  left->addWidget(photos);
  left->addStretch();
  columns->addLayout(left);
  // Resizing and Photos are stacked on the left; Files takes the extra width.
  columns->addWidget(files, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(more);
  layout->addWidget(estimate);
  layout->addWidget(presets);
  layout->addWidget(buttons);

  // accepted reaches the accept override below, which closes only when Store succeeds.
  connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);
  connect(btDefaults, &QPushButton::clicked, this, [this] {
    // Resets choices_ in place, then Load shows the defaults in every control.
    ResetRunOptions(choices_);
    Load();
  });
  connect(lstPresets, &QListWidget::currentRowChanged, this, [this] { UpdateEnabled(); });
  connect(lstPresets, &QListWidget::itemDoubleClicked, this, [this] { ApplySelectedPreset(); });
  connect(btApplyPreset, &QPushButton::clicked, this, [this] { ApplySelectedPreset(); });
  connect(btSavePreset, &QPushButton::clicked, this, [this] { SavePreset(); });
  connect(btRenamePreset, &QPushButton::clicked, this, [this] { RenamePreset(); });
  connect(btDeletePreset, &QPushButton::clicked, this, [this] { DeletePreset(); });
  // Load comes last, once every control exists, because UpdateEnabled touches the preset buttons
  // and the estimate label.
  FillPresets();
  Load();
  // Run after every child exists, so all of them are described.
  DescribeForAccessibility(this);
}

template <typename Binding, typename... More>
Binding& OptionsDialog::Bind(const char* name, QWidget* parent, More&&... more) {
  // Any extra arguments go to the binding's constructor after its row and its parent.
  auto binding =
      std::make_unique<Binding>(OptionRowNamed(name), parent, std::forward<More>(more)...);
  Binding& bound = *binding;
  // Any change in any control re-evaluates every other control's enabled state.
  bound.OnChange([this] { UpdateEnabled(); });
  bindings_.push_back(std::move(binding));
  return bound;
}

void OptionsDialog::Load() {
  // Every binding loads before the single UpdateEnabled, so the enabled states are judged on the
  // full set of values.
  for (const auto& binding : bindings_) binding->Load(choices_);
  UpdateEnabled();
}

BatchSettings OptionsDialog::Current() const {
  BatchSettings current = choices_;
  // A binding whose field is invalid throws OptionError and leaves choices_' value for that
  // option, so the enabled states can still be worked out while a field holds a bad entry.
  for (const auto& binding : bindings_) try {
      binding->Store(current);
    } catch (const OptionError&) {
    }
  return current;
}

bool OptionsDialog::Store() {
  // What the dialog offers starts from its default; what it does not offer (a settings file's
  // --min-quality, --background, ...) stays, where it still goes with the choices.
  BatchSettings next = choices_;
  try {
    // The first failing binding stops the loop: its message is shown and choices_ stays as it was.
    for (const auto& binding : bindings_) binding->Store(next);
  } catch (const OptionError& error) {
    ShowError(QString::fromStdString(error.what()));
    return false;
  }
  // Applied to the copy only, before it replaces choices_.
  DropUnmetOptions(next);
  choices_ = next;
  return true;
}

void OptionsDialog::accept() {
  // A failed Store keeps the dialog open, with the error already shown.
  if (Store()) QDialog::accept();
}

void OptionsDialog::ShowEstimate(std::optional<FileNameList> chosen, const FileNameList& photos) {
  lbEstimate->parentWidget()->setVisible(true);
  // The first thousand names of the list to pick from, after the run's own first.
  cmbPreview->blockSignals(true);
  cmbPreview->addItem("The run's first", QString());
  // The list is cut at kMostSized names, even when the run has more photos.
  for (std::size_t i = 0; i < photos.size() && i < kMostSized; ++i)
    cmbPreview->addItem(QFile::decodeName(QByteArray::fromStdString(photos[i])),
                        QString::fromStdString(photos[i]));
  cmbPreview->blockSignals(false);
  lbEstimate->SetPhotos(std::move(chosen));
  // From now on, every UpdateEnabled also passes the current choices to the estimate.
  estimating_ = true;
  UpdateEnabled();
}

void OptionsDialog::UpdateEnabled() {
  // Each control as its row's rules allow with what the others hold now.
  const BatchSettings current = Current();
  for (const auto& binding : bindings_) binding->Enable(current);
  if (estimating_) lbEstimate->Follow(current);
  const Preset* preset = SelectedPreset();
  btApplyPreset->setEnabled(preset != nullptr);
  // Built-in presets can be applied but never renamed or deleted.
  btRenamePreset->setEnabled(preset != nullptr && !preset->BuiltIn);
  btDeletePreset->setEnabled(preset != nullptr && !preset->BuiltIn);
}

void OptionsDialog::FillPresets(const QString& select) {
  lstPresets->clear();
  // Built-in presets are listed first, then the user's. When select matches no name, no row is
  // selected after clear.
  for (const std::vector<Preset>* list :
       {&BuiltInPresets(), const_cast<const std::vector<Preset>*>(&own_)})
    for (const Preset& preset : *list) {
      auto* item = new QListWidgetItem(QString::fromStdString(preset.Name), lstPresets);
      item->setToolTip(QString::fromStdString(JoinArguments(preset.Arguments)));
      // When two items share the name, the later one ends up current.
      if (item->text() == select) lstPresets->setCurrentItem(item);
    }
}

const Preset* OptionsDialog::SelectedPreset() const {
  const QListWidgetItem* item = lstPresets->currentItem();
  if (item == nullptr) return nullptr;
  const std::string name = item->text().toStdString();
  // Searched by name with built-in presets first; SavePreset and RenamePreset refuse built-in
  // names, so no own preset is hidden by one.
  const Preset* preset = FindPreset(BuiltInPresets(), name);
  return preset != nullptr ? preset : FindPreset(own_, name);
}

void OptionsDialog::ApplySelectedPreset() {
  const Preset* preset = SelectedPreset();
  if (preset == nullptr) return;
  // The jobs count is read from the field before the preset is applied and put back after it, so
  // applying a preset never changes the number of jobs.
  const int jobs = edJobs->Value();
  const std::vector<std::string> refused = ApplyPreset(*preset, choices_);
  choices_.Jobs = jobs;
  Load();
  if (!refused.empty()) {
    QString text = "Some options of the preset cannot be taken:";
    // Each refused option goes on its own line, ending with a full stop.
    for (const std::string& each : refused) text += "\n" + QString::fromStdString(each) + ".";
    ShowError(text);
  }
}

void OptionsDialog::SavePreset() {
  // Stored first so the preset holds what the controls show; a failed Store has already shown its
  // error.
  if (!Store()) return;
  const std::optional<QString> answer = AskName("Save as preset", {});
  if (!answer) return;
  const QString name = answer->trimmed();
  // Cancel, or a name of only spaces, ends without a message.
  if (name.isEmpty()) return;
  if (FindPreset(BuiltInPresets(), name.toStdString()) != nullptr) {
    ShowError("\"" + name + "\" is a built-in preset: choose another name.");
    return;
  }
  Preset preset{name.toStdString(), PresetArguments(choices_), false};
  auto same = std::find_if(own_.begin(), own_.end(),
                           [&](const Preset& p) { return p.Name == preset.Name; });
  // An own preset with the same name is overwritten where it stands in the list; a new name is
  // appended.
  if (same != own_.end())
    *same = std::move(preset);
  else
    own_.push_back(std::move(preset));
  // The list is rebuilt with the saved preset selected.
  FillPresets(name);
}

void OptionsDialog::RenamePreset() {
  const Preset* selected = SelectedPreset();
  if (selected == nullptr || selected->BuiltIn) return;
  const QString old = QString::fromStdString(selected->Name);
  const std::optional<QString> answer = AskName("Rename preset", old);
  // Cancel, a blank name or the unchanged name ends without a message.
  if (!answer || answer->trimmed().isEmpty() || answer->trimmed() == old) return;
  const std::string name = answer->trimmed().toStdString();
  // Unlike SavePreset, a name taken by any preset, built-in or own, is refused.
  if (FindPreset(BuiltInPresets(), name) != nullptr || FindPreset(own_, name) != nullptr) {
    ShowError("A preset is named \"" + answer->trimmed() + "\" already.");
    return;
  }
  for (Preset& preset : own_)
    if (preset.Name == old.toStdString()) preset.Name = name;
  FillPresets(QString::fromStdString(name));
}

void OptionsDialog::DeletePreset() {
  const Preset* selected = SelectedPreset();
  if (selected == nullptr || selected->BuiltIn) return;
  // The name is copied first: selected points into own_, and erase_if invalidates that pointer.
  const std::string name = selected->Name;
  std::erase_if(own_, [&](const Preset& p) { return p.Name == name; });
  FillPresets();
}

}  // namespace imbrix
