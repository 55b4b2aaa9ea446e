// The user database: golden document, passwords, keys, lookups, copies and reading rules.
#include <gtest/gtest.h>

#include <regex>

#include "keys/PublicKey.h"
#include "model/UUserList.h"
#include "platform/CodePage.h"
#include "platform/Digest.h"
#include "tests/model/TestUtil.h"

namespace ward::model {
namespace {

using test::Crlf;
using test::Fixture;

// Every test starts from the WINDOWS-1252 code page, because password hashes and saved files are
// built from text in the ANSI code page, and the expected bytes below, such as 0xE4 for "ä" or
// 0xE9 for "é", hold only there.
class ModelUsers : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetAnsiCodePage("WINDOWS-1252"); }
};

// Reading the golden document and writing it again must give the same bytes, so the reader must
// keep every value the writer emits and the writer must keep the element order, indentation and
// escaping of the fixture.
TEST_F(ModelUsers, GoldenDocumentReadsAndWritesBackByteForByte) {
  const std::string golden = Fixture("users.xml");
  TSSHUserCfg cfg;
  ASSERT_TRUE(cfg.SetFromXML(golden));
  EXPECT_EQ(cfg.AsXML(), golden);

  ASSERT_EQ(cfg.Users()->Count(), 2);
  const TSSHUserCollectionItem& alice = cfg.Users()->Items(0);
  EXPECT_EQ(alice.Username(), "alice");
  // The markup characters of the description are escaped in the document and come back as plain
  // "&", "<", ">" and quotes, while the accented letters are held in memory as UTF-8.
  EXPECT_EQ(alice.Description(),
            "Fr\xC3\xA9"
            "d\xC3\xA9ric & <Co> \"QA\" team's account");
  EXPECT_TRUE(alice.PasswordValid("wonderland"));
  ASSERT_EQ(alice.PubKeys()->Count(), 2);
  EXPECT_EQ(alice.PubKeys()->Items(0).KeyName(), "laptop");
  ASSERT_EQ(alice.PubKeys()->Items(0).PubKey()->Count(), 1);
  EXPECT_EQ(alice.PubKeys()->Items(0).PubKey()->Lines()[0].substr(0, 12), "ssh-rsa AAAA");
  const TStringList& block = *alice.PubKeys()->Items(1).PubKey();
  ASSERT_EQ(block.Count(), 6);
  EXPECT_EQ(block[0], "---- BEGIN SSH2 PUBLIC KEY ----");
  EXPECT_EQ(block[5], "---- END SSH2 PUBLIC KEY ----");
  EXPECT_EQ(alice.HomeDir(), "C:\\SFTP\\alice");
  EXPECT_TRUE(alice.Permissions()->canListDir());
  EXPECT_FALSE(alice.Permissions()->canDelFile());
  ASSERT_EQ(alice.VirtualFolders()->Count(), 2);
  EXPECT_EQ(alice.VirtualFolders()->Items(1).ActualDir(), "E:\\Incoming\\alice");
  EXPECT_TRUE(alice.VirtualFolders()->Items(1).Permissions()->canMakeDir());
  EXPECT_TRUE(alice.VirtualFolders()->Items(0).Visible());
  EXPECT_EQ(alice.AuthTypes(), kAuthPassword | kAuthPublicKey);
  EXPECT_TRUE(alice.AutoDisable());
  EXPECT_DOUBLE_EQ(alice.AutoDisWhen(), 41000.6);
  EXPECT_EQ(alice.AllowedIPs(), "192.168.1.0/255.255.255.0,10.0.0.5");
  // An empty line between two script names is kept as an empty entry, not dropped.
  EXPECT_EQ(alice.EventHandlers()->OnAuthPwd()->Lines(),
            (std::vector<std::string>{"C:\\Scripts\\audit.vbs", "", "C:\\Scripts\\notify.vbs"}));
  EXPECT_EQ(alice.EventHandlers()->OnFileUploaded()->Lines(),
            (std::vector<std::string>{"C:\\Skripte\\pr\xC3\xBC"
                                      "fen.vbs",
                                      "\xE9\x80\x9A\xE7\x9F\xA5"}));

  const TSSHUserCollectionItem& bob = cfg.Users()->Items(1);
  EXPECT_EQ(bob.AccountStatus(), asDisabled);
  EXPECT_EQ(bob.AllowedFwd(), "10.0.0.0/255.0.0.0");
  // With no salt stored, even the empty password is refused.
  EXPECT_TRUE(bob.Salt().empty());
  EXPECT_FALSE(bob.PasswordValid(""));
  EXPECT_EQ(bob.PubKeys()->Items(0).PubKey()->Lines()[0].substr(0, 12), "ssh-dss AAAA");
  EXPECT_EQ(bob.EventHandlers()->OnBeforeOpenShell()->Lines(),
            std::vector<std::string>{"C:\\Scripts\\shell-guard.cmd"});
}

// A fresh user writes every flag, the account status and a marker for each collection and string
// list, while empty string fields, such as the username or home folder, get no element at all.
TEST_F(ModelUsers, NewUserWritesDefaultsAndOmitsEmptyValues) {
  TSSHUserCfg cfg;
  cfg.Users()->Add();
  std::string perms;
  for (const char* n : {"canGetFile", "canPutFile", "canDelFile", "canModFile", "canRenFile", "canListDir",
                        "canMakeDir", "canDelDir", "canRenDir"})
    perms += std::string("\t\t\t\t<") + n + ">False</" + n + ">\n";
  std::string events;
  // The handler list comes from the Properties of TSSHEventHandlers itself, so a handler added
  // there is expected here too; OnClientConnection is the one handler the writer leaves out for
  // this user.
  for (const auto& p : TSSHEventHandlers().Properties())
    if (p.name != "OnClientConnection") events += "\t\t\t\t<" + p.name + ">(TStringList)</" + p.name + ">\n";
  // The writer ends lines with CRLF, as the key collection test checks after its root element;
  // Crlf brings the expected text to those line ends.
  const std::string expected = Crlf(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<SSHDUserCfg>\n"
      "\t<Users>(TSSHUserCollection)\n"
      "\t\t<TSSHUserCollectionItem>\n"
      "\t\t\t<PubKeys>(TSSHPubKeyCollection)</PubKeys>\n"
      "\t\t\t<Permissions>(TPermissions)\n" +
      perms +
      "\t\t\t</Permissions>\n"
      "\t\t\t<VirtualFolders>(TSSHFolderCollection)</VirtualFolders>\n"
      "\t\t\t<AuthTypes>0</AuthTypes>\n"
      "\t\t\t<AuthAll>False</AuthAll>\n"
      "\t\t\t<AllowSSH>False</AllowSSH>\n"
      "\t\t\t<AllowSFTP>False</AllowSFTP>\n"
      "\t\t\t<AllowForward>False</AllowForward>\n"
      "\t\t\t<AccountStatus>asEnabled</AccountStatus>\n"
      "\t\t\t<AutoDisable>False</AutoDisable>\n"
      "\t\t\t<UseStageGuard>False</UseStageGuard>\n"
      "\t\t\t<WinPasswd>False</WinPasswd>\n"
      "\t\t\t<EventHandlers>(TSSHEventHandlers)\n" +
      events +
      "\t\t\t</EventHandlers>\n"
      "\t\t</TSSHUserCollectionItem>\n"
      "\t</Users>\n"
      "</SSHDUserCfg>\n");
  EXPECT_EQ(cfg.AsXML(), expected);
}

TEST_F(ModelUsers, PasswordsAreSaltedHashes) {
  TSSHUserCollectionItem u;
  // A user whose password was never set accepts no password, the empty one included.
  EXPECT_FALSE(u.PasswordValid(""));
  EXPECT_FALSE(u.PasswordValid("anything"));

  ASSERT_TRUE(u.SetPassword("p\xC3\xA4ssword"));  // "pässword"
  // The salt is 8 upper-case hex digits and the hash 32 lower-case hex digits, the 16 bytes of an
  // MD5.
  EXPECT_TRUE(std::regex_match(u.Salt(), std::regex("[0-9A-F]{8}"))) << u.Salt();
  EXPECT_TRUE(std::regex_match(u.Password(), std::regex("[0-9a-f]{32}"))) << u.Password();
  // MD5 of the salt and the password in the ANSI code page, one byte for "ä".
  EXPECT_EQ(u.Password(), platform::Md5HexOfBytes(u.Salt() + "p\xE4ssword"));
  EXPECT_TRUE(u.PasswordValid("p\xC3\xA4ssword"));
  // The check is exact: a different case or one trailing blank fails.
  for (const char* other : {"", "password", "P\xC3\xA4ssword", "p\xC3\xA4ssword "})
    EXPECT_FALSE(u.PasswordValid(other)) << other;

  // Each SetPassword draws a new salt, so setting the same password twice gives a different salt
  // and a different hash.
  const std::string salt = u.Salt(), hash = u.Password();
  ASSERT_TRUE(u.SetPassword("p\xC3\xA4ssword"));
  EXPECT_NE(u.Salt(), salt);
  EXPECT_NE(u.Password(), hash);
}

TEST_F(ModelUsers, FindUserFoldsAsciiLettersOnly) {
  TSSHUserCollection users;
  // The collection takes "bob" and "BOB" side by side; FindUser then returns the lower index.
  for (const char* n : {"Alice", "bob", "BOB", "\xC3\x89mile", "x1"}) users.Add().SetUsername(n);
  const struct {
    const char* name;
    int pos;
  } cases[] = {
      {"ALICE", 0},
      {"alice", 0},
      {"Bob", 1},            // two names differing in case: the first
      {"\xC3\x89MILE", 3},   // "É" is not folded, the rest is
      {"\xC3\xA9mile", -1},  // "é" is not "É"
      {"X1", 4},
      {"carol", -1},
      {"", -1},
      {"alic", -1},
  };
  // FindUser needs the whole name, gives the position of the first match and returns -1 when
  // nothing matches.
  for (const auto& c : cases) EXPECT_EQ(users.FindUser(c.name), c.pos) << c.name;
}

// Assign makes a deep copy: nested permissions, folders, keys and scripts are copied, not shared.
TEST_F(ModelUsers, CopiesAreIndependent) {
  TSSHFolderCollection source;
  auto& f = source.Add();
  f.SetVirtualDir("v");
  f.Permissions()->SetcanGetFile(true);
  TSSHFolderCollection copy;
  copy.Add();
  copy.Add();
  // Assign replaces what the target held: the two blank folders are gone and only the copied one
  // remains.
  copy.Assign(source);
  ASSERT_EQ(copy.Count(), 1);
  copy.Items(0).Permissions()->SetcanGetFile(false);
  copy.Items(0).SetVirtualDir("w");
  EXPECT_TRUE(source.Items(0).Permissions()->canGetFile());
  EXPECT_EQ(source.Items(0).VirtualDir(), "v");

  TSSHUserCfg cfg;
  cfg.SetFromXML(Fixture("users.xml"));
  TSSHUserCollection users;
  users.Assign(*cfg.Users());
  users.Items(0).EventHandlers()->OnAuthPwd()->Clear();
  users.Items(0).PubKeys()->Delete(0);
  users.Items(0).VirtualFolders()->Items(0).Permissions()->SetcanPutFile(true);
  // Changing the scripts, keys and folder permissions of the copied users leaves the source
  // configuration still writing the golden document.
  EXPECT_EQ(cfg.AsXML(), Fixture("users.xml"));

  TPermissions p;
  p.SetcanRenDir(true);
  // Assigning from null changes nothing; the earlier value stays.
  p.Assign(nullptr);
  EXPECT_TRUE(p.canRenDir());
}

TEST_F(ModelUsers, UsersElementDecidesWhetherUsersAreRebuilt) {
  TSSHUserCfg cfg;
  cfg.SetFromXML(Fixture("users.xml"));
  // Without a Users element the users stay, but their scripts are emptied.
  cfg.SetFromXML("<SSHDUserCfg/>");
  ASSERT_EQ(cfg.Users()->Count(), 2);
  EXPECT_EQ(cfg.Users()->Items(0).EventHandlers()->OnAuthPwd()->Count(), 0);
  EXPECT_EQ(cfg.Users()->Items(0).Username(), "alice");

  cfg.SetFromXML("<SSHDUserCfg><Users>(TSSHUserCollection)</Users></SSHDUserCfg>");
  EXPECT_EQ(cfg.Users()->Count(), 0);

  // Items are taken whatever their element names.
  cfg.SetFromXML(
      "<SSHDUserCfg><users>(TSSHUserCollection)<User><Username>a</Username></User>"
      "<TSSHUserCollectionItem><Username>b</Username></TSSHUserCollectionItem></users></SSHDUserCfg>");
  ASSERT_EQ(cfg.Users()->Count(), 2);
  EXPECT_EQ(cfg.Users()->Items(1).Username(), "b");

  // A Users element naming another class leaves the users alone.
  test::DiagnosticCapture diag;
  // The class named in the element does not match, so the list is left as it was and exactly one
  // diagnostic is reported.
  cfg.SetFromXML("<SSHDUserCfg><Users>(TSSHFolderCollection)</Users></SSHDUserCfg>");
  EXPECT_EQ(cfg.Users()->Count(), 2);
  EXPECT_EQ(diag.messages.size(), 1u);
}

// A key collection writes itself as a document of its own and reads back what it wrote without
// checking that the text is a key, unlike SetPubKey.
TEST_F(ModelUsers, CollectionDocumentsKeepKeysUnvalidated) {
  TSSHPubKeyCollection keys;
  auto& k = keys.Add();
  k.SetKeyName("odd");
  k.PubKey()->SetLines({"not a key", ""});
  const std::string xml = keys.AsXML();
  // The declaration "<?xml version="1.0" encoding="utf-8"?>" is 38 characters, and with its CRLF
  // the root element starts at offset 40; the 12 characters of "<PublicKeys>" and 2 of CRLF make
  // the 14.
  EXPECT_EQ(xml.substr(40, 14), "<PublicKeys>\r\n");
  TSSHPubKeyCollection back;
  back.SetFromXML(xml);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Items(0).KeyName(), "odd");
  EXPECT_EQ(back.Items(0).PubKey()->Lines(), (std::vector<std::string>{"not a key", ""}));
}

TEST_F(ModelUsers, FilesAreInTheAnsiCodePage) {
  test::TempDir dir;
  TSSHUserCfg cfg;
  // Loading a file that does not exist returns false.
  EXPECT_FALSE(cfg.LoadFromFile(dir / "missing.xml"));
  cfg.SetFromXML(Fixture("users.xml"));
  cfg.SaveToFile(dir / "users.xml");
  const std::string bytes = test::ReadFile(dir / "users.xml");
  // On disk the description is in WINDOWS-1252, with one byte 0xE9 for each "é", and "&" is still
  // escaped.
  EXPECT_NE(bytes.find("<Description>Fr\xE9"
                       "d\xE9ric &amp;"),
            std::string::npos);
  TSSHUserCfg back;
  ASSERT_TRUE(back.LoadFromFile(dir / "users.xml"));
  // Loading converts the text back to UTF-8, so the reloaded configuration writes the golden
  // document exactly.
  EXPECT_EQ(back.AsXML(), Fixture("users.xml"));
}

// Names from several scripts: the stored file holds what the code page cannot as character references,
// and every text reads back as it was.
TEST_F(ModelUsers, TextsOutsideTheCodePageSurviveASaveAndALoad) {
  const struct {
    const char* name;
    const char* stored;  // how the name stands in the WINDOWS-1252 file
  } cases[] = {
      {"\xC5\x81ukasz", "&#321;ukasz"},                                                // Polish
      {"?ukasz", "?ukasz"},                                                            // a different user
      {"\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7", "&#917;&#955;&#941;&#957;&#951;"},  // Greek
      {"\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9",
       "&#1044;&#1084;&#1080;&#1090;&#1088;&#1080;&#1081;"},
      {"\xE5\xB1\xB1\xE7\x94\xB0", "&#23665;&#30000;"},  // CJK
      {"fan\xF0\x9F\x99\x82", "fan&#128578;"},           // emoji, beyond the BMP
      {"Ren\xC3\xA9\xE2\x82\xAC", "Ren\xE9\x80"},        // in the code page: raw bytes
      {"&#321;", "&amp;#321;"},                          // a reference typed as text stays text
  };
  test::TempDir dir;
  TSSHUserCfg cfg;
  // Each name also goes into a description, so both elements pass through the conversion.
  for (const auto& c : cases) {
    auto& u = cfg.Users()->Add();
    u.SetUsername(c.name);
    u.SetDescription(std::string("about ") + c.name);
  }
  cfg.SaveToFile(dir / "users.xml");
  const std::string bytes = test::ReadFile(dir / "users.xml");
  for (const auto& c : cases)
    EXPECT_NE(bytes.find(std::string("<Username>") + c.stored + "</Username>"), std::string::npos)
        << c.stored;

  TSSHUserCfg back;
  ASSERT_TRUE(back.LoadFromFile(dir / "users.xml"));
  // Character references read back as the characters they stand for, so no name turned into "?" on
  // the way.
  EXPECT_EQ(back.AsXML(), cfg.AsXML());
  // The duplicate check sees the real names: "Łukasz" and "?ukasz" are two users.
  EXPECT_EQ(back.Users()->FindUser("\xC5\x81ukasz"), 0);
  EXPECT_EQ(back.Users()->FindUser("?ukasz"), 1);
}

// Windows-1252 leaves five bytes undefined; a file holding them, and every other byte a text can hold,
// survives a load and a save byte for byte.
TEST_F(ModelUsers, EveryByteATextCanHoldSurvivesALoadAndASave) {
  // Blanks at either end do not survive a read; inside a text they do.
  std::string raw = "[\t";
  // Bytes 0x20 to 0xFF are 224 values; dropping the five markup characters, which would be written
  // as references rather than raw, leaves 219, and with the bracket, the tab and the closing
  // bracket the text holds 222 bytes.
  for (int b = 0x20; b <= 0xFF; ++b)
    if (b != '"' && b != '&' && b != '\'' && b != '<' && b != '>') raw += static_cast<char>(b);
  raw += ']';
  test::TempDir dir;
  TSSHUserCfg cfg;
  auto& u = cfg.Users()->Add();
  u.SetUsername("bytes");
  // The raw bytes are read as ANSI text, so AnsiToUtf8 gives the UTF-8 the model holds, with each
  // undefined byte becoming the C1 control of the same value.
  u.SetDescription(platform::AnsiToUtf8(raw));
  cfg.SaveToFile(dir / "first.xml");
  const std::string first = test::ReadFile(dir / "first.xml");
  // The saved file holds the raw bytes unchanged, so writing turns every character back into its
  // single byte, the undefined ones included.
  ASSERT_NE(first.find("<Description>" + raw + "</Description>"), std::string::npos);

  TSSHUserCfg back;
  ASSERT_TRUE(back.LoadFromFile(dir / "first.xml"));
  back.SaveToFile(dir / "second.xml");
  EXPECT_EQ(test::ReadFile(dir / "second.xml"), first);
}

// ---- Keys, with key files made by ssh-keygen

class ModelUserKeys : public ModelUsers {
 protected:
  // One generated key in the two forms the tests store, and the SHA-1 fingerprint ssh-keygen gives
  // for it.
  struct Key {
    std::string line;                // one-line OpenSSH form
    std::vector<std::string> block;  // RFC 4716 form
    std::string fingerprint;         // as ssh-keygen -l -E sha1 prints it, without "SHA1:"
  };

  // Runs ssh-keygen to write a key pair without passphrase into dir, with the file name and the
  // key comment both set to name; RSA keys get 1024 bits.
  static Key Make(const test::TempDir& dir, const std::string& name, const std::string& type) {
    const std::string base = (dir / name).string();
    test::Run("ssh-keygen -q -t " + type + (type == "rsa" ? " -b 1024" : "") + " -N '' -C " + name + " -f " +
              base + " </dev/null");
    Key k;
    // The .pub file ends with a line break, which is stripped so that line holds the key line
    // alone.
    k.line = test::ReadFile(base + ".pub");
    while (!k.line.empty() && (k.line.back() == '\n' || k.line.back() == '\r')) k.line.pop_back();
    std::istringstream rfc(test::Run("ssh-keygen -e -f " + base + ".pub"));
    for (std::string l; std::getline(rfc, l);) k.block.push_back(l);
    const std::string listing = test::Run("ssh-keygen -l -E sha1 -f " + base + ".pub");
    const size_t at = listing.find("SHA1:");
    // The fingerprint is the text between "SHA1:" and the next space; for a listing "1024 SHA1:xyz
    // k1 (RSA)" that is "xyz".
    k.fingerprint = listing.substr(at + 5, listing.find(' ', at) - at - 5);
    return k;
  }

  // Lines are joined with CRLF so that both the one-line form and the RFC 4716 block go through
  // ParsePublicKey; "unparsed" makes a failed parse show up as a mismatch.
  static std::string OurFingerprint(const std::vector<std::string>& lines) {
    std::string joined;
    for (const auto& l : lines) joined += l + "\r\n";
    const auto key = keys::ParsePublicKey(joined);
    if (!key) return "unparsed";
    // ssh-keygen prints base64 without padding: the 20 bytes of a SHA-1 give 27 characters and one
    // "=", which is stripped.
    std::string b64 = platform::Base64Encode(keys::Sha1Fingerprint(*key));
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
    return b64;
  }

  // Four keys, three RSA and one DSA, are made once for the whole suite and shared by its tests;
  // TearDownTestSuite drops their folder.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::TempDir>();
    keys_ = {Make(*dir_, "k1", "rsa"), Make(*dir_, "k2", "rsa"), Make(*dir_, "k3", "dsa"),
             Make(*dir_, "k4", "rsa")};
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static inline std::unique_ptr<test::TempDir> dir_;
  static inline std::vector<Key> keys_;
};

TEST_F(ModelUserKeys, FingerprintsAgreeWithSshKeygen) {
  for (const Key& k : keys_) {
    EXPECT_EQ(OurFingerprint({k.line}), k.fingerprint) << k.line;
    EXPECT_EQ(OurFingerprint(k.block), k.fingerprint) << k.line;
  }
}

// KeyValid returns the index of the first stored entry holding the presented key, in either form,
// and -1 when none does; entries that do not parse are passed over.
TEST_F(ModelUserKeys, KeyValidFindsTheFirstStoredCopy) {
  const auto presented = [](const Key& k) { return *keys::ParsePublicKey(k.line); };
  TSSHUserCollectionItem u;
  EXPECT_EQ(u.KeyValid(presented(keys_[1])), -1);

  // Stored without validation, as the reader stores them.
  u.PubKeys()->Add().PubKey()->SetLines({keys_[0].line});
  u.PubKeys()->Add().PubKey()->SetLines(keys_[1].block);
  u.PubKeys()->Add().PubKey()->SetLines({keys_[2].line});
  EXPECT_EQ(u.KeyValid(presented(keys_[1])), 1);  // the RFC 4716 form is the same key
  EXPECT_EQ(u.KeyValid(presented(keys_[2])), 2);
  EXPECT_EQ(u.KeyValid(presented(keys_[3])), -1);

  TSSHUserCollectionItem twice;
  twice.PubKeys()->Add().PubKey()->SetLines({"garbage that does not parse"});
  twice.PubKeys()->Add().PubKey()->SetLines({keys_[3].line});
  twice.PubKeys()->Add().PubKey()->SetLines({keys_[3].line});
  // The garbage entry at 0 is skipped, and of the two copies at 1 and 2 the first wins.
  EXPECT_EQ(twice.KeyValid(presented(keys_[3])), 1);
}

// SetPubKey keeps lines that form a key, as one line or as a block, and empties the list for
// anything else.
TEST_F(ModelUserKeys, PubKeySetterKeepsOnlyKeys) {
  TSSHPubKeyCollectionItem item;
  item.SetPubKey(std::vector<std::string>{keys_[0].line});
  EXPECT_EQ(item.PubKey()->Lines(), std::vector<std::string>{keys_[0].line});
  item.SetPubKey(keys_[2].block);
  EXPECT_EQ(item.PubKey()->Lines(), keys_[2].block);
  // The bad inputs are text that is not a key, an empty list, and a valid type followed by cut-off
  // base64.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"k8Jd93 kd93kd9 3kd93kd9"}, std::vector<std::string>{},
        std::vector<std::string>{"ssh-rsa AAAAB3NzaC1yc2E"}}) {
    // A good key is set first, so the check shows that a bad value clears what was there rather
    // than leaving it.
    item.SetPubKey(std::vector<std::string>{keys_[0].line});
    item.SetPubKey(bad);
    EXPECT_EQ(item.PubKey()->Count(), 0);
  }
}

}  // namespace
}  // namespace ward::model
