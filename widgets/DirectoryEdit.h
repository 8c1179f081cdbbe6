#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace imbrix {

// A folder field with a browse button. Every change of the text, typed, chosen or set by code,
// calls OnChange. The button opens a folder chooser (the desktop's own where there is one) at
// the folder in the field, else at the folder last chosen with it, else at the user's home
// folder. With AllowCreate it opens Qt's chooser, which also accepts a folder that does not
// exist yet: the field asks, and creates it.
class DirectoryEdit : public QWidget {
 public:
  explicit DirectoryEdit(QWidget* parent = nullptr);

  QString Text() const { return edit_->text(); }
  void SetText(const QString& text) { edit_->setText(text); }
  void SetAllowCreate(bool allow) { allowCreate_ = allow; }
  std::function<void()> OnChange;

  // Where the browse dialog opens.
  QString StartFolder() const;
  // What the browse dialog does with a confirmed folder; false leaves the field as it was.
  bool Choose(const QString& folder);
  // Asks whether to create a folder; tests replace it.
  std::function<bool(const QString& folder)> ConfirmCreate;

  QLineEdit* Edit() const { return edit_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Browse();

  QLineEdit* edit_;
  QToolButton* button_;
  QString lastChosen_;
  bool allowCreate_ = false;
};

}  // namespace imbrix
