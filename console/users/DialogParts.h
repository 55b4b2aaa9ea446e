#pragma once
// What the user dialog and the folder form have in common: the nine permission boxes and the browse
// for a folder on the server.
#include <array>

class QCheckBox;
class QDialog;
class QLineEdit;

namespace ward::model {
class TPermissions;
}

namespace ward::console {

class ConsoleContext;

// The permission boxes in the order of TPermissions: five for files (get, put, delete, modify, rename),
// then four for folders (list, make, delete, rename).
struct TPermissionBoxes {
  static constexpr int kFileBoxes = 5;
  std::array<QCheckBox*, 9> boxes;

  void Load(const model::TPermissions& p) const;
  void Store(model::TPermissions& p) const;
  // The inverter buttons: every box of the files row, or of the folders row, flipped.
  void InvertFiles() const;
  void InvertFolders() const;
};

// Lets the administrator pick a folder on the server (every drive, folders only) into edit. A connection
// lost meanwhile ends dialog with kModalAbort, so that the abort travels outward.
void BrowseServerFolder(ConsoleContext& ctx, QDialog& dialog, QLineEdit& edit);

}  // namespace ward::console
