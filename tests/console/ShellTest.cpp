// The main window: connect, disconnect, recent servers, placement and the way it waits for calls,
// against the real ward-devserver (and, for answers no real server gives, a scripted endpoint).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <mutex>
#include <optional>
#include <thread>

#include "ConsoleTestSupport.h"
#include "console/shell/Ribbon.h"
#include "console/shell/UMain.h"
#include "console/shell/uAdminConnect.h"
#include "gui/Accessibility.h"
#include "mgmt/Endpoint.h"
#include "model/UConfig3.h"
#include "model/UUserList.h"
#include "platform/Version.h"
#include "tests/mgmt/ScriptServer.h"

namespace ward::console::test {
namespace {

using gui::testing::RecordingMessages;
using gui::testing::TMessageKind;

// The one warning every failed connect attempt in these tests expects, whatever the cause: a
// refused port, a broken answer, a server that dies mid-call or a port text out of range.
const QString kCannotConnect = QStringLiteral("Cannot connect to specified server.");

// Checks the whole disconnected state of the window: only the Main tab shown, no notebook, Connect
// enabled and Disconnect not, and no server version held. Every path that must end disconnected is
// checked through it, so a partial teardown fails here.
void ExpectDisconnectedLook(TMainForm& f) {
  EXPECT_FALSE(f.Connected());
  EXPECT_EQ(f.Indicator(), TIndicator::Off);
  EXPECT_EQ(f.StatusText(), "Ready...");
  EXPECT_TRUE(f.Ribbon()->IsTabVisible(TMainForm::kTabMain));
  EXPECT_FALSE(f.Ribbon()->IsTabVisible(TMainForm::kTabUsers));
  EXPECT_FALSE(f.Ribbon()->IsTabVisible(TMainForm::kTabMonitoring));
  EXPECT_FALSE(f.NotebookVisible());
  EXPECT_TRUE(f.btnCheckUpdates->isHidden());
  EXPECT_TRUE(f.actConnect->isEnabled());
  EXPECT_FALSE(f.actDisconnect->isEnabled());
  EXPECT_TRUE(f.CurSrvVer.empty());
}

// The connected counterpart: Users and Monitoring tabs shown, the settings page current with its
// action checked, and nothing to save yet, since a fresh download has no edits. The indicator is
// left to each test because a version mismatch shows Yellow instead of Green.
void ExpectConnectedLook(TMainForm& f) {
  EXPECT_TRUE(f.Connected());
  EXPECT_TRUE(f.Ribbon()->IsTabVisible(TMainForm::kTabUsers));
  EXPECT_TRUE(f.Ribbon()->IsTabVisible(TMainForm::kTabMonitoring));
  EXPECT_TRUE(f.NotebookVisible());
  EXPECT_EQ(f.NotebookPage(), TMainForm::kPageSettings);
  EXPECT_TRUE(f.actConfiguration->isChecked());
  EXPECT_FALSE(f.btnCheckUpdates->isHidden());
  EXPECT_FALSE(f.actConnect->isEnabled());
  EXPECT_TRUE(f.actDisconnect->isEnabled());
  EXPECT_FALSE(f.SaveSettingsEnabled());
}

// Stores a configuration on the server through a session of its own.
void StoreConf(DevServer& server, const std::function<void(model::TSSHDConfig&)>& edit,
               const std::string& password = "") {
  // The lambda edits a copy read from the server, so every field it leaves alone is written back
  // as the server had it; the session is not the form's, so the form's own login state is
  // untouched.
  auto admin = server.Admin(password);
  model::TSSHDConfig conf;
  conf.SetFromXML(admin->GetConf());
  edit(conf);
  admin->SetConf(conf.AsXML());
}

// Reads the banner through a fresh session, so a test sees what the server stored rather than what
// the form holds in memory.
std::string ServerBanner(DevServer& server, const std::string& password = "") {
  model::TSSHDConfig conf;
  conf.SetFromXML(server.Admin(password)->GetConf());
  return conf.Banner();
}

class Shell : public ::testing::Test {
 protected:
  // The server runs before the form is built, and each test gets a new form that records its
  // messages in msgs.
  void SetUp() override {
    server.Start();
    form = std::make_unique<TMainForm>(&msgs);
  }
  // Always the loopback host; a default QString means an empty password.
  void Connect(DevServer& s, const QString& password = QString()) {
    form->ConnectToServer(password, s.PortText(), "127.0.0.1");
  }
  // Looks up a page editor by object name; findChild returns null when no child has that name, so
  // a renamed editor crashes the test at the dereference.
  QLineEdit* Edit(const char* name) { return form->findChild<QLineEdit*>(QString::fromLatin1(name)); }

  // Declared first, so it is built before the server and the form and torn down after them;
  // StartsDisconnected expects the form's ConfPath to equal its Common().
  IsolatedMachine machine;
  DevServer server;
  RecordingMessages msgs;
  // Members are destroyed in reverse order, so the form goes before the messages and the server.
  std::unique_ptr<TMainForm> form;
};

TEST_F(Shell, StartsDisconnected) {
  ExpectDisconnectedLook(*form);
  EXPECT_EQ(form->windowTitle(), "Wardmere Management Console");
  EXPECT_EQ(form->minimumSize(), QSize(740, 590));
  EXPECT_EQ(form->ConfPath, machine.Common());
  ASSERT_EQ(form->Ribbon()->TabCount(), 3);
  EXPECT_EQ(gui::ShownText(form->Ribbon()->TabCaption(0)), "Main");
  EXPECT_EQ(gui::ShownText(form->Ribbon()->TabCaption(1)), "Users");
  EXPECT_EQ(gui::ShownText(form->Ribbon()->TabCaption(2)), "Monitoring");
}

// All cases run one after another in the same form: three refused logins must each leave it
// disconnected before the right password connects. The trailing-space case shows the password is
// hashed as typed, not trimmed.
TEST_F(Shell, ConnectsWithTheRightPasswordOnlyAndDisconnects) {
  StoreConf(server, [](model::TSSHDConfig& c) { c.SetAdminPassHash(mgmt::MD5Hex("s3cret")); });
  const QString authFailed = QStringLiteral("Authentication unsuccessful, disconnected");
  struct Case {
    const char* password;
    bool connects;
  } cases[] = {{"wrong", false}, {"", false}, {"s3cret ", false}, {"s3cret", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    // Cleared each round so the size check counts only this attempt's messages.
    msgs.shown.clear();
    Connect(server, QString::fromUtf8(c.password));
    if (!c.connects) {
      ASSERT_EQ(msgs.shown.size(), 1u);
      EXPECT_EQ(msgs.shown[0].text, authFailed);
      ExpectDisconnectedLook(*form);
      continue;
    }
    EXPECT_TRUE(msgs.shown.empty());
    ExpectConnectedLook(*form);
    // The dev server reports the same program version as the console, so both versions in the
    // status line are this one.
    const std::string v = platform::ProgramVersion();
    EXPECT_EQ(form->StatusText().toStdString(),
              "Connected to 127.0.0.1 [server version " + v + "; console version " + v + "]");
    EXPECT_EQ(form->Indicator(), TIndicator::Green);
    EXPECT_EQ(form->CurSrvVer, v);
  }

  // The form is still connected from the last case; with no edits the disconnect asks nothing.
  form->actDisconnect->trigger();
  EXPECT_TRUE(msgs.shown.empty());
  ExpectDisconnectedLook(*form);
  // The server ended the session: a call on it is refused.
  EXPECT_THROW(form->Funx().GetConf(), mgmt::MgmtError);
}

TEST_F(Shell, ServerNotRunning) {
  // Stopped before connecting, so nothing listens on the port and the attempt fails at once.
  server.Stop();
  Connect(server, QString());
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].kind, TMessageKind::Warning);
  EXPECT_EQ(msgs.shown[0].text, kCannotConnect);
  ExpectDisconnectedLook(*form);
}

TEST_F(Shell, OtherServerVersionWarnsAndStaysConnectedInYellow) {
  DevServer older;
  // The version argument makes the dev server report an older version; the mismatch warns once but
  // keeps the connection.
  older.Start({"--version", "5.3.4.0"});
  Connect(older);
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].kind, TMessageKind::Warning);
  EXPECT_EQ(msgs.shown[0].text,
            "The version of the Wardmere server you're connected to doesn't match the version of this "
            "Management Console. It is strongly recommended to use matching versions in order to avoid "
            "data loss.");
  ExpectConnectedLook(*form);
  EXPECT_EQ(form->Indicator(), TIndicator::Yellow);
  EXPECT_EQ(form->CurSrvVer, "5.3.4.0");
  EXPECT_TRUE(form->StatusText().contains("[server version 5.3.4.0; console version "));
  // What the server sends is shown as it is, never read as markup.
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("stText"))->textFormat(), Qt::PlainText);
}

TEST_F(Shell, BlankUsersFoldersAndKeysAreDroppedOnConnect) {
  // A real public key for the key that must stay.
  TempDir keyDir;
  const std::string keyFile = (keyDir.path / "k").string();
  // A throwaway RSA key with an empty passphrase, written into the temporary folder.
  ASSERT_EQ(RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", keyFile}), 0);
  // Trailing line breaks are stripped in the next line so the key is a single line, which is what
  // the key list item stores below.
  std::string pub = ReadFile(keyFile + ".pub");
  while (!pub.empty() && (pub.back() == '\n' || pub.back() == '\r')) pub.pop_back();

  // Seeds the server with blank entries: of five users only alice and bob have visible characters
  // in their names, and alice has three folders and three keys of which exactly one each is
  // non-blank.
  model::TSSHUserCfg users;
  auto addUser = [&](const std::string& name) -> model::TSSHUserCollectionItem& {
    auto& u = users.Users()->Add();
    u.SetUsername(name);
    return u;
  };
  auto& alice = addUser("alice");
  alice.VirtualFolders()->Add().SetVirtualDir(" \t ");
  alice.VirtualFolders()->Add().SetVirtualDir("/data");
  alice.VirtualFolders()->Add().SetVirtualDir("");
  alice.PubKeys()->Add().SetKeyName("empty");
  // SetPubKey takes a list of lines; here the whole key is the one line.
  alice.PubKeys()->Add().SetPubKey(std::vector<std::string>{pub});
  alice.PubKeys()->Items(1).SetKeyName("real");
  // A key made only of whitespace lines must count as blank, just like the key above with no lines
  // at all.
  alice.PubKeys()->Add().SetPubKey(std::vector<std::string>{" ", "\t", ""});
  alice.PubKeys()->Items(2).SetKeyName("blank lines");
  addUser("   ");
  addUser("\t\r\n ");  // the control characters a document can carry
  addUser("bob");
  addUser("");
  auto admin = server.Admin();
  // Stored straight on the server, bypassing the form, so any dropping seen later is done by the
  // connect download.
  ASSERT_TRUE(admin->SetUsers(users.AsXML()));

  Connect(server);
  ExpectConnectedLook(*form);
  const auto* got = form->UCfg().Users();
  // Expected after connect: five users become two, three folders one and three keys one, the
  // survivors in their original order.
  ASSERT_EQ(got->Count(), 2);
  EXPECT_EQ(got->Items(0).Username(), "alice");
  EXPECT_EQ(got->Items(1).Username(), "bob");
  ASSERT_EQ(got->Items(0).VirtualFolders()->Count(), 1);
  EXPECT_EQ(got->Items(0).VirtualFolders()->Items(0).VirtualDir(), "/data");
  ASSERT_EQ(got->Items(0).PubKeys()->Count(), 1);
  EXPECT_EQ(got->Items(0).PubKeys()->Items(0).KeyName(), "real");
}

TEST_F(Shell, SecondServerShowsNoneOfTheFirstServersValues) {
  StoreConf(server, [](model::TSSHDConfig& c) {
    c.SetBanner("first server banner");
    c.SetSMTPHost("mail.first.example");
  });
  model::TSSHUserCfg users;
  users.Users()->Add().SetUsername("alice");
  ASSERT_TRUE(server.Admin()->SetUsers(users.AsXML()));

  // A second dev server of its own, on a different port, whose configuration was never written to.
  DevServer second;
  second.Start();
  // A default-built configuration holds the values an unwritten server has; the second server's
  // values are compared against it.
  const model::TSSHDConfig defaults;

  Connect(server);
  ASSERT_TRUE(form->Connected());
  // The first server's banner has reached the page editor, so the test below can show it does not
  // linger there.
  EXPECT_EQ(Edit("edBanner")->text(), "first server banner");
  EXPECT_EQ(form->UCfg().Users()->Count(), 1);

  // Chosen while connected: no logout of the first server, a fresh start for the second.
  Connect(second);
  ASSERT_TRUE(form->Connected());
  EXPECT_TRUE(msgs.shown.empty());
  // Both the model and the editors on the page are checked, each for the banner and the mail host.
  EXPECT_EQ(form->Conf().Banner(), defaults.Banner());
  EXPECT_EQ(form->Conf().SMTPHost(), defaults.SMTPHost());
  EXPECT_EQ(form->UCfg().Users()->Count(), 0);
  EXPECT_EQ(Edit("edBanner")->text().toStdString(), defaults.Banner());
  EXPECT_EQ(Edit("edSMTPHost")->text().toStdString(), defaults.SMTPHost());
  // find returning 0 means the status line starts with this prefix.
  EXPECT_EQ(form->StatusText().toStdString().find("Connected to 127.0.0.1"), 0u);
}

TEST_F(Shell, FailedLoginWhileShowingAServerLeavesNoConnectedLook) {
  DevServer locked;
  locked.Start();
  // locked only accepts a different password from the one the test sends.
  StoreConf(locked, [](model::TSSHDConfig& c) { c.SetAdminPassHash(mgmt::MD5Hex("other")); });
  Connect(server);
  ASSERT_TRUE(form->Connected());
  // The first server's session is dropped by the new attempt, so its pages must not stay on screen.
  Connect(locked, QStringLiteral("wrong"));
  // Exactly one message: the refused login, with nothing about the first server's session.
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "Authentication unsuccessful, disconnected");
  ExpectDisconnectedLook(*form);
}

TEST_F(Shell, DisconnectAsksAboutUnsavedSettings) {
  const QString question = QStringLiteral(
      "You have changed the server configuration but you have not saved it, do you want to save before "
      "closing connection?");
  // Yes saves and No discards; Yes with the two new-password entries differing refuses the save
  // with a warning, leaves the banner as it was, and still disconnects.
  struct Case {
    bool yes;
    bool mismatchedPasswords;
    std::string bannerAfter;
    QString warning;
  } cases[] = {
      {true, false, "saved on the way out", QString()},
      {false, false, "original", QString()},
      {true, true, "original",
       QStringLiteral(
           "Passwords are not equal, please make sure to type the same password twice if you wish to "
           "change it.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yes ? (c.mismatchedPasswords ? "yes, passwords differ" : "yes") : "no");
    // Reset each round, since the first case stores a new banner.
    StoreConf(server, [](model::TSSHDConfig& conf) { conf.SetBanner("original"); });
    msgs.shown.clear();
    Connect(server);
    ASSERT_TRUE(form->Connected());
    Edit("edBanner")->setText("saved on the way out");
    // Only the second entry is filled, so the two password entries differ.
    if (c.mismatchedPasswords) Edit("edNewPass2")->setText("typed only once");
    // The edit enables saving, and that is what makes the disconnect ask the question.
    ASSERT_TRUE(form->SaveSettingsEnabled());

    // QueueAnswer supplies the reply to the next confirmation; the question is recorded before any
    // warning, hence shown[0].
    msgs.QueueAnswer(c.yes);
    form->actDisconnect->trigger();
    ASSERT_GE(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].kind, TMessageKind::Confirm);
    EXPECT_EQ(msgs.shown[0].text, question);
    // Texts gives only the messages of the given kind, so the confirmation itself is not among
    // them.
    const auto warnings = Texts(msgs, TMessageKind::Warning);
    if (c.warning.isEmpty()) {
      EXPECT_TRUE(warnings.empty());
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0], c.warning);
    }
    // Every case ends disconnected, including the one whose save is refused.
    ExpectDisconnectedLook(*form);
    EXPECT_EQ(ServerBanner(server), c.bannerAfter);
  }
}

TEST_F(Shell, NothingToAskWithoutChanges) {
  Connect(server);
  form->actDisconnect->trigger();
  EXPECT_TRUE(msgs.shown.empty());  // a question would fail the test: none is queued
  ExpectDisconnectedLook(*form);
}

TEST_F(Shell, ServerGoneBeforeLogout) {
  Connect(server);
  ASSERT_TRUE(form->Connected());
  // Stopped while the form still holds the session; the logout fails with its own message, yet the
  // window must end disconnected.
  server.Stop();
  form->actDisconnect->trigger();
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "Error while logging out from server.");
  ExpectDisconnectedLook(*form);
}

TEST_F(Shell, ConfigurationWithNonsenseIndexListCannotConnect) {
  // A version list with a non-number in it; StoreConf ignores the result of SetConf, and the
  // connect that reads it back must fail with the general message.
  StoreConf(server, [](model::TSSHDConfig& c) { c.SetSFTPVerList("3,banana,99"); });
  Connect(server);
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, kCannotConnect);
  ExpectDisconnectedLook(*form);
}

// Answers a real server never gives, after a successful login.
TEST_F(Shell, GarbageAnswersWhileDownloadingEndDisconnected) {
  // Default-built documents serve as well-formed answers for each function a case leaves alone.
  const std::string goodConf = model::TSSHDConfig().AsXML();
  const std::string goodUsers = model::TSSHUserCfg().AsXML();
  using mgmt::RtcValue;
  using Script = std::function<std::optional<RtcValue>(const std::string& function)>;
  // Builds a script that answers exactly one function by name and returns nullopt for every other,
  // so the handler falls back to the good answers.
  auto answerTo = [](const char* function, RtcValue value) -> Script {
    return [function, value](const std::string& f) -> std::optional<RtcValue> {
      if (f == function) return value;
      return std::nullopt;
    };
  };
  // Each case breaks one step of the connect sequence Login, GetConf, GetUsers, GetVersion, one
  // step per case.
  struct Case {
    const char* name;
    Script answer;
  } cases[] = {
      {"login as an integer", answerTo("Login", RtcValue::Integer(1))},
      {"login as text", answerTo("Login", RtcValue::ByteString({"true"}))},
      {"login as null", answerTo("Login", RtcValue::Null())},
      {"configuration as an integer", answerTo("GetConf", RtcValue::Integer(5))},
      {"configuration that is not XML",
       answerTo("GetConf", RtcValue::ByteString({"<SSHDConfig><Port>not closed"}))},
      {"users as an exception", answerTo("GetUsers", RtcValue::Exception("boom"))},
      {"users as null", answerTo("GetUsers", RtcValue::Null())},
      {"version as a Boolean", answerTo("GetVersion", RtcValue::Boolean(true))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler and the test read and write seen from different threads, hence the lock.
    std::mutex seenLock;
    std::vector<std::string> seen;
    mgmt::Endpoint fake([&](mgmt::Session&, const mgmt::RtcCall& call) -> RtcValue {
      const std::string& f = call.Name();
      {
        std::lock_guard lk(seenLock);
        seen.push_back(f);
      }
      if (auto scripted = c.answer(f)) return *scripted;
      if (f == "Login") return RtcValue::Boolean(true);
      if (f == "GetConf") return RtcValue::ByteString({goodConf});
      if (f == "GetUsers") return RtcValue::ByteString({goodUsers});
      if (f == "GetVersion") return RtcValue::ByteString({platform::ProgramVersion()});
      return RtcValue::Boolean(true);
    });
    // Port 0 lets the system choose a free port; Bind returns the one taken.
    const int port = fake.Bind("127.0.0.1", 0);
    fake.Start();
    msgs.shown.clear();
    form->ConnectToServer(QString(), std::to_string(port), "127.0.0.1");
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, kCannotConnect);
    ExpectDisconnectedLook(*form);
    // Stopped before seen is counted, so the handler no longer writes into it.
    fake.Stop();
    // No Logout follows a broken answer, even in the cases where Login had already succeeded.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Logout"), 0);
  }
}

// The window keeps handling window events while a call is awaited; a close asked for then must not log
// out in the middle of the connect sequence, but closes the window once the sequence is over.
TEST_F(Shell, CloseDuringACallWaitsForIt) {
  using mgmt::RtcValue;
  // A plain pointer for the handler, which runs off the test thread and posts to the form.
  TMainForm* f = form.get();
  std::mutex seenLock;
  std::vector<std::string> seen;
  mgmt::Endpoint fake([&](mgmt::Session&, const mgmt::RtcCall& call) -> RtcValue {
    const std::string& name = call.Name();
    {
      std::lock_guard lk(seenLock);
      seen.push_back(name);
    }
    if (name == "GetConf") return RtcValue::ByteString({model::TSSHDConfig().AsXML()});
    if (name == "GetUsers") {
      // The close is posted while GetUsers is still unanswered, and the 200 ms sleep keeps the
      // form waiting for this call while the close is pending.
      QCoreApplication::postEvent(f, new QCloseEvent());
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return RtcValue::ByteString({model::TSSHUserCfg().AsXML()});
    }
    if (name == "GetVersion") return RtcValue::ByteString({platform::ProgramVersion()});
    return RtcValue::Boolean(true);
  });
  const int port = fake.Bind("127.0.0.1", 0);
  fake.Start();
  // Shown so that isVisible tells whether the close took effect.
  form->show();
  form->ConnectToServer(QString(), std::to_string(port), "127.0.0.1");
  EXPECT_TRUE(msgs.shown.empty());
  // A five-second limit keeps the loop from spinning forever if the close is never carried out.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (form->isVisible() && std::chrono::steady_clock::now() < end)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(msgs.shown.empty());
  ExpectDisconnectedLook(*form);
  fake.Stop();
  // The full sequence ran in order and Logout came only after GetVersion, so the close waited for
  // the sequence to end.
  EXPECT_EQ(seen, (std::vector<std::string>{"Login", "GetConf", "GetUsers", "GetVersion", "Logout"}));
}

// Something on the port that is no management server: it answers every connection with plain bytes.
TEST_F(Shell, NoManagementServerOnThePort) {
  // A plain listening socket on loopback; with port 0 in addr the system picks a free port.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  // Reads back into addr the port the system picked.
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  // Accepts every connection, writes one fixed reply that is not the management protocol and
  // closes it; the loop ends when accept fails.
  std::thread garbage([listener] {
    for (;;) {
      const int c = accept(listener, nullptr, nullptr);
      if (c < 0) return;
      const char junk[] = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n\x01\x02\x03\x04\x05";
      // sizeof junk - 1 leaves out the terminating NUL.
      [[maybe_unused]] const ssize_t sent = write(c, junk, sizeof junk - 1);
      close(c);
    }
  });
  form->ConnectToServer(QString(), std::to_string(ntohs(addr.sin_port)), "127.0.0.1");
  // Shutting down and closing the listener makes the blocked accept fail, so the thread returns
  // and join does not hang.
  shutdown(listener, SHUT_RDWR);
  close(listener);
  garbage.join();
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, kCannotConnect);
  ExpectDisconnectedLook(*form);
}

// A server process that dies while it answers one function: the connection ends without an answer.
class DyingServer {
 public:
  // The child process runs an endpoint that calls _exit when the named function arrives, so that
  // call never gets an answer; a pipe carries the chosen port from the child to the parent.
  explicit DyingServer(const std::string& dieOn) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(fds[0]);
      using mgmt::RtcValue;
      mgmt::Endpoint ep([dieOn](mgmt::Session&, const mgmt::RtcCall& call) -> RtcValue {
        const std::string& f = call.Name();
        // _exit ends the forked copy at once, running none of the test process's destructors or
        // exit handlers.
        if (f == dieOn) _exit(0);
        if (f == "GetConf") return RtcValue::ByteString({model::TSSHDConfig().AsXML()});
        if (f == "GetUsers") return RtcValue::ByteString({model::TSSHUserCfg().AsXML()});
        if (f == "GetVersion") return RtcValue::ByteString({platform::ProgramVersion()});
        return RtcValue::Boolean(true);
      });
      int port = ep.Bind("127.0.0.1", 0);
      ep.Start();
      // If the port cannot be written the child exits, and the parent's short read below throws.
      if (write(fds[1], &port, sizeof port) != sizeof port) _exit(1);
      // The child idles here until the destructor kills it.
      for (;;) pause();
    }
    close(fds[1]);
    // Blocks until the child writes its port, or returns early once the child's copy of the write
    // end closes on exit.
    const bool ok = read(fds[0], &port_, sizeof port_) == sizeof port_;
    close(fds[0]);
    if (!ok) throw std::runtime_error("dying server did not start");
  }
  // SIGKILL and then waitpid reap the child whether it is still waiting or has already left
  // through _exit.
  ~DyingServer() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // Not copyable, so no copy can kill and reap the same child a second time.
  DyingServer(const DyingServer&) = delete;
  DyingServer& operator=(const DyingServer&) = delete;
  std::string PortText() const { return std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST_F(Shell, ServerDyingMidCallWhileConnectingEndsDisconnected) {
  // One fresh dying server per function, in the order the connect sequence calls them; the real
  // connect after the loop shows the failed attempts left nothing behind that blocks it.
  for (const char* f : {"Login", "GetConf", "GetUsers", "GetVersion"}) {
    SCOPED_TRACE(f);
    DyingServer dying(f);
    msgs.shown.clear();
    form->ConnectToServer(QString(), dying.PortText(), "127.0.0.1");
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, kCannotConnect);
    ExpectDisconnectedLook(*form);
  }
  msgs.shown.clear();
  Connect(server);
  ExpectConnectedLook(*form);
}

// Saved by the button or on the way out of a disconnect: the dropped-connection message, no logout
// attempt after it, and the edits kept.
TEST_F(Shell, ServerDyingMidSaveDropsTheConnectionAndKeepsTheEdits) {
  // Both ways of reaching SetConf: the save button, and Yes to the question a disconnect asks.
  for (const bool viaDisconnect : {false, true}) {
    SCOPED_TRACE(viaDisconnect ? "disconnect, answered Yes" : "Save Settings");
    // Dies only on SetConf, so the connect completes and only the save ends the connection.
    DyingServer dying("SetConf");
    msgs.shown.clear();
    form->ConnectToServer(QString(), dying.PortText(), "127.0.0.1");
    ASSERT_TRUE(form->Connected());
    Edit("edBanner")->setText("kept");
    ASSERT_TRUE(form->SaveSettingsEnabled());
    if (viaDisconnect) {
      msgs.QueueAnswer(true);
      form->actDisconnect->trigger();
    } else {
      form->findChild<QPushButton*>(QStringLiteral("btnSaveOpt"))->click();
    }
    const auto warnings = Texts(msgs, TMessageKind::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "An error occurred while communicating with the Wardmere server, connection has been dropped, "
              "please reconnect.");
    ExpectDisconnectedLook(*form);
    // The edit survives in the editor and in the model, and saving stays enabled so it can be
    // saved again after reconnecting.
    EXPECT_EQ(Edit("edBanner")->text(), "kept");
    EXPECT_TRUE(form->SaveSettingsEnabled());
    EXPECT_EQ(form->Conf().Banner(), "kept");
  }
}

// Port texts the connect dialog hands over: the number check also lets "$" hexadecimal and numbers
// beyond the port range through.
TEST_F(Shell, PortTextsAcceptedByTheNumberCheck) {
  char hex[16];
  // A "$" followed by the port in uppercase hexadecimal; port 4660, for example, gives "$1234".
  std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(server.Port()));
  form->ConnectToServer(QString(), hex, "127.0.0.1");
  ExpectConnectedLook(*form);
  form->actDisconnect->trigger();
  // Each passes the number check but lies beyond 65535: 65536 is one past the range and 4294967295
  // is the largest 32-bit unsigned value.
  for (const char* port : {"99999", "4294967295", "65536"}) {
    SCOPED_TRACE(port);
    msgs.shown.clear();
    form->ConnectToServer(QString(), port, "127.0.0.1");
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, kCannotConnect);
    ExpectDisconnectedLook(*form);
  }
}

TEST_F(Shell, TabsSwitchPagesOnlyWhileConnected) {
  TRibbon* ribbon = form->Ribbon();
  // Main is current before connecting, so the connect itself must pick the settings page.
  ribbon->SetCurrentTab(TMainForm::kTabMain);
  Connect(server);
  struct Step {
    int tab;
    int page;
  } steps[] = {{TMainForm::kTabUsers, TMainForm::kPageUsers},
               {TMainForm::kTabMonitoring, TMainForm::kPageLog},
               {TMainForm::kTabMain, TMainForm::kPageSettings}};
  for (const Step& s : steps) {
    ribbon->SetCurrentTab(s.tab);
    EXPECT_EQ(form->NotebookPage(), s.page);
    // Exactly one page action is checked, the one for the page now shown.
    EXPECT_EQ(form->actUsers->isChecked(), s.page == TMainForm::kPageUsers);
    EXPECT_EQ(form->actRTLog->isChecked(), s.page == TMainForm::kPageLog);
  }
  ribbon->SetCurrentTab(TMainForm::kTabUsers);
  form->actDisconnect->trigger();
  // Hiding the tabs moved the bar back to "Main"; that change did nothing to the pages.
  EXPECT_EQ(ribbon->CurrentTab(), TMainForm::kTabMain);
  EXPECT_EQ(form->NotebookPage(), TMainForm::kPageUsers);
}

// Large ribbon buttons show their captions exactly, a trailing "..." included, also after a change.
TEST_F(Shell, RibbonButtonsShowTheActionTextExactly) {
  // The large buttons are those with an action shown as text under an icon; each must show its
  // action's text unshortened.
  const QList<QToolButton*> buttons = form->Ribbon()->findChildren<QToolButton*>();
  int large = 0;
  for (const QToolButton* b : buttons) {
    if (!b->defaultAction() || b->toolButtonStyle() != Qt::ToolButtonTextUnderIcon) continue;
    ++large;
    EXPECT_EQ(b->text(), b->defaultAction()->text()) << b->objectName().toStdString();
  }
  // The ribbon has nine large buttons.
  EXPECT_EQ(large, 9);
  auto* saveLog = form->Ribbon()->findChild<QToolButton*>(QStringLiteral("btnactSaveLog"));
  ASSERT_NE(saveLog, nullptr);
  EXPECT_EQ(saveLog->text(), QStringLiteral("Save As..."));
  // Renaming the action must reach the button straight away.
  form->actSaveLog->setText(QStringLiteral("Export..."));
  EXPECT_EQ(saveLog->text(), QStringLiteral("Export..."));
}

TEST_F(Shell, ConnectActionAndRecentServersGoThroughTheDialog) {
  TAppMenu* menu = form->Ribbon()->ApplicationMenu();
  form->Ribbon()->ApplicationButton()->click();
  EXPECT_TRUE(menu->PaneItems().isEmpty());  // no file yet
  // Closes the menu the click opened before the dialog is driven.
  menu->hide();

  // "Connect": the dialog offers 127.0.0.1 on first run; the port is typed.
  const QString serverText = QStringLiteral("127.0.0.1:") + QString::number(server.Port());
  // When the connect dialog goes modal, types the server with its port and presses Connect.
  auto driver = WhenModal<TConnectDlg>([&](TConnectDlg* dlg) {
    dlg->findChild<QComboBox*>(QStringLiteral("cbServer"))->setEditText(serverText);
    dlg->findChild<QPushButton*>(QStringLiteral("btnConnect"))->click();
  });
  form->actConnect->trigger();
  ASSERT_TRUE(form->Connected());
  form->actDisconnect->trigger();
  // After one connect the recent file holds the typed entry first, then the default entry, each
  // ending in CRLF.
  EXPECT_EQ(ReadFile(machine.RecentFile()), serverText.toStdString() + "\r\n127.0.0.1\r\n");

  // The pane is refilled from the file each time the menu opens.
  WriteFile(machine.RecentFile(), "elsewhere\r\n" + serverText.toStdString() + "\r\n");
  form->Ribbon()->ApplicationButton()->click();
  ASSERT_EQ(menu->PaneItems(), (QStringList{"elsewhere", serverText}));

  QString preset;
  // Reassigned for the second dialog: it records the server text the pane entry preset, then
  // connects.
  driver = WhenModal<TConnectDlg>([&](TConnectDlg* dlg) {
    preset = dlg->findChild<QComboBox*>(QStringLiteral("cbServer"))->currentText();
    dlg->findChild<QPushButton*>(QStringLiteral("btnConnect"))->click();
  });
  // The second pane entry is the dev server; choosing it closes the menu and opens the dialog
  // preset with it.
  menu->ChoosePaneItem(1);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(preset, serverText);
  EXPECT_TRUE(form->Connected());
  EXPECT_TRUE(msgs.shown.empty());
}

// A recent server chosen while connected: the new connect sequence runs, the old server gets no logout.
TEST_F(Shell, RecentServerChosenWhileConnectedSendsNoLogout) {
  // A scripted server that records every call it receives, so the test can check afterwards that
  // no Logout reached it.
  mgmt::test::ScriptServer first;
  first.AcceptLogin(mgmt::MD5Hex(""));
  first.Answer("GetConf", mgmt::RtcValue::ByteString({model::TSSHDConfig().AsXML()}));
  first.Answer("GetUsers", mgmt::RtcValue::ByteString({model::TSSHUserCfg().AsXML()}));
  first.Answer("GetVersion", mgmt::RtcValue::ByteString({platform::ProgramVersion()}));
  form->ConnectToServer(QString(), std::to_string(first.Port()), "127.0.0.1");
  ASSERT_TRUE(form->Connected());

  // The recent file lists only the dev server, so the pane has one entry.
  WriteFile(machine.RecentFile(), "127.0.0.1:" + server.PortText() + "\r\n");
  TAppMenu* menu = form->Ribbon()->ApplicationMenu();
  form->Ribbon()->ApplicationButton()->click();
  ASSERT_EQ(menu->PaneItems().size(), 1);
  auto driver = WhenModal<TConnectDlg>(
      [](TConnectDlg* dlg) { dlg->findChild<QPushButton*>(QStringLiteral("btnConnect"))->click(); });
  menu->ChoosePaneItem(0);
  ExpectConnectedLook(*form);
  EXPECT_TRUE(msgs.shown.empty());
  // The first server got no Logout when the form moved to the second.
  for (const auto& r : first.Calls()) EXPECT_NE(r.call.Name(), "Logout");
  EXPECT_TRUE(form->StatusText().startsWith("Connected to 127.0.0.1 ")) << form->StatusText().toStdString();
}

TEST_F(Shell, PlacementIsRememberedPerUser) {
  // Size, position and the spin box value are stored when the form closes and read back by the
  // next form.
  form->resize(800, 640);
  form->move(30, 40);
  form->seLTV->setValue(7);
  Connect(server);
  form->close();  // disconnects on the way
  EXPECT_FALSE(form->Connected());

  // A new form takes the stored size and spin box value.
  TMainForm again(&msgs);
  EXPECT_EQ(again.size(), QSize(800, 640));
  EXPECT_EQ(again.seLTV->value(), 7);

  // A stored size below the minimum is not taken.
  QSettings store(QStringLiteral("Halvix"), QStringLiteral("Wardmere"));
  store.setValue(QStringLiteral("MainForm/Width"), 100);
  store.setValue(QStringLiteral("MainForm/Height"), 50);
  store.sync();
  TMainForm small(&msgs);
  // The stored size is refused and the form keeps its minimum of 740 by 590.
  EXPECT_EQ(small.size(), QSize(740, 590));
  EXPECT_TRUE(msgs.shown.empty());
}

// A call made from inside another call's wait (a queued event delivered while the window keeps painting)
// is refused before it touches the connection; the pending call and the session are unharmed.
TEST_F(Shell, CallFromInsideAWaitIsRefusedAndThePendingCallCompletes) {
  Connect(server);
  ASSERT_TRUE(form->Connected());
  // The sentinel tells a nested call that never ran apart from one that ran and succeeded, which
  // clears the string.
  std::string nestedError = "not run";
  // The queued lambda only runs when events are processed, which here happens inside the wait for
  // GetUsers below.
  QMetaObject::invokeMethod(
      form.get(),
      [&] {
        try {
          form->Funx().GetVersion();
          nestedError.clear();
        } catch (const mgmt::MgmtError& e) {
          nestedError = e.what();
        }
      },
      Qt::QueuedConnection);
  const std::string users = form->Funx().GetUsers();
  // The nested call fails with this exact text without touching the connection.
  EXPECT_EQ(nestedError, "GetVersion: Error waiting for a response.");
  EXPECT_NE(users.find("<Users"), std::string::npos);
  // The session still answers normally after the refused call.
  EXPECT_EQ(form->Funx().GetVersion().bytes, platform::ProgramVersion());
}

// A widget that notes whether it was painted while a call was being waited for.
class PaintProbe : public QWidget {
 public:
  // Holds the waiter by reference; the waiter must outlive the probe.
  explicit PaintProbe(TQtCallWaiter& w) : waiter(w) {}
  TQtCallWaiter& waiter;
  int paintedWhileWaiting = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // Counts paints that happen while a call is awaited, showing the window keeps painting during
    // a wait.
    if (waiter.Waiting()) ++paintedWhileWaiting;
  }
};

TEST(CallWaiter, PaintsButHoldsTimersAndRefusesASecondCall) {
  TQtCallWaiter waiter;
  PaintProbe probe(waiter);
  probe.resize(50, 50);
  probe.show();
  QApplication::processEvents();

  bool timerRanDuringWait = false;
  bool timerRan = false;
  // A 1 ms timer would come due inside the 300 ms wait if timers were delivered while waiting.
  QTimer::singleShot(1, [&] {
    timerRan = true;
    timerRanDuringWait = waiter.Waiting();
  });
  bool secondCallAllowed = true;
  // A queued second WaitFor, run while the first one waits, must be refused.
  QMetaObject::invokeMethod(
      &probe, [&] { secondCallAllowed = waiter.WaitFor([] {}); }, Qt::QueuedConnection);
  // Schedules a paint that comes due during the wait.
  probe.update();

  bool exchanged = false;
  // The exchange takes 300 ms, long enough for the queued paint, timer and second call to come
  // due.
  const bool waited = waiter.WaitFor([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    exchanged = true;
  });
  EXPECT_TRUE(waited);
  EXPECT_TRUE(exchanged);
  EXPECT_GE(probe.paintedWhileWaiting, 1);
  EXPECT_FALSE(secondCallAllowed);
  // The refused second call is counted exactly once.
  EXPECT_EQ(waiter.RefusedCalls(), 1);
  // The held timer is delivered after the wait, not lost.
  QApplication::processEvents();
  // The held timer fired after the wait, not during it.
  EXPECT_TRUE(timerRan);
  EXPECT_FALSE(timerRanDuringWait);

  // An exception from the exchange reaches the caller on its own thread.
  EXPECT_THROW(waiter.WaitFor([] { throw std::runtime_error("x"); }), std::runtime_error);
  // After the exception the waiter no longer counts as waiting, so the next call is not refused.
  EXPECT_FALSE(waiter.Waiting());
}

}  // namespace
}  // namespace ward::console::test
