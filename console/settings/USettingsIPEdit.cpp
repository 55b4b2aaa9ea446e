#include "console/settings/USettingsIPEdit.h"

#include <QStringList>

namespace ward::console {

namespace {

// Digits and dots only, at most four parts of at most three digits, none above 255.
bool IsPartialAddress(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() > 4) return false;
  for (const QString& part : parts) {
    if (part.size() > 3) return false;
    for (QChar c : part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    if (!part.isEmpty() && part.toInt() > 255) return false;
  }
  return true;
}

bool IsCompleteAddress(const QString& text) {
  if (!IsPartialAddress(text)) return false;
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  for (const QString& part : parts) {
    if (part.isEmpty()) return false;
  }
  return true;
}

QString Completed(const QString& text) {
  QStringList parts = text.split(QLatin1Char('.'));
  while (parts.size() < 4) parts.append(QString());
  for (QString& part : parts) {
    if (part.isEmpty()) part = QStringLiteral("0");
  }
  return parts.join(QLatin1Char('.'));
}

}  // namespace

QValidator::State TIPv4Validator::validate(QString& input, int& /*pos*/) const {
  if (input.isEmpty() || IsCompleteAddress(input)) return Acceptable;
  return IsPartialAddress(input) ? Intermediate : Invalid;
}

void TIPv4Validator::fixup(QString& input) const {
  if (!input.isEmpty() && IsPartialAddress(input)) input = Completed(input);
}

TIPv4Edit::TIPv4Edit(QWidget* parent) : QLineEdit(parent) {
  // No length limit: the validator already bounds what is typed, and a limit would cut a longer value
  // set from the configuration.
  setValidator(new TIPv4Validator(this));  // owned by the field
}

QString TIPv4Edit::AddressText() const {
  const QString t = text();
  if (t.isEmpty() || !IsPartialAddress(t)) return t;
  return Completed(t);
}

}  // namespace ward::console
