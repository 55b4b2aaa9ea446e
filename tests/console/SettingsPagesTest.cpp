// The server settings pages against a real ward-devserver: what the controls show, what a save stores on
// the server and reads back, when "Save Settings" is enabled, and how failures are reported.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <climits>
#include <functional>

#include "SettingsPagesTestSupport.h"
#include "console/settings/UAddEditNet.h"
#include "console/settings/UNewKey.h"
#include "console/settings/UScriptEditor.h"
#include "console/settings/USettingsIPEdit.h"
#include "console/settings/USettingsLists.h"
#include "console/settings/USettingsPages.h"
#include "tests/mgmt/ScriptServer.h"

namespace ward::console::test {
namespace {

using gui::testing::TMessageKind;

// The exact warning shown whenever an exchange with the server fails and the context drops the
// connection. Several tests compare message texts with it character for character, so any change
// to the wording in the pages must be made here too.
const QString kDropped = QStringLiteral(
    "An error occurred while communicating with the Wardmere server, connection has been dropped, please "
    "reconnect.");

// Looks up a descendant of root by type and object name. It throws a runtime_error naming the
// control instead of returning null, so a renamed or retyped control fails the test with a
// readable reason rather than a null dereference.
template <class T>
T* Find(QWidget* root, const char* name) {
  T* w = root->findChild<T*>(QString::fromLatin1(name));
  if (w == nullptr) throw std::runtime_error(std::string("no control ") + name);
  return w;
}

// Returns the texts of all rows in row order, for comparing an address list with an expected
// vector; an empty list gives an empty vector.
std::vector<QString> Entries(const QListWidget* list) {
  std::vector<QString> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text());
  return out;
}

// Returns the row positions of the checked items in ascending order. The check lists store their
// setting as such positions, so the checked rows {3,4,6} correspond to the stored text "3,4,6" in
// the tests below.
std::vector<int> Checked(const QListWidget* list) {
  std::vector<int> out;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->checkState() == Qt::Checked) out.push_back(i);
  }
  return out;
}

// Unchecks every row first and then checks exactly the given positions, so an empty vector leaves
// nothing checked. Each position must be an existing row.
void SetChecked(QListWidget* list, const std::vector<int>& positions) {
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
  for (int p : positions) list->item(p)->setCheckState(Qt::Checked);
}

// Clicks button and acts in the modal dialog of type T that it opens, as the administrator would.
template <class T>
void ClickAndAnswer(QAbstractButton* button, std::function<void(T*)> act) {
  // The handler is armed before the click, because the click opens the modal dialog and the
  // handler must already exist to act in it. answer is held until the click has returned.
  const auto answer = WhenModal<T>(std::move(act));
  button->click();
}

// Adds an address through the network dialog: a single address, or network and mask.
void AddAddressVia(QAbstractButton* button, const QString& single, const QString& net = {},
                   const QString& mask = {}) {
  // An empty net means single-address mode, and only edIP is filled. Otherwise the network radio
  // is clicked first, which enables the net and mask fields. Their texts are typed key by key so
  // the address edit filters them as it does for a user; for example "255.255." stays partial.
  ClickAndAnswer<TNetDlg>(button, [=](TNetDlg* dlg) {
    if (net.isEmpty()) {
      dlg->edIP()->setText(single);
    } else {
      dlg->rbNetwork()->click();
      QTest::keyClicks(dlg->edNet(), net);
      QTest::keyClicks(dlg->edMask(), mask);
    }
    // OK accepts the dialog, and the entry is appended to the list that belongs to the clicked
    // button. The lambda captures by value because it runs later, inside the dialog.
    dlg->btnOk()->click();
  });
}

// Confirms the new-key dialog with the given key size.
void GenerateKeyVia(QAbstractButton* button, int keyIdx) {
  ClickAndAnswer<TNewKeyDlg>(button, [=](TNewKeyDlg* dlg) {
    // keyIdx picks a row of the key-size combo. The scripted test below shows the row index
    // arriving at the server as the Bits parameter.
    dlg->cbKeySize()->setCurrentIndex(keyIdx);
    // Generate stays disabled until the confirmation box is checked, so this click has to come
    // before the Generate click.
    dlg->cbUnderstood()->click();
    dlg->btnGenerate()->click();
  });
}

// Each test starts its own devserver, logs a TestContext into it and shows a fresh TSettingsPages.
// The widget is sized and shown so its lists have real geometry for mouse clicks.
class SettingsPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server starts first because the context is built with its port.
    server.Start();
    ctx = std::make_unique<TestContext>(server.Port());
    // An ASSERT in SetUp skips the test body when the login fails, so no test runs on a session
    // that never logged in.
    ASSERT_TRUE(ctx->Login());
    // The pages are created after the login and bound to the context whose conf and funx they read
    // and write.
    pages = std::make_unique<TSettingsPages>(*ctx);
    pages->resize(760, 480);
    pages->show();
  }

  // Puts conf on the server through a session of its own, then loads and shows it like a connect does.
  void ServerHolds(const model::TSSHDConfig& conf) {
    // A separate admin session writes the configuration, so the page's own session only reads it,
    // as it does on connecting. Load then pulls it through the context.
    AdminClient admin(server.Port());
    ASSERT_TRUE(admin.LoggedIn());
    admin.Funx().SetConf(conf.AsXML());
    Load();
  }
  void Load() {
    // GetConf fetches the server's XML into ctx->conf, and the fill then sets every control from
    // it. Afterwards Save is disabled, as the tests assert.
    ctx->conf.SetFromXML(ctx->funx.GetConf());
    pages->FillSettingsPages();
  }
  // Reads the configuration through a fresh admin session, so the tests see what the server really
  // holds and not the context's local copy.
  std::unique_ptr<model::TSSHDConfig> Stored() { return AdminClient(server.Port()).Conf(); }

  template <class T>
  T* W(const char* name) {
    return Find<T>(pages.get(), name);
  }
  QPushButton* Save() { return W<QPushButton>("btnSaveOpt"); }

  // Declared before ctx and pages so it is destroyed after them; the pages and the context are
  // torn down while the server still runs.
  DevServer server;
  std::unique_ptr<TestContext> ctx;
  std::unique_ptr<TSettingsPages> pages;
};

TEST_F(SettingsPagesTest, FillShowsEveryValueOfTheConfiguration) {
  // Gives every setting a distinct value and checks each control's reading. The values include the
  // XML-special characters & and <, backslash paths, and a connection limit of INT32_MAX.
  model::TSSHDConfig c;
  c.SetBindIP("192.168.7.1");
  c.SetPort(2222);
  c.SetBanner("Hello & <welcome>");
  c.SetServerKeyFile("C:\\Keys\\host.pem");
  c.SetLogPath("D:\\Logs\\");
  c.SetLogDetail(model::ldDebug);
  c.SetTimeout(300);
  c.SetOverrideTimeout(true);
  c.SetZCompress(true);
  // INT32_MAX is the stored form of "no limit"; the spin shows it as 0.
  c.SetMaxConn(INT32_MAX);
  c.SetMaxSubConn(7);
  c.SetConnDelay(1.5f);
  c.SetMaxTries(3);
  c.SetTarpitDelay(0);
  c.SetAllowedIPs("10.0.0.1,192.168.1.0/255.255.255.0");
  c.SetAllowedFwd("172.16.0.0/255.240.0.0");
  c.SetAdminIP("127.0.0.1");
  c.SetAdminPort(44999);
  c.SetSFTPVerList("3,4,6");
  c.SetAuthList("1");
  c.SetMacList("0,1,8");
  c.SetCryptoList("30");
  c.SetForceUTF8(false);
  c.SetSMTPHost("mail.example.org");
  c.SetSMTPPort(587);
  c.SetSMTPSender("sftp@example.org");
  c.SetSMTPUser("mailer");
  c.SetSMTPPass("s3cret");
  ServerHolds(c);

  EXPECT_EQ(W<TIPv4Edit>("edBindIP")->text(), "192.168.7.1");
  EXPECT_EQ(W<QSpinBox>("sePort")->value(), 2222);
  EXPECT_EQ(W<QLineEdit>("edBanner")->text(), "Hello & <welcome>");
  EXPECT_EQ(W<QLineEdit>("edKeyFile")->text(), "C:\\Keys\\host.pem");
  EXPECT_EQ(W<QLineEdit>("edLogPath")->text(), "D:\\Logs\\");
  // ldDebug shows as combo row 2, while the save test below stores row 1 as ldVerbose.
  EXPECT_EQ(W<QComboBox>("cbLogDetail")->currentIndex(), 2);
  EXPECT_EQ(W<QSpinBox>("seTimeout")->value(), 300);
  EXPECT_TRUE(W<QCheckBox>("cbOverrideTimeout")->isChecked());
  EXPECT_TRUE(W<QCheckBox>("cbZCompress")->isChecked());
  EXPECT_EQ(W<QSpinBox>("seMaxConn")->value(), 0) << "no limit shows as 0";
  EXPECT_EQ(W<QSpinBox>("seMaxSubConn")->value(), 7);
  EXPECT_DOUBLE_EQ(W<QDoubleSpinBox>("seConnDelay")->value(), 1.5);
  EXPECT_EQ(W<QSpinBox>("seMaxTries")->value(), 3);
  EXPECT_EQ(W<QSpinBox>("seTarpitDelay")->value(), 0);
  EXPECT_EQ(Entries(W<QListWidget>("lbAllowedIPs")),
            (std::vector<QString>{"10.0.0.1", "192.168.1.0/255.255.255.0"}));
  EXPECT_EQ(Entries(W<QListWidget>("lbAllowedFwd")), (std::vector<QString>{"172.16.0.0/255.240.0.0"}));
  EXPECT_EQ(W<TIPv4Edit>("edAdminIP")->text(), "127.0.0.1");
  EXPECT_EQ(W<QSpinBox>("seAdminPort")->value(), 44999);
  EXPECT_EQ(Checked(W<QListWidget>("cblSFTPVer")), (std::vector<int>{3, 4, 6}));
  EXPECT_EQ(Checked(W<QListWidget>("cblAuth")), (std::vector<int>{1}));
  EXPECT_EQ(Checked(W<QListWidget>("cblMac")), (std::vector<int>{0, 1, 8}));
  EXPECT_EQ(Checked(W<QListWidget>("cblCrypto")), (std::vector<int>{30}));
  EXPECT_FALSE(W<QCheckBox>("cbForceUTF8")->isChecked());
  EXPECT_EQ(W<QLineEdit>("edSMTPHost")->text(), "mail.example.org");
  EXPECT_EQ(W<QSpinBox>("seSMTPPort")->value(), 587);
  EXPECT_EQ(W<QLineEdit>("edSMTPSender")->text(), "sftp@example.org");
  EXPECT_EQ(W<QLineEdit>("edSMTPUser")->text(), "mailer");
  EXPECT_EQ(W<QLineEdit>("edSMTPPass")->text(), "s3cret");
  EXPECT_EQ(W<QLineEdit>("edSMTPPass")->echoMode(), QLineEdit::Password);
  // Filling is not an edit, so nothing is pending after it.
  EXPECT_FALSE(Save()->isEnabled());
  // The fill must have asked the context to refresh its actions at least once.
  EXPECT_GT(ctx->actionUpdates, 0);

  // The item order is the server's numbering; the three UMAC entries keep their trailing blank.
  auto* macs = W<QListWidget>("cblMac");
  // The lists have 14 MAC rows and 31 cipher rows. Because the index lists are row positions, a
  // stored MacList of "13" means the last row, UMAC128.
  ASSERT_EQ(macs->count(), 14);
  EXPECT_EQ(macs->item(10)->text(), "UMAC32 ");
  EXPECT_EQ(macs->item(12)->text(), "UMAC96 ");
  EXPECT_EQ(macs->item(13)->text(), "UMAC128");
  EXPECT_EQ(W<QListWidget>("cblCrypto")->count(), 31);
  EXPECT_EQ(W<QListWidget>("cblCrypto")->item(16)->text(), "AES 128 (CTR)");
}

TEST_F(SettingsPagesTest, SaveStoresEveryControlAndReadsBack) {
  // Sets every control, adds three addresses through the dialog, saves, and compares each value
  // with a fresh read from the server.
  Load();
  W<TIPv4Edit>("edBindIP")->setText("10.1.2.3");
  W<QSpinBox>("sePort")->setValue(65535);
  // The umlaut and the quotes check that the text survives the XML and character-encoding round
  // trip.
  W<QLineEdit>("edBanner")->setText("Übergang \"test\"");
  W<QComboBox>("cbLogDetail")->setCurrentIndex(1);
  W<QSpinBox>("seTimeout")->setValue(0);
  W<QCheckBox>("cbOverrideTimeout")->setChecked(true);
  W<QCheckBox>("cbZCompress")->setChecked(true);
  // A typed 0 is saved as INT32_MAX. A typed INT32_MAX is stored unchanged, and after the
  // read-back both spins show 0.
  W<QSpinBox>("seMaxConn")->setValue(0);
  W<QSpinBox>("seMaxSubConn")->setValue(INT32_MAX);
  W<QDoubleSpinBox>("seConnDelay")->setValue(120);
  W<QSpinBox>("seMaxTries")->setValue(9);
  W<QSpinBox>("seTarpitDelay")->setValue(0);
  W<TIPv4Edit>("edAdminIP")->setText("127.0.0.1");
  W<QSpinBox>("seAdminPort")->setValue(44381);
  SetChecked(W<QListWidget>("cblSFTPVer"), {3, 4, 6});
  SetChecked(W<QListWidget>("cblAuth"), {0, 2});
  SetChecked(W<QListWidget>("cblMac"), {13});
  SetChecked(W<QListWidget>("cblCrypto"), {0, 30});
  W<QCheckBox>("cbForceUTF8")->setChecked(false);
  W<QLineEdit>("edSMTPHost")->setText("smtp.example.org");
  W<QSpinBox>("seSMTPPort")->setValue(2525);
  W<QLineEdit>("edSMTPSender")->setText("noreply@example.org");
  W<QLineEdit>("edSMTPUser")->setText("smtpuser");
  W<QLineEdit>("edSMTPPass")->setText("pa#ss");
  // A network entry is stored as net/mask, and the list order becomes the order of the
  // comma-separated AllowedIPs text.
  AddAddressVia(W<QPushButton>("btnAddIP"), {}, "10.0.0.0", "255.0.0.0");
  AddAddressVia(W<QPushButton>("btnAddIP"), "192.168.5.5");
  AddAddressVia(W<QPushButton>("btnAddFwd"), "8.8.8.8");
  // The hash is taken before the save to prove that empty new-password fields leave the
  // administrator password alone.
  const std::string hashBefore = ctx->conf.AdminPassHash();
  ASSERT_TRUE(Save()->isEnabled());

  // The click copies the controls into ctx->conf, sends the configuration, reads it back and
  // refills the pages. That is why Save is disabled afterwards and the spins show the read-back
  // form.
  Save()->click();

  EXPECT_TRUE(ctx->messages.shown.empty());
  EXPECT_EQ(ctx->dropped, 0);
  const auto s = Stored();
  EXPECT_EQ(s->BindIP(), "10.1.2.3");
  EXPECT_EQ(s->Port(), 65535);
  EXPECT_EQ(s->Banner(), "Übergang \"test\"");
  EXPECT_EQ(s->LogDetail(), model::ldVerbose);
  EXPECT_EQ(s->Timeout(), 0);
  EXPECT_TRUE(s->OverrideTimeout());
  EXPECT_TRUE(s->ZCompress());
  EXPECT_EQ(s->MaxConn(), INT32_MAX) << "0 means no limit";
  EXPECT_EQ(s->MaxSubConn(), INT32_MAX);
  EXPECT_FLOAT_EQ(s->ConnDelay(), 120.0f);
  EXPECT_EQ(s->MaxTries(), 9);
  EXPECT_EQ(s->TarpitDelay(), 0);
  EXPECT_EQ(s->AllowedIPs(), "10.0.0.0/255.0.0.0,192.168.5.5");
  EXPECT_EQ(s->AllowedFwd(), "8.8.8.8");
  EXPECT_EQ(s->AdminIP(), "127.0.0.1");
  EXPECT_EQ(s->AdminPort(), 44381);
  EXPECT_EQ(s->AdminPassHash(), hashBefore) << "no new password typed";
  EXPECT_EQ(s->SFTPVerList(), "3,4,6");
  EXPECT_EQ(s->AuthList(), "0,2");
  EXPECT_EQ(s->MacList(), "13");
  EXPECT_EQ(s->CryptoList(), "0,30");
  EXPECT_FALSE(s->ForceUTF8());
  EXPECT_EQ(s->SMTPHost(), "smtp.example.org");
  EXPECT_EQ(s->SMTPPort(), 2525);
  EXPECT_EQ(s->SMTPSender(), "noreply@example.org");
  EXPECT_EQ(s->SMTPUser(), "smtpuser");
  EXPECT_EQ(s->SMTPPass(), "pa#ss");

  // The pages show what was read back, and nothing is pending any more.
  EXPECT_FALSE(Save()->isEnabled());
  EXPECT_EQ(W<QSpinBox>("seMaxConn")->value(), 0);
  EXPECT_EQ(W<QSpinBox>("seMaxSubConn")->value(), 0);
  EXPECT_EQ(Checked(W<QListWidget>("cblSFTPVer")), (std::vector<int>{3, 4, 6}));
  EXPECT_EQ(Entries(W<QListWidget>("lbAllowedIPs")),
            (std::vector<QString>{"10.0.0.0/255.0.0.0", "192.168.5.5"}));
}

TEST_F(SettingsPagesTest, ConnectionLimitsKeepTheirMeaningThroughASave) {
  Load();
  // Each case gives the typed value, the value the server stores, and the value the spin shows
  // after the read-back. 0 and INT32_MAX both mean no limit: they are stored as INT32_MAX and
  // shown as 0. INT32_MAX-1 is an ordinary limit and passes through unchanged.
  const struct {
    int typed;
    int32_t stored;
    int shownAfter;
  } cases[] = {
      {0, INT32_MAX, 0}, {5, 5, 5}, {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX - 1}, {INT32_MAX, INT32_MAX, 0}};
  // Each typed value differs from what the spin showed after the previous case, so setting it
  // marks the pages unsaved and the click really saves.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    W<QSpinBox>("seMaxConn")->setValue(c.typed);
    W<QSpinBox>("seMaxSubConn")->setValue(c.typed);
    Save()->click();
    const auto s = Stored();
    EXPECT_EQ(s->MaxConn(), c.stored);
    EXPECT_EQ(s->MaxSubConn(), c.stored);
    EXPECT_EQ(W<QSpinBox>("seMaxConn")->value(), c.shownAfter);
    EXPECT_EQ(W<QSpinBox>("seMaxSubConn")->value(), c.shownAfter);
  }
  EXPECT_TRUE(ctx->messages.shown.empty());
}

// A port stored outside 0..65535 is shown as stored and survives a save of other settings; only an
// edit of its own field (a step or typing, even typing the nearest value in range) replaces it.
TEST_F(SettingsPagesTest, PortsOutsideTheRangeChangeOnlyWhenEdited) {
  using Getter = int32_t (model::TSSHDConfig::*)() const;
  // For each spin box: a member-pointer getter and setter, and a stored port outside 0..65535, one
  // above the range and one below it.
  const struct {
    const char* spin;
    Getter get;
    void (model::TSSHDConfig::*set)(int32_t);
    int32_t stored;
  } ports[] = {{"seAdminPort", &model::TSSHDConfig::AdminPort, &model::TSSHDConfig::SetAdminPort, 70000},
               {"seSMTPPort", &model::TSSHDConfig::SMTPPort, &model::TSSHDConfig::SetSMTPPort, -1}};
  // Each edit pairs an action on the spin with the value expected on the server. Stepping from
  // 70000 starts at the maximum, so Key_Down gives 65534; stepping from -1 starts at the minimum,
  // so Key_Up gives 1. Typing enters the nearest bound, 65535 or 0.
  const struct {
    const char* edit;
    std::function<void(QSpinBox*)> act;
    std::function<int32_t(int32_t)> expected;  // from the stored value
  } edits[] = {
      {"untouched", [](QSpinBox*) {}, [](int32_t v) { return v; }},
      {"stepped",
       [](QSpinBox* s) { QTest::keyClick(s, s->value() == s->maximum() ? Qt::Key_Down : Qt::Key_Up); },
       [](int32_t v) { return v > 65535 ? 65534 : 1; }},
      {"typed",
       [](QSpinBox* s) {
         // Selecting everything first makes the typed digits replace the displayed out-of-range
         // text instead of being added to it.
         s->findChild<QLineEdit*>()->selectAll();
         QTest::keyClicks(s->findChild<QLineEdit*>(), s->maximum() == s->value() ? "65535" : "0");
       },
       [](int32_t v) { return v > 65535 ? 65535 : 0; }},
  };
  for (const auto& port : ports) {
    for (const auto& edit : edits) {
      SCOPED_TRACE(std::string(port.spin) + " " + edit.edit);
      // Every combination starts from a fresh server configuration whose only unusual value is
      // this port.
      model::TSSHDConfig c;
      (c.*port.set)(port.stored);
      ServerHolds(c);
      auto* spin = W<QSpinBox>(port.spin);
      // The text shows the raw stored value even though the spin's value is held inside its range,
      // so the checks compare text.
      EXPECT_EQ(spin->text(), QString::number(port.stored));
      EXPECT_FALSE(Save()->isEnabled());
      edit.act(spin);
      // Editing another field turns Save on in the untouched case too, so the save happens and
      // shows that the unusual port is sent back unchanged.
      W<QLineEdit>("edBanner")->setText(QStringLiteral("another setting"));
      Save()->click();
      const auto s = Stored();
      // The getter is called through its member pointer on the configuration read back from the
      // server.
      EXPECT_EQ(((*s).*port.get)(), edit.expected(port.stored));
      EXPECT_EQ(s->Banner(), "another setting");
      EXPECT_EQ(spin->text(), QString::number(edit.expected(port.stored)));
    }
  }
  EXPECT_TRUE(ctx->messages.shown.empty());
}

// A free text holding a character no XML document can carry stops the save with a warning naming the
// field: nothing is copied or sent, and the page keeps what was typed.
TEST_F(SettingsPagesTest, UnstorableTextStopsTheSave) {
  // Each field's object name is paired with the caption the warning must quote.
  const struct {
    const char* edit;
    const char* caption;
  } fields[] = {{"edBanner", "Server Banner"},
                {"edKeyFile", "Server Key-File"},
                {"edSMTPHost", "SMTP Server (host name or IP address)"},
                {"edSMTPSender", "Default sender's email address"},
                {"edSMTPPass", "Password"}};
  for (const auto& f : fields) {
    SCOPED_TRACE(f.edit);
    Load();
    ctx->messages.shown.clear();
    const std::string before = ctx->conf.AsXML();
    // A valid edit next to the bad one shows that the check runs before anything is copied: the
    // new log path must reach neither ctx->conf nor the server.
    W<QLineEdit>("edLogPath")->setText(QStringLiteral("C:\\Logs\\"));  // a good edit beside it
    // QChar(0x01) is a control character that XML 1.0 text cannot contain.
    const QString typed = QStringLiteral("bad") + QChar(0x01) + QStringLiteral("text");
    W<QLineEdit>(f.edit)->setText(typed);
    Save()->click();
    ASSERT_EQ(ctx->messages.shown.size(), 1u);
    EXPECT_EQ(ctx->messages.shown[0].text,
              QStringLiteral("The field \"%1\" holds a control character that cannot be stored. Remove it "
                             "and try again.")
                  .arg(QString::fromUtf8(f.caption)));
    // Comparing the whole local XML proves that no field at all was copied.
    EXPECT_EQ(ctx->conf.AsXML(), before) << "nothing copied";
    EXPECT_NE(Stored()->LogPath(), "C:\\Logs\\") << "nothing sent";
    EXPECT_EQ(W<QLineEdit>(f.edit)->text(), typed);
    // Save stays enabled so the text can be corrected and saved again.
    EXPECT_TRUE(Save()->isEnabled());
  }
}

TEST_F(SettingsPagesTest, NewAdministratorPasswordIsNeededForTheNextLogin) {
  // Types the same new password twice and saves. The server must then store the MD5 hex of it and
  // refuse the old, empty password, and both fields must be cleared.
  Load();
  QTest::keyClicks(W<QLineEdit>("edNewPass"), "n3w pass");
  QTest::keyClicks(W<QLineEdit>("edNewPass2"), "n3w pass");
  Save()->click();

  EXPECT_TRUE(ctx->messages.shown.empty());
  // A login with the new password must succeed, and the hash it reads back must be MD5Hex of that
  // password, 32 hex characters long.
  EXPECT_EQ(AdminClient(server.Port(), "n3w pass").Conf()->AdminPassHash(), mgmt::MD5Hex("n3w pass"));
  EXPECT_EQ(mgmt::MD5Hex("n3w pass").size(), 32u);
  // The devserver's administrator password is empty at the start of each test, so a successful
  // empty login here would mean the change did not happen.
  EXPECT_FALSE(AdminClient(server.Port(), "").LoggedIn()) << "the old password no longer works";
  EXPECT_TRUE(W<QLineEdit>("edNewPass")->text().isEmpty());
  EXPECT_TRUE(W<QLineEdit>("edNewPass2")->text().isEmpty());

  // A later save with both fields empty keeps the hash.
  W<QLineEdit>("edBanner")->setText("changed");
  Save()->click();
  AdminClient again(server.Port(), "n3w pass");
  ASSERT_TRUE(again.LoggedIn());
  EXPECT_EQ(again.Conf()->Banner(), "changed");
}

TEST_F(SettingsPagesTest, DifferentPasswordsStopTheSave) {
  Load();
  const struct {
    const char* first;
    const char* second;
  } cases[] = {{"", "x"}, {"x", ""}, {"abc", "abd"}, {"abc", "abc "}, {"Abc", "abc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "|" + c.second);
    ctx->messages.shown.clear();
    W<QLineEdit>("edBanner")->setText("not to be sent");
    W<QLineEdit>("edNewPass")->setText(QString::fromUtf8(c.first));
    W<QLineEdit>("edNewPass2")->setText(QString::fromUtf8(c.second));
    Save()->click();
    ASSERT_EQ(ctx->messages.shown.size(), 1u);
    EXPECT_EQ(ctx->messages.shown[0].kind, TMessageKind::Warning);
    EXPECT_EQ(ctx->messages.shown[0].text,
              "Passwords are not equal, please make sure to type the same password twice if you wish to "
              "change it.");
    EXPECT_TRUE(Save()->isEnabled());
    // The local banner keeps its old value because the password check runs before any control is
    // copied.
    EXPECT_NE(ctx->conf.Banner(), "not to be sent") << "nothing is copied";
  }
  // After all the failed attempts the server still holds its default banner and still accepts the
  // empty password.
  EXPECT_EQ(Stored()->Banner(), "Wardmere SSH/SFTP Server");
  EXPECT_TRUE(AdminClient(server.Port(), "").LoggedIn());
}

TEST_F(SettingsPagesTest, AnyEditOrClickInAListMarksTheSettingsUnsaved) {
  // Each action starts from a freshly loaded state and must turn Save on with exactly one
  // SaveSettingsEnabledChanged(true) emission.
  model::TSSHDConfig c;
  c.SetAllowedIPs("10.0.0.1,10.0.0.2");
  ServerHolds(c);
  // Clicks a fixed point near the bottom-left of the list's viewport; the test expects the click
  // to count as an edit either way.
  auto clickIn = [this](const char* list) {
    auto* w = W<QListWidget>(list);
    QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, QPoint(5, w->viewport()->height() - 5));
  };
  const std::vector<std::pair<const char*, std::function<void()>>> actions = {
      {"click in the client address list", [&] { clickIn("lbAllowedIPs"); }},
      {"click in the tunnel list", [&] { clickIn("lbAllowedFwd"); }},
      {"click in a check list", [&] { clickIn("cblMac"); }},
      {"typing a banner", [&] { QTest::keyClicks(W<QLineEdit>("edBanner"), "x"); }},
      {"typing an address", [&] { QTest::keyClicks(W<TIPv4Edit>("edAdminIP"), "1"); }},
      {"a spin", [&] { W<QSpinBox>("seTarpitDelay")->stepUp(); }},
      {"the decimal spin", [&] { W<QDoubleSpinBox>("seConnDelay")->stepUp(); }},
      {"the drop-down", [&] { W<QComboBox>("cbLogDetail")->setCurrentIndex(2); }},
      {"a check box", [&] { W<QCheckBox>("cbZCompress")->click(); }},
      {"a check-list item", [&] { W<QListWidget>("cblAuth")->item(0)->setCheckState(Qt::Unchecked); }},
      {"typing a new password", [&] { QTest::keyClicks(W<QLineEdit>("edNewPass"), "p"); }},
      {"adding an address", [&] { AddAddressVia(W<QPushButton>("btnAddFwd"), "1.1.1.1"); }},
      {"Delete key on a selection",
       [&] {
         auto* list = W<QListWidget>("lbAllowedIPs");
         list->item(1)->setSelected(true);
         QTest::keyClick(list, Qt::Key_Delete);
         EXPECT_EQ(Entries(list), (std::vector<QString>{"10.0.0.1"}));
       }},
      {"Delete Selected",
       [&] {
         W<QListWidget>("lbAllowedIPs")->item(0)->setSelected(true);
         W<QPushButton>("btnDelIP")->click();
         EXPECT_EQ(W<QListWidget>("lbAllowedIPs")->count(), 1);
       }},
      {"a stored script list", [&] { pages->ScriptEditor().btnMoveUp()->click(); }},
  };
  // Load before each action refills the pages and turns Save off, so each action is judged on its
  // own.
  for (const auto& [what, act] : actions) {
    SCOPED_TRACE(what);
    Load();
    ASSERT_FALSE(Save()->isEnabled());
    // The spy is created after the Load, so signals sent during the fill are not counted.
    QSignalSpy spy(pages.get(), &TSettingsPages::SaveSettingsEnabledChanged);
    act();
    EXPECT_TRUE(Save()->isEnabled());
    EXPECT_TRUE(pages->SaveSettingsEnabled());
    // Exactly one emission is expected even for actions that change several things, such as adding
    // through the dialog.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
  }

  // Deleting with nothing selected, by button or key, changes nothing.
  Load();
  // Nothing is selected in the tunnel list, so this delete has nothing to remove.
  W<QPushButton>("btnDelFwd")->click();
  W<QListWidget>("lbAllowedIPs")->clearSelection();
  QTest::keyClick(W<QListWidget>("lbAllowedIPs"), Qt::Key_Delete);
  EXPECT_EQ(W<QListWidget>("lbAllowedIPs")->count(), 2);
  // Neither delete changed anything, so Save stays off.
  EXPECT_FALSE(Save()->isEnabled());
  // A modified Delete key is not a delete.
  W<QListWidget>("lbAllowedIPs")->item(0)->setSelected(true);
  // With Shift held the Delete key is ignored even though a row is selected.
  QTest::keyClick(W<QListWidget>("lbAllowedIPs"), Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(W<QListWidget>("lbAllowedIPs")->count(), 2);
}

TEST_F(SettingsPagesTest, NetworkDialogOffersOneAddressOrANetwork) {
  Load();
  // The pages own one TNetDlg that is reused for every add, so its fields and mode carry over from
  // one opening to the next.
  TNetDlg& dlg = pages->NetDlg();
  AddAddressVia(W<QPushButton>("btnAddIP"), "172.16.0.9");

  // Opened again: single address chosen, its field keeps the last text, the network fields are empty
  // and disabled; choosing the network empties the single field.
  ClickAndAnswer<TNetDlg>(W<QPushButton>("btnAddIP"), [&](TNetDlg* shown) {
    // The dialog that opens is that same instance.
    EXPECT_EQ(shown, &dlg);
    EXPECT_TRUE(dlg.btnOk()->isEnabled());
    EXPECT_TRUE(dlg.rbSingle()->isChecked());
    EXPECT_TRUE(dlg.edIP()->isEnabled());
    EXPECT_EQ(dlg.edIP()->text(), "172.16.0.9");
    EXPECT_FALSE(dlg.edNet()->isEnabled());
    EXPECT_FALSE(dlg.edMask()->isEnabled());
    EXPECT_TRUE(dlg.edNet()->text().isEmpty());
    dlg.rbNetwork()->click();
    EXPECT_TRUE(dlg.edIP()->text().isEmpty());
    EXPECT_FALSE(dlg.edIP()->isEnabled());
    EXPECT_TRUE(dlg.edNet()->isEnabled());
    EXPECT_TRUE(dlg.edMask()->isEnabled());
    QTest::keyClicks(dlg.edNet(), "192.168.0.0");
    QTest::keyClicks(dlg.edMask(), "255.255.");
    // Rejecting after typing a partial network must add nothing.
    dlg.reject();
  });
  EXPECT_EQ(Entries(W<QListWidget>("lbAllowedIPs")), (std::vector<QString>{"172.16.0.9"}))
      << "cancel adds nothing";

  // Duplicates are allowed; a partly typed mask reads as complete.
  AddAddressVia(W<QPushButton>("btnAddIP"), "172.16.0.9");
  // The partial mask "255.255." is completed with zero octets and stored as 255.255.0.0.
  AddAddressVia(W<QPushButton>("btnAddIP"), {}, "192.168.0.0", "255.255.");
  EXPECT_EQ(Entries(W<QListWidget>("lbAllowedIPs")),
            (std::vector<QString>{"172.16.0.9", "172.16.0.9", "192.168.0.0/255.255.0.0"}));
}

TEST_F(SettingsPagesTest, BrowseButtonsPickPathsOnTheServer) {
  // DriveC is the local folder that the server presents as drive C:.
  WriteFile(server.DriveC() / "Keys" / "host.pem", "key");
  std::filesystem::create_directories(server.DriveC() / "Logs" / "2024");
  model::TSSHDConfig c;
  c.SetServerKeyFile("C:\\Keys\\old.pem");
  c.SetLogPath("C:\\Logs\\");
  ServerHolds(c);

  // Cancelled: nothing changes.
  W<QPushButton>("btnBrowseKey")->click();
  EXPECT_EQ(W<QLineEdit>("edKeyFile")->text(), "C:\\Keys\\old.pem");
  EXPECT_FALSE(Save()->isEnabled());

  // browseDriver acts in the remote browse dialog; the dialog must open in the key file's folder.
  ctx->browseDriver = [](TRemBrowseDlg& dlg) {
    EXPECT_EQ(dlg.CurrentPathText(), "C:\\Keys\\");
    OpenRow(dlg, "host.pem");
  };
  W<QPushButton>("btnBrowseKey")->click();
  // The cancelled browse also made a request, so this browse is the second one.
  ASSERT_EQ(ctx->requests.size(), 2u);
  EXPECT_FALSE(ctx->requests[1].CanSelectFolder);
  EXPECT_TRUE(ctx->requests[1].IncludeFiles);
  EXPECT_EQ(ctx->requests[1].BasePath, "C:\\Keys\\") << "the folder of the key file";
  EXPECT_EQ(ctx->requests[1].FileFilt, "*");
  EXPECT_EQ(W<QLineEdit>("edKeyFile")->text(), "C:\\Keys\\host.pem");
  EXPECT_TRUE(Save()->isEnabled());

  ctx->browseDriver = [](TRemBrowseDlg& dlg) {
    // Opening the 2024 folder and pressing OK selects the current folder, which comes back with a
    // trailing backslash.
    if (OpenRow(dlg, "2024")) dlg.btnOKClick();  // the current folder
  };
  W<QPushButton>("btnBrowseLog")->click();
  EXPECT_TRUE(ctx->requests[2].CanSelectFolder);
  EXPECT_FALSE(ctx->requests[2].IncludeFiles);
  EXPECT_EQ(ctx->requests[2].BasePath, "C:\\Logs\\");
  EXPECT_EQ(W<QLineEdit>("edLogPath")->text(), "C:\\Logs\\2024\\");

  Save()->click();
  const auto s = Stored();
  EXPECT_EQ(s->ServerKeyFile(), "C:\\Keys\\host.pem");
  EXPECT_EQ(s->LogPath(), "C:\\Logs\\2024\\");
  EXPECT_TRUE(ctx->messages.shown.empty());
}

TEST_F(SettingsPagesTest, EmptyTarpitReportsSuccess) {
  // A successful tarpit emptying shows one information message and does not drop the connection.
  Load();
  W<QPushButton>("btnEmptyTarpit")->click();
  ASSERT_EQ(ctx->messages.shown.size(), 1u);
  EXPECT_EQ(ctx->messages.shown[0].kind, TMessageKind::Information);
  EXPECT_EQ(ctx->messages.shown[0].text, "Tarpit was successfully emptied.");
  EXPECT_EQ(ctx->dropped, 0);
}

TEST_F(SettingsPagesTest, ServerGoneDropsTheConnection) {
  // The server is stopped once, and each button is tried in turn. A banner edit before each click
  // turns Save on, so the test can check that Save is still on after the failure.
  const std::vector<std::pair<const char*, const char*>> buttons = {{"save", "btnSaveOpt"},
                                                                    {"empty tarpit", "btnEmptyTarpit"},
                                                                    {"key file", "btnBrowseKey"},
                                                                    {"log path", "btnBrowseLog"}};
  Load();
  server.Stop();
  for (const auto& [what, button] : buttons) {
    SCOPED_TRACE(what);
    ctx->messages.shown.clear();
    ctx->dropped = 0;
    W<QLineEdit>("edBanner")->setText(QString::fromLatin1(what));
    ASSERT_TRUE(Save()->isEnabled());
    W<QPushButton>(button)->click();
    ASSERT_EQ(ctx->messages.shown.size(), 1u);
    EXPECT_EQ(ctx->messages.shown[0].kind, TMessageKind::Warning);
    EXPECT_EQ(ctx->messages.shown[0].text, kDropped);
    EXPECT_EQ(ctx->dropped, 1);
    EXPECT_TRUE(Save()->isEnabled()) << "nothing was uploaded";
  }
  // The save copied the controls into ctx->conf before sending, and the failed send does not undo
  // that copy.
  EXPECT_EQ(ctx->conf.Banner(), "save") << "the copied values stay in the local configuration";
}

TEST_F(SettingsPagesTest, NewServerKeyOutcomes) {
  // Covers a cancelled dialog, a successful generation with a backup of the old key, a key path
  // the server cannot write, and a refused call.
  WriteFile(server.DriveC() / "Keys" / "host.pem", "old key");
  model::TSSHDConfig c;
  c.SetServerKeyFile("C:\\Keys\\host.pem");
  ServerHolds(c);

  // Cancelled: the button needs the confirmation, and nothing is asked of the server.
  ClickAndAnswer<TNewKeyDlg>(W<QPushButton>("btnNewKey"), [](TNewKeyDlg* dlg) {
    EXPECT_EQ(dlg->windowTitle(), "Generate a New Server Key");
    EXPECT_EQ(dlg->cbKeySize()->currentText(), "2048 bit");
    EXPECT_FALSE(dlg->cbUnderstood()->isChecked());
    EXPECT_FALSE(dlg->btnGenerate()->isEnabled());
    dlg->cbUnderstood()->click();
    EXPECT_TRUE(dlg->btnGenerate()->isEnabled());
    dlg->cbUnderstood()->click();
    EXPECT_FALSE(dlg->btnGenerate()->isEnabled());
    dlg->reject();
  });
  EXPECT_TRUE(ctx->messages.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(server.DriveC() / "Keys" / "host.pem.bak"));

  GenerateKeyVia(W<QPushButton>("btnNewKey"), 0);
  ASSERT_EQ(ctx->messages.shown.size(), 1u);
  EXPECT_EQ(ctx->messages.shown[0].kind, TMessageKind::Information);
  EXPECT_EQ(ctx->messages.shown[0].text,
            "The new Server Key was generated and applied successfully. Old key file has been backed up as "
            "C:\\Keys\\host.pem.bak");
  // The backup file holds the old key's content.
  EXPECT_EQ(ReadFile(server.DriveC() / "Keys" / "host.pem.bak"), "old key");

  // A key file the server cannot write (no such drive) fails.
  model::TSSHDConfig noKey;
  // This configuration goes to the server through another session and the pages are not refilled,
  // so the failure comes from the server's stored key path and not from the field.
  noKey.SetServerKeyFile("Z:\\host.pem");
  AdminClient admin(server.Port());
  admin.Funx().SetConf(noKey.AsXML());
  ctx->messages.shown.clear();
  GenerateKeyVia(W<QPushButton>("btnNewKey"), 0);
  ASSERT_EQ(ctx->messages.shown.size(), 1u);
  EXPECT_EQ(ctx->messages.shown[0].kind, TMessageKind::Error);
  EXPECT_EQ(ctx->messages.shown[0].text, "Wardmere was unable to generate a new Server Key.");

  // A refused call shows the server's own text and leaves the console connected.
  ASSERT_TRUE(ctx->funx.Logout());
  ctx->messages.shown.clear();
  GenerateKeyVia(W<QPushButton>("btnNewKey"), 0);
  ASSERT_EQ(ctx->messages.shown.size(), 1u);
  EXPECT_EQ(ctx->messages.shown[0].kind, TMessageKind::Error);
  EXPECT_NE(ctx->messages.shown[0].text.indexOf("NewSrvKey"), -1)
      << ctx->messages.shown[0].text.toStdString();
  EXPECT_EQ(ctx->dropped, 0);
}

// Answers no real server gives: a key result other than 0 and 1, and a read-back whose index list is
// not a list of positions.
TEST(SettingsPagesScriptedServer, UnusualAnswersAreHandled) {
  // ScriptServer answers each call with a value scripted by the test, and it accepts the login
  // whose hash is the MD5 of the empty password.
  mgmt::test::ScriptServer server;
  server.AcceptLogin(mgmt::MD5Hex(""));
  TestContext ctx(server.Port());
  ASSERT_TRUE(ctx.Login());
  TSettingsPages pages(ctx);
  pages.FillSettingsPages();

  // A result of 2 is treated as neither success nor failure, so no message appears. The Bits
  // parameter equals the chosen row, 1.
  server.Answer("NewSrvKey", mgmt::RtcValue::Integer(2));
  GenerateKeyVia(Find<QPushButton>(&pages, "btnNewKey"), 1);
  EXPECT_TRUE(ctx.messages.shown.empty());
  EXPECT_EQ(server.Calls().back().call.Find("Bits")->AsInteger(), 1);

  // The tarpit's Boolean is not examined: a false answer still reports success.
  server.Answer("emptytarpit", mgmt::RtcValue::Boolean(false));
  Find<QPushButton>(&pages, "btnEmptyTarpit")->click();
  ASSERT_EQ(ctx.messages.shown.size(), 1u);
  EXPECT_EQ(ctx.messages.shown[0].text, "Tarpit was successfully emptied.");
  ctx.messages.shown.clear();

  // No item checked is an empty list, which the document leaves out; a read-back whose index list is
  // not a list of positions is a failed exchange.
  model::TSSHDConfig nonsense;
  nonsense.SetMacList("0,banana");
  // GetConf returns XML whose MacList "0,banana" cannot be shown, so the read-back after the save
  // counts as a failed exchange.
  server.Answer("SetConf", mgmt::RtcValue::Boolean(false));  // not examined
  server.Answer("GetConf", mgmt::RtcValue::ByteString(platform::Utf8ToAnsi(nonsense.AsXML())));
  // With no auth row checked, the list is empty and its element is left out of the sent XML, while
  // the SFTP version list is included.
  SetChecked(Find<QListWidget>(&pages, "cblAuth"), {});
  SetChecked(Find<QListWidget>(&pages, "cblSFTPVer"), {3, 4, 6});
  Find<QPushButton>(&pages, "btnSaveOpt")->click();
  ASSERT_EQ(ctx.messages.shown.size(), 1u);
  EXPECT_EQ(ctx.messages.shown[0].text, kDropped);
  EXPECT_EQ(ctx.dropped, 1);
  const auto calls = server.Calls();
  const auto sent =
      std::find_if(calls.begin(), calls.end(), [](const auto& r) { return r.call.Name() == "SetConf"; });
  ASSERT_NE(sent, calls.end());
  // The ConfXML parameter travels as an ANSI byte string, so it is converted back to UTF-8 before
  // searching it.
  const std::string xml = platform::AnsiToUtf8(sent->call.Find("ConfXML")->AsByteString());
  EXPECT_NE(xml.find("<SFTPVerList>3,4,6</SFTPVerList>"), std::string::npos);
  EXPECT_EQ(xml.find("<AuthList>"), std::string::npos);

  // A read-back that does not read leaves the local configuration as the controls made it, not half
  // overwritten by the elements before the broken one.
  server.Answer("GetConf",
                mgmt::RtcValue::ByteString(platform::Utf8ToAnsi(
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<SSHDConfig>\r\n\t<Banner>theirs</Banner>"
                    "\r\n\t<MaxConn>lots</MaxConn>\r\n</SSHDConfig>\r\n")));
  ctx.messages.shown.clear();
  Find<QLineEdit>(&pages, "edBanner")->setText("mine");
  Find<QPushButton>(&pages, "btnSaveOpt")->click();
  ASSERT_EQ(ctx.messages.shown.size(), 1u);
  EXPECT_EQ(ctx.messages.shown[0].text, kDropped);
  // The banner "theirs" from before the broken element is not kept.
  EXPECT_EQ(ctx.conf.Banner(), "mine");
}

// Answers of the wrong kind to the page's own calls: saving and emptying the tarpit drop the connection;
// a new key that gets no integer shows the call's error and stays connected.
TEST(SettingsPagesScriptedServer, GarbageAnswersToThePagesCalls) {
  using mgmt::RtcValue;
  // Four answers of the wrong kind: null, an exception, a byte string and an integer. Each one
  // gets a fresh scripted server and fresh pages.
  const RtcValue garbage[] = {RtcValue::Null(), RtcValue::Exception("boom"), RtcValue::ByteString({"0"}),
                              RtcValue::Integer(7)};
  for (const RtcValue& answer : garbage) {
    SCOPED_TRACE(static_cast<int>(answer.Kind()));
    mgmt::test::ScriptServer server;
    server.AcceptLogin(mgmt::MD5Hex(""));
    TestContext ctx(server.Port());
    ASSERT_TRUE(ctx.Login());
    TSettingsPages pages(ctx);
    pages.FillSettingsPages();

    server.Answer("SetConf", answer);
    server.Answer("emptytarpit", answer);
    server.Answer("NewSrvKey", answer);
    Find<QLineEdit>(&pages, "edBanner")->setText("mine");
    Find<QPushButton>(&pages, "btnSaveOpt")->click();
    Find<QPushButton>(&pages, "btnEmptyTarpit")->click();
    // The save and the tarpit call each show the drop message once, so two drops are counted.
    ASSERT_EQ(ctx.messages.shown.size(), 2u);
    EXPECT_EQ(ctx.messages.shown[0].text, kDropped);
    EXPECT_EQ(ctx.messages.shown[1].text, kDropped);
    EXPECT_EQ(ctx.dropped, 2);
    // Save stays on and the local banner keeps the typed text, because nothing is known to be
    // stored.
    EXPECT_TRUE(Find<QPushButton>(&pages, "btnSaveOpt")->isEnabled());
    EXPECT_EQ(ctx.conf.Banner(), "mine");

    if (answer.Kind() == mgmt::RtcKind::Integer) continue;  // a key result, not garbage, for NewSrvKey
    ctx.messages.shown.clear();
    GenerateKeyVia(Find<QPushButton>(&pages, "btnNewKey"), 2);
    ASSERT_EQ(ctx.messages.shown.size(), 1u);
    EXPECT_EQ(ctx.messages.shown[0].kind, TMessageKind::Error);
    // An exception answer's text appears in the message; for any other answer the message starts
    // with the call name.
    if (answer.Kind() == mgmt::RtcKind::Exception) {
      EXPECT_NE(ctx.messages.shown[0].text.indexOf("boom"), -1) << ctx.messages.shown[0].text.toStdString();
    } else {
      EXPECT_TRUE(ctx.messages.shown[0].text.startsWith("NewSrvKey"))
          << ctx.messages.shown[0].text.toStdString();
    }
    // Key failures do not drop the connection, so the count stays at the two earlier drops.
    EXPECT_EQ(ctx.dropped, 2);
  }
}

// Index lists that cannot be shown stop the fill before any control changes.
TEST(SettingsPagesFill, IndexListsHoldingNonsenseLeaveThePagesAsTheyWere) {
  // Port 1 with no login: only ctx.conf is read by the fill. Its defaults check some MAC rows,
  // which the assertion below relies on.
  TestContext ctx(1);
  TSettingsPages pages(ctx);
  pages.FillSettingsPages();
  auto* macs = Find<QListWidget>(&pages, "cblMac");
  const std::vector<int> before = Checked(macs);
  ASSERT_FALSE(before.empty());

  // The cases are positions past the last row (7 versions, 99 MACs, 31 ciphers), a negative
  // number, letters, an empty entry between commas, a fraction, a number beyond int, digits
  // followed by a letter, and a trailing comma after blanks.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SFTPVerList", "7"},  {"SFTPVerList", "-1"}, {"AuthList", "x"},    {"AuthList", "0,,1"},
      {"MacList", "0,1,99"}, {"MacList", "1.5"},    {"CryptoList", "31"}, {"CryptoList", "99999999999999"},
      {"CryptoList", "3x"},  {"MacList", "0, 1 ,"},
  };
  for (const auto& [prop, text] : cases) {
    SCOPED_TRACE(prop + "=" + text);
    model::TSSHDConfig fresh;
    // Resetting from a default XML each time makes the single property under test the only bad
    // value.
    ctx.conf.SetFromXML(fresh.AsXML());
    ctx.conf.SetBanner("should not be shown");
    if (prop == "SFTPVerList") ctx.conf.SetSFTPVerList(text);
    if (prop == "AuthList") ctx.conf.SetAuthList(text);
    if (prop == "MacList") ctx.conf.SetMacList(text);
    if (prop == "CryptoList") ctx.conf.SetCryptoList(text);
    // SettingsError is thrown, and the MAC checks and the banner must be untouched, so every index
    // list is checked before any control is set.
    EXPECT_THROW(pages.FillSettingsPages(), SettingsError);
    EXPECT_EQ(Checked(macs), before);
    EXPECT_NE(Find<QLineEdit>(&pages, "edBanner")->text(), "should not be shown");
  }
  // Blanks around entries are separators, not errors; so they are in the address lists.
  ctx.conf.SetMacList(" 2 , 3 ");
  ctx.conf.SetAllowedIPs(" 1.2.3.4  5.6.7.8,9.9.9.9/255.0.0.0 ");
  pages.FillSettingsPages();
  EXPECT_EQ(Checked(macs), (std::vector<int>{2, 3}));
  EXPECT_EQ(Entries(Find<QListWidget>(&pages, "lbAllowedIPs")),
            (std::vector<QString>{"1.2.3.4", "5.6.7.8", "9.9.9.9/255.0.0.0"}));
}

// What cannot be typed into the fields: numbers beyond a spin's range, addresses that are not IPv4.
TEST(SettingsPagesInput, ValuesOutsideAControlsRangeCannotBeTyped) {
  TestContext ctx(1);
  TSettingsPages pages(ctx);
  pages.FillSettingsPages();
  pages.show();

  // A keystroke that would take the value out of range is refused. "2147483648" loses its last
  // digit because it passes INT32_MAX, giving 214748364. "70000" keeps 7000, and in "-5" the minus
  // sign is refused, leaving 5.
  const struct {
    const char* spin;
    const char* typed;
    int expected;
  } spins[] = {{"seMaxConn", "99999999999", 999999999},
               {"sePort", "70000", 7000},
               {"seMaxTries", "-5", 5},
               {"seTarpitDelay", "2147483648", 214748364}};
  for (const auto& c : spins) {
    SCOPED_TRACE(c.spin);
    auto* s = Find<QSpinBox>(&pages, c.spin);
    s->selectAll();
    QTest::keyClicks(s, c.typed);
    // interpretText commits the typed text to value() before it is read.
    s->interpretText();
    EXPECT_EQ(s->value(), c.expected);
  }
  auto* delay = Find<QDoubleSpinBox>(&pages, "seConnDelay");
  delay->selectAll();
  QTest::keyClicks(delay, "121");
  delay->interpretText();
  // Typing 121 must not give a value above 120.
  EXPECT_LE(delay->value(), 120.0);

  // For each input: what is typed, what the edit shows, and the address it yields. Digits that
  // would make an octet exceed 255 are refused, a fifth group is refused, and letters are refused.
  // Missing or empty octets read as 0, so "10.1." yields 10.1.0.0.
  const struct {
    const char* typed;
    const char* text;
    const char* address;
  } addresses[] = {{"256.1.1.1", "25.1.1.1", "25.1.1.1"},
                   {"1.2.3.4.5", "1.2.3.45", "1.2.3.45"},
                   {"abc", "", ""},
                   {"10.1.", "10.1.", "10.1.0.0"},
                   {"1..2", "1..2", "1.0.2.0"},
                   {"0.0.0.0", "0.0.0.0", "0.0.0.0"}};
  auto* ip = Find<TIPv4Edit>(&pages, "edBindIP");
  for (const auto& c : addresses) {
    SCOPED_TRACE(c.typed);
    ip->clear();
    QTest::keyClicks(ip, c.typed);
    EXPECT_EQ(ip->text(), c.text);
    EXPECT_EQ(ip->AddressText(), c.address);
  }
  // A value the configuration holds is shown and sent back as it is, even when it is no address.
  ip->SetAddressText("::1");
  EXPECT_EQ(ip->AddressText(), "::1");
}

}  // namespace
}  // namespace ward::console::test
