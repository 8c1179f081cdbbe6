#include "app/RowBinding.h"

#include <QHBoxLayout>
#include <QStringList>
#include <sstream>

namespace imbrix {
namespace {

QString Caption(const OptionRow& row) {
  return QString::fromStdString(row.Caption);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts))
    lines.push_back(line.toStdString());
  return lines;
}

}  // namespace

void RowBinding::Store(BatchSettings& settings) const {
  row_.Reset(settings);
  if (Control()->isEnabled()) ApplyValue(settings);
}

void RowBinding::Enable(const BatchSettings& settings) {
  Control()->setEnabled(row_.NeedsMet(settings) && (!AlsoNeeds || AlsoNeeds()));
}

QString RowBinding::Tip() const {
  QString help = QString::fromStdString(row_.Help);
  if (!help.isEmpty()) help[0] = help[0].toUpper();
  return help + ".";
}

FlagBinding::FlagBinding(const OptionRow& row, QWidget* parent)
    : RowBinding(row), box_(new QCheckBox(Caption(row), parent)) {
  box_->setToolTip(Tip());
}

void FlagBinding::Load(const BatchSettings& settings) {
  box_->setChecked(!Row().IsDefault(settings));
}

void FlagBinding::OnChange(std::function<void()> changed) {
  QObject::connect(box_, &QCheckBox::toggled, box_, std::move(changed));
}

void FlagBinding::ApplyValue(BatchSettings& settings) const {
  if (box_->isChecked()) Row().Apply(settings, {});
}

FitBinding::FitBinding(const OptionRow& fill, QWidget* parent)
    : RowBinding(fill), pad_(OptionRowNamed("--pad")), list_(new QComboBox(parent)) {
  list_->addItem("Stretched to it", QString());
  list_->addItem("Filled, the rest cropped", QString::fromStdString(fill.Name));
  list_->addItem("Fitted, on a border", QString::fromStdString(pad_.Name));
  list_->setToolTip(Tip() + "\n" + QString::fromStdString(pad_.Help) + ".");
}

void FitBinding::Load(const BatchSettings& settings) {
  list_->setCurrentIndex(!Row().Show(settings).empty() ? 1 : !pad_.Show(settings).empty() ? 2 : 0);
}

void FitBinding::OnChange(std::function<void()> changed) {
  QObject::connect(list_, &QComboBox::currentIndexChanged, list_, std::move(changed));
}

void FitBinding::ApplyValue(BatchSettings& settings) const {
  const int chosen = list_->currentIndex();
  if (chosen <= 0) return;
  (chosen == 1 ? Row() : pad_)
      .Apply(settings, std::to_string(static_cast<int>(settings.Sizing.SizeX)) + "x" +
                           std::to_string(static_cast<int>(settings.Sizing.SizeY)));
}

ListItemBinding::ListItemBinding(const OptionRow& row, QWidget* parent, std::string item)
    : RowBinding(row), box_(new QCheckBox(Caption(row), parent)), item_(std::move(item)) {
  box_->setToolTip(Tip());
}

void ListItemBinding::Load(const BatchSettings& settings) {
  others_.clear();
  bool checked = false;
  std::stringstream list(Row().Show(settings));
  for (std::string each; std::getline(list, each, ',');) {
    if (each == item_)
      checked = true;
    else if (!each.empty())
      others_.push_back(each);
  }
  box_->setChecked(checked);
}

void ListItemBinding::OnChange(std::function<void()> changed) {
  QObject::connect(box_, &QCheckBox::toggled, box_, std::move(changed));
}

void ListItemBinding::ApplyValue(BatchSettings& settings) const {
  std::vector<std::string> items = others_;
  if (box_->isChecked()) items.push_back(item_);
  std::string list;
  for (const std::string& each : items) list += (list.empty() ? "" : ",") + each;
  if (!list.empty()) Row().Apply(settings, list);
}

ChoiceBinding::ChoiceBinding(const OptionRow& row, QWidget* parent)
    : RowBinding(row), list_(new QComboBox(parent)) {
  for (const OptionChoice& choice : row.Choices)
    list_->addItem(QString::fromStdString(choice.Title), QString::fromStdString(choice.Value));
  list_->setToolTip(Tip());
}

void ChoiceBinding::Load(const BatchSettings& settings) {
  list_->setCurrentIndex(
      std::max(0, list_->findData(QString::fromStdString(Row().Show(settings)))));
}

void ChoiceBinding::OnChange(std::function<void()> changed) {
  QObject::connect(list_, &QComboBox::currentIndexChanged, list_, std::move(changed));
}

void ChoiceBinding::ApplyValue(BatchSettings& settings) const {
  Row().Apply(settings, list_->currentData().toString().toStdString());
}

TextBinding::TextBinding(const OptionRow& row, QWidget* parent, const QString& placeholder,
                         const QString& moreTip)
    : RowBinding(row), edit_(new QLineEdit(parent)) {
  edit_->setPlaceholderText(placeholder);
  edit_->setToolTip(moreTip.isEmpty() ? Tip() : Tip() + "\n" + moreTip);
}

void TextBinding::Load(const BatchSettings& settings) {
  QStringList values;
  for (const std::string& value : Lines(Row().Show(settings)))
    values << QString::fromStdString(value);
  edit_->setText(values.join("; "));
}

void TextBinding::OnChange(std::function<void()> changed) {
  QObject::connect(edit_, &QLineEdit::textChanged, edit_, std::move(changed));
}

void TextBinding::ApplyValue(BatchSettings& settings) const {
  const QString text = edit_->text().trimmed();
  const QStringList values =
      Row().Repeatable ? text.split(';', Qt::SkipEmptyParts) : QStringList{text};
  for (const QString& value : values)
    if (!value.trimmed().isEmpty()) Row().Apply(settings, value.trimmed().toStdString());
}

NumberBinding::NumberBinding(const OptionRow& row, QWidget* parent, int digits, int width,
                             const QString& moreTip, std::optional<Unit> unit)
    : RowBinding(row),
      unit_(unit),
      field_(new SpinEdit(unit ? 0 : row.Range.Min, unit ? unit->Most : row.Range.Max,
                          unit ? unit->Step : 1, digits, parent)) {
  field_->setFixedSize(width, 21);
  field_->setToolTip(moreTip.isEmpty() ? Tip() : Tip() + "\n" + moreTip);
}

void NumberBinding::Load(const BatchSettings& settings) {
  const std::string shown = Row().Show(settings);
  const long long value = shown.empty() ? 0 : std::stoll(shown);
  field_->SetValue(static_cast<int>(unit_ ? (value + unit_->Bytes - 1) / unit_->Bytes : value));
}

void NumberBinding::OnChange(std::function<void()> changed) {
  QObject::connect(field_->Edit(), &QLineEdit::textChanged, field_, std::move(changed));
}

void NumberBinding::ApplyValue(BatchSettings& settings) const {
  if (!unit_)
    Row().Apply(settings, std::to_string(field_->Value()));
  else if (field_->Value() > 0)
    Row().Apply(settings, std::to_string(field_->Value()) + unit_->Suffix);
}

FormatsBinding::FormatsBinding(const OptionRow& row, QWidget* parent)
    : RowBinding(row), boxesRow_(new QWidget(parent)) {
  boxesRow_->setToolTip(Tip());
  auto* layout = new QHBoxLayout(boxesRow_);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* own = new QCheckBox(FormatTitle(kWindowFormat), boxesRow_);
  own->setChecked(true);
  own->setEnabled(false);  // always: the window's own
  layout->addWidget(own);
  for (int i = 0; i < kImageFormats; ++i) {
    const auto format = static_cast<ImageFormat>(i);
    if (format == kWindowFormat || !FormatReadable(format)) continue;
    auto* box = new QCheckBox(FormatTitle(format), boxesRow_);
    box->setToolTip(Tip());
    boxes_.emplace_back(format, box);
    layout->addWidget(box);
  }
  layout->addStretch();
}

void FormatsBinding::Load(const BatchSettings& settings) {
  const FormatSet taken = FormatsNamed(Row().Show(settings));
  for (const auto& [format, box] : boxes_) box->setChecked((taken & FormatBit(format)) != 0);
}

void FormatsBinding::OnChange(std::function<void()> changed) {
  for (const auto& [format, box] : boxes_) QObject::connect(box, &QCheckBox::toggled, box, changed);
}

void FormatsBinding::ApplyValue(BatchSettings& settings) const {
  std::string formats = FormatName(kWindowFormat);
  for (const auto& [format, box] : boxes_)
    if (box->isChecked()) formats += std::string(",") + FormatName(format);
  Row().Apply(settings, formats);
}

}  // namespace imbrix
