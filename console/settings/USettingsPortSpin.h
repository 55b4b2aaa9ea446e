#pragma once
// A port field: the spin accepts 0 to 65535, but a stored value outside that range is shown as it is
// and kept as it is until the administrator edits the field, so a save of other settings never changes
// a port nobody touched.
#include <QSpinBox>
#include <cstdint>
#include <optional>

namespace ward::console {

class TPortSpinBox : public QSpinBox {
  Q_OBJECT
 public:
  explicit TPortSpinBox(QWidget* parent = nullptr);

  // The value from the configuration; one outside the range is shown and kept, not clamped.
  void SetStoredValue(int32_t value);
  // What goes back into the configuration: the kept value while the field is untouched, else value().
  int32_t StoredValue() const;
  // True while a stored value outside the range is shown.
  bool KeepsStoredValue() const { return kept_.has_value(); }

 protected:
  QString textFromValue(int value) const override;
  void stepBy(int steps) override;

 private:
  void Forget();

  std::optional<int32_t> kept_;
};

}  // namespace ward::console
