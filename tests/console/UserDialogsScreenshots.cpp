// Renders the virtual-folder list and form and the key list and "Add Public Key" for the documentation,
// for the demo user alice, with a freshly generated key in the key list. Run under a virtual X display
// by scripts/screenshots-console-userdialogs, against a running ward-devserver holding the demo data:
// console_userdialogs_screenshots OUTDIR PORT PASSWORD
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableView>
#include <cstdio>
#include <string>

#include "ScreenshotSupport.h"
#include "console/ConsoleContext.h"
#include "console/users/UAddEditVF.h"
#include "console/users/UAddPK.h"
#include "console/users/UManageKeys.h"
#include "console/users/UVirtFolders.h"
#include "gui/Application.h"
#include "gui/Messages.h"
#include "keys/SshKey.h"
#include "mgmt/Helpers.h"
#include "mgmt/Transport.h"
#include "mgmt/UMgmtFuncs.h"
#include "model/UConfig3.h"
#include "model/UUserList.h"

namespace {

using namespace ward::console;
using screenshots::Grab;
using screenshots::Settle;

// What the dialogs need of the main window: the session and the documents.
class Context : public ConsoleContext {
 public:
  explicit Context(int port) : cli(Settings(port)), funx(&cli) {}
  static ward::mgmt::TransportSettings Settings(int port) {
    auto s = ward::mgmt::TransportSettings::ForConsole();
    s.ServerPort = static_cast<uint32_t>(port);
    return s;
  }
  ward::model::TSSHDConfig& Conf() override { return conf; }
  ward::model::TSSHUserCfg& UCfg() override { return ucfg; }
  ward::mgmt::TSSHDMgmtFunx& Funx() override { return funx; }
  ward::gui::IMessages& Messages() override { return messages; }
  void ConnectionDropped() override {}
  BrowseOutcome BrowseRemote(const RemoteBrowseRequest&, QString&) override { return BrowseOutcome::Cancel; }
  void UpdateActions() override {}
  void SetUsersChanged() override {}

  ward::mgmt::ClientModule cli;
  ward::mgmt::TSSHDMgmtFunx funx;
  ward::model::TSSHDConfig conf;
  ward::model::TSSHUserCfg ucfg;
  ward::gui::TMessageBoxes messages;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: console_userdialogs_screenshots OUTDIR PORT PASSWORD\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  ward::gui::SetApplicationTitle(QStringLiteral("Wardmere Management Console"));
  Context ctx(std::stoi(argv[2]));
  if (!ctx.funx.Login(ward::mgmt::MD5Hex(argv[3]))) {
    std::fprintf(stderr, "login refused\n");
    return 1;
  }
  ctx.ucfg.SetFromXML(ctx.funx.GetUsers());
  ward::model::TSSHUserCollectionItem* alice = nullptr;
  for (int i = 0; i < ctx.ucfg.Users()->Count(); ++i) {
    if (ctx.ucfg.Users()->Items(i).Username() == "alice") alice = &ctx.ucfg.Users()->Items(i);
  }
  if (!alice || alice->VirtualFolders()->Count() == 0) {
    std::fprintf(stderr, "the demo user alice with a virtual folder is missing\n");
    return 1;
  }
  bool ok = true;

  // A second folder that may rename but not delete, so the pictures differ from row to row.
  auto& team = alice->VirtualFolders()->Add();
  team.SetVirtualDir("team");
  team.SetActualDir("D:\\Company\\Departments\\Engineering\\Shared Projects\\Team Folders\\alice");
  team.Permissions()->SetcanGetFile(true);
  team.Permissions()->SetcanRenFile(true);
  team.Permissions()->SetcanListDir(true);

  TVFDlg folders(ctx);
  folders.SetUser(*alice);
  folders.move(20, 20);
  folders.show();
  folders.VFGrid()->selectRow(0);
  Settle(300);
  ok &= Grab(&folders, out + QStringLiteral("/console-user-vfolders.png"));

  TAEVFDlg* form = folders.FolderForm();
  form->LoadFolder(alice->VirtualFolders()->Items(0));
  form->move(60, 60);
  form->show();
  Settle(300);
  ok &= Grab(form, out + QStringLiteral("/console-user-vfolder-edit.png"));
  form->hide();
  folders.hide();

  // The key list with a key generated the way "Generate!" makes it.
  const auto key = ward::keys::SshKey::Generate(2048);
  const QString publicText = QString::fromStdString(key.SavePublicKey(ward::keys::KeyFormat::PuTTY, "\r\n"))
                                 .remove(QLatin1Char('\r'));
  TKMDlg keysDlg(ctx);
  TAddPKDlg* add = keysDlg.AddForm();
  add->SetUser(*alice);
  add->move(60, 60);
  add->show();
  add->edPKName()->setText(QStringLiteral("alice desktop (generated)"));
  add->mmPK()->setPlainText(publicText);
  Settle(300);
  ok &= Grab(add, out + QStringLiteral("/console-user-addkey.png"));
  add->btnOKClick();

  keysDlg.SetUser(*alice);
  keysDlg.move(20, 20);
  keysDlg.show();
  keysDlg.SelectRow(alice->PubKeys()->Count() - 1);
  Settle(300);
  ok &= Grab(&keysDlg, out + QStringLiteral("/console-user-keys.png"));
  return ok ? 0 : 1;
}
