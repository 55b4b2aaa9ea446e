/*
 * Tests how the command-line client turns options into remote calls and answers into result lines,
 * how it blanks secret arguments, and a full run through RunWardCtl with a fake transport. Prepare
 * runs the real option reader over a list of arguments and builds the call with a fixed password
 * hash. Start builds the head that every expected call begins with, and ExpectCall compares calls,
 * printing both through Describe on a mismatch. Tests that depend on code-page conversion set
 * Windows-1252 first, because the setting applies to the whole process.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/WardCtl.h"
#include "mgmt/MgmtError.h"
#include "platform/CodePage.h"

using namespace ward::cli;
using ward::mgmt::RtcCall;
using ward::mgmt::RtcRecord;
using ward::mgmt::RtcValue;
using ward::platform::AnsiString;

namespace {

using Args = std::vector<std::string>;
// The password hash given to PrepareCommandCall; it is expected back as the "passhash" byte-string
// parameter.
const std::string kHash = "0123456789abcdef0123456789abcdef";
// The value an edit call sends for each option not given on the command line, either as a byte
// string or as wide text.
const AnsiString kMarker{"(*leave*unchanged*)"};

TCommandCall Prepare(const std::string& command, Args args) {
  std::ostringstream out;
  // The reader's text output goes to a local stream and is dropped; only the prepared call is
  // checked.
  TMyCommandLineReader r(std::move(args), out);
  DeclareOptions(r);
  r.parse();
  return PrepareCommandCall(r, command, kHash);
}

RtcCall Start(const char* function, const char* user) {
  RtcCall c(function);
  // Every expected call begins with these two parameters, in this order.
  c.SetByteString("passhash", AnsiString{kHash}).SetWideString("uname", user);
  return c;
}

// Used only in failure messages. Kinds other than the four handled show their value as "?".
std::string Describe(const RtcCall& c) {
  std::string s = c.Name() + "(";
  for (const auto& p : c.Params()) {
    s += p.name + ":" + ward::mgmt::KindName(p.value.Kind()) + "=";
    switch (p.value.Kind()) {
      case ward::mgmt::RtcKind::String:
        s += p.value.AsByteString().bytes;
        break;
      case ward::mgmt::RtcKind::WideString:
        s += p.value.AsWideString();
        break;
      case ward::mgmt::RtcKind::Boolean:
        s += p.value.AsBoolean() ? "true" : "false";
        break;
      case ward::mgmt::RtcKind::Integer:
        s += std::to_string(p.value.AsInteger());
        break;
      default:
        s += "?";
    }
    s += " ";
  }
  return s + ")";
}

void ExpectCall(const TCommandCall& got, const RtcCall& want) {
  // An empty inputError means the arguments were accepted.
  EXPECT_EQ(got.inputError, "");
  EXPECT_EQ(got.call, want) << "got  " << Describe(got.call) << "\nwant " << Describe(want);
}

}  // namespace

TEST(PrepareCommandCall, AddUserSendsEveryParameterInOrderTrimmed) {
  ward::platform::SetAnsiCodePage("WINDOWS-1252");
  RtcCall want = Start("cliadduser", "al ice");
  want.SetWideString("hdir", "C:\\home\\al ice")
      .SetWideString("udesc",
                     "Ren\xC3\xA9"
                     "e's account")
      .SetByteString("fileperm", AnsiString{"10101"})
      .SetByteString("dirperm", AnsiString{"0000"})
      .SetWideString("upwd", "s3cret")
      .SetBoolean("winpasswd", true)
      .SetInteger("authtypes", 6)
      .SetBoolean("allauth", false)
      .SetBoolean("allowssh", true)
      .SetBoolean("allowsftp", false)
      .SetBoolean("allowfwd", true);
  // Values lose surrounding spaces and tabs, and "TRUE" and "True" read as true while "yes" does
  // not. So authtypes is 6, that is 4 for allowpwd plus 2 for allowpki, without allowkbd's 16.
  // --reqallauth without a value gives false, and the missing --allowsftp gives false.
  ExpectCall(Prepare("adduser", {"--username= al ice ", "--homedir", "  C:\\home\\al ice\t",
                                 "--description=Ren\xC3\xA9"
                                 "e's account",
                                 "--fileaccmask= 10101 ", "--userpwd=  s3cret ", "--iswinpwd=TRUE",
                                 "--allowpwd=true", "--allowpki=True", "--allowkbd=yes", "--reqallauth",
                                 "--allowssh=true", "--allowfwd=true"}),
             want);
}

TEST(PrepareCommandCall, AddUserDefaultsAndAuthTypes) {
  const struct {
    Args switches;
    int32_t authTypes;
  } cases[] = {
      {{}, 0},
      {{"--allowpwd=true"}, 4},
      {{"--allowkbd=true"}, 16},
      {{"--allowpki=true"}, 2},
      {{"--allowpwd=true", "--allowpki=true"}, 6},
      {{"--allowpwd=true", "--allowkbd=true", "--allowpki=true"}, 22},
  };
  // authtypes is the sum of 2 for allowpki, 4 for allowpwd and 16 for allowkbd, so all three
  // together give 22.
  for (const auto& c : cases) {
    // Only the username and home folder are given, so every other parameter takes its default:
    // empty texts, the masks "00000" and "0000", and false switches.
    Args args = {"--username=bob", "--homedir=D:\\b"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    RtcCall want = Start("cliadduser", "bob");
    want.SetWideString("hdir", "D:\\b")
        .SetWideString("udesc", "")
        .SetByteString("fileperm", AnsiString{"00000"})
        .SetByteString("dirperm", AnsiString{"0000"})
        .SetWideString("upwd", "")
        .SetBoolean("winpasswd", false)
        .SetInteger("authtypes", c.authTypes)
        .SetBoolean("allauth", false)
        .SetBoolean("allowssh", false)
        .SetBoolean("allowsftp", false)
        .SetBoolean("allowfwd", false);
    ExpectCall(Prepare("adduser", args), want);
  }
}

TEST(PrepareCommandCall, EditUserSendsTheMarkerForEveryOptionNotGiven) {
  RtcCall all = Start("cliedituser", "bob");
  // Texts carry the marker as wide strings, masks as byte strings.
  all.SetWideString("hdir", kMarker.bytes)
      .SetWideString("udesc", kMarker.bytes)
      .SetByteString("fileperm", kMarker)
      .SetByteString("dirperm", kMarker)
      .SetWideString("upwd", kMarker.bytes);
  // Each Boolean switch not given is sent as the marker byte string, not as a Boolean. The three
  // authentication switches go separately as allowpwd, allowkbd and allowpki rather than as an
  // authtypes sum.
  for (const char* p :
       {"winpasswd", "allowpwd", "allowkbd", "allowpki", "allauth", "allowssh", "allowsftp", "allowfwd"})
    all.SetByteString(p, kMarker);
  ExpectCall(Prepare("edituser", {"--username=bob"}), all);

  // An option written without a value counts as given: a Boolean reads false, a mask its default.
  RtcCall some = all;
  // "--allowpki=no" reads false and the description loses its surrounding spaces. Every option
  // still absent keeps the marker taken over from all.
  some.SetBoolean("allowssh", false)
      .SetByteString("fileperm", AnsiString{"00000"})
      .SetWideString("hdir", "")
      .SetBoolean("allowsftp", true)
      .SetBoolean("allowpki", false)
      .SetWideString("udesc", "new text");
  ExpectCall(Prepare("edituser", {"--username=bob", "--allowssh", "--fileaccmask", "--homedir",
                                  "--allowsftp=true", "--allowpki=no", "--description= new text "}),
             some);
}

TEST(PrepareCommandCall, FolderCommands) {
  RtcCall add = Start("cliaddvdir", "bob");
  add.SetWideString("vdir", "/pub")
      .SetWideString("adir", "E:\\Public Files")
      .SetByteString("fileperm", AnsiString{"00000"})
      .SetByteString("dirperm", AnsiString{"1111"})
      .SetBoolean("makevisible", true);
  // The quotes around "/pub" are removed, and a value may also come as the next argument, as with
  // --actualdir.
  ExpectCall(Prepare("addvdir", {"--username=bob", "--virtualdir=\"/pub\"", "--actualdir", "E:\\Public Files",
                                 "--diraccmask=1111", "--makevisible=true"}),
             add);

  RtcCall edit = Start("clieditvdir", "bob");
  // makevisible is not given, so it goes as a marker byte string rather than as a Boolean.
  edit.SetWideString("vdir", "pub")
      .SetWideString("adir", kMarker.bytes)
      .SetByteString("fileperm", kMarker)
      .SetByteString("dirperm", AnsiString{"0101"})
      .SetByteString("makevisible", kMarker);
  ExpectCall(Prepare("editvdir", {"--username=bob", "--virtualdir=pub", "--diraccmask=0101"}), edit);

  RtcCall del = Start("clidelvdir", "bob");
  del.SetWideString("vdir", "pub");
  // Options a command does not use, such as --actualdir for deletevdir, are left out of the call,
  // and " pub" loses its leading space.
  ExpectCall(Prepare("deletevdir", {"--username=bob", "--virtualdir= pub", "--actualdir=x"}), del);

  // deleteuser sends only the two head parameters.
  ExpectCall(Prepare("deleteuser", {"--username=bob", "--homedir=x"}), Start("clideluser", "bob"));
}

TEST(PrepareCommandCall, KeyCommandsSendTheAcceptedSizeAndThePasswordAlways) {
  const struct {
    Args bits;
    int32_t sent;
  } sizes[] = {{{}, 2048},
               {{"--pkbits=4096"}, 4096},
               {{"--pkbits= 1024 "}, 1024},
               {{"--pkbits=abc"}, 2048},
               {{"--pkbits=$1000"}, 4096},
               {{"--pkbits=0x400"}, 1024},
               {{"--pkbits"}, 2048},
               {{"--pkbits="}, 2048},
               {{"--pkbits=+2048"}, 2048}};
  // pkbits takes decimal and the "$" and "0x" hexadecimal forms ($1000 = 4096, 0x400 = 1024), and
  // the value is trimmed. Text that does not convert, or an option with no value, sends 2048.
  // pkpass is always sent, as an empty byte string when not given.
  for (const auto& s : sizes) {
    Args args = {"--username=bob", "--pkname= my key ", "--pksaveto=C:\\k.pub"};
    args.insert(args.end(), s.bits.begin(), s.bits.end());
    RtcCall want = Start("cliaddpk", "bob");
    want.SetWideString("pkname", "my key")
        .SetWideString("pksaveto", "C:\\k.pub")
        .SetInteger("pkbits", s.sent)
        .SetByteString("pkpass", AnsiString{""});
    ExpectCall(Prepare("addpk", args), want);
  }
  RtcCall withPass = Start("cliaddpk", "bob");
  withPass.SetWideString("pkname", "k")
      .SetWideString("pksaveto", "f")
      .SetInteger("pkbits", 2048)
      .SetByteString("pkpass", AnsiString{"p\xE4ss"});
  // The key password goes out in the code page: the UTF-8 pair C3 A4 for "ä" becomes the single
  // byte E4.
  ExpectCall(Prepare("addpk", {"--username=bob", "--pkname=k", "--pksaveto=f", "--pkpass=p\xC3\xA4ss"}),
             withPass);

  RtcCall import = Start("cliimportpk", "bob");
  import.SetWideString("pkname", "k").SetWideString("pkkeyfile", "C:\\keys\\k.pub");
  // importpk sends only the key name and the key file after the head.
  ExpectCall(Prepare("importpk", {"--username=bob", "--pkname=k", "--pkkeyfile=C:\\keys\\k.pub"}), import);

  RtcCall del = Start("clidelpk", "bob");
  del.SetWideString("pkname", "k");
  ExpectCall(Prepare("deletepk", {"--username=bob", "--pkname=k"}), del);
}

TEST(TextToInteger, ConvertsSignedDecimalAndHexadecimal) {
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"2048", 2048},
      {"-5", -5},
      {"+7", 7},
      {"$FF", 255},
      {"0x1f", 31},
      {"X10", 16},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
      {"4294969344", std::nullopt},
      {"abc", std::nullopt},
  };
  // "$", "0x" and "X" mark hexadecimal and may follow a sign. Values must fit a signed 32-bit
  // integer, so 2147483648 fails, and so does 4294969344 (2^32 + 2048), which would wrap to 2048
  // in 32 bits.
  for (const auto& c : cases) EXPECT_EQ(TextToInteger(c.text), c.value) << c.text;
}

TEST(AnswerLine, RecordsAndExceptionsGiveLinesOtherKindsRaise) {
  // Builds a record answer holding "result" and "resinfo" only where they are given.
  auto rec = [](std::optional<RtcValue> result, std::optional<RtcValue> resinfo) {
    RtcRecord r;
    if (result) r.Set("result", *result);
    if (resinfo) r.Set("resinfo", *resinfo);
    return RtcValue::Record(r);
  };
  const struct {
    const char* command;
    RtcValue answer;
    bool success;
    std::string line;
  } cases[] = {
      {"adduser", rec(RtcValue::Boolean(true), std::nullopt), true, "000 User Added"},
      {"edituser", rec(RtcValue::Boolean(true), RtcValue::WideString("ignored")), true, "000 User Modified"},
      {"deleteuser", rec(RtcValue::Boolean(true), std::nullopt), true, "000 User Deleted"},
      {"addvdir", rec(RtcValue::Boolean(true), std::nullopt), true, "000 Virtual Folder Created"},
      {"editvdir", rec(RtcValue::Boolean(true), std::nullopt), true, "000 Virtual Folder Modified"},
      {"deletevdir", rec(RtcValue::Boolean(true), std::nullopt), true, "000 Virtual Folder Deleted"},
      {"addpk", rec(RtcValue::Boolean(true), std::nullopt), true, "000 Key-Pair Created"},
      {"importpk", rec(RtcValue::Boolean(true), std::nullopt), true, "000 Key-Pair Imported"},
      {"deletepk", rec(RtcValue::Boolean(true), std::nullopt), true, "000 Key-Pair Deleted"},
      {"adduser", rec(RtcValue::Boolean(false), RtcValue::WideString("exists")), false,
       "008 Cannot add user: exists"},
      {"edituser", rec(RtcValue::Boolean(false), RtcValue::WideString("no such user")), false,
       "009 Cannot edit user: no such user"},
      {"deleteuser", rec(std::nullopt, std::nullopt), false, "010 Cannot delete user: "},
      {"addvdir", rec(RtcValue::Boolean(false), RtcValue::ByteString(AnsiString{"caf\xE9"})), false,
       "013 Cannot add virtual folder: caf\xC3\xA9"},
      {"editvdir", rec(RtcValue::Integer(1), RtcValue::WideString("r")), false,
       "014 Cannot edit virtual folder: r"},
      {"deletevdir", rec(RtcValue::Boolean(false), RtcValue::Null()), false,
       "015 Cannot delete virtual folder: "},
      {"addpk", rec(RtcValue::Boolean(false), RtcValue::WideString("r")), false,
       "020 Cannot add key-pair: r"},
      {"importpk", rec(RtcValue::Boolean(false), RtcValue::WideString("bad key")), false,
       "020 Cannot add key-pair: bad key"},
      {"deletepk", rec(RtcValue::Boolean(false), RtcValue::WideString("r")), false,
       "021 Cannot delete key-pair: r"},
      {"deletepk", RtcValue::Exception("Access violation"), false,
       "999 Remote function exception: Access violation"},
      {"adduser", RtcValue::Exception(""), false, "999 Remote function exception: "},
  };
  // The byte-string resinfo "caf\xE9" is converted from the code page inside AnswerLine, so
  // Windows-1252 must be set before the loop runs.
  ward::platform::SetAnsiCodePage("WINDOWS-1252");
  for (const auto& c : cases) {
    const TResultLine got = AnswerLine(c.command, c.answer);
    EXPECT_EQ(got.success, c.success) << c.line;
    EXPECT_EQ(got.text, c.line);
  }
  // An answer that is neither a record nor an exception, or a record whose resinfo is an Integer,
  // throws MgmtError instead of giving a line.
  for (const RtcValue& v : {RtcValue::Null(), RtcValue::Boolean(true), RtcValue::Integer(0),
                            RtcValue::ByteString(AnsiString{"x"}), RtcValue::WideString("x"),
                            rec(RtcValue::Boolean(false), RtcValue::Integer(3))})
    EXPECT_THROW(AnswerLine("adduser", v), ward::mgmt::MgmtError) << ward::mgmt::KindName(v.Kind());
}

TEST(HideSecretArguments, BlanksTheValuesOfSecretOptionsOnly) {
  const struct {
    Args in;
    Args out;
  } cases[] = {
      {{"--p=secret", "--s=host"}, {"--p=xxxxxx", "--s=host"}},
      {{"/PASSWORD", "se cret", "--c=adduser"}, {"/PASSWORD", "xxxxxxx", "--c=adduser"}},
      {{"--userpwd=", "u", "--pkpass='k k'"}, {"--userpwd=", "x", "--pkpass=xxxxx"}},
      {{"--p", "-h", "x"}, {"--p", "-h", "x"}},
      {{"--p", "--username=bob", "pw"}, {"--p", "--username=bob", "pw"}},
      {{"--pkname=p", "--password2=x", "p"}, {"--pkname=p", "--password2=x", "p"}},
      {{"--p="}, {"--p="}},
  };
  // Each character of a secret value becomes "x", whether the value follows "=" or comes as the
  // next argument; "--userpwd=" with nothing after "=" takes "u" as its value. Quotes are dropped
  // first, so "'k k'" gives five x's. A next argument starting with "-" is not a value, and a name
  // such as --password2 is not secret.
  for (const auto& c : cases) {
    // argv[0] is the program name, which is not checked. The arguments are blanked in place
    // through pointers into storage.
    std::vector<std::string> storage = {"wardctl"};
    storage.insert(storage.end(), c.in.begin(), c.in.end());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    HideSecretArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(Args(storage.begin() + 1, storage.end()), c.out) << c.in[0];
  }
}

TEST(RunWardCtl, ArgumentsThatAreNotUtf8AreTakenInTheCodePage) {
  ward::platform::SetAnsiCodePage("WINDOWS-1252");
  RtcCall sent("none");
  // Replaces the network transport: it records the call and answers with a success record.
  const TRemoteCall remote = [&](const ward::mgmt::HostPort&, const RtcCall& call) {
    sent = call;
    RtcRecord r;
    r.Set("result", RtcValue::Boolean(true));
    return RtcValue::Record(std::move(r));
  };
  std::ostringstream out, err;
  // "Ren\xE9" is Windows-1252; "Zo\xC3\xAB" is already UTF-8 and stays as it is.
  EXPECT_EQ(RunWardCtl({"--s=h", "--p=pw", "--c=adduser", "--username=Ren\xE9", "--homedir=C:\\Zo\xC3\xAB"}, out,
                       err, remote),
            0);
  // Exit code 0 and the success line both follow from the fake's Boolean true result.
  EXPECT_EQ(out.str(), "000 User Added\n");
  ASSERT_NE(sent.Find("uname"), nullptr);
  // The Windows-1252 byte E9 arrives as C3 A9, the UTF-8 form of "é".
  EXPECT_EQ(sent.Find("uname")->AsWideString(), "Ren\xC3\xA9");
  EXPECT_EQ(sent.Find("hdir")->AsWideString(), "C:\\Zo\xC3\xAB");
}
