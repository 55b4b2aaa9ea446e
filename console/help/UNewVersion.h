#pragma once
// TNewVersionDlg: tells that another version of Wardmere is published and offers its download page;
// and the "Check for Updates" click that leads to it.
#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

class QPushButton;

namespace Ui {
class TNewVersionDlg;
}
namespace ward::gui {
class IMessages;
}

namespace ward::console {

class TNewVersionDlg : public QDialog {
  Q_OBJECT
 public:
  TNewVersionDlg(const QString& latest, const QUrl& downloadPage, QWidget* parent = nullptr);
  ~TNewVersionDlg() override;
  QPushButton* DownloadButton() const;
  QString Text() const;

 private:
  std::unique_ptr<Ui::TNewVersionDlg> ui_;
};

// The texts of the two warnings of the check.
extern const QString kCouldNotCheck;
extern const QString kAlreadyLatest;

// The "Check for Updates" click: latest against the connected server's version (CurSrvVer, exact
// comparison). openUrl is asked to open the download page only when the dialog's button was pressed.
void CheckForUpdates(const std::function<std::string()>& getLatestVer, const std::string& CurSrvVer,
                     gui::IMessages& messages, const QUrl& downloadPage,
                     const std::function<void(const QUrl&)>& openUrl, QWidget* parent);

}  // namespace ward::console
