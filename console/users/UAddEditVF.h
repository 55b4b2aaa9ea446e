#pragma once
// TAEVFDlg, "Add/Edit Virtual Folder": the form for one virtual folder. It only holds what was typed;
// TVFDlg checks and stores it. Modal results: Accepted ("Confirm"), Rejected, kModalAbort (the remote
// browser lost the connection).
#include <QDialog>
#include <memory>

#include "console/users/DialogParts.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace Ui {
class TAEVFDlg;
}
namespace ward::model {
class TSSHFolderCollectionItem;
}

namespace ward::console {

class ConsoleContext;

class TAEVFDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TAEVFDlg(ConsoleContext& ctx, QWidget* parent = nullptr);
  ~TAEVFDlg() override;

  // The state for "Add": both edits empty, the name editable, every box unticked.
  void ClearAll();
  // The state for "Edit": the folder's values, the name not editable.
  void LoadFolder(const model::TSSHFolderCollectionItem& folder);
  // The nine permission boxes and the visibility box into folder.
  void StoreFlags(model::TSSHFolderCollectionItem& folder) const;

  QLineEdit* edVirtualName() const;
  QLineEdit* edActualDir() const;
  QCheckBox* cbVisi() const;
  // The nine permission boxes: file download, upload, delete, modify, rename, then folder list, create,
  // delete, rename.
  QCheckBox* PermissionBox(int i) const;
  QPushButton* btnOK() const;
  QPushButton* btnBrowse() const;
  QPushButton* btnFileInvert() const;
  QPushButton* btnDirInvert() const;

  // The browse button: the remote browser for a folder.
  void AdvGlowButton1Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TPermissionBoxes PermissionBoxes() const;

  ConsoleContext& ctx_;
  std::unique_ptr<Ui::TAEVFDlg> ui;
};

}  // namespace ward::console
