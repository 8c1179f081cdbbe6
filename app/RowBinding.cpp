/*
 * Binds each kind of Qt control to an engine option row, so a dialog can load the control from
 * BatchSettings, write it back, and enable it. Load reads the row's shown value into the control.
 * Store resets the row, then calls ApplyValue to apply the control's value as argument text, but
 * only while the control is enabled. Enable ties the control to the row's needs and to an optional
 * extra test. The subclasses cover a flag, the fit choice, a table of extra results, one item of a
 * comma list, fixed choices, free text, a number with an optional unit, and the readable formats.
 */
#include "app/RowBinding.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <sstream>

#include "engine/batch/ArgumentLine.h"

namespace imbrix {
namespace {

QString Caption(const OptionRow& row) {
  return QString::fromStdString(row.Caption);
}

// Splits at newlines and drops empty lines. TextBinding shows the values of a repeatable row this
// way.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts))
    lines.push_back(line.toStdString());
  return lines;
}

}  // namespace

void RowBinding::Store(BatchSettings& settings) const {
  // Resetting first means a disabled control, or one that applies nothing, leaves the row at its
  // default instead of the value it loaded.
  row_.Reset(settings);
  if (Control()->isEnabled()) ApplyValue(settings);
}

void RowBinding::Enable(const BatchSettings& settings) {
  Control()->setEnabled(row_.NeedsMet(settings) && (!AlsoNeeds || AlsoNeeds()));
}

QString RowBinding::Tip() const {
  QString help = QString::fromStdString(row_.Help);
  // Capitalises the first letter and ends with a period. An empty help gives "." alone.
  if (!help.isEmpty()) help[0] = help[0].toUpper();
  return help + ".";
}

FlagBinding::FlagBinding(const OptionRow& row, QWidget* parent)
    : RowBinding(row), box_(new QCheckBox(Caption(row), parent)) {
  box_->setToolTip(Tip());
}

void FlagBinding::Load(const BatchSettings& settings) {
  // Checked whenever the row differs from its default.
  box_->setChecked(!Row().IsDefault(settings));
}

void FlagBinding::OnChange(std::function<void()> changed) {
  QObject::connect(box_, &QCheckBox::toggled, box_, std::move(changed));
}

void FlagBinding::ApplyValue(BatchSettings& settings) const {
  // A flag takes no value. Unchecked applies nothing, so the reset from Store stands.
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
  // A shown fill wins over pad. When neither is shown, index 0 (stretched) is chosen.
  list_->setCurrentIndex(!Row().Show(settings).empty() ? 1 : !pad_.Show(settings).empty() ? 2 : 0);
}

void FitBinding::OnChange(std::function<void()> changed) {
  QObject::connect(list_, &QComboBox::currentIndexChanged, list_, std::move(changed));
}

void FitBinding::ApplyValue(BatchSettings& settings) const {
  const int chosen = list_->currentIndex();
  // Index 0 (stretched) or -1 (nothing selected) applies neither row.
  if (chosen <= 0) return;
  (chosen == 1 ? Row() : pad_)
      .Apply(settings, std::to_string(static_cast<int>(settings.Sizing.SizeX)) + "x" +
                           std::to_string(static_cast<int>(settings.Sizing.SizeY)));
}

namespace {

// The sizing options of a result, and the columns of a result's row.
constexpr const char* kSizings[] = {"--max",        "--size", "--percent",
                                    "--resolution", "--fill", "--pad"};
// Column indices of the results table. kAlsoColumns is their count, 5.
enum AlsoColumn { kSizing, kQuality, kFormat, kFolder, kOther, kAlsoColumns };

}  // namespace

AlsoBinding::AlsoBinding(const OptionRow& row, QWidget* parent)
    : RowBinding(row), table_(new QTableWidget(0, kAlsoColumns, parent)) {
  table_->setHorizontalHeaderLabels({"Sizing", "Quality", "Write", "Folder", "Other options"});
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->setVisible(false);
  table_->setToolTip(Tip() +
                     "\nSizing: max 320x320, size 800x600, percent 25, resolution 2, fill "
                     "800x800 or pad 800x800; an empty cell takes the run's own.");
}

void AlsoBinding::Load(const BatchSettings& settings) {
  table_->setRowCount(0);
  // Each Also string becomes one table row. For example, "--fill 800x800 --to small" gives Sizing
  // "fill 800x800" and Folder "small", with the other cells empty.
  for (const std::string& options : settings.Also) {
    const std::vector<std::string> words = SplitArguments(options);
    QString cells[kAlsoColumns];
    std::vector<std::string> other;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string& word = words[i];
      // An option is read as valued only when another word follows it, so a trailing option falls
      // into Other. An option repeated within one string overwrites its cell.
      const bool valued = i + 1 < words.size();
      const bool sizing =
          std::find(std::begin(kSizings), std::end(kSizings), word) != std::end(kSizings);
      if (valued && sizing) {
        // Drops the leading "--" and consumes the next word as the value.
        cells[kSizing] = QString::fromStdString(word.substr(2) + " " + words[++i]);
      } else if (valued && word == "--quality") {
        cells[kQuality] = QString::fromStdString(words[++i]);
      } else if (valued && word == "--output-format") {
        cells[kFormat] = QString::fromStdString(words[++i]);
      } else if (valued && word == "--to") {
        cells[kFolder] = QString::fromStdString(words[++i]);
      } else {
        other.push_back(word);
      }
    }
    cells[kOther] = QString::fromStdString(JoinArguments(other));
    const int at = table_->rowCount();
    table_->insertRow(at);
    for (int column = 0; column < kAlsoColumns; ++column)
      table_->setItem(at, column, new QTableWidgetItem(cells[column]));
  }
}

// Appends a row with starting values and returns its index to the caller.
int AlsoBinding::AddResult() {
  const int at = table_->rowCount();
  table_->insertRow(at);
  const QString cells[kAlsoColumns] = {"max 320x320", "80", "", "", ""};
  for (int column = 0; column < kAlsoColumns; ++column)
    table_->setItem(at, column, new QTableWidgetItem(cells[column]));
  return at;
}

void AlsoBinding::OnChange(std::function<void()> changed) {
  QObject::connect(table_, &QTableWidget::itemChanged, table_,
                   [changed](QTableWidgetItem*) { changed(); });
  // Removing rows emits no itemChanged, so rowsRemoved is watched as well.
  QObject::connect(table_->model(), &QAbstractItemModel::rowsRemoved, table_,
                   [changed] { changed(); });
}

// The reverse of Load: the cells of each row become one argument string, and Apply is called once
// per row. Sizing "size 800x600" becomes "--size 800x600". A row whose cells are all empty applies
// nothing.
void AlsoBinding::ApplyValue(BatchSettings& settings) const {
  for (int at = 0; at < table_->rowCount(); ++at) {
    const auto cell = [this, at](int column) {
      const QTableWidgetItem* item = table_->item(at, column);
      return item != nullptr ? item->text().trimmed().toStdString() : std::string();
    };
    std::vector<std::string> words;
    if (const std::string sizing = cell(kSizing); !sizing.empty()) {
      const std::vector<std::string> parts = SplitArguments(sizing);
      if (!parts.empty()) words.push_back("--" + parts.front());
      // The first part is already prefixed. The offset is 0 when parts is empty, so the iterator
      // never steps past the end.
      words.insert(words.end(), parts.begin() + (parts.empty() ? 0 : 1), parts.end());
    }
    for (const auto& [column, option] :
         {std::pair{kQuality, "--quality"}, {kFormat, "--output-format"}, {kFolder, "--to"}})
      if (const std::string value = cell(column); !value.empty()) {
        words.push_back(option);
        words.push_back(value);
      }
    for (const std::string& word : SplitArguments(cell(kOther))) words.push_back(word);
    if (!words.empty()) Row().Apply(settings, JoinArguments(words));
  }
}

ListItemBinding::ListItemBinding(const OptionRow& row, QWidget* parent, std::string item)
    : RowBinding(row), box_(new QCheckBox(Caption(row), parent)), item_(std::move(item)) {
  box_->setToolTip(Tip());
}

void ListItemBinding::Load(const BatchSettings& settings) {
  // Other items of the comma list are kept so ApplyValue can write them back. With the list
  // "a,b,c" and item "b", the box is checked and others_ holds a and c.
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
  // The checked item goes last: a, c and b give "a,c,b". An empty list applies nothing, leaving
  // the reset.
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
  // findData gives -1 when the shown value matches no choice, so the first choice is selected
  // instead.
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
  // Values are joined with "; ", the same separator ApplyValue splits on for repeatable rows.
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
  // Rounds the bytes up to whole units: with Bytes 1024, 1500 shows as 2. An empty shown value
  // gives 0.
  field_->SetValue(static_cast<int>(unit_ ? (value + unit_->Bytes - 1) / unit_->Bytes : value));
}

void NumberBinding::OnChange(std::function<void()> changed) {
  QObject::connect(field_->Edit(), &QLineEdit::textChanged, field_, std::move(changed));
}

void NumberBinding::ApplyValue(BatchSettings& settings) const {
  // Without a unit the value is always applied, even 0. With a unit, 0 applies nothing, while 300
  // applies "300" followed by the unit's suffix.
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
  // The window's own format is shown checked and cannot be changed. A box is added for each other
  // readable format.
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
  // Each box is checked by testing its format's bit in the set named by the shown value.
  for (const auto& [format, box] : boxes_) box->setChecked((taken & FormatBit(format)) != 0);
}

void FormatsBinding::OnChange(std::function<void()> changed) {
  // The callback is copied into each box's connection rather than moved, because every box needs
  // its own.
  for (const auto& [format, box] : boxes_) QObject::connect(box, &QCheckBox::toggled, box, changed);
}

void FormatsBinding::ApplyValue(BatchSettings& settings) const {
  // The window's format always comes first, followed by each checked format, comma separated. With
  // no box checked, the window's format alone is applied.
  std::string formats = FormatName(kWindowFormat);
  for (const auto& [format, box] : boxes_)
    if (box->isChecked()) formats += std::string(",") + FormatName(format);
  Row().Apply(settings, formats);
}

}  // namespace imbrix
