#pragma once
// Support for the virtual-folder and public-key dialog tests: a console context logged in to a real
// ward-devserver whose administrator password wardctl can use, with one user to edit, and wardctl run
// against the same server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SettingsPagesTestSupport.h"
#include "model/UUserList.h"
#include "tests/keys/KeyTestUtil.h"

namespace ward::console::test {

class UserDialogsTest : public ::testing::Test {
 protected:
  static constexpr const char* kAdminPassword = "adm-pw";

  void SetUp() override {
    server.Start();
    ctx = std::make_unique<TestContext>(server.Port());
    ASSERT_TRUE(ctx->Login());
    // wardctl needs an administrator password; a fresh server has none.
    ctx->conf.SetFromXML(ctx->funx.GetConf());
    ctx->conf.SetAdminPassHash(mgmt::MD5Hex(kAdminPassword));
    ASSERT_TRUE(ctx->funx.SetConf(ctx->conf.AsXML()));
    ASSERT_TRUE(ctx->Login(kAdminPassword));
    user = &ctx->ucfg.Users()->Add();
    user->SetUsername("dave");
    user->SetHomeDir("C:\\Users\\dave");
  }

  // What the users page does after a dialog changed the user: upload the whole database.
  void UploadUsers() { ASSERT_TRUE(ctx->funx.SetUsers(ctx->ucfg.AsXML())); }

  // The numbered line wardctl prints for a command against this server (the first line of its output).
  std::string WardCtl(const std::vector<std::string>& args) {
    std::string command = keys::testing::Q(std::string(WARD_BIN_DIR) + "/wardctl") +
                          " --s=127.0.0.1:" + server.PortText() + " --p=" + kAdminPassword;
    for (const std::string& a : args) command += " " + keys::testing::Q(a);
    const auto r = keys::testing::RunCommand(command + " 2>&1");
    return r.out.substr(0, r.out.find('\n'));
  }

  DevServer server;
  std::unique_ptr<TestContext> ctx;
  model::TSSHUserCollectionItem* user = nullptr;
};

}  // namespace ward::console::test
