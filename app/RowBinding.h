#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "engine/batch/OptionRows.h"
#include "engine/codecs/ImageFormat.h"
#include "widgets/SpinEdit.h"

namespace imbrix {

// A control of the Options dialog bound to its option row: it shows the row's value, stores
// it back through the row (the row's fields reset, then the control's value applied), and is
// enabled where the row's needs are met. Its tooltip is the row's help; its caption, range and
// choices are the row's.
class RowBinding {
 public:
  explicit RowBinding(const OptionRow& row) : row_(row) {}
  virtual ~RowBinding() = default;
  RowBinding(const RowBinding&) = delete;
  RowBinding& operator=(const RowBinding&) = delete;

  const OptionRow& Row() const { return row_; }
  virtual QWidget* Control() const = 0;
  // Shows what settings hold of the row.
  virtual void Load(const BatchSettings& settings) = 0;
  // The row's fields reset, then the control's value applied where the control is enabled;
  // throws the row's OptionError for a value the row cannot take.
  void Store(BatchSettings& settings) const;
  // Enabled where settings meet the row's needs and the dialog's own condition, if any.
  void Enable(const BatchSettings& settings);
  // Calls changed whenever the user changes the control.
  virtual void OnChange(std::function<void()> changed) = 0;

  // A condition of the dialog's beside the row's needs ("patterns with subfolders").
  std::function<bool()> AlsoNeeds;

 protected:
  virtual void ApplyValue(BatchSettings& settings) const = 0;
  // The row's help as a tooltip: a sentence.
  QString Tip() const;

 private:
  const OptionRow& row_;
};

// A flag as a check box under the row's caption.
class FlagBinding : public RowBinding {
 public:
  FlagBinding(const OptionRow& row, QWidget* parent);
  QCheckBox* Box() const { return box_; }
  QWidget* Control() const override { return box_; }
  void Load(const BatchSettings& settings) override;
  void OnChange(std::function<void()> changed) override;

 protected:
  void ApplyValue(BatchSettings& settings) const override;

 private:
  QCheckBox* box_;
};

// One item of a row that takes a list ("gps" of --strip) as a check box under the row's
// caption; the list's other items, as loaded, stay as they were.
class ListItemBinding : public RowBinding {
 public:
  ListItemBinding(const OptionRow& row, QWidget* parent, std::string item);
  QCheckBox* Box() const { return box_; }
  QWidget* Control() const override { return box_; }
  void Load(const BatchSettings& settings) override;
  void OnChange(std::function<void()> changed) override;

 protected:
  void ApplyValue(BatchSettings& settings) const override;

 private:
  QCheckBox* box_;
  std::string item_;
  std::vector<std::string> others_;
};

// How the window's constant size is taken, in a list: stretched to it (the window's own),
// filled and cropped (--fill, the row bound), or fitted on a border (--pad); the rows share
// the field they set, so that one binding stands for both.
class FitBinding : public RowBinding {
 public:
  FitBinding(const OptionRow& fill, QWidget* parent);
  QComboBox* List() const { return list_; }
  QWidget* Control() const override { return list_; }
  void Load(const BatchSettings& settings) override;
  void OnChange(std::function<void()> changed) override;

 protected:
  void ApplyValue(BatchSettings& settings) const override;

 private:
  const OptionRow& pad_;
  QComboBox* list_;
};

// More results of each photo (--also), a row of a table each: its sizing ("max 320x320"),
// quality, format and folder, and any other options as a command line has them; an empty
// cell takes the run's own.
class AlsoBinding : public RowBinding {
 public:
  AlsoBinding(const OptionRow& row, QWidget* parent);
  QTableWidget* Table() const { return table_; }
  QWidget* Control() const override { return table_; }
  void Load(const BatchSettings& settings) override;
  void OnChange(std::function<void()> changed) override;
  // A result more, as the first of the run's options would make it; its row of the table.
  int AddResult();

 protected:
  void ApplyValue(BatchSettings& settings) const override;

 private:
  QTableWidget* table_;
};

// One of the row's choices, in a list.
class ChoiceBinding : public RowBinding {
 public:
  ChoiceBinding(const OptionRow& row, QWidget* parent);
  QComboBox* List() const { return list_; }
  QWidget* Control() const override { return list_; }
  void Load(const BatchSettings& settings) override;
  void OnChange(std::function<void()> changed) override;

 protected:
  void ApplyValue(BatchSettings& settings) const override;

 private:
  QComboBox* list_;
};

// A text the row takes as it is typed, left out where empty; a repeatable row's values
// separated by semicolons ("raw/; My Raw/": a semicolon never stands in a pattern worth
// leaving out).
class TextBinding : public RowBinding {
 public:
  TextBinding(const OptionRow& row, QWidget* parent, const QString& placeholder,
              const QString& moreTip = {});
  QLineEdit* Edit() const { return edit_; }
  QWidget* Control() const override { return edit_; }
  void Load(const BatchSettings& settings) override;
  void OnChange(std::function<void()> changed) override;

 protected:
  void ApplyValue(BatchSettings& settings) const override;

 private:
  QLineEdit* edit_;
};

// A whole number within the row's range, in the window's own spin edit. With a unit, the
// field counts in it ("K": kilobytes of 1024 bytes) and 0 leaves the option out.
class NumberBinding : public RowBinding {
 public:
  struct Unit {
    const char* Suffix;  // as the row takes it: "K"
    int Bytes;           // what one of it is worth in the row's value: 1024
    int Most;            // the largest the field takes
    int Step = 100;      // what an arrow adds
  };
  NumberBinding(const OptionRow& row, QWidget* parent, int digits, int width,
                const QString& moreTip = {}, std::optional<Unit> unit = std::nullopt);
  SpinEdit* Field() const { return field_; }
  QWidget* Control() const override { return field_; }
  void Load(const BatchSettings& settings) override;
  void OnChange(std::function<void()> changed) override;

 protected:
  void ApplyValue(BatchSettings& settings) const override;

 private:
  std::optional<Unit> unit_;
  SpinEdit* field_;
};

// The formats read beyond JPEG, a check box each from the format table; JPEG, the window's
// own, always.
class FormatsBinding : public RowBinding {
 public:
  FormatsBinding(const OptionRow& row, QWidget* parent);
  const std::vector<std::pair<ImageFormat, QCheckBox*>>& Boxes() const { return boxes_; }
  QWidget* Control() const override { return boxesRow_; }
  void Load(const BatchSettings& settings) override;
  void OnChange(std::function<void()> changed) override;

 protected:
  void ApplyValue(BatchSettings& settings) const override;

 private:
  QWidget* boxesRow_;
  std::vector<std::pair<ImageFormat, QCheckBox*>> boxes_;
};

}  // namespace imbrix
