/*
 * Tests RootElementName, which finds a document's first element name after skipping a byte-order
 * mark, declaration, comments, DOCTYPE, processing instructions and whitespace, and returns ""
 * when none is found. Also tests DataStore construction and Init, which throw DataError for a
 * folder that cannot be served. Each refusal case overwrites one file, checks that the reason
 * appears in the message, then restores the file so the next case starts from a valid folder.
 */
#include "devserver/DataStore.h"

#include <gtest/gtest.h>

#include "TestUtil.h"

using namespace ward::devserver;
using ward::devserver::test::TempDir;
using ward::devserver::test::WriteFile;
namespace fs = std::filesystem;

namespace {

TEST(RootElementName, SkipsThePrologueOnly) {
  const struct {
    const char* text;
    const char* root;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<SSHDConfig>\r\n", "SSHDConfig"},
      {"\xEF\xBB\xBF<SSHDUserCfg/>", "SSHDUserCfg"},
      {"<!-- <SSHDConfig> --><SSHDUserCfg><Users/></SSHDUserCfg>", "SSHDUserCfg"},
      {"<!DOCTYPE x>\n<?pi x?>\t<a b='1'>", "a"},
      {"  \n<SSHDConfig\t>", "SSHDConfig"},
      {"not xml", ""},
      {"", ""},
      {"<!-- unterminated <SSHDConfig>", ""},
      {"<SSHDConfig", ""},
      {"< SSHDConfig>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RootElementName(c.text), c.root) << c.text;
}

TEST(DataStore, RefusesFoldersItCannotServeWithTheReason) {
  TempDir tmp;
  const fs::path dir = tmp.path / "d";
  // The folder does not exist before Init.
  EXPECT_THROW(DataStore{dir}, DataError);  // nothing there
  DataStore::Init(dir);
  EXPECT_NO_THROW(DataStore{dir});
  // Init refuses a folder it has already set up.
  EXPECT_THROW(DataStore::Init(dir), DataError);

  const struct {
    const char* file;
    const char* content;
    const char* reason;
  } cases[] = {
      {"users.xml", "<SSHDConfig/>", "is not a \"SSHDUserCfg\" document"},
      {"sshdconf.xml", "<SSHDConfig><Port>x</Port></SSHDConfig>", "does not read"},
      {"sshdconf.xml", "garbage", "is not a \"SSHDConfig\" document"},
  };
  for (const auto& c : cases) {
    const std::string saved = ward::devserver::test::ReadFile(dir / c.file);
    WriteFile(dir / c.file, c.content);
    try {
      DataStore store(dir);
      ADD_FAILURE() << c.file << " " << c.content;
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    WriteFile(dir / c.file, saved);
  }
  // A missing users.xml is refused as well.
  fs::remove(dir / "users.xml");
  EXPECT_THROW(DataStore{dir}, DataError);
}

}  // namespace
