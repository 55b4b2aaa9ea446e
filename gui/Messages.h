#pragma once
// The four kinds of message box of the windowed programs, behind an interface so that tests can read what
// would have been shown and answer confirmations without a person.
#include <QPointer>
#include <QString>
#include <QWidget>

namespace ward::gui {

class IMessages {
 public:
  virtual ~IMessages() = default;
  // Validation and communication failures.
  virtual void Warning(const QString& text) = 0;
  // Successes.
  virtual void Information(const QString& text) = 0;
  virtual void Error(const QString& text) = 0;
  // Yes and No; true for Yes.
  virtual bool Confirm(const QString& text) = 0;
};

// Real message boxes, captioned with the application title, modal to the given window (may be null).
class TMessageBoxes : public IMessages {
 public:
  explicit TMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void Warning(const QString& text) override;
  void Information(const QString& text) override;
  void Error(const QString& text) override;
  bool Confirm(const QString& text) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace ward::gui
