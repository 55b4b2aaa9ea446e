#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "KeyTestUtil.h"
#include "keys/SshKey.h"
#include "keys/SshWire.h"
#include "platform/Digest.h"

using namespace ward::keys;
using namespace ward::keys::testing;
using ward::platform::AnsiString;
namespace wire = ward::keys::wire;

namespace {

const AnsiString kNoPass{""};
const AnsiString kPass{"k\xE9y pass"};  // a Windows-1252 byte in it, as the console passes it
const AnsiString kWrong{"not the pass"};

const char* Extension(KeyFormat f) {
  switch (f) {
    case KeyFormat::PuTTY:
      return ".ppk";
    case KeyFormat::IETF:
      return ".privkey";
    case KeyFormat::OpenSSH:
      break;
  }
  return ".rsa";
}

std::string FormatName(KeyFormat f) {
  return Extension(f) + 1;
}

KeyError::Code CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KeyError& e) {
    return e.code();
  }
  ADD_FAILURE() << "no KeyError";
  return KeyError::Code::Failed;
}

class SshKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_ = new SshKey(SshKey::Generate(2048));
    dir_ = new TempDir;
    WriteFile(*dir_ / "pass", kPass.bytes);
    WriteFile(*dir_ / "wrong", kWrong.bytes);
    WriteFile(*dir_ / "empty", "");
  }
  static void TearDownTestSuite() {
    delete key_;
    delete dir_;
  }
  // Writes a file the way ssh-keygen insists on for private keys.
  static fs::path Put(const std::string& name, const std::string& bytes) {
    const fs::path p = *dir_ / name;
    WriteFile(p, bytes);
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    return p;
  }
  // The public line that ssh-keygen -y derives from an OpenSSH PEM file, without a comment.
  static std::string SshKeygenPublic(const fs::path& pem, const std::string& passFile) {
    const auto r =
        RunCommand("ssh-keygen -y -P \"$(cat " + Q(*dir_ / passFile) + ")\" -f " + Q(pem) + " 2>/dev/null");
    if (r.exitCode != 0) return "ssh-keygen refused the file";
    std::string line = r.out.substr(0, r.out.find('\n'));
    const size_t second = line.find(' ', line.find(' ') + 1);
    return line.substr(0, second) + "\n";
  }
  // What puttygen makes of a PuTTY or IETF file: the public line of its unencrypted OpenSSH conversion.
  static std::string PuttygenPublic(const fs::path& file, const std::string& passFile) {
    const fs::path out = *dir_ / (file.filename().string() + ".converted");
    fs::remove(out);
    const auto r = RunCommand("puttygen " + Q(file) + " --old-passphrase " + Q(*dir_ / passFile) +
                              " -O private-openssh --new-passphrase " + Q(*dir_ / "empty") + " -o " + Q(out) +
                              " 2>/dev/null");
    if (r.exitCode != 0) return "puttygen refused the file";
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write);
    return SshKeygenPublic(out, "empty");
  }

  static SshKey* key_;
  static TempDir* dir_;
};
SshKey* SshKeys::key_ = nullptr;
TempDir* SshKeys::dir_ = nullptr;

TEST(KeyFormats, FollowTheFileNameExtensionInAnyCase) {
  const std::vector<std::pair<const char*, KeyFormat>> cases = {
      {"id.ppk", KeyFormat::PuTTY},      {"C:\\Keys\\ID.PPK", KeyFormat::PuTTY},
      {"id.Ppk", KeyFormat::PuTTY},      {"/home/a/id.privkey", KeyFormat::IETF},
      {"ID.PRIVKEY", KeyFormat::IETF},   {"id.rsa", KeyFormat::OpenSSH},
      {"id.key", KeyFormat::OpenSSH},    {"id", KeyFormat::OpenSSH},
      {"a.ppk.bak", KeyFormat::OpenSSH}, {"dir.ppk/id", KeyFormat::OpenSSH},
      {"id.ppkx", KeyFormat::OpenSSH},   {"", KeyFormat::OpenSSH},
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(KeyFormatForFileName(name), format) << name;
}

TEST(Generate, MakesRsaKeysOfTheThreeSizesOnly) {
  for (int bits : {1024, 4096}) {
    const SshKey key = SshKey::Generate(bits);
    EXPECT_EQ(key.Bits(), static_cast<size_t>(bits));
    EXPECT_EQ(key.Algorithm(), "ssh-rsa");
    EXPECT_TRUE(key.HasPrivateKey());
    EXPECT_EQ(key.Fingerprint().size(), 20u);
    EXPECT_TRUE(key.Comment().empty());
  }
  EXPECT_NE(SshKey::Generate(1024).Fingerprint(), SshKey::Generate(1024).Fingerprint());
  for (int bits : {0, 512, 2047, 3000, 8192})
    EXPECT_EQ(CodeOf([&] { SshKey::Generate(bits); }), KeyError::Code::BadKeySize) << bits;
}

TEST_F(SshKeys, PublicTextsHaveTheFormOfEachFileType) {
  const std::string b64 = ward::platform::Base64Encode(key_->Public().blob);
  EXPECT_EQ(key_->SavePublicKey(KeyFormat::OpenSSH), "ssh-rsa " + b64 + "\n");
  for (KeyFormat f : {KeyFormat::PuTTY, KeyFormat::IETF}) {
    const std::string block = key_->SavePublicKey(f);
    EXPECT_TRUE(block.starts_with("---- BEGIN SSH2 PUBLIC KEY ----\r\n" + b64.substr(0, 64) + "\r\n"));
    EXPECT_TRUE(block.ends_with("\r\n---- END SSH2 PUBLIC KEY ----\r\n"));
    SshKey back;
    ASSERT_TRUE(back.LoadPublicKey(block));
    EXPECT_EQ(back.Fingerprint(), key_->Fingerprint());
    EXPECT_FALSE(back.HasPrivateKey());
  }
  EXPECT_EQ(SshKey().SavePublicKey(KeyFormat::OpenSSH), "");
}

TEST_F(SshKeys, PrivateFilesAreReadByTheRealToolsAndGuardedByThePassphrase) {
  const std::string expected = key_->SavePublicKey(KeyFormat::OpenSSH);
  for (KeyFormat f : {KeyFormat::OpenSSH, KeyFormat::PuTTY, KeyFormat::IETF}) {
    for (bool withPass : {false, true}) {
      SCOPED_TRACE(FormatName(f) + (withPass ? " with passphrase" : " without passphrase"));
      const std::string bytes = key_->SavePrivateKey(f, withPass ? kPass : kNoPass);
      const fs::path file = Put(std::string("id") + (withPass ? "-p" : "") + Extension(f), bytes);
      const auto check = [&](const std::string& passFile) {
        return f == KeyFormat::OpenSSH ? SshKeygenPublic(file, passFile) : PuttygenPublic(file, passFile);
      };
      EXPECT_EQ(check(withPass ? "pass" : "empty"), expected);
      if (withPass) {
        EXPECT_NE(check("wrong"), expected);
        EXPECT_NE(check("empty"), expected);
      }
      // Unencrypted files carry no cipher name; encrypted ones carry the one each format is read with.
      const char* cipher = f == KeyFormat::PuTTY  ? "Encryption: aes256-cbc"
                           : f == KeyFormat::IETF ? nullptr
                                                  : "DEK-Info: AES-128-CBC";
      if (cipher) {
        EXPECT_EQ(bytes.find(cipher) != std::string::npos, withPass);
      }
    }
  }
  // ssh-keygen itself reads the unencrypted IETF form.
  const auto imported = RunCommand("ssh-keygen -i -f " + Q(*dir_ / "id.privkey"));
  EXPECT_EQ(imported.exitCode, 0);
  EXPECT_NE(imported.out.find("PRIVATE KEY-----"), std::string::npos);
}

TEST_F(SshKeys, PuttyFileHasTheVersion2LayoutAndIsDeterministic) {
  const std::string plain = key_->SavePrivateKey(KeyFormat::PuTTY, kNoPass);
  EXPECT_TRUE(
      plain.starts_with("PuTTY-User-Key-File-2: ssh-rsa\nEncryption: none\nComment: \nPublic-Lines: 6\n"))
      << plain;
  EXPECT_EQ(plain.find('\r'), std::string::npos);
  const size_t mac = plain.find("Private-MAC: ");
  ASSERT_NE(mac, std::string::npos);
  EXPECT_EQ(plain.size() - mac, 13u + 40u + 1u);
  EXPECT_EQ(plain.find_first_of("ABCDEF", mac + 13), std::string::npos) << "the MAC is lowercase hex";
  EXPECT_EQ(key_->SavePrivateKey(KeyFormat::PuTTY, kPass), key_->SavePrivateKey(KeyFormat::PuTTY, kPass));
}

TEST_F(SshKeys, OwnFilesReadBackToTheSameKey) {
  // The unencrypted PEM form spells out every number, so equal PEM text means an equal key.
  const std::string pem = key_->SavePrivateKey(KeyFormat::OpenSSH, kNoPass);
  for (KeyFormat f : {KeyFormat::OpenSSH, KeyFormat::PuTTY, KeyFormat::IETF}) {
    for (const AnsiString& pass : {kNoPass, kPass}) {
      SCOPED_TRACE(FormatName(f) + (pass.bytes.empty() ? "" : " with passphrase"));
      const std::string file = key_->SavePrivateKey(f, pass);
      SshKey back;
      ASSERT_NO_THROW(back = SshKey::LoadPrivateKey(file, pass));
      EXPECT_TRUE(back.HasPrivateKey());
      EXPECT_EQ(back.Fingerprint(), key_->Fingerprint());
      EXPECT_EQ(back.SavePrivateKey(KeyFormat::OpenSSH, kNoPass), pem);
      // Line ends changed by a Windows editor do not matter.
      std::string crlf;
      for (char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      EXPECT_EQ(SshKey::LoadPrivateKey(crlf, pass).Fingerprint(), key_->Fingerprint());
    }
  }
}

TEST_F(SshKeys, ReadsPrivateFilesWrittenByTheRealTools) {
  ASSERT_EQ(RunCommand("ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -C x -f " + Q(*dir_ / "tool")).exitCode, 0);
  ASSERT_EQ(RunCommand("ssh-keygen -q -t rsa -b 2048 -m PEM -N \"$(cat " + Q(*dir_ / "pass") + ")\" -f " +
                       Q(*dir_ / "tool-p"))
                .exitCode,
            0);
  const auto puttygen = [&](const std::string& out, const std::string& type, const std::string& pass,
                            const std::string& extra = "") {
    return RunCommand("puttygen " + Q(*dir_ / "tool") + " -C 'tool comment' -O " + type +
                      " --new-passphrase " + Q(*dir_ / pass) + " -o " + Q(*dir_ / out) + " " + extra +
                      " 2>&1")
        .exitCode;
  };
  ASSERT_EQ(puttygen("tool.ppk", "private", "empty", "--ppk-param version=2"), 0);
  ASSERT_EQ(puttygen("tool-p.ppk", "private", "pass", "--ppk-param version=2"), 0);
  ASSERT_EQ(puttygen("tool.privkey", "private-sshcom", "empty"), 0);
  ASSERT_EQ(puttygen("tool-p.privkey", "private-sshcom", "pass"), 0);

  const std::string toolFp = SshKeygenSha1(*dir_ / "tool.pub");
  const std::vector<std::tuple<std::string, AnsiString, std::string>> cases = {
      {"tool", kNoPass, toolFp},         {"tool-p", kPass, SshKeygenSha1(*dir_ / "tool-p.pub")},
      {"tool.ppk", kNoPass, toolFp},     {"tool-p.ppk", kPass, toolFp},
      {"tool.privkey", kNoPass, toolFp}, {"tool-p.privkey", kPass, toolFp},
  };
  for (const auto& [name, pass, fp] : cases) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(fp.empty());
    SshKey key;
    ASSERT_NO_THROW(key = SshKey::LoadPrivateKey(ReadFile(*dir_ / name), pass));
    std::string b64 = ward::platform::Base64Encode(key.Fingerprint());
    while (b64.back() == '=') b64.pop_back();
    EXPECT_EQ("SHA1:" + b64, fp);
    EXPECT_EQ(key.Bits(), 2048u);
  }
  EXPECT_EQ(SshKey::LoadPrivateKey(ReadFile(*dir_ / "tool.ppk"), kNoPass).Comment(), "tool comment");
}

TEST_F(SshKeys, RefusesWrongPassphrasesAndBrokenFiles) {
  using C = KeyError::Code;
  const auto load = [](const std::string& bytes, const AnsiString& pass) {
    return CodeOf([&] { SshKey::LoadPrivateKey(bytes, pass); });
  };
  for (KeyFormat f : {KeyFormat::OpenSSH, KeyFormat::PuTTY, KeyFormat::IETF}) {
    SCOPED_TRACE(FormatName(f));
    const std::string sealed = key_->SavePrivateKey(f, kPass);
    EXPECT_EQ(load(sealed, kWrong), C::WrongPassphrase);
    EXPECT_EQ(load(sealed, kNoPass), C::PassphraseNeeded);
    const std::string plain = key_->SavePrivateKey(f, kNoPass);
    EXPECT_EQ(load(plain.substr(0, plain.size() / 2), kNoPass), C::Malformed);
  }

  std::string ppk = key_->SavePrivateKey(KeyFormat::PuTTY, kNoPass);
  // One Base64 character of the private part changed: the MAC no longer matches.
  const size_t priv = ppk.find('\n', ppk.find("Private-Lines:")) + 5;
  std::string tampered = ppk;
  tampered[priv] = tampered[priv] == 'A' ? 'B' : 'A';
  std::string v3 = ppk;
  v3.replace(0, 22, "PuTTY-User-Key-File-3");
  std::string dss = ppk;
  dss.replace(ppk.find("ssh-rsa"), 7, "ssh-dss");
  std::string upperMac = ppk;
  for (size_t i = upperMac.find("Private-MAC: ") + 13; i < upperMac.size(); ++i)
    upperMac[i] = static_cast<char>(toupper(upperMac[i]));
  std::string hugeCount = ppk;
  hugeCount.replace(hugeCount.find("Public-Lines: 6"), 15, "Public-Lines: 9999");
  std::string ietf = key_->SavePrivateKey(KeyFormat::IETF, kNoPass);
  std::string ietfBadMagic = ietf;
  ietfBadMagic[ietf.find('\n') + 1] = 'Q';

  const std::vector<std::tuple<const char*, std::string, C>> cases = {
      {"PPK with a changed private line", tampered, C::Malformed},
      {"PPK version 3", v3, C::Unsupported},
      {"PPK of another algorithm", dss, C::Unsupported},
      {"PPK with an uppercase MAC", upperMac, C::Malformed},
      {"PPK announcing more lines than it has", hugeCount, C::Malformed},
      {"PPK with text after the MAC", ppk + "extra\n", C::Malformed},
      {"IETF with a bad magic number", ietfBadMagic, C::Malformed},
      {"IETF with a bad Base64 body",
       "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\n*\n---- END SSH2 ENCRYPTED PRIVATE KEY ----\n",
       C::Malformed},
      {"new OpenSSH format", "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n",
       C::Unsupported},
      {"PEM with a broken body", "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n",
       C::Malformed},
      {"a public key", key_->SavePublicKey(KeyFormat::OpenSSH), C::Unsupported},
      {"nothing", "", C::Unsupported},
  };
  for (const auto& [name, bytes, code] : cases) EXPECT_EQ(load(bytes, kNoPass), code) << name;

  // IETF files rebuilt from the six numbers of a good one: the format fixes their order and u.
  const auto ietfNumbers = [&] {
    std::string body;
    const std::string b64 = ietf.substr(ietf.find('\n') + 1, ietf.rfind("---- END") - ietf.find('\n') - 1);
    EXPECT_TRUE(ward::platform::Base64Decode(b64, body));
    wire::Reader r(body);
    uint32_t u32;
    std::string_view s, payload;
    r.U32(u32), r.U32(u32), r.String(s), r.String(s), r.String(s);
    wire::Reader pr(s);
    pr.String(payload);
    wire::Reader nr(payload);
    std::vector<std::string> numbers;  // e, d, n, u, p, q, each with its bit count
    for (int i = 0; i < 6; ++i) {
      std::string_view bytes;
      nr.U32(u32);
      nr.Bytes((u32 + 7) / 8, bytes);
      std::string number;
      wire::PutU32(number, u32);
      numbers.push_back(number + std::string(bytes));
    }
    return numbers;
  }();
  ASSERT_EQ(ietfNumbers.size(), 6u);
  const auto ietfFile = [](const std::vector<std::string>& numbers) {
    std::string payload, sealed, rest, body;
    for (const auto& n : numbers) payload += n;
    wire::PutString(sealed, payload);
    wire::PutString(rest, "if-modn{sign{rsa-pkcs1-sha1},encrypt{rsa-pkcs1v2-oaep}}");
    wire::PutString(rest, "none");
    wire::PutString(rest, sealed);
    wire::PutU32(body, 0x3f6ff9eb);
    wire::PutU32(body, static_cast<uint32_t>(rest.size() + 8));
    return "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\n" + ward::platform::Base64Encode(body + rest) +
           "\n---- END SSH2 ENCRYPTED PRIVATE KEY ----\n";
  };
  auto swapped = ietfNumbers, wrongU = ietfNumbers;
  std::swap(swapped[4], swapped[5]);
  wrongU[3] = ietfNumbers[1];
  EXPECT_EQ(SshKey::LoadPrivateKey(ietfFile(ietfNumbers), kNoPass).Fingerprint(), key_->Fingerprint());
  EXPECT_EQ(load(ietfFile(swapped), kNoPass), C::Malformed);
  EXPECT_EQ(load(ietfFile(wrongU), kNoPass), C::Malformed);

  SshKey pub;
  ASSERT_TRUE(pub.LoadPublicKey(key_->SavePublicKey(KeyFormat::OpenSSH)));
  EXPECT_EQ(CodeOf([&] { pub.SavePrivateKey(KeyFormat::PuTTY, kNoPass); }), C::NoPrivateKey);
}

}  // namespace
