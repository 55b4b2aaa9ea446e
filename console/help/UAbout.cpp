/*
 * Builds the about box: the constructor sets the product picture, a rich-text product label whose
 * link points at the web-site setting, and a fixed size. Each showEvent then writes the version
 * line from RetVer, refits the dialog and centres it. VersionLabel and ProductText read the label
 * texts back.
 */
#include "console/help/UAbout.h"

#include "console/help/UpdateService.h"
#include "gui/Application.h"
#include "platform/Version.h"
#include "ui_UAbout.h"

namespace ward::console {

TAboutDlg::TAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool), RetVer(platform::ProgramVersion()), ui_(std::make_unique<Ui::TAboutDlg>()) {
  ui_->setupUi(this);
  ui_->imgProduct->setPixmap(gui::ProductPicture());
  // The setting is escaped because it is placed inside an href attribute; a quote or "<" in it
  // would otherwise break the markup.
  const QString site = QString::fromStdString(WebSiteSetting()).toHtmlEscaped();
  ui_->lbProduct->setText(
      QStringLiteral("<span style=\"font-size:18pt; font-weight:bold\">Wardmere</span><br>"
                     "SSH/SFTP Server for Windows<br>"
                     "<a href=\"%1\">by Halvix</a>")
          .arg(site));
  ui_->lbProduct->setToolTip(site);
  // With SetFixedSize the layout holds the dialog at its size hint, so it cannot be resized and
  // follows its contents.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TAboutDlg::~TAboutDlg() = default;

QString TAboutDlg::VersionLabel() const {
  return ui_->lbVersion->text();
}

QString TAboutDlg::ProductText() const {
  return ui_->lbProduct->text();
}

void TAboutDlg::showEvent(QShowEvent* event) {
  ui_->lbVersion->setText(QStringLiteral("Management Console v%1").arg(QString::fromStdString(RetVer)));
  // The version text changes the label's width, so the size is updated before centring; otherwise
  // CentreOnScreen would use the old size.
  adjustSize();
  gui::CentreOnScreen(this);
  QDialog::showEvent(event);
}

}  // namespace ward::console
