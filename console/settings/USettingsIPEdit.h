#pragma once
// An IPv4 address field: only digits and dots, at most four parts, each part 0 to 255. A partly typed
// address reads as complete, its missing parts being 0, so the configuration never receives "10.1.".
#include <QLineEdit>
#include <QValidator>

namespace ward::console {

class TIPv4Validator : public QValidator {
  Q_OBJECT
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
};

class TIPv4Edit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TIPv4Edit(QWidget* parent = nullptr);

  // The dotted text: empty stays empty; a partly typed address is completed with 0 parts; a text that
  // is not an address at all (a value set from the configuration) is returned as it is.
  QString AddressText() const;
  void SetAddressText(const QString& text) { setText(text); }
};

}  // namespace ward::console
