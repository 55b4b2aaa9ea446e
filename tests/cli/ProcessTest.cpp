// wardctl run as a real process: what it prints, where, and its exit code, for every outcome that needs
// no server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Subprocess.h"

using ward::cli::test::ProcessResult;
using ward::cli::test::RunProcess;

namespace {

using Args = std::vector<std::string>;
const std::string kWardCtl = std::string(WARD_BIN_DIR) + "/wardctl";
const std::string kHint = "    Type \"wardctl -h\" or \"wardctl --help\" for help\n";

// Reads an expected-output file in binary and replaces the first "@VERSION@" with WARD_VERSION; a
// missing file gives an empty string.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(WARD_TEST_DATA) + "/cli/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  const std::string tag = "@VERSION@";
  if (const auto at = text.find(tag); at != std::string::npos) text.replace(at, tag.size(), WARD_VERSION);
  return text;
}

// A loopback port nobody listens on: bound once to learn a free number, then released.
std::string DeadServer() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The zeroed port asks the system for a free one; getsockname reads back the number it picked.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  // Closing releases the port, so a connection to it is refused.
  close(s);
  // ntohs turns the port from network to host byte order.
  return "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

std::string Joined(const Args& a) {
  std::string s;
  for (const auto& x : a) s += "[" + x + "] ";
  return s;
}

}  // namespace

// Every short, long and DOS-style help form prints the same text with exit code 0, even when other
// options come first or after, when "-x" precedes it, or when it is given a value.
TEST(WardCtlProcess, HelpRequestsPrintBannerAndHelpBlock) {
  const std::string help = Fixture("help.txt");
  // Checks that the fixture itself starts with the banner, so a broken fixture fails here and not
  // in each comparison.
  ASSERT_TRUE(help.starts_with("wardctl v" WARD_VERSION "\n---"));
  const Args requests[] = {{"-h"},     {"--h"},
                           {"/h"},     {"--help"},
                           {"/HELP"},  {"--s=host", "--p=x", "-h"},
                           {"--h=no"}, {"-x", "--help", "--c=adduser"}};
  for (const auto& args : requests) {
    const ProcessResult r = RunProcess(kWardCtl, args);
    EXPECT_EQ(r.exitCode, 0) << Joined(args);
    EXPECT_EQ(r.out, help) << Joined(args);
    EXPECT_EQ(r.err, "") << Joined(args);
  }
}

TEST(WardCtlProcess, MalformedCommandLineListsOptionsThenHelp) {
  const std::string expected = Fixture("valid_options.txt") + Fixture("help.txt");
  // An unknown option name, a bare "-", and "/pub" read as a DOS-style option each make the
  // command line invalid.
  for (const Args& args : {Args{"--serv=host"}, Args{"-"}, Args{"--s=x", "--virtualdir", "/pub"}}) {
    const ProcessResult r = RunProcess(kWardCtl, args);
    EXPECT_EQ(r.exitCode, 0) << Joined(args);
    // The list of valid options comes before the help text, all on stdout, with exit code 0.
    EXPECT_EQ(r.out, expected) << Joined(args);
    EXPECT_EQ(r.err, "") << Joined(args);
  }
}

// Every input check, each against a port where nothing listens: had the tool tried to connect, the run
// would end with exit code 1 and no numbered line.
TEST(WardCtlProcess, InputErrorsPrintTheirLineAndHintWithoutConnecting) {
  // The same dead address serves every case, since no case should ever reach it.
  const std::string srv = "--s=" + DeadServer();
  const struct {
    Args args;
    const char* line;
  } cases[] = {
      {{}, "002 Error: the --s or --server parameter is required"},
      {{"--s=  ", "--server=\t", "--p=x", "--c=adduser"},
       "002 Error: the --s or --server parameter is required"},
      {{srv}, "003 Error: the --p or --password parameter is required"},
      {{srv, "--p= ", "--password", "--c=adduser"}, "003 Error: the --p or --password parameter is required"},
      {{srv, "--p=x"}, "004 Error: the --c or --command parameter is required"},
      {{srv, "--p=x", "--c=  AddUsers "}, "005 Error: unknown command \"addusers\""},
      {{srv, "--p=x", "--c= DeleteUser ", "--username=   "},
       "006 Error: the --username parameter is required"},
      {{srv, "--p=x", "--c=adduser", "--homedir=C:\\x"}, "006 Error: the --username parameter is required"},
      {{srv, "--p=x", "--c=adduser", "--username=u"}, "007 Error: the --homedir parameter is required"},
      {{srv, "--p=x", "--c=edituser"}, "006 Error: the --username parameter is required"},
      {{srv, "--p=x", "--c=addvdir", "--username=u", "--actualdir=C:\\a"},
       "011 Error: the --virtualdir parameter is required"},
      {{srv, "--p=x", "--c=addvdir", "--username=u", "--virtualdir=v"},
       "012 Error: the --actualdir parameter is required"},
      {{srv, "--p=x", "--c=editvdir", "--username=u"}, "011 Error: the --virtualdir parameter is required"},
      {{srv, "--p=x", "--c=deletevdir", "--username=u", "--virtualdir= "},
       "011 Error: the --virtualdir parameter is required"},
      {{srv, "--p=x", "--c=addpk", "--username=u", "--pksaveto=f"},
       "016 Error: the --pkname parameter is required"},
      {{srv, "--p=x", "--c=addpk", "--username=u", "--pkname=k", "--pkbits=3000"},
       "017 Error: the --pksaveto parameter is required"},
      {{srv, "--p=x", "--c=addpk", "--username=u", "--pkname=k", "--pksaveto=f", "--pkbits=3000"},
       "018 Error: Parameter --pkbits can only be 1024, 2048 or 4096"},
      {{srv, "--p=x", "--c=addpk", "--username=u", "--pkname=k", "--pksaveto=f", "--pkbits=\"-2048\""},
       "018 Error: Parameter --pkbits can only be 1024, 2048 or 4096"},
      {{srv, "--p=x", "--c=importpk", "--username=u", "--pkname=k"},
       "019 Error: Parameter --pkkeyfile is required"},
      {{srv, "--p=x", "--c=importpk", "--username=u", "--pkkeyfile=f"},
       "016 Error: the --pkname parameter is required"},
      {{srv, "--p=x", "--c=deletepk", "--username=u"}, "016 Error: the --pkname parameter is required"},
      {{srv, "--p=x", "--c=deletepk", "--pkname=k"}, "006 Error: the --username parameter is required"},
  };
  // The checks run in a fixed order: server, password, command, username, then the command's own
  // options; blank-only values count as missing, and the unknown command is shown trimmed and
  // lower-cased, as "addusers".
  for (const auto& c : cases) {
    const ProcessResult r = RunProcess(kWardCtl, c.args);
    EXPECT_EQ(r.exitCode, 0) << Joined(c.args);
    // Exactly one numbered line followed by the hint, with nothing on stderr.
    EXPECT_EQ(r.out, std::string(c.line) + "\n" + kHint) << Joined(c.args);
    EXPECT_EQ(r.err, "") << Joined(c.args);
  }
}

// A failed connection is the one outcome here with exit code 1, nothing on stdout and a message
// ending in a newline on stderr.
TEST(WardCtlProcess, UnreachableServerEndsWithExitCodeOneAndAMessageOnStderr) {
  const Args commands[] = {
      {"--c=adduser", "--username=u", "--homedir=C:\\u"},
      {"--c=deletepk", "--username=u", "--pkname=k"},
  };
  for (const auto& cmd : commands) {
    // A fresh dead address for each command.
    Args args = {"--s=" + DeadServer(), "--p=secret"};
    args.insert(args.end(), cmd.begin(), cmd.end());
    const ProcessResult r = RunProcess(kWardCtl, args);
    EXPECT_EQ(r.exitCode, 1) << Joined(args);
    EXPECT_EQ(r.out, "") << Joined(args);
    EXPECT_FALSE(r.err.empty()) << Joined(args);
    EXPECT_EQ(r.err.back(), '\n');
  }
}
