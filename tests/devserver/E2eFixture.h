#pragma once
// A data folder made by "ward-devserver init", the real server on it, and real clients over loopback TLS.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ServerProcess.h"
#include "TestUtil.h"
#include "mgmt/Helpers.h"
#include "mgmt/Tls.h"
#include "mgmt/Transport.h"
#include "mgmt/UMgmtFuncs.h"

namespace ward::devserver::test {

// The console's transport and management session, connected to one server.
struct Admin {
  mgmt::ClientModule module;
  mgmt::TSSHDMgmtFunx funx;
  explicit Admin(int port, const std::string& secureKey = mgmt::SecureKeySetting())
      : module(Settings(port, secureKey)), funx(&module) {}
  static mgmt::TransportSettings Settings(int port, const std::string& secureKey) {
    auto s = mgmt::TransportSettings::ForConsole();
    s.ServerPort = static_cast<uint32_t>(port);
    s.SecureKey = secureKey;
    return s;
  }
  bool LoginWith(const std::string& password) { return funx.Login(mgmt::MD5Hex(password)); }
};

// The text of the error f raises; "" when it raises none.
inline std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = tmp.path / "data";
    ASSERT_EQ(RunShell(DevServerBinary() + " init " + data.string() + " >/dev/null").exitCode, 0);
  }
  void Start(std::vector<std::string> extra = {}) {
    StopServer();
    server = std::make_unique<ServerProcess>(data, std::move(extra));
  }
  // A clean stop exits with 0 (under the sanitizers also: no leak, no error report).
  void StopServer() {
    if (!server) return;
    if (server->Pid() > 0) {
      EXPECT_EQ(server->Stop(), 0) << ReadFile(server->StderrFile());
    }
    server.reset();
  }
  void TearDown() override { StopServer(); }
  std::unique_ptr<Admin> LoggedInAdmin(const std::string& password = "") {
    auto a = std::make_unique<Admin>(server->Port());
    EXPECT_TRUE(a->LoginWith(password));
    return a;
  }
  std::filesystem::path Sandbox() const { return data / "sandbox"; }

  TempDir tmp;
  std::filesystem::path data;
  std::unique_ptr<ServerProcess> server;
};

}  // namespace ward::devserver::test
