// wardctl against a scripted endpoint, for what the real server never does: answers of the wrong kind.
// The recorded call also shows what travels on the wire.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "Subprocess.h"
#include "mgmt/Helpers.h"
#include "tests/mgmt/ScriptServer.h"

using namespace ward;
using cli::test::ProcessResult;
using cli::test::RunProcess;
using mgmt::RtcValue;

namespace {

// WARD_BIN_DIR comes from the build, so the test runs the wardctl that the same build produced.
const std::string kWardCtl = std::string(WARD_BIN_DIR) + "/wardctl";

}  // namespace

TEST(WardCtlScriptedServer, AnswersThatAreNeitherRecordNorExceptionEndWithExitCodeOne) {
  mgmt::test::ScriptServer server;
  const std::string s = "--s=127.0.0.1:" + std::to_string(server.Port());
  // None of these five kinds is a record or an exception. One server serves the whole loop, with
  // the answer for the deletion call scripted again before each run.
  for (const RtcValue& answer : {RtcValue::Null(), RtcValue::Boolean(true), RtcValue::Integer(0),
                                 RtcValue::ByteString({"000"}), RtcValue::WideString("ok")}) {
    server.Answer("clideluser", answer);
    const ProcessResult r = RunProcess(kWardCtl, {s, "--p=x", "--c=deleteuser", "--username=u"});
    // The kind's name goes into each failure message, so a failure says which answer wardctl
    // mishandled.
    EXPECT_EQ(r.exitCode, 1) << mgmt::KindName(answer.Kind());
    EXPECT_EQ(r.out, "") << mgmt::KindName(answer.Kind());
    EXPECT_FALSE(r.err.empty()) << mgmt::KindName(answer.Kind());
  }
}

TEST(WardCtlScriptedServer, OneCallWithoutLoginCarryingTheHashAndTypedParameters) {
  mgmt::test::ScriptServer server;
  mgmt::RtcRecord ok;
  ok.Set("result", RtcValue::Boolean(true));
  server.Answer("cliaddpk", RtcValue::Record(ok));
  // The password carries spaces on both sides, yet the expected hash below is of "secret", so
  // wardctl must trim it before hashing. "$1000" is hexadecimal: 0x1000 = 4096, the pkbits value
  // expected below.
  const ProcessResult r =
      RunProcess(kWardCtl, {"--s=127.0.0.1:" + std::to_string(server.Port()), "--p= secret ", "--c=addpk",
                            "--username=u", "--pkname=k", "--pksaveto=C:\\k.ppk", "--pkbits=$1000"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "000 Key-Pair Created\n");

  const auto calls = server.Calls();
  // Exactly one call means no login call went before the key request.
  ASSERT_EQ(calls.size(), 1u);
  mgmt::RtcCall want("cliaddpk");
  // No key password was given, so pkpass is expected as an empty byte string.
  want.SetByteString("passhash", {mgmt::MD5Hex("secret")})
      .SetWideString("uname", "u")
      .SetWideString("pkname", "k")
      .SetWideString("pksaveto", "C:\\k.ppk")
      .SetInteger("pkbits", 4096)
      .SetByteString("pkpass", {""});
  // The recorded call is compared whole against want, which also covers the kind of each
  // parameter.
  EXPECT_EQ(calls[0].call, want);
}

// Secrets given on the command line are hidden from the process list while the call is under way.
TEST(WardCtlScriptedServer, SecretsAreGoneFromTheProcessListDuringTheCall) {
  // The handler blocks until the test has read the process's command line, so wardctl is surely
  // still inside its call when /proc is inspected.
  std::mutex m;
  std::condition_variable cv;
  bool arrived = false, release = false;
  mgmt::Endpoint endpoint(
      [&](mgmt::Session&, const mgmt::RtcCall&) {
        std::unique_lock lk(m);
        arrived = true;
        cv.notify_all();
        // The 20-second cap releases the server thread even when the test fails before setting
        // release.
        cv.wait_for(lk, std::chrono::seconds(20), [&] { return release; });
        mgmt::RtcRecord ok;
        ok.Set("result", RtcValue::Boolean(true));
        return RtcValue::Record(ok);
      },
      mgmt::test::ScriptOptions());
  // Port 0 lets the system pick a free port. Bind returns the port that wardctl is pointed at
  // below.
  const int port = endpoint.Bind("127.0.0.1", 0);
  endpoint.Start();

  cli::test::BackgroundProcess ctl(
      kWardCtl, {"--s=127.0.0.1:" + std::to_string(port), "--p=TopAdminSecret", "--c=adduser", "--username=u",
                 "--homedir=C:\\u", "--userpwd", "UserSecret"});
  std::string cmdline;
  {
    std::unique_lock lk(m);
    // The lock stays held through the read below, so the handler cannot answer and let wardctl
    // exit before the command line is captured.
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(20), [&] { return arrived; }));
    // Linux exposes argv as NUL-separated bytes in this file.
    std::ifstream in("/proc/" + std::to_string(ctl.Pid()) + "/cmdline", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    cmdline = ss.str();
    // Release is set under the lock, then waiters are woken, so the handler's predicate sees it.
    release = true;
    cv.notify_all();
  }
  EXPECT_EQ(ctl.ReadLine(std::chrono::seconds(20)), "000 User Added");
  // The harmless argument must still be there; otherwise an empty or unreadable cmdline would pass
  // the two absence checks.
  EXPECT_NE(cmdline.find("--username=u"), std::string::npos) << cmdline;
  EXPECT_EQ(cmdline.find("TopAdminSecret"), std::string::npos) << cmdline;
  EXPECT_EQ(cmdline.find("UserSecret"), std::string::npos) << cmdline;
  // The endpoint stops here, before ctl is destroyed at the end of the scope.
  endpoint.Stop();
}
