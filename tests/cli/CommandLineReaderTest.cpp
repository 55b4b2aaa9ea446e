#include <gtest/gtest.h>

#include <sstream>

#include "cli/MyCommandLineReader.h"

using namespace ward::cli;

namespace {

using Args = std::vector<std::string>;

struct Reader {
  explicit Reader(Args args) : r(std::move(args), out) { DeclareOptions(r); }
  std::ostringstream out;
  TMyCommandLineReader r;
};

}  // namespace

// Each row: a command line, the option it is about, the value it must read and whether it counts as
// given. Every row must parse.
TEST(CommandLineReader, ReadsValuesAsTheSyntaxSays) {
  const struct {
    Args args;
    const char* option;
    const char* value;
    bool found;
  } cases[] = {
      {{"--S=host"}, "s", "host", true},
      {{"--s=host"}, "s", "host", true},
      {{"/s=host"}, "s", "host", true},
      {{"--s", "host"}, "s", "host", true},
      {{"/S", "host"}, "S", "host", true},
      {{"--SERVER=a:22"}, "server", "a:22", true},
      // An argument holding blanks is one value, quoted or not.
      {{"--description=two words"}, "description", "two words", true},
      {{"--description", "two words"}, "description", "two words", true},
      // Quote characters that reach the program are removed; an unterminated quote runs to the end.
      {{"--description=\"two words\""}, "description", "two words", true},
      {{"--description", "'two words'"}, "description", "two words", true},
      {{"--description='two words"}, "description", "two words", true},
      {{"--description=\"it's\""}, "description", "it's", true},
      // Quoting is how a value that starts with "/" or "-" gets through.
      {{"--virtualdir", "\"/pub\""}, "virtualdir", "/pub", true},
      {{"--virtualdir='-x'"}, "virtualdir", "-x", true},
      // Later values replace earlier ones; an option without a value keeps its previous text.
      {{"--fileaccmask=11111", "--fileaccmask=22222"}, "fileaccmask", "22222", true},
      {{"--fileaccmask=11111", "--fileaccmask"}, "fileaccmask", "11111", true},
      {{"--fileaccmask="}, "fileaccmask", "00000", true},
      {{"--fileaccmask", "--s=x"}, "fileaccmask", "00000", true},
      {{}, "fileaccmask", "00000", false},
      {{}, "pkbits", "2048", false},
      {{}, "username", "", false},
      // A value given after "=" and blanks still belongs to the waiting option.
      {{"--fileaccmask=", "33333"}, "fileaccmask", "33333", true},
      // Only the first value after an option is its own; the rest are nameless.
      {{"--s", "a", "b"}, "s", "a", true},
      {{"--s=\"ab\"cd"}, "s", "ab", true},
      // An explicitly empty argument is an empty value.
      {{"--pkbits", ""}, "pkbits", "", true},
      // Flag forms: this tool declares no flags, so they change nothing and end the waiting option.
      {{"--enable-foo", "--DISABLE-bar=x"}, "s", "", false},
      {{"--s", "-x", "host"}, "s", "", true},
      {{"-h"}, "h", "", true},
      {{"-x"}, "h", "", false},
      {{"-H"}, "h", "", false},
      {{"--help"}, "help", "", true},
      {{"/HELP"}, "help", "", true},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += "[" + a + "] ";
    Reader rd(c.args);
    ASSERT_NO_THROW(rd.r.parse()) << line;
    EXPECT_TRUE(rd.r.parsed()) << line;
    EXPECT_EQ(rd.r.readString(c.option), c.value) << line;
    EXPECT_EQ(rd.r.existsProperty(c.option), c.found) << line;
    EXPECT_EQ(rd.out.str(), "") << line;
  }
}

TEST(CommandLineReader, NamelessArgumentsAreKeptApart) {
  Reader rd({"--s", "a", "b", "--s=\"ab\"cd", "e"});
  rd.r.parse();
  EXPECT_EQ(rd.r.readString("s"), "ab");
  EXPECT_EQ(rd.r.namelessArguments(), (Args{"b", "cd", "e"}));
}

TEST(CommandLineReader, MalformedLinesListTheValidOptionsAndRaise) {
  const Args bad[] = {{"--serv=host"}, {"-"}, {"--s", "/pub"}, {"--"}, {"/"}, {"--s=-"}, {"--s=/x"}};
  for (const auto& args : bad) {
    Reader rd(args);
    EXPECT_THROW(rd.r.parse(), ECommandLineParseException) << args.back();
    EXPECT_FALSE(rd.r.parsed()) << args.back();
    EXPECT_EQ(rd.out.str(), rd.r.avaibleOptions() + "\n") << args.back();
  }
  // Inside a library the list is not written.
  Reader quiet({"--nope"});
  quiet.r.automaticalShowError = false;
  EXPECT_THROW(quiet.r.parse(), ECommandLineParseException);
  EXPECT_EQ(quiet.out.str(), "");
}

TEST(CommandLineReader, DosStyleCanBeSwitchedOff) {
  Reader rd({"--virtualdir", "/pub"});
  rd.r.allowDOSStyle = false;
  rd.r.parse();
  EXPECT_EQ(rd.r.readString("virtualdir"), "/pub");
}

TEST(CommandLineReader, ReadingParsesOnDemandAndUndeclaredNamesRaise) {
  Reader rd({"--s=host"});
  EXPECT_FALSE(rd.r.parsed());
  EXPECT_EQ(rd.r.readString("S"), "host");
  EXPECT_TRUE(rd.r.parsed());
  for (const char* name : {"nosuch", "NoSuch"}) {
    try {
      rd.r.readString(name);
      ADD_FAILURE() << "no exception for " << name;
    } catch (const ECommandLineParseException& e) {
      EXPECT_STREQ(e.what(), "Property not found: nosuch");
    }
    EXPECT_THROW(rd.r.existsProperty(name), ECommandLineParseException);
  }
}

TEST(MyCommandLineReader, FlagOptionIsTrueOnlyForTheWordTrue) {
  const struct {
    Args args;
    bool expected;
  } cases[] = {
      {{"--allowssh=TRUE"}, true},       {{"--allowssh=true"}, true},
      {{"--allowssh=\" True \""}, true}, {{"--allowssh", " tRuE\t"}, true},
      {{"--allowssh"}, false},           {{"--allowssh=yes"}, false},
      {{"--allowssh=1"}, false},         {{}, false},
      {{"--allowssh=truex"}, false},     {{"--allowssh=tr ue"}, false},
  };
  for (const auto& c : cases) {
    Reader rd(c.args);
    EXPECT_EQ(rd.r.ReadFlagOption("allowssh"), c.expected) << (c.args.empty() ? "" : c.args.back());
  }
}
