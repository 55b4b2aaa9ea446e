/*
 * Shows that a newer version is published, with a link label and a download button that accepts
 * the dialog. CheckForUpdates fetches the latest version and compares it with the current one. It
 * shows a warning when the fetch failed or the versions are equal. Otherwise it runs the dialog
 * modally and calls openUrl only on an accepted result.
 */
#include "console/help/UNewVersion.h"

#include <QApplication>
#include <QStyle>

#include "gui/Messages.h"
#include "platform/CodePage.h"
#include "ui_UNewVersion.h"

namespace ward::console {

const QString kCouldNotCheck = QStringLiteral(
    "Could not check online for latest version...\nare you sure this computer is connected to the Internet?");
const QString kAlreadyLatest =
    QStringLiteral("You're already running the most recent version of Wardmere.\nThank you!");

TNewVersionDlg::TNewVersionDlg(const QString& latest, const QUrl& downloadPage, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TNewVersionDlg>()) {
  ui_->setupUi(this);
  setWindowTitle(QStringLiteral("Wardmere v") + latest);
  ui_->imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  // The link is shown; the page is opened only by the button, as the caller decides.
  const QString page = downloadPage.toString().toHtmlEscaped();
  // Both %1 places, the href and the visible text, are filled by the one arg call with the escaped
  // page.
  ui_->lbText->setText(QStringLiteral("A new version of Wardmere is available.<br>You can download it from "
                                      "<a href=\"%1\">%1</a>")
                           .arg(page));
  // The version comes from the update server: an "&" in it is shown, never taken as a mnemonic.
  ui_->btnDownload->setText(QStringLiteral("&Download Wardmere v") +
                            QString(latest).replace(QLatin1Char('&'), QStringLiteral("&&")));
  // The button is the only path to Accepted; closing the window or pressing Escape rejects, so the
  // page is not opened.
  connect(ui_->btnDownload, &QPushButton::clicked, this, &QDialog::accept);
  // Fixed to the size hint after all texts are set, so the size fits the final label and button.
  setFixedSize(sizeHint());
}

TNewVersionDlg::~TNewVersionDlg() = default;

QPushButton* TNewVersionDlg::DownloadButton() const {
  return ui_->btnDownload;
}

QString TNewVersionDlg::Text() const {
  return ui_->lbText->text();
}

void CheckForUpdates(const std::function<std::string()>& getLatestVer, const std::string& CurSrvVer,
                     gui::IMessages& messages, const QUrl& downloadPage,
                     const std::function<void(const QUrl&)>& openUrl, QWidget* parent) {
  const std::string latest = getLatestVer();
  if (latest == "0.0.0.0") {
    messages.Warning(kCouldNotCheck);
    return;
  }
  if (latest == CurSrvVer) {
    messages.Warning(kAlreadyLatest);
    return;
  }
  // The answer's bytes are converted from the ANSI code page to UTF-8 first, because
  // QString::fromStdString reads UTF-8.
  TNewVersionDlg dlg(QString::fromStdString(platform::AnsiToUtf8(latest)), downloadPage, parent);
  if (dlg.exec() == QDialog::Accepted) openUrl(downloadPage);
}

}  // namespace ward::console
