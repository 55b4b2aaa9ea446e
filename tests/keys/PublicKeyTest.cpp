/*
 * Checks the public-key reader and writers against keys made by the real ssh-keygen, puttygen and
 * openssl command-line tools. A suite fixture makes one RSA, one DSA and one Ed25519 key pair in a
 * temporary folder before the first test and frees that folder after the last, and every test
 * reaches the files through File. Parsed keys are compared with ssh-keygen's SHA-1 fingerprint
 * across one-line, RFC 4716 and SSH-1 forms. A list of broken texts must each be refused. The
 * written forms are fed back to the tools, which must read them.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <string>
#include <vector>

#include "KeyTestUtil.h"
#include "keys/PublicKey.h"
#include "keys/SshWire.h"
#include "platform/Digest.h"

using namespace ward::keys;
using namespace ward::keys::testing;
namespace wire = ward::keys::wire;
using ward::platform::Base64Encode;

namespace {

// "SHA1:" + unpadded Base64, the way ssh-keygen prints a fingerprint.
std::string AsSshKeygenSha1(const PublicKey& key) {
  // ssh-keygen prints the digest without '=' padding, so it is stripped before the prefix is
  // added; a 20-byte SHA-1 digest gives 28 characters ending in one '=', leaving 27.
  std::string b64 = Base64Encode(Sha1Fingerprint(key));
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  return "SHA1:" + b64;
}

// Drops only trailing CR and LF, so tool output and file text compare without their line ends;
// trailing spaces stay.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Keys made once for the whole suite by the real ssh-keygen.
class PublicKeys : public ::testing::Test {
 protected:
  // Runs once before the suite's tests. The size is given only for RSA, so the DSA key gets the
  // tool's default, which the bit check later expects to be 1024. An empty passphrase lets
  // puttygen read the private files later without a prompt.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    for (const char* type : {"rsa", "dsa", "ed25519"}) {
      const auto r = RunCommand(std::string("ssh-keygen -q -N '' -t ") + type +
                                (type == std::string("rsa") ? " -b 2048" : "") +
                                " -C 'alice@example.org test key' -f " + Q(*dir_ / type));
      ASSERT_EQ(r.exitCode, 0) << type;
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path File(const std::string& name) { return *dir_ / name; }
  // Decodes the Base64 field of rsa.pub, the text between its first and second blank, into the raw
  // wire blob; for a line starting "ssh-rsa AAAA", a is 7 and the slice starts at index 8.
  static std::string RsaBlob() {
    std::string line = ReadFile(File("rsa.pub")), blob;
    const size_t a = line.find(' '), b = line.find(' ', a + 1);
    EXPECT_TRUE(ward::platform::Base64Decode(line.substr(a + 1, b - a - 1), blob));
    return blob;
  }

  // Kept as a static pointer because the keys must live for the whole suite, not for one test's
  // fixture object.
  static TempDir* dir_;
};
TempDir* PublicKeys::dir_ = nullptr;

TEST_F(PublicKeys, ReadsWhatTheRealToolsWriteWithTheirFingerprint) {
  // Ed25519 is left out here because the parser refuses it, as the malformed-input test requires.
  for (const std::string type : {"rsa", "dsa"}) {
    SCOPED_TRACE(type);
    const fs::path pub = File(type + ".pub");
    const std::string expected = SshKeygenSha1(pub);
    ASSERT_FALSE(expected.empty());
    // `ssh-keygen -l` prints "bits SHA256:... comment (TYPE)"; the line we show leaves the comment out.
    const auto listed = RunCommand("ssh-keygen -l -f " + Q(pub));
    ASSERT_EQ(listed.exitCode, 0);
    const std::string listedLine = Trimmed(listed.out);
    // Keeps the text up to the second blank and from the last blank, dropping the comment between;
    // "2048 SHA256:abc c d (RSA)" becomes "2048 SHA256:abc (RSA)".
    const std::string withoutComment = listedLine.substr(0, listedLine.find(' ', listedLine.find(' ') + 1)) +
                                       listedLine.substr(listedLine.rfind(' '));

    const auto rfcBySshKeygen = RunCommand("ssh-keygen -e -f " + Q(pub));
    // puttygen reads the private key file here; its RFC 4716 output carries the comment, while
    // ssh-keygen's carries none, which is why those cases expect an empty comment.
    const auto rfcByPuttygen = RunCommand("puttygen " + Q(File(type)) + " -O public");
    ASSERT_EQ(rfcBySshKeygen.exitCode, 0);
    ASSERT_EQ(rfcByPuttygen.exitCode, 0);
    const std::string oneLine = ReadFile(pub);

    struct Case {
      const char* form;
      std::string text;
      std::string comment;
    };
    std::string crlf = rfcByPuttygen.out, cr = rfcBySshKeygen.out;
    // Turns each LF into CR LF: after the CR is put in at i, the LF sits at i+1, so stepping by
    // two passes it and the same LF is never found again.
    for (size_t i = 0; (i = crlf.find('\n', i)) != std::string::npos; i += 2) crlf.insert(i, "\r");
    // Every LF becomes a lone CR, so the parser must also accept CR alone as a line break.
    for (char& c : cr) c = c == '\n' ? '\r' : c;
    const std::vector<Case> cases = {
        {"one line", oneLine, "alice@example.org test key"},
        {"one line in blank lines", "\r\n  \r\n" + Trimmed(oneLine) + "\r\n\r\n",
         "alice@example.org test key"},
        {"ssh-keygen RFC 4716", rfcBySshKeygen.out, ""},
        {"puttygen RFC 4716 with CR LF", crlf, "alice@example.org test key"},
        {"ssh-keygen RFC 4716 with CR", cr, ""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.form);
      const auto key = ParsePublicKey(c.text);
      ASSERT_TRUE(key.has_value());
      EXPECT_EQ(AsSshKeygenSha1(*key), expected);
      EXPECT_EQ(key->algorithm, type == "rsa" ? "ssh-rsa" : "ssh-dss");
      EXPECT_EQ(PublicKeyBits(*key), type == "rsa" ? 2048u : 1024u);
      EXPECT_EQ(FingerprintLine(*key), withoutComment);
      // An empty expected comment marks a form without one, so the comment is not checked there.
      if (!c.comment.empty()) {
        EXPECT_EQ(key->comment, c.comment);
      }
    }
  }
}

TEST_F(PublicKeys, ReadsAnSsh1LineAsTheSameRsaKey) {
  // e and n in decimal, taken from OpenSSL's own reading of the key rather than from our code.
  ASSERT_EQ(RunCommand("ssh-keygen -e -m PEM -f " + Q(File("rsa.pub")) + " > " + Q(File("rsa.pem"))).exitCode,
            0);
  // OpenSSL prints "Modulus=" and the hex value; the part after '=' is turned into decimal, as the
  // SSH-1 line holds bit count, exponent and modulus in decimal.
  const auto modulus = RunCommand("openssl rsa -RSAPublicKey_in -noout -modulus -in " + Q(File("rsa.pem")));
  ASSERT_EQ(modulus.exitCode, 0);
  const std::string hex = Trimmed(modulus.out.substr(modulus.out.find('=') + 1));
  BIGNUM* n = nullptr;
  ASSERT_GT(BN_hex2bn(&n, hex.c_str()), 0);
  char* dec = BN_bn2dec(n);
  // The SSH-1 line must give the same fingerprint as the SSH-2 file, so the parser must build the
  // same ssh-rsa blob from these decimal numbers.
  const std::string line = "2048 65537 " + std::string(dec) + " bob@old-host";
  OPENSSL_free(dec);
  BN_free(n);

  const auto key = ParsePublicKey(line);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(AsSshKeygenSha1(*key), SshKeygenSha1(File("rsa.pub")));
  EXPECT_EQ(key->comment, "bob@old-host");
  // The comment is optional: the same line cut just before it must still parse.
  EXPECT_TRUE(ParsePublicKey(line.substr(0, line.find(" bob"))).has_value());

  // puttygen writes the same form for its SSH-1 keys.
  ASSERT_EQ(RunCommand("puttygen -q -t rsa1 -b 1024 --new-passphrase /dev/null -o " + Q(File("k1")) +
                       " 2>/dev/null")
                .exitCode,
            0);
  // puttygen prints the same decimal SSH-1 form for its own key, here 1024 bits as asked.
  const auto ssh1 = RunCommand("puttygen " + Q(File("k1")) + " -O public");
  ASSERT_EQ(ssh1.exitCode, 0);
  const auto key1 = ParsePublicKey(ssh1.out);
  ASSERT_TRUE(key1.has_value()) << ssh1.out;
  EXPECT_EQ(PublicKeyBits(*key1), 1024u);
}

TEST_F(PublicKeys, ReadsHeadersContinuationsAndLongLines) {
  const std::string b64 = Base64Encode(RsaBlob());
  std::string body;
  // Wraps the Base64 at 72 characters per line, so the parser must join body lines back together.
  for (size_t i = 0; i < b64.size(); i += 72) body += b64.substr(i, 72) + "\n";
  // A trailing backslash continues a header on the next line; the quotes around the Comment value
  // must be removed and the two pieces joined.
  const std::string text =
      "---- BEGIN SSH2 PUBLIC KEY ----\n"
      "Subject: alice\n"
      "x-made-by: a long value that goes on and on and is continued \\\n"
      "on the next line\n"
      "Comment: \"a comment that is split over \\\n"
      "two lines\"\n" +
      body + "---- END SSH2 PUBLIC KEY ----\n";
  const auto key = ParsePublicKey(text);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->comment, "a comment that is split over two lines");
  // Byte-for-byte equality shows no line break or header text leaked into the decoded blob.
  EXPECT_EQ(key->blob, RsaBlob());
}

TEST_F(PublicKeys, RefusesMalformedInput) {
  const std::string blob = RsaBlob();
  // Splits the blob into algorithm name, e and n, so the cases below can rebuild blobs with one
  // part changed.
  wire::Reader r(blob);
  std::string_view alg, e, n;
  ASSERT_TRUE(r.String(alg) && r.Mpint(e) && r.Mpint(n));
  const auto line = [](const std::string& algorithm, const std::string& b) {
    return algorithm + " " + Base64Encode(b) + " comment";
  };
  const auto raw = [](std::initializer_list<std::string> parts) {
    std::string s;
    for (const auto& p : parts) s += p;
    return s;
  };
  const auto str = [](std::string_view v) {
    std::string s;
    wire::PutString(s, v);
    return s;
  };
  const auto mp = [](std::string_view v) {
    std::string s;
    wire::PutMpint(s, v);
    return s;
  };
  const std::string nNoSign(n);  // n's top bit is set: without its sign byte it reads as negative
  const std::string b64 = Base64Encode(blob);
  const std::string rfc = "---- BEGIN SSH2 PUBLIC KEY ----\n" + b64 + "\n---- END SSH2 PUBLIC KEY ----\n";
  std::string nDec;
  {
    // Decimal form of n, made by OpenSSL from its big-endian bytes, for the SSH-1 cases.
    BIGNUM* bn =
        BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), static_cast<int>(n.size()), nullptr);
    char* d = BN_bn2dec(bn);
    nDec = d;
    OPENSSL_free(d);
    BN_free(bn);
  }

  // Each text must be refused. Cases built with blob.substr(11) keep everything after the
  // algorithm string, which takes 11 bytes: a 4-byte length and the 7 bytes of "ssh-rsa";
  // blob.substr(4) keeps the name bytes after a replaced length.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"seven characters", "ssh-rsa"},
      {"seven characters in blanks", "\n  1 2 345  \n"},
      {"unknown form", "hello world, not a key"},
      {"ed25519 is not accepted", ReadFile(File("ed25519.pub"))},
      {"bad Base64 character", "ssh-rsa " + b64.substr(0, 20) + "*" + b64.substr(21)},
      {"Base64 cut inside a group", "ssh-rsa " + b64.substr(0, b64.size() - 3)},
      {"no blob", "ssh-rsa    comment-only"},
      {"truncated blob", line("ssh-rsa", blob.substr(0, blob.size() - 1))},
      {"trailing bytes", line("ssh-rsa", blob + std::string(1, '\0'))},
      {"algorithm differs from the line", line("ssh-dss", blob)},
      {"unknown algorithm in the blob", line("ssh-rsa", raw({str("ssh-foo"), blob.substr(11)}))},
      {"huge algorithm length", line("ssh-rsa", std::string("\xff\xff\xff\xff", 4) + blob.substr(4))},
      {"huge mpint length",
       line("ssh-rsa", raw({str("ssh-rsa"), std::string("\x7f\xff\xff\xff", 4), std::string(e)}))},
      {"e with a needless leading zero",
       line("ssh-rsa", raw({str("ssh-rsa"), str(std::string(1, '\0') + std::string(e)), mp(n)}))},
      {"negative n", line("ssh-rsa", raw({str("ssh-rsa"), str(e), str(nNoSign)}))},
      {"e is 1", line("ssh-rsa", RsaPublicBlob("\x01", n))},
      {"e is even", line("ssh-rsa", RsaPublicBlob(std::string("\x01\x00\x00", 3), n))},
      {"n is even", line("ssh-rsa", RsaPublicBlob(e, std::string(n.substr(0, n.size() - 1)) + "\x02"))},
      {"n too small", line("ssh-rsa", RsaPublicBlob(e, n.substr(0, 32)))},
      {"second line after the key", line("ssh-rsa", blob) + "\nssh-rsa " + b64},
      {"RFC 4716 without end marker", rfc.substr(0, rfc.find("---- END"))},
      {"RFC 4716 with wrong begin marker",
       "---- BEGIN SSH2 PRIVATE KEY ----\n" + rfc.substr(rfc.find('\n') + 1)},
      {"RFC 4716 with text after the end", rfc + "more\n"},
      {"RFC 4716 header after the body",
       "---- BEGIN SSH2 PUBLIC KEY ----\n" + b64 + "\nComment: x\n---- END SSH2 PUBLIC KEY ----\n"},
      {"RFC 4716 with a blank in a header tag",
       "---- BEGIN SSH2 PUBLIC KEY ----\nA tag: x\n" + rfc.substr(rfc.find('\n') + 1)},
      {"RFC 4716 header continued into the end marker",
       "---- BEGIN SSH2 PUBLIC KEY ----\nComment: x\\\n---- END SSH2 PUBLIC KEY ----\n"},
      {"SSH-1 with a letter", "2048 65537 " + nDec + "x"},
      {"SSH-1 without modulus", "2048 65537"},
      {"SSH-1 with a sign", "2048 +65537 " + nDec},
      {"SSH-1 with a small modulus", "64 65537 18446744073709551557"},
      {"SSH-1 over two lines", "2048 65537\n" + nDec},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(ParsePublicKey(text).has_value()) << name;
  // The same builder with nothing broken must pass, so the refusals above come from the broken
  // part and not from the way the texts are built.
  EXPECT_TRUE(ParsePublicKey(line("ssh-rsa", blob)).has_value()) << "the unbroken key itself must pass";
}

TEST_F(PublicKeys, WrittenFormsAreReadByTheRealTools) {
  // The comment is cleared so the written forms carry none and match the fixed expectations below.
  const auto key = ParsePublicKey(ReadFile(File("rsa.pub")));
  ASSERT_TRUE(key.has_value());
  PublicKey bare = *key;
  bare.comment.clear();
  const std::string b64 = Base64Encode(bare.blob);

  const std::string oneLine = FormatOpenSshPublicKey(bare);
  EXPECT_EQ(oneLine, "ssh-rsa " + b64 + "\n");

  const std::string block = FormatRfc4716PublicKey(bare);
  std::string expected = "---- BEGIN SSH2 PUBLIC KEY ----\r\n";
  // Body lines hold 64 Base64 characters; a 2048-bit RSA blob of 279 bytes gives 372 characters,
  // so five full lines and one of 52.
  for (size_t i = 0; i < b64.size(); i += 64) expected += b64.substr(i, 64) + "\r\n";
  expected += "---- END SSH2 PUBLIC KEY ----\r\n";
  EXPECT_EQ(block, expected);
  // The line end is a parameter; with "\n" no CR may appear anywhere in the block.
  EXPECT_EQ(FormatRfc4716PublicKey(bare, "\n").find('\r'), std::string::npos);

  WriteFile(File("out.pub"), oneLine);
  WriteFile(File("out.rfc"), block);
  EXPECT_EQ(SshKeygenSha1(File("out.pub")), AsSshKeygenSha1(*key));
  // ssh-keygen -i reads the RFC 4716 file and prints the one-line form, which must equal ours
  // exactly.
  const auto imported = RunCommand("ssh-keygen -i -f " + Q(File("out.rfc")));
  EXPECT_EQ(imported.exitCode, 0);
  EXPECT_EQ(imported.out, oneLine);
  const auto byPutty = RunCommand("puttygen " + Q(File("out.rfc")) + " -O public-openssh");
  EXPECT_EQ(byPutty.exitCode, 0);
  // puttygen's line may go on after the blob, so only the part before our LF is compared.
  EXPECT_EQ(byPutty.out.substr(0, oneLine.size() - 1), Trimmed(oneLine));
}

}  // namespace
