/*
 * Parts shared by the user dialog and the folder form. TPermissionBoxes maps nine check boxes onto
 * TPermissions by fixed indices, and BrowseServerFolder turns a folder browse on the server into
 * text or an abort of the dialog.
 */
#include "console/users/DialogParts.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

#include "console/ConsoleContext.h"
#include "model/UUserList.h"

namespace ward::console {

void TPermissionBoxes::Load(const model::TPermissions& p) const {
  // flags[i] feeds box i. Store uses the same indices, so Load followed by Store returns the same
  // permissions.
  const bool flags[9] = {p.canGetFile(), p.canPutFile(), p.canDelFile(), p.canModFile(), p.canRenFile(),
                         p.canListDir(), p.canMakeDir(), p.canDelDir(),  p.canRenDir()};
  for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->setChecked(flags[i]);
}

void TPermissionBoxes::Store(model::TPermissions& p) const {
  p.SetcanGetFile(boxes[0]->isChecked());
  p.SetcanPutFile(boxes[1]->isChecked());
  p.SetcanDelFile(boxes[2]->isChecked());
  p.SetcanModFile(boxes[3]->isChecked());
  p.SetcanRenFile(boxes[4]->isChecked());
  p.SetcanListDir(boxes[5]->isChecked());
  p.SetcanMakeDir(boxes[6]->isChecked());
  p.SetcanDelDir(boxes[7]->isChecked());
  p.SetcanRenDir(boxes[8]->isChecked());
}

void TPermissionBoxes::InvertFiles() const {
  // Boxes 0 to 4, the file rights.
  for (int i = 0; i < kFileBoxes; ++i) boxes[static_cast<size_t>(i)]->toggle();
}

void TPermissionBoxes::InvertFolders() const {
  // Boxes 5 to 8, the folder rights.
  for (size_t i = kFileBoxes; i < boxes.size(); ++i) boxes[i]->toggle();
}

void BrowseServerFolder(ConsoleContext& ctx, QDialog& dialog, QLineEdit& edit) {
  RemoteBrowseRequest request;
  request.CanSelectFolder = true;
  request.IncludeFiles = false;
  request.BasePath = QStringLiteral("%DRIVES%");
  request.FileFilt = QStringLiteral("*");
  QString chosen;
  // Only Ok changes the edit. Cancel leaves it as it was.
  switch (ctx.BrowseRemote(request, chosen)) {
    case BrowseOutcome::Ok:
      edit.setText(chosen);
      break;
    case BrowseOutcome::Abort:
      // Ends the calling dialog with kModalAbort, so its own caller sees the abort.
      dialog.done(kModalAbort);
      break;
    case BrowseOutcome::Cancel:
      break;
  }
}

}  // namespace ward::console
