#include "app/OptionsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/batch/OptionRows.h"
#include "engine/codecs/FormatTable.h"
#include "engine/codecs/ImageFormat.h"
#include "widgets/Fonts.h"

namespace imbrix {
namespace {

// The filters in the order a photographer picks them: the window's own, then the sharpest.
const struct {
  Filter Kind;
  const char* Title;
} kFilters[] = {
    {Filter::Nearest, "Nearest neighbour (exact, fastest)"},
    {Filter::Lanczos3, "Lanczos 3 (smooth and sharpest)"},
    {Filter::Mitchell, "Mitchell (smooth, softer)"},
    {Filter::CatmullRom, "Catmull-Rom (smooth, sharp)"},
    {Filter::Triangle, "Triangle (bilinear)"},
    {Filter::Box, "Box (area average)"},
};

const OptionRow& Row(const char* name) {
  return *FindOptionRow(name);
}

// An option row's help as a tooltip: a sentence.
QString Tip(const OptionRow& row) {
  QString help = QString::fromStdString(row.Help);
  if (!help.isEmpty()) help[0] = help[0].toUpper();
  return help + ".";
}

QCheckBox* RowCheckBox(const char* name, QWidget* parent) {
  const OptionRow& row = Row(name);
  auto* box = new QCheckBox(QString::fromStdString(row.Caption), parent);
  box->setToolTip(Tip(row));
  return box;
}

QLabel* RowLabel(const char* name, QWidget* parent) {
  const OptionRow& row = Row(name);
  auto* label = new QLabel(QString::fromStdString(row.Caption) + ":", parent);
  label->setToolTip(Tip(row));
  return label;
}

bool Flag(const char* name, const BatchSettings& run) {
  return Row(name).Show(run) == "yes";
}

void Apply(const char* name, BatchSettings& run, const std::string& value = {}) {
  Row(name).Apply(run, value);
}

// "raw/; My Raw/" <-> the patterns: a semicolon never stands in a pattern worth leaving out.
QString JoinPatterns(const std::vector<std::string>& patterns) {
  QStringList list;
  for (const std::string& pattern : patterns) list << QString::fromStdString(pattern);
  return list.join("; ");
}

std::vector<std::string> SplitPatterns(const QString& text) {
  std::vector<std::string> patterns;
  for (const QString& part : text.split(';', Qt::SkipEmptyParts))
    if (!part.trimmed().isEmpty()) patterns.push_back(part.trimmed().toStdString());
  return patterns;
}

}  // namespace

OptionsDialog::OptionsDialog(const BatchSettings& choices, std::vector<Preset> own, QWidget* parent)
    : QDialog(parent), choices_(choices), own_(std::move(own)) {
  setObjectName("frmOptions");
  setWindowTitle("Options");
  setModal(true);
  setFont(MsSansSerif());  // the window's face
  AskName = [this](const QString& title, const QString& current) -> std::optional<QString> {
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, title, "Name of the preset:", QLineEdit::Normal, current, &ok);
    return ok ? std::optional<QString>(name) : std::nullopt;
  };
  ShowError = [this](const QString& text) { QMessageBox::warning(this, "Options", text); };

  auto* resizing = new QGroupBox("Resizing", this);
  auto* resizingForm = new QFormLayout(resizing);
  cmbFilter = new QComboBox(resizing);
  for (const auto& filter : kFilters) cmbFilter->addItem(filter.Title);
  cmbFilter->setToolTip(Tip(Row("--filter")));
  resizingForm->addRow(RowLabel("--filter", resizing), cmbFilter);
  chkLinear = RowCheckBox("--linear", resizing);
  resizingForm->addRow(chkLinear);
  chkSharpen = RowCheckBox("--sharpen", resizing);
  resizingForm->addRow(chkSharpen);

  auto* photos = new QGroupBox("Photos", this);
  auto* photosLayout = new QVBoxLayout(photos);
  chkUpright = RowCheckBox("--auto-orient", photos);
  chkSrgb = RowCheckBox("--srgb", photos);
  chkKeepMetadata = RowCheckBox("--keep-metadata", photos);
  chkKeepDate = RowCheckBox("--keep-date", photos);
  for (QCheckBox* box : {chkUpright, chkSrgb, chkKeepMetadata, chkKeepDate})
    photosLayout->addWidget(box);

  auto* files = new QGroupBox("Files", this);
  auto* filesForm = new QFormLayout(files);
  chkSubfolders = RowCheckBox("--recursive", files);
  filesForm->addRow(chkSubfolders);
  edExclude = new QLineEdit(files);
  edExclude->setPlaceholderText("raw/; *-draft.jpg");
  edExclude->setToolTip(Tip(Row("--exclude")) + "\nSeparate patterns with semicolons.");
  filesForm->addRow(RowLabel("--exclude", files), edExclude);
  auto* readRow = new QHBoxLayout;
  auto* jpeg = new QCheckBox("JPEG", files);
  jpeg->setChecked(true);
  jpeg->setEnabled(false);  // always: the window's own
  readRow->addWidget(jpeg);
  for (int i = 0; i < kImageFormats; ++i) {
    const auto format = static_cast<ImageFormat>(i);
    if (format == ImageFormat::Jpeg || !FormatReadable(format)) continue;
    auto* box = new QCheckBox(FormatTitle(format), files);
    box->setToolTip(Tip(Row("--formats")));
    chkRead.emplace_back(format, box);
    readRow->addWidget(box);
  }
  readRow->addStretch();
  filesForm->addRow(RowLabel("--formats", files), readRow);
  cmbWrite = new QComboBox(files);
  for (int i = 0; i < kImageFormats; ++i) {
    const auto format = static_cast<ImageFormat>(i);
    if (FormatWritable(format)) cmbWrite->addItem(FormatTitle(format), i);
  }
  cmbWrite->setToolTip(Tip(Row("--output-format")));
  filesForm->addRow(RowLabel("--output-format", files), cmbWrite);
  // The window's own spin edit: the same look as its Quality field on every system.
  edMaxKb = new SpinEdit(0, 999999, 100, 6, files);
  edMaxKb->setFixedSize(73, 21);
  edMaxKb->setToolTip(Tip(Row("--max-bytes")) + "\nA KB is 1024 bytes; 0: no limit.");
  auto* maxRow = new QHBoxLayout;
  maxRow->addWidget(edMaxKb);
  maxRow->addWidget(new QLabel("KB (0: no limit)", files));
  maxRow->addStretch();
  filesForm->addRow(RowLabel("--max-bytes", files), maxRow);
  edName = new QLineEdit(files);
  edName->setPlaceholderText("the photo's own name");
  edName->setToolTip(Tip(Row("--name")));
  filesForm->addRow(RowLabel("--name", files), edName);
  chkUpdate = RowCheckBox("--update", files);
  filesForm->addRow(chkUpdate);
  edJobs = new SpinEdit(1, 64, 1, 2, files);
  edJobs->setFixedSize(49, 21);
  edJobs->setToolTip(Tip(Row("--jobs")) + " The window's default is one.");
  filesForm->addRow(RowLabel("--jobs", files), edJobs);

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
  columns->addWidget(files, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(presets);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);
  connect(btDefaults, &QPushButton::clicked, this, [this] {
    ResetRunOptions(choices_);
    Load();
  });
  connect(cmbFilter, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
  connect(cmbWrite, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
  connect(chkSubfolders, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  connect(lstPresets, &QListWidget::currentRowChanged, this, [this] { UpdateEnabled(); });
  connect(lstPresets, &QListWidget::itemDoubleClicked, this, [this] { ApplySelectedPreset(); });
  connect(btApplyPreset, &QPushButton::clicked, this, [this] { ApplySelectedPreset(); });
  connect(btSavePreset, &QPushButton::clicked, this, [this] { SavePreset(); });
  connect(btRenamePreset, &QPushButton::clicked, this, [this] { RenamePreset(); });
  connect(btDeletePreset, &QPushButton::clicked, this, [this] { DeletePreset(); });
  FillPresets();
  Load();
}

void OptionsDialog::Load() {
  const BatchSettings& c = choices_;
  for (std::size_t i = 0; i < std::size(kFilters); ++i)
    if (kFilters[i].Kind == c.Output.Scaling) cmbFilter->setCurrentIndex(static_cast<int>(i));
  chkLinear->setChecked(c.Output.LinearLight);
  chkSharpen->setChecked(Flag("--sharpen", c));
  chkUpright->setChecked(Flag("--auto-orient", c));
  chkSrgb->setChecked(Flag("--srgb", c));
  chkKeepMetadata->setChecked(Flag("--keep-metadata", c));
  chkKeepDate->setChecked(Flag("--keep-date", c));
  chkSubfolders->setChecked(Flag("--recursive", c));
  edExclude->setText(JoinPatterns(c.Scan.Filter.Exclude));
  for (const auto& [format, box] : chkRead)
    box->setChecked((c.Output.Formats & FormatBit(format)) != 0);
  cmbWrite->setCurrentIndex(std::max(0, cmbWrite->findData(static_cast<int>(c.Output.Output))));
  edMaxKb->SetValue(static_cast<int>((c.Output.MaxBytes + 1023) / 1024));
  edName->setText(QString::fromStdString(c.ResultName));
  chkUpdate->setChecked(Flag("--update", c));
  edJobs->SetValue(c.Jobs);
  UpdateEnabled();
}

bool OptionsDialog::Store() {
  // What the dialog offers starts from its default; what it does not offer (a settings file's
  // --min-quality, --background, ...) stays, where it still goes with the choices.
  BatchSettings next = choices_;
  const BatchSettings defaults;
  next.Output.LinearLight = next.Output.AutoOrient = next.Output.ConvertToSrgb = false;
  next.Output.Sharpen = false;
  next.Output.KeepMetadata = next.Output.KeepDate = false;
  next.Output.MaxBytes = defaults.Output.MaxBytes;
  next.Scan.Recursive = false;
  next.Scan.Filter.Exclude.clear();
  next.ResultName.clear();
  next.UpdateOnly = false;
  try {
    Apply("--filter", next, FilterName(kFilters[cmbFilter->currentIndex()].Kind));
    if (chkLinear->isEnabled() && chkLinear->isChecked()) Apply("--linear", next);
    if (chkSharpen->isChecked()) Apply("--sharpen", next);
    if (chkUpright->isChecked()) Apply("--auto-orient", next);
    if (chkSrgb->isChecked()) Apply("--srgb", next);
    if (chkKeepMetadata->isChecked()) Apply("--keep-metadata", next);
    if (chkKeepDate->isChecked()) Apply("--keep-date", next);
    if (chkSubfolders->isChecked()) {
      Apply("--recursive", next);
      for (const std::string& pattern : SplitPatterns(edExclude->text()))
        Apply("--exclude", next, pattern);
    }
    std::string formats = FormatName(ImageFormat::Jpeg);
    for (const auto& [format, box] : chkRead)
      if (box->isChecked()) formats += std::string(",") + FormatName(format);
    Apply("--formats", next, formats);
    Apply("--output-format", next,
          FormatName(static_cast<ImageFormat>(cmbWrite->currentData().toInt())));
    if (edMaxKb->isEnabled() && edMaxKb->Value() > 0)
      Apply("--max-bytes", next, std::to_string(edMaxKb->Value()) + "K");
    if (!edName->text().trimmed().isEmpty())
      Apply("--name", next, edName->text().trimmed().toStdString());
    if (chkUpdate->isChecked()) Apply("--update", next);
    Apply("--jobs", next, std::to_string(edJobs->Value()));
    if (!next.Scan.Recursive) next.Scan.FollowLinks = false;
    if (!CodecOf(next.Output.Output).Lossless) next.Output.Lossless = false;
  } catch (const OptionError& error) {
    ShowError(QString::fromStdString(error.what()));
    return false;
  }
  choices_ = next;
  return true;
}

void OptionsDialog::accept() {
  if (Store()) QDialog::accept();
}

void OptionsDialog::UpdateEnabled() {
  chkLinear->setEnabled(cmbFilter->currentIndex() > 0);
  edExclude->setEnabled(chkSubfolders->isChecked());
  const auto written = static_cast<ImageFormat>(cmbWrite->currentData().toInt());
  BatchSettings probe;
  probe.Output.Output = written;
  probe.Output.MaxBytes = 1;
  edMaxKb->setEnabled(UnmetNeed(probe).empty());  // a size limit needs JPEG results
  const Preset* preset = SelectedPreset();
  btApplyPreset->setEnabled(preset != nullptr);
  btRenamePreset->setEnabled(preset != nullptr && !preset->BuiltIn);
  btDeletePreset->setEnabled(preset != nullptr && !preset->BuiltIn);
}

void OptionsDialog::FillPresets(const QString& select) {
  lstPresets->clear();
  for (const std::vector<Preset>* list :
       {&BuiltInPresets(), const_cast<const std::vector<Preset>*>(&own_)})
    for (const Preset& preset : *list) {
      auto* item = new QListWidgetItem(QString::fromStdString(preset.Name), lstPresets);
      item->setToolTip(QString::fromStdString(JoinArguments(preset.Arguments)));
      if (item->text() == select) lstPresets->setCurrentItem(item);
    }
}

const Preset* OptionsDialog::SelectedPreset() const {
  const QListWidgetItem* item = lstPresets->currentItem();
  if (item == nullptr) return nullptr;
  const std::string name = item->text().toStdString();
  const Preset* preset = FindPreset(BuiltInPresets(), name);
  return preset != nullptr ? preset : FindPreset(own_, name);
}

void OptionsDialog::ApplySelectedPreset() {
  const Preset* preset = SelectedPreset();
  if (preset == nullptr) return;
  const int jobs = edJobs->Value();
  ApplyPreset(*preset, choices_);
  choices_.Jobs = jobs;
  Load();
}

void OptionsDialog::SavePreset() {
  if (!Store()) return;
  const std::optional<QString> answer = AskName("Save as preset", {});
  if (!answer) return;
  const QString name = answer->trimmed();
  if (name.isEmpty()) return;
  if (FindPreset(BuiltInPresets(), name.toStdString()) != nullptr) {
    ShowError("\"" + name + "\" is a built-in preset: choose another name.");
    return;
  }
  Preset preset{name.toStdString(), PresetArguments(choices_), false};
  auto same = std::find_if(own_.begin(), own_.end(),
                           [&](const Preset& p) { return p.Name == preset.Name; });
  if (same != own_.end())
    *same = std::move(preset);
  else
    own_.push_back(std::move(preset));
  FillPresets(name);
}

void OptionsDialog::RenamePreset() {
  const Preset* selected = SelectedPreset();
  if (selected == nullptr || selected->BuiltIn) return;
  const QString old = QString::fromStdString(selected->Name);
  const std::optional<QString> answer = AskName("Rename preset", old);
  if (!answer || answer->trimmed().isEmpty() || answer->trimmed() == old) return;
  const std::string name = answer->trimmed().toStdString();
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
  const std::string name = selected->Name;
  std::erase_if(own_, [&](const Preset& p) { return p.Name == name; });
  FillPresets();
}

}  // namespace imbrix
