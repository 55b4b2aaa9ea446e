/*
 * Drives the add-public-key dialog. Execute points user_ at a user for one modal run, and
 * showEvent empties the name, key and passphrase fields each time the window opens.
 * btnManKeysClick generates an RSA pair off the GUI thread through waiter_, writes its private
 * half to a chosen file and puts the public half in the key memo. btnOKClick validates both fields
 * before appending a key to user_ and accepting. The key-size choice and the save dialog persist
 * from one showing to the next.
 */
#include "console/users/UAddPK.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <exception>
#include <filesystem>
#include <optional>

#include "console/ConsoleContext.h"
#include "console/TextCheck.h"
#include "console/shell/CallWaiter.h"
#include "console/users/UFolderKeyModels.h"
#include "gui/Messages.h"
#include "keys/SshKey.h"
#include "model/UUserList.h"
#include "platform/CodePage.h"
#include "platform/FileIO.h"
#include "ui_UAddPK.h"

namespace ward::console {
namespace {

const QString kEmptyField = QStringLiteral("You cannot leave any field empty.");

// The busy cursor for as long as the generation runs.
struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

TAddPKDlg::TAddPKDlg(ConsoleContext& ctx, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      ui(std::make_unique<Ui::TAddPKDlg>()),
      saveDlg_(new QFileDialog(this)),
      waiter_(std::make_unique<TQtCallWaiter>()) {
  ui->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  ui->mmPK->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  ui->mmPK->setLineWrapMode(QPlainTextEdit::NoWrap);
  ui->edKPwd->setStyleSheet(QStringLiteral("lineedit-password-character: 94"));  // "^"
  ui->cbBK->setCurrentIndex(0);

  saveDlg_->setAcceptMode(QFileDialog::AcceptSave);
  saveDlg_->setFileMode(QFileDialog::AnyFile);
  saveDlg_->setNameFilters({QStringLiteral("PuTTY Private Key Files (*.ppk)"),
                            QStringLiteral("OpenSSH Private Key Files (*.rsa)"),
                            QStringLiteral("IETF Private Key Format (*.privkey)")});
  saveDlg_->setDefaultSuffix(QStringLiteral("ppk"));
  saveDlg_->setWindowTitle(QStringLiteral("Save the Private Key"));

  connect(ui->btnManKeys, &QPushButton::clicked, this, &TAddPKDlg::btnManKeysClick);
  connect(ui->btnOK, &QPushButton::clicked, this, &TAddPKDlg::btnOKClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TAddPKDlg::~TAddPKDlg() = default;

int TAddPKDlg::Execute(model::TSSHUserCollectionItem& user) {
  SetUser(user);
  const int result = exec();
  // Cleared after exec returns, so a Confirm click outside Execute, without SetUser, finds no user
  // and does nothing.
  user_ = nullptr;
  return result;
}

void TAddPKDlg::SetUser(model::TSSHUserCollectionItem& user) {
  user_ = &user;
}

void TAddPKDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ui->edPKName->clear();
  ui->mmPK->clear();
  ui->edKPwd->clear();
  ui->edPKName->setFocus();
}

bool TAddPKDlg::Generating() const {
  return waiter_->Waiting();
}

void TAddPKDlg::btnManKeysClick() {
  // Index 1 gives 2048 bits and index 2 gives 4096; index 0 or any other index gives 1024.
  const int bits = ui->cbBK->currentIndex() == 1 ? 2048 : ui->cbBK->currentIndex() == 2 ? 4096 : 1024;

  // The prime search takes seconds for the larger sizes: it runs on a worker thread while this window
  // keeps painting, shows the busy cursor and takes no input.
  std::optional<keys::SshKey> key;
  try {
    // Declared inside the try, so the cursor is restored before any error message appears,
    // including when generation throws.
    const BusyCursor busy;
    // A false result from WaitFor ends the click without a message or a save dialog.
    if (!waiter_->WaitFor([&key, bits] { key = keys::SshKey::Generate(bits); })) return;
  } catch (const std::exception& e) {
    ctx_.Messages().Error(
        QStringLiteral("The key pair could not be generated: %1").arg(QString::fromUtf8(e.what())));
    return;
  }

  // Clears the file name left from the previous generation, so the save dialog starts without one.
  saveDlg_->selectFile(QString());
  if (saveDlg_->exec() != QDialog::Accepted || saveDlg_->selectedFiles().isEmpty()) return;
  const QString fileName = saveDlg_->selectedFiles().first();

  // Both halves are written in the format derived from the chosen file name.
  const keys::KeyFormat format = keys::KeyFormatForFileName(fileName.toStdString());
  // The public half is shown before the private file is written, so it stays in the memo even if
  // that write fails.
  ui->mmPK->setPlainText(QString::fromStdString(key->SavePublicKey(format, "\r\n")));

  try {
    // The passphrase is trimmed of blanks and control characters at both ends, then converted to
    // the ANSI code page for the key writer.
    const std::string passphrase = TrimCtl(ui->edKPwd->text()).toStdString();
    const std::string bytes = key->SavePrivateKey(format, platform::Utf8ToAnsi(passphrase));
    // Owner-only: a private key readable by others is a leak, and SSH clients refuse to use it.
    platform::WriteWholeFileOwnerOnly(std::filesystem::path(fileName.toStdString()), bytes);
  } catch (const std::exception& e) {
    ctx_.Messages().Error(QString::fromUtf8(e.what()));
  }
}

void TAddPKDlg::btnOKClick() {
  if (!user_) return;
  const QString name = ui->edPKName->text();
  const QString keyText = ui->mmPK->toPlainText();
  // Checks run in a fixed order: empty fields, then the key's syntax (which clears the memo on
  // failure), then the storable-text check of both fields. A key is appended only when all of them
  // pass.
  if (TrimCtl(name).isEmpty() || TrimCtl(keyText).isEmpty()) {
    ctx_.Messages().Warning(kEmptyField);
    return;
  }
  keys::SshKey key;
  if (!key.LoadPublicKey(platform::Utf8ToAnsi(TrimCtl(keyText).toStdString()).bytes)) {
    ctx_.Messages().Warning(QStringLiteral("The public key you provided does not appear to be valid."));
    ui->mmPK->clear();
    return;
  }
  if (!CheckStorableText(ctx_.Messages(), QStringLiteral("Key Description"), name) ||
      !CheckStorableText(ctx_.Messages(), QStringLiteral("Actual Public Key"), keyText))
    return;

  model::TSSHPubKeyCollectionItem& item = user_->PubKeys()->Add();
  item.SetKeyName(name.toStdString());
  // The key is validated from its trimmed text but stored as the untrimmed memo lines, one string
  // per line.
  item.SetPubKey(MemoLines(keyText));
  accept();
}

QLabel* TAddPKDlg::lblBanner() const {
  return ui->lblBanner;
}
QLineEdit* TAddPKDlg::edPKName() const {
  return ui->edPKName;
}
QPlainTextEdit* TAddPKDlg::mmPK() const {
  return ui->mmPK;
}
QComboBox* TAddPKDlg::cbBK() const {
  return ui->cbBK;
}
QLineEdit* TAddPKDlg::edKPwd() const {
  return ui->edKPwd;
}
QPushButton* TAddPKDlg::btnGenerate() const {
  return ui->btnManKeys;
}
QPushButton* TAddPKDlg::btnOK() const {
  return ui->btnOK;
}
QFileDialog* TAddPKDlg::SaveDlg() const {
  return saveDlg_;
}

}  // namespace ward::console
