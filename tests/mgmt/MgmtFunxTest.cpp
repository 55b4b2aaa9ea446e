/*
 * Drives TSSHDMgmtFunx against ScriptServer, a live endpoint whose answers each test scripts and
 * which records every call with its session. A table gives each method the function it must send,
 * its parameters, and one answer of the right kind and one of the wrong kind. The first test runs
 * every row through success, a server exception, a null answer and a wrong-kind answer. The others
 * check conversion between UTF-8 and the ANSI code page, errors and Status once the server is gone
 * or the key differs, a login kept on one session, and the pluggable CallWaiter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "ScriptServer.h"
#include "mgmt/Helpers.h"
#include "mgmt/UMgmtFuncs.h"

using namespace ward::mgmt;
using ward::mgmt::test::ScriptOptions;
using ward::mgmt::test::ScriptServer;
using ward::platform::AnsiString;

namespace {

TransportSettings ConsoleTo(int port, const std::string& key = "kettlewhisper") {
  auto s = TransportSettings::ForConsole();
  s.ServerPort = static_cast<uint32_t>(port);
  s.SecureKey = key;
  return s;
}

// Returns the message of the MgmtError that f throws, or "(no error)" when f returns normally;
// other exceptions propagate and fail the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const MgmtError& e) {
    // One error class: nothing more specific may escape the session.
    EXPECT_EQ(typeid(e), typeid(MgmtError));
    return e.what();
  }
  return "(no error)";
}

// Every method: its own name, the function it sends, the parameters it sends, an answer of the required
// kind, and one of another kind.
struct Method {
  const char* name;
  // Differs from name where the wire function is spelt otherwise, as EmptyTarpit sends
  // emptytarpit.
  const char* sent;
  std::function<void(TSSHDMgmtFunx&)> call;
  std::vector<RtcField> params;
  RtcValue good, wrongKind;
};

std::vector<Method> Methods() {
  const auto wide = [](const char* s) { return RtcValue::WideString(s); };
  const auto bytes = [](const char* s) { return RtcValue::ByteString(AnsiString{s}); };
  RtcRecord rec;
  rec.Set("realpath", wide("C:\\"));
  return {
      {"Login", "Login", [](TSSHDMgmtFunx& f) { f.Login("21116c86a1014b6bfdd29734201ca434"); },
       {{"Passwd", wide("21116c86a1014b6bfdd29734201ca434")}}, RtcValue::Boolean(true), bytes("True")},
      {"Logout", "Logout", [](TSSHDMgmtFunx& f) { f.Logout(); }, {}, RtcValue::Boolean(true), RtcValue::Integer(1)},
      {"GetConf", "GetConf", [](TSSHDMgmtFunx& f) { f.GetConf(); }, {}, bytes("<SSHDConfig/>"), wide("<x/>")},
      {"SetConf", "SetConf", [](TSSHDMgmtFunx& f) { f.SetConf("<SSHDConfig/>"); },
       {{"ConfXML", bytes("<SSHDConfig/>")}}, RtcValue::Boolean(true), RtcValue::Integer(0)},
      {"GetUsers", "GetUsers", [](TSSHDMgmtFunx& f) { f.GetUsers(); }, {}, bytes("<SSHDUserCfg/>"),
       RtcValue::Boolean(true)},
      {"SetUsers", "SetUsers", [](TSSHDMgmtFunx& f) { f.SetUsers("<SSHDUserCfg/>"); },
       {{"UsersXML", bytes("<SSHDUserCfg/>")}}, RtcValue::Boolean(false), RtcValue::Record(rec)},
      {"GetVersion", "GetVersion", [](TSSHDMgmtFunx& f) { f.GetVersion(); }, {}, bytes("5.4.0.0"), wide("5.4.0.0")},
      {"Browse", "Browse", [](TSSHDMgmtFunx& f) { f.Browse("%DRIVES%", "*.*"); },
       {{"path", wide("%DRIVES%")}, {"filt", wide("*.*")}}, RtcValue::Record(rec), wide("C:\\")},
      {"GetLog", "GetLog", [](TSSHDMgmtFunx& f) { f.GetLog(); }, {}, bytes("line\r\n"), RtcValue::Integer(0)},
      {"EmptyTarpit", "emptytarpit", [](TSSHDMgmtFunx& f) { f.EmptyTarpit(); }, {}, RtcValue::Boolean(true),
       bytes("ok")},
      {"NewSrvKey", "NewSrvKey", [](TSSHDMgmtFunx& f) { f.NewSrvKey(2); }, {{"Bits", RtcValue::Integer(2)}},
       RtcValue::Integer(0), RtcValue::Boolean(true)},
  };
}

}  // namespace

TEST(TSSHDMgmtFunx, EveryMethodSendsItsFunctionAndChecksItsAnswer) {
  ScriptServer srv;
  ClientModule cm(ConsoleTo(srv.Port()));
  TSSHDMgmtFunx funx(&cm);
  for (const auto& m : Methods()) {
    // Counting calls first lets the check below demand exactly one new call per invocation: no
    // retry and no skipped call.
    const size_t before = srv.Calls().size();
    srv.Answer(m.sent, m.good);
    EXPECT_EQ(ErrorOf([&] { m.call(funx); }), "(no error)") << m.name;
    EXPECT_EQ(funx.Status(), 1);
    const auto calls = srv.Calls();
    ASSERT_EQ(calls.size(), before + 1) << m.name;
    // The recorded call must match the function name and the exact parameter list, names and
    // kinds, from the table.
    EXPECT_EQ(calls.back().call, RtcCall(m.sent, m.params)) << m.name;

    // A server-side exception comes through with its own text and no method prefix, unlike the
    // client-side errors below.
    srv.Answer(m.sent, RtcValue::Exception("Access denied: session not logged in"));
    EXPECT_EQ(ErrorOf([&] { m.call(funx); }), "Access denied: session not logged in") << m.name;
    srv.Answer(m.sent, RtcValue::Null());
    EXPECT_EQ(ErrorOf([&] { m.call(funx); }), std::string(m.name) + ": Function returned NULL.");
    srv.Answer(m.sent, m.wrongKind);
    EXPECT_EQ(ErrorOf([&] { m.call(funx); }), std::string(m.name) + ": Server response had incorrect data type.");
  }
  // All those calls ran on one server-issued session.
  const auto calls = srv.Calls();
  // The exception, null and wrong-kind answers are included: none of them makes the client drop or
  // replace its session.
  for (const auto& c : calls) EXPECT_EQ(c.sessionId, calls.front().sessionId);
}

TEST(TSSHDMgmtFunx, ReturnsTheAnswersConverted) {
  ward::platform::SetAnsiCodePage("WINDOWS-1252");
  ScriptServer srv;
  ClientModule cm(ConsoleTo(srv.Port()));
  TSSHDMgmtFunx funx(&cm);

  // XML documents travel in the ANSI code page and are UTF-8 in memory.
  srv.Answer("GetConf", RtcValue::ByteString(AnsiString{"<a v=\"\xE9\"/>"}));
  EXPECT_EQ(funx.GetConf(), "<a v=\"\xC3\xA9\"/>");
  srv.Answer("SetUsers", RtcValue::Boolean(true));
  EXPECT_TRUE(funx.SetUsers("<u n=\"\xC3\xA9\"/>"));
  // The outgoing XML is converted the other way, so the UTF-8 é leaves as the single byte E9.
  EXPECT_EQ(srv.Calls().back().call.Find("UsersXML")->AsByteString().bytes, "<u n=\"\xE9\"/>");
  // Version and log text come back unconverted.
  srv.Answer("GetLog", RtcValue::ByteString(AnsiString{"\xE9\r\n"}));
  EXPECT_EQ(funx.GetLog().bytes, "\xE9\r\n");
  srv.Answer("NewSrvKey", RtcValue::Integer(1));
  EXPECT_EQ(funx.NewSrvKey(0), 1);
  EXPECT_EQ(srv.Calls().back().call.Find("Bits")->AsInteger(), 0);
  srv.Answer("Logout", RtcValue::Boolean(false));
  // Logout returns the server's boolean, so a false answer is a result, not an error.
  EXPECT_FALSE(funx.Logout());

  RtcRecord listing;
  listing.Set("realpath", RtcValue::WideString("C:\\Data\\"));
  listing.Set("drives", RtcValue::WideString("C:,D:"));
  listing.Set("folders", RtcValue::WideString("C:\\Data\\a\r\nC:\\Data\\b"));
  listing.Set("files", RtcValue::ByteString(AnsiString{"C:\\Data\\\xE9.txt"}));
  srv.Answer("Browse", RtcValue::Record(listing));
  // A reference into the module's last result, not a copy.
  const RtcRecord& rec = funx.Browse("C:\\Data", "*.*");
  EXPECT_EQ(rec.FieldAsWideString("realpath"), "C:\\Data\\");
  EXPECT_EQ(rec.FieldAsWideString("drives"), "C:,D:");
  // The files field arrived as a byte string and is converted from the ANSI code page; a missing
  // field reads as empty.
  EXPECT_EQ(rec.FieldAsWideString("files"), "C:\\Data\\\xC3\xA9.txt");
  EXPECT_EQ(rec.FieldAsWideString("missing"), "");
  // The record is the session's own last answer, replaced by the next call.
  EXPECT_EQ(&rec, &funx.LastResult().AsRecord());
  srv.Answer("GetVersion", RtcValue::ByteString(AnsiString{"5.4.0.0"}));
  EXPECT_EQ(funx.GetVersion().bytes, "5.4.0.0");
  // A byte-string answer has kind String, and it has replaced the record that rec referred to.
  EXPECT_EQ(funx.LastResult().Kind(), RtcKind::String);
}

TEST(TSSHDMgmtFunx, NoServerAfterAnEarlierSuccessIsNotListening) {
  auto srv = std::make_unique<ScriptServer>();
  ClientModule cm(ConsoleTo(srv->Port()));
  TSSHDMgmtFunx funx(&cm);
  srv->Answer("GetVersion", RtcValue::ByteString(AnsiString{"5.4.0.0"}));
  EXPECT_EQ(funx.GetVersion().bytes, "5.4.0.0");
  srv.reset();
  EXPECT_EQ(ErrorOf([&] { funx.GetVersion(); }), "GetVersion: Server not listening.");
  // Status -1 marks a failed exchange, against 1 for an answered one.
  EXPECT_EQ(funx.Status(), -1);
  EXPECT_TRUE(funx.LastResult().IsNull());  // the previous answer is gone
  EXPECT_EQ(ErrorOf([&] { funx.EmptyTarpit(); }), "EmptyTarpit: Server not listening.");
  EXPECT_EQ(ErrorOf([&] { funx.NewSrvKey(1); }), "NewSrvKey: Server not listening.");
}

TEST(TSSHDMgmtFunx, AnotherSecureKeyIsNotListening) {
  ScriptServer srv(ScriptOptions("serverkey"));
  srv.Answer("Login", RtcValue::Boolean(true));
  ClientModule cm(ConsoleTo(srv.Port(), "kettlewhisper"));
  TSSHDMgmtFunx funx(&cm);
  // The PSK handshake fails and is reported as not listening; no call reached the server's
  // handler.
  EXPECT_EQ(ErrorOf([&] { funx.Login(MD5Hex("admin")); }), "Login: Server not listening.");
  EXPECT_TRUE(srv.Calls().empty());
  // Settings() gives the module's live settings, and the next call uses the changed key.
  cm.Settings().SecureKey = "serverkey";
  EXPECT_TRUE(funx.Login(MD5Hex("admin")));
}

TEST(TSSHDMgmtFunx, LoginAuthorisesTheSessionForLaterCalls) {
  ScriptServer srv;
  srv.AcceptLogin(MD5Hex("secret"));
  srv.Answer("GetConf", RtcValue::ByteString(AnsiString{"<SSHDConfig/>"}));
  ClientModule cm(ConsoleTo(srv.Port()));
  TSSHDMgmtFunx funx(&cm);
  // All three calls share one session; the GetConf call is recorded as logged in.
  EXPECT_FALSE(funx.Login(MD5Hex("wrong")));
  EXPECT_TRUE(funx.Login(MD5Hex("secret")));
  funx.GetConf();
  const auto calls = srv.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].sessionId, calls[1].sessionId);
  EXPECT_TRUE(calls[2].loggedIn);
}

TEST(TSSHDMgmtFunx, TheWaitIsPluggable) {
  ScriptServer srv;
  srv.Answer("GetVersion", RtcValue::ByteString(AnsiString{"5.4.0.0"}));
  ClientModule cm(ConsoleTo(srv.Port()));

  // The console's way: the exchange on a worker thread, the caller waiting.
  struct Worker : CallWaiter {
    std::thread::id ranOn;
    // Runs the exchange on a new thread and joins it before reporting success, so the call still
    // returns synchronously.
    bool WaitFor(const std::function<void()>& exchange) override {
      std::thread t([&] {
        ranOn = std::this_thread::get_id();
        exchange();
      });
      t.join();
      return true;
    }
  } worker;
  TSSHDMgmtFunx funx(&cm, &worker);
  EXPECT_EQ(funx.GetVersion().bytes, "5.4.0.0");
  EXPECT_NE(worker.ranOn, std::this_thread::get_id());

  struct Broken : CallWaiter {
    bool run;
    explicit Broken(bool r) : run(r) {}
    // Returns false whether or not it ran the exchange, so the failure is reported even after an
    // answer arrived.
    bool WaitFor(const std::function<void()>& exchange) override {
      if (run) exchange();
      return false;
    }
  } failsAfter(true), failsBefore(false);
  funx.SetWaiter(&failsAfter);
  EXPECT_EQ(ErrorOf([&] { funx.GetVersion(); }), "GetVersion: Error waiting for a response.");
  funx.SetWaiter(&failsBefore);
  EXPECT_EQ(ErrorOf([&] { funx.Login("x"); }), "Login: Error waiting for a response.");

  // A waiter that claims success without running the exchange leaves the call pending.
  struct Liar : CallWaiter {
    bool WaitFor(const std::function<void()>&) override { return true; }
  } liar;
  funx.SetWaiter(&liar);
  EXPECT_EQ(ErrorOf([&] { funx.GetVersion(); }), "GetVersion: Server not listening.");
  // Status 0: the exchange neither completed nor failed.
  EXPECT_EQ(funx.Status(), 0);
}
