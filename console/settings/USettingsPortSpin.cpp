#include "console/settings/USettingsPortSpin.h"

#include <QLineEdit>
#include <algorithm>

namespace ward::console {

TPortSpinBox::TPortSpinBox(QWidget* parent) : QSpinBox(parent) {
  setRange(0, 65535);
  // Typing into the field is an edit even when it lands on the clamped value; the typed text stays.
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] { kept_.reset(); });
}

void TPortSpinBox::SetStoredValue(int32_t value) {
  if (value >= minimum() && value <= maximum()) {
    kept_.reset();
    setValue(value);
    return;
  }
  kept_ = value;
  setValue(std::clamp(value, minimum(), maximum()));
  lineEdit()->setText(textFromValue(this->value()));  // shows the kept value even when value() did not move
}

int32_t TPortSpinBox::StoredValue() const {
  return kept_ ? *kept_ : value();
}

QString TPortSpinBox::textFromValue(int value) const {
  return kept_ ? QString::number(*kept_) : QSpinBox::textFromValue(value);
}

void TPortSpinBox::stepBy(int steps) {
  // A step starts from the value in range; at the end of the range it changes no value, but it is still
  // the administrator's edit.
  const bool wasKept = kept_.has_value();
  Forget();
  QSpinBox::stepBy(steps);
  if (wasKept) emit valueChanged(value());
}

void TPortSpinBox::Forget() {
  if (!kept_) return;
  kept_.reset();
  lineEdit()->setText(textFromValue(value()));
}

}  // namespace ward::console
