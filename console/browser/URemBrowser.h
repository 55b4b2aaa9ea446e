#pragma once
// "Remote File-System Browser": walks the server's file system through the Browse call to pick a path.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

class QLabel;

namespace ward::gui {
class IMessages;
}
namespace ward::mgmt {
class TSSHDMgmtFunx;
}
namespace Ui {
class TRemBrowseDlg;
}

namespace ward::console {

// Pieces of the listing and of navigation, kept apart so they can be checked on their own.
namespace browse {
// The "drives" field: entries separated by commas; an entry may be double-quoted ("" inside stands for
// one quote). Blank and empty entries are left out.
QStringList SplitDriveList(const QString& drives);
// The "folders" and "files" fields: one entry per line, CR LF, LF or CR ending a line; blank lines are
// left out.
QStringList SplitLines(const QString& text);
// The text after the last backslash or colon.
QString LastComponent(const QString& line);
// The parent of a folder path: "%DRIVES%" for a drive root (no component but the drive), else the path
// without its last component, ending with a backslash.
QString ParentPath(const QString& basePath);
// base and name joined by exactly one backslash, followed by a backslash.
QString JoinFolder(const QString& base, const QString& name);
}  // namespace browse

class TRemBrowseDlg : public QDialog {
  Q_OBJECT
 public:
  // The modal result when the Browse call failed (the dropped-connection message has been shown).
  static constexpr int AbortResult = 3;

  // Row kinds in the hidden first column.
  enum RowKind { kDrive = 0, kParent = -1, kFolder = 1, kFile = 2 };
  enum Column { colSelectable = 0, colIcon = 1, colObjName = 2 };

  TRemBrowseDlg(mgmt::TSSHDMgmtFunx& funx, gui::IMessages& messages, QWidget* parent = nullptr);
  ~TRemBrowseDlg() override;

  bool CanSelectFolder = false;
  bool IncludeFiles = true;
  QString BasePath;
  QString FileFilt;
  QString Scelta;

  // Fetches and shows the listing of BasePath. Returns false when the call failed and the dialog was
  // closed with AbortResult.
  bool UpdateView();

  // Row access for callers and tests.
  int RowCount() const;
  RowKind RowKindAt(int row) const;
  QString RowName(int row) const;
  QString CurrentPathText() const;
  QString OkCaption() const;
  bool OkEnabled() const;
  bool WaitPanelVisible() const;

  // The handlers (public so that a test can drive them like the grid does).
  void SelectRow(int row);  // -1 clears the selection
  void GViewSelectCell();
  void btnOKClick();
  void GViewDblClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void AddRow(RowKind kind, const QString& name);
  int SelectedRow() const;
  void PlaceWaitPanel();

  std::unique_ptr<Ui::TRemBrowseDlg> ui_;
  mgmt::TSSHDMgmtFunx& funx_;
  gui::IMessages& messages_;
  QLabel* pnlWait_;  // child of the dialog
};

}  // namespace ward::console
