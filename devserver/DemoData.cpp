/*
 * Builds a demonstration data folder. It runs DataStore::Init, fills the sandbox with folders,
 * sample files and batch scripts, writes a host key, then extends the fresh configuration and
 * writes a user database with three users. Paths on disk and the Windows paths stored in the
 * documents must agree; for example sandbox/C/ProgramData/Wardmere/ssh_host_rsa_key is
 * C:\ProgramData\Wardmere\ssh_host_rsa_key in the configuration. A failure throws and leaves
 * whatever was already created in place.
 */
#include "devserver/DemoData.h"

#include "devserver/CliFunctions.h"
#include "devserver/DataStore.h"
#include "keys/SshKey.h"
#include "mgmt/Helpers.h"
#include "model/UConfig3.h"
#include "model/UUserList.h"
#include "platform/CodePage.h"
#include "platform/FileIO.h"

namespace ward::devserver {
namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, so any sandbox path can be written in one call.
void Put(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  platform::WriteWholeFile(file, text);
}

void AddKey(model::TSSHUserCollectionItem& user, const std::string& name, const keys::SshKey& key) {
  // Trailing line ends are cut so the stored key is a single line; the text is then converted from
  // the ANSI code page to UTF-8, the encoding the parsed documents hold.
  std::string line = key.SavePublicKey(keys::KeyFormat::OpenSSH);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  auto& item = user.PubKeys()->Add();
  item.SetKeyName(name);
  item.SetPubKey(std::vector<std::string>{platform::AnsiToUtf8(line)});
}

// The return values are ignored because every mask passed below is a literal of the right length.
void Permit(model::TPermissions& p, const char* fileMask, const char* dirMask) {
  ApplyFileMask(fileMask, p);
  ApplyDirMask(dirMask, p);
}

}  // namespace

void CreateDemoData(const fs::path& dir) {
  // Init refuses a folder that already holds either document, so demo data never overwrites an
  // existing data folder.
  DataStore::Init(dir);
  const fs::path c = DataStore::SandboxDir(dir) / "C";
  const fs::path d = DataStore::SandboxDir(dir) / "D";

  // The file system the browser shows.
  fs::create_directories(c / "SFTPLogs");
  Put(c / "ProgramData" / "Wardmere" / "scripts" / "notify-upload.cmd", "@echo off\r\necho uploaded %1\r\n");
  Put(c / "ProgramData" / "Wardmere" / "scripts" / "check-login.cmd", "@echo off\r\nexit /b 0\r\n");
  Put(c / "ProgramData" / "Wardmere" / "scripts" / "scan-upload.cmd", "@echo off\r\necho scanning %1\r\n");
  Put(c / "Users" / "alice" / "Documents" / "report.txt", "Quarterly report\r\n");
  fs::create_directories(c / "Users" / "bob" / "Downloads");
  fs::create_directories(c / "Users" / "carol");
  Put(d / "Shared" / "readme.txt", "Files everybody may read.\r\n");
  fs::create_directories(d / "Projects" / "apollo");

  // The host key, so that "NewSrvKey" has a key to keep as ".bak".
  const std::string hostKeyFile = "C:\\ProgramData\\Wardmere\\ssh_host_rsa_key";
  // The private key is saved with an empty passphrase and written readable by the owner only.
  platform::WriteWholeFileOwnerOnly(
      c / "ProgramData" / "Wardmere" / "ssh_host_rsa_key",
      keys::SshKey::Generate(2048).SavePrivateKey(keys::KeyFormat::OpenSSH, {}));

  model::TSSHDConfig conf;
  // Starts from the configuration Init just wrote, and saves the result back over the same file.
  conf.LoadFromFile(DataStore::ConfigFile(dir));
  // The administrator hash is stored as the MD5 hex digest of the password, the form Login
  // compares against.
  conf.SetAdminPassHash(mgmt::MD5Hex(kDemoAdminPassword));
  conf.SetConfigFileGeneration(5);
  conf.SetServerKeyFile(hostKeyFile);
  conf.SetLogPath("C:\\SFTPLogs\\");
  conf.SetMaxConn(20);
  conf.SetAllowedIPs("127.0.0.1,192.168.1.0/255.255.255.0");
  conf.SetSMTPHost("mail.example.com");
  conf.SetSMTPSender("sftp@example.com");
  conf.EventHandlers()->OnAuthPwd()->SetLines({"C:\\ProgramData\\Wardmere\\scripts\\check-login.cmd"});
  conf.EventHandlers()->OnFileUploaded()->SetLines({"C:\\ProgramData\\Wardmere\\scripts\\notify-upload.cmd"});
  conf.SaveToFile(DataStore::ConfigFile(dir));

  model::TSSHUserCfg users;
  {
    auto& alice = users.Users()->Add();
    alice.SetUsername("alice");
    alice.SetDescription("Alice Martin, accounting");
    alice.SetPassword("alice-pw");
    alice.SetHomeDir("C:\\Users\\alice");
    alice.SetAuthTypes(model::kAuthPassword | model::kAuthPublicKey);
    alice.SetAllowSFTP(true);
    Permit(*alice.Permissions(), "11111", "1111");
    const keys::SshKey laptop = keys::SshKey::Generate(2048);
    AddKey(alice, "alice-laptop", laptop);
    platform::WriteWholeFileOwnerOnly(c / "Users" / "alice" / "alice-laptop.ppk",
                                      laptop.SavePrivateKey(keys::KeyFormat::PuTTY, {}));
    auto& shared = alice.VirtualFolders()->Add();
    shared.SetVirtualDir("shared");
    shared.SetActualDir("D:\\Shared");
    shared.SetVisible(true);
    // Masks 10000 and 1000 grant only getting files and listing folders under D:\Shared.
    Permit(*shared.Permissions(), "10000", "1000");
    alice.EventHandlers()->OnFileUploaded()->SetLines(
        {"C:\\ProgramData\\Wardmere\\scripts\\scan-upload.cmd"});
  }
  {
    auto& bob = users.Users()->Add();
    bob.SetUsername("bob");
    bob.SetDescription("Bob Keller, engineering");
    bob.SetPassword("bob-pw");
    bob.SetHomeDir("C:\\Users\\bob");
    bob.SetAuthTypes(model::kAuthPassword | model::kAuthKeyboard);
    bob.SetAllowSSH(true);
    bob.SetAllowSFTP(true);
    Permit(*bob.Permissions(), "11111", "1111");
    auto& projects = bob.VirtualFolders()->Add();
    projects.SetVirtualDir("projects");
    projects.SetActualDir("D:\\Projects");
    // Mask 11011 denies only deleting files, and mask 1101 denies only deleting folders.
    Permit(*projects.Permissions(), "11011", "1101");
  }
  {
    auto& carol = users.Users()->Add();
    carol.SetUsername("carol");
    carol.SetDescription("Carol Diaz, contractor (public key only, tunnels to 10.0.0.0/8)");
    carol.SetHomeDir("C:\\Users\\carol");
    // Carol has no password; her only way in is the public key added below, whose private half is
    // not kept.
    carol.SetAuthTypes(model::kAuthPublicKey);
    carol.SetAllowSFTP(true);
    carol.SetAllowForward(true);
    carol.SetAllowedFwd("10.0.0.0/255.0.0.0");
    carol.SetAutoDisable(true);
    carol.SetAutoDisWhen(47848.5);  // 31 December 2030, noon
    Permit(*carol.Permissions(), "11000", "1000");
    AddKey(carol, "carol-workstation", keys::SshKey::Generate(2048));
  }
  // Overwrites the empty user database Init created.
  users.SaveToFile(DataStore::UsersFile(dir));
}

}  // namespace ward::devserver
