/*
 * Shows the configuration upgrade to the user. StartUpgrade asks the upgrader whether the file
 * needs raising, and turns an UpgradeError into a shown message and the Failed result.
 * TUpgradeForm is a notice window with a masked password row, and its button hands the typed
 * password to the upgrader's Upgrade. StartUpgrade must run first, because NeedsUpgrade loads the
 * configuration that Upgrade later saves; the form and the upgrader share that one object.
 */
#include "migrate/UUpgrade.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/RichText.h"

namespace ward::migrate {
namespace {

QString NoticeHtml() {
  // Only the sentence after the bold tag is escaped, so the tag stays markup while the quotes in
  // the second paragraph are escaped.
  return gui::HeadingBlock(
      QStringLiteral("Wardmere Configuration Upgrader"),
      {QStringLiteral("<b>Wait!</b>") +
           QStringLiteral(" Seems like you're upgrading your Wardmere from an old version (older than "
                          "v5.0.4.134). You need to upgrade your configuration files.")
               .toHtmlEscaped(),
       QStringLiteral("This can be done automatically, just provide the administrative password (the one "
                      "you use in the Wardmere Management Console) and push the \"Upgrade Conf!\" button.")
           .toHtmlEscaped()});
}

}  // namespace

TStartResult StartUpgrade(TConfigUpgrader& upgrader, gui::IMessages& messages) {
  try {
    return upgrader.NeedsUpgrade() ? TStartResult::Ask : TStartResult::Nothing;
  } catch (const UpgradeError& e) {
    messages.Error(QString::fromStdString(e.what()));
    return TStartResult::Failed;
  }
}

TUpgradeForm::TUpgradeForm(TConfigUpgrader& upgrader, gui::IMessages& messages, QWidget* parent)
    : TNoticeForm(QStringLiteral("Wardmere Pre-v4.5 Configuration Upgrader"), NoticeHtml(),
                  QStringLiteral("&Upgrade Conf!"), false, parent),
      upgrader_(upgrader),
      messages_(messages) {
  lbPassword = new QLabel(QStringLiteral("&Administrative Password:"), this);
  lbPassword->setObjectName(QStringLiteral("lbPassword"));
  edPassword = new QLineEdit(this);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  edPassword->setEchoMode(QLineEdit::Password);
  edPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 35; }"));  // '#'
  // The ampersand in the label text then moves focus to the password field.
  lbPassword->setBuddy(edPassword);

  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  row->addWidget(lbPassword);
  row->addWidget(edPassword, 1);
  ContentLayout()->addLayout(row);

  Button()->setObjectName(QStringLiteral("btnUpgrade"));
  connect(Button(), &QPushButton::clicked, this, &TUpgradeForm::btnUpgradeClick);
  FixSize(418, 239);
  edPassword->setFocus();
}

void TUpgradeForm::btnUpgradeClick() {
  try {
    upgrader_.Upgrade(edPassword->text().toStdString());
  } catch (const UpgradeError& e) {
    // The failure is kept so that main can return 1 after the window has closed.
    failed_ = true;
    messages_.Error(QString::fromStdString(e.what()));
  }
  // The window closes after success and failure alike.
  CloseByProgram();
}

}  // namespace ward::migrate
