// The generic writer and reader: value forms, the string-list block, layout and reading rules.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "model/Persistent.h"
#include "model/UUserList.h"
#include "platform/CodePage.h"
#include "platform/Digest.h"
#include "tests/model/TestUtil.h"

namespace ward::model {
namespace {

using test::Crlf;

// The cases pin the switch points. 0.01 stays ".01" but 0.005 becomes "5E-3". Integers up to eight
// digits stay plain, so 12345678 rounds to "12345700", while 1e8 becomes "1.00000E8". A minus sign
// goes in front of either form, and values between 0 and 1 lose the zero before the point.
TEST(ModelFloat, RendersSixSignificantDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.2, ".2"},
      {static_cast<double>(0.2f), ".2"},  // the single nearest to 0.2, as ConnDelay holds it
      {0.05, ".05"},
      {0.01, ".01"},
      {0.005, "5E-3"},
      {0.001, "1E-3"},
      {1.5, "1.5"},
      {100, "100"},
      {120, "120"},
      {1234.5678, "1234.57"},
      {41000.6448, "41000.6"},
      {12345678, "12345700"},  // integer digits beyond six are zeros, not scientific yet
      {1e7, "10000000"},
      {1e8, "1.00000E8"},  // trailing zeros are dropped only down to e digits, before the switch
      {123456789, "1.23457E8"},
      {1e20, "1.00000E20"},
      {999999.6, "1000000"},  // rounding carries into a seventh digit
      {0.1234567, ".123457"},
      {-1.5, "-1.5"},
      {-0.005, "-5E-3"},
      {-41000.6448, "-41000.6"},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderFloat(c.value), c.text) << c.value;
}

// A round trip holds only within a relative 1e-5, since six significant digits drop the rest:
// 41000.6448 comes back as 41000.6.
TEST(ModelFloat, RenderedValuesParseBack) {
  for (double v : {0.2, 0.005, 41000.6448, 1e20, 123456789.0, -0.005}) {
    double back = 0;
    ASSERT_TRUE(ParseFloat(RenderFloat(v), back)) << v;
    EXPECT_NEAR(back, v, std::abs(v) * 1e-5);
  }
}

// The console runs under the user's locale; ps_AF has a decimal separator of two bytes in UTF-8.
TEST(ModelFloat, RenderingIgnoresTheLocale) {
  // Builds the ps_AF locale into the temporary folder and points LOCPATH at it; the test is
  // skipped where localedef fails.
  test::TempDir dir;
  const std::string build =
      "localedef -i ps_AF -f UTF-8 '" + (dir / "ps_AF.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef cannot build ps_AF here";
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  // Every result is taken while the locale is active, then the C locale and LOCPATH are restored
  // before any check, so a failing expectation cannot leave later tests under ps_AF.
  const bool switched = std::setlocale(LC_ALL, "ps_AF.UTF-8") != nullptr;
  const std::string small = RenderFloat(0.2), large = RenderFloat(123456789.0);
  const std::string date = RenderFloat(41000.6448);
  double back = 0;
  const bool parsed = ParseFloat("1.5E-3", back);
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  // The skip comes only after restoring, so a locale that does not load still leaves the process
  // in the C locale.
  if (!switched) GTEST_SKIP() << "the ps_AF locale does not load";
  EXPECT_EQ(small, ".2");
  EXPECT_EQ(large, "1.23457E8");
  EXPECT_EQ(date, "41000.6");
  EXPECT_TRUE(parsed);
  EXPECT_DOUBLE_EQ(back, 1.5e-3);
}

// ParseInt32 accepts an optional sign and leading zeros but no blanks, hex or decimals. It refuses
// empty text, a bare sign, and anything outside the int32 range, even by one: 2147483648 and
// -2147483649 fail.
TEST(ModelNumbers, IntegerParsing) {
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0", true, 0},
      {"-1", true, -1},
      {"+7", true, 7},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"12a", false, 0},
      {"0x10", false, 0},
      {"1.0", false, 0},
      {"1 2", false, 0},
  };
  for (const auto& c : cases) {
    // v starts at -99, and its value is checked only when parsing succeeds, so nothing depends on
    // what a failed parse leaves in it.
    int32_t v = -99;
    EXPECT_EQ(ParseInt32(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// ParseFloat accepts a leading or trailing point, a sign, and an exponent in either case with its
// own sign. It refuses a comma decimal, inf and nan, an exponent without digits or without
// mantissa, a lone point, hex floats, out-of-range values such as 1e999, a doubled sign and a
// trailing blank.
TEST(ModelNumbers, FloatParsing) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {".2", true, 0.2}, {"5E-3", true, 0.005}, {"-1.5", true, -1.5}, {"1.00000E20", true, 1e20},
      {"+3", true, 3},   {"7.", true, 7},       {"2e+2", true, 200},  {"0,5", false, 0},
      {"inf", false, 0}, {"nan", false, 0},     {"1e", false, 0},     {"e5", false, 0},
      {"", false, 0},    {".", false, 0},       {"0x1p3", false, 0},  {"1e999", false, 0},
      {"--1", false, 0}, {"1.5 ", false, 0},
  };
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(ParseFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

TEST(ModelStringListBlock, TwoAsciiLinesGiveTheSixteenByteBlock) {
  // The literal is split after each hex escape so that the next letter is not absorbed into it,
  // and the length 16 is passed so that the final NUL is kept.
  const std::string expected(
      "\x07Strings\x01\x06\x01"
      "a\x06\x01"
      "b\x00",
      16);
  EXPECT_EQ(EncodeStringListBlock({"a", "b"}), expected);
  EXPECT_EQ(DecodeStringListBlock(expected), (std::vector<std::string>{"a", "b"}));
}

// Byte 9, right after the 9-byte header, is the form of the first item. ASCII lines of up to 255
// bytes take form 6 and a 300-byte line takes 12. Empty lines, and lines whose UTF-8 is not
// shorter than UTF-16, take 18. Non-ASCII lines with shorter UTF-8 take 20. Every line must also
// decode back unchanged.
TEST(ModelStringListBlock, ItemFormsFollowTheLine) {
  const std::string longAscii(300, 'x');
  const struct {
    std::string line;
    unsigned char form;
  } cases[] = {
      {"C:\\Scripts\\a.vbs", 6},
      {std::string(255, 'y'), 6},
      {longAscii, 12},
      {"", 18},                          // an empty line
      {"caf\xC3\xA9", 20},               // "café": UTF-8 shorter than UTF-16, with a high byte
      {"\xE6\x97\xA5\xE5\xBF\x97", 18},  // two CJK characters: UTF-8 is not shorter
      {"\xF0\x9F\x98\x80", 18},          // outside the BMP: a surrogate pair
  };
  for (const auto& c : cases) {
    const std::string block = EncodeStringListBlock({c.line});
    ASSERT_GT(block.size(), 9u);
    EXPECT_EQ(static_cast<unsigned char>(block[9]), c.form) << c.line;
    EXPECT_EQ(DecodeStringListBlock(block), std::vector<std::string>{c.line}) << c.line;
  }
  // The empty line is form 18 with length 0.
  EXPECT_EQ(EncodeStringListBlock({""}), std::string("\x07Strings\x01\x12\x00\x00\x00\x00\x00", 15));
}

TEST(ModelStringListBlock, ReaderTakesAnsiItemsInTheCodePage) {
  // The code page must be set before decoding, because form-6 bytes are converted through it; the
  // result is UTF-8.
  platform::SetAnsiCodePage("WINDOWS-1252");
  // Form 6 with the Windows-1252 byte for "é", which the writer never produces but other writers do.
  const std::string block(
      "\x07Strings\x01\x06\x04"
      "caf\xE9\x00",
      16);
  EXPECT_EQ(DecodeStringListBlock(block), std::vector<std::string>{"caf\xC3\xA9"});
}

// Every malformed block raises XmlError whose message contains the listed word. Length fields far
// beyond the block's size, including ones near the 32-bit maximum, must still report truncation,
// and a byte after the end of the list is refused.
TEST(ModelStringListBlock, MalformedBlocksRaise) {
  const std::string head("\x07Strings\x01", 9);
  const struct {
    std::string block;
    const char* why;
  } cases[] = {
      {"", "truncated"},
      {std::string("\x07Stri", 5), "truncated"},
      {std::string("\x07Strongs\x01\x00", 10), "Strongs"},
      {std::string("\x07Strings\x02\x00", 10), "does not start a list"},
      {head, "truncated"},  // no end-of-list byte
      {head + std::string("\x06\x05"
                          "ab",
                          4),
       "truncated"},                                                 // length beyond the data
      {head + std::string("\x0C\xFF\xFF\xFF\xFF", 5), "truncated"},  // huge length field
      {head + std::string("\x12\xFF\xFF\xFF\x7F"
                          "ab",
                          7),
       "truncated"},
      {head + std::string("\x14\x03\x00\x00", 4), "truncated"},  // length field cut short
      {head + std::string("\x07\x00", 2), "unknown form 7"},
      {head + std::string("\x00\x00", 2), "after the end"},
  };
  for (const auto& c : cases) {
    try {
      DecodeStringListBlock(c.block);
      // ADD_FAILURE rather than FAIL, so the loop goes on to the remaining cases.
      ADD_FAILURE() << "no error for " << c.why;
    } catch (const XmlError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

// Broken UTF-16 or UTF-8 inside an item decodes to replacement characters instead of raising,
// while a correctly encoded U+FFFD stays a single character.
TEST(ModelStringListBlock, BrokenUnicodeBecomesReplacementCharacters) {
  const std::string head("\x07Strings\x01", 9);
  const struct {
    std::string item;
    std::string line;
  } cases[] = {
      {std::string("\x12\x02\x00\x00\x00\x00\xD8"
                   "A\x00",
                   9),
       "\xEF\xBF\xBD"
       "A"},  // lone surrogate
      {std::string("\x14\x04\x00\x00\x00\xE6\x97\xA5\xFF", 9), "\xE6\x97\xA5\xEF\xBF\xBD"},
      {std::string("\x14\x03\x00\x00\x00\xED\xA0\x80", 8), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("\x14\x03\x00\x00\x00\xEF\xBF\xBD", 8), "\xEF\xBF\xBD"},  // a real U+FFFD stays
  };
  for (const auto& c : cases) {
    // Each item is wrapped in the header and an end-of-list byte to make a complete block.
    const auto lines = DecodeStringListBlock(head + c.item + std::string(1, '\0'));
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
    // What is read writes and reads back unchanged.
    EXPECT_EQ(DecodeStringListBlock(EncodeStringListBlock(lines)), lines);
  }
}

// CommaText joins lines with commas, quotes any line holding a blank, comma or quote, and doubles
// inner quotes. SetCommaText reverses this, and empty text gives no lines.
TEST(ModelCommaText, AddressListsRoundTrip) {
  TStringList l;
  l.SetLines({"192.168.1.10", "192.168.1.0/255.255.255.0"});
  EXPECT_EQ(l.CommaText(), "192.168.1.10,192.168.1.0/255.255.255.0");
  l.SetLines({"a b", "c,d", "e\"f", "g"});
  EXPECT_EQ(l.CommaText(), "\"a b\",\"c,d\",\"e\"\"f\",g");
  TStringList back;
  back.SetCommaText(l.CommaText());
  EXPECT_EQ(back.Lines(), l.Lines());
  back.SetCommaText("");
  EXPECT_EQ(back.Count(), 0);
  back.SetCommaText(" x , y z,");  // blanks outside quotes separate too; a trailing comma adds ""
  EXPECT_EQ(back.Lines(), (std::vector<std::string>{"x", "y", "z", ""}));
}

// ---- Layout of written documents

TEST(ModelXmlText, FindsTheFirstCharacterXmlCannotCarry) {
  using namespace std::string_view_literals;
  // FindXmlForbiddenChar gives the byte offset of the first character XML cannot carry, or npos if
  // there is none. Tab, CR, LF and U+FFFD pass. Offsets count bytes, so U+FFFE after one letter is
  // reported at 1.
  const struct {
    std::string_view text;
    std::size_t at;
  } cases[] = {
      {"plain \t tab\r\nand breaks", std::string_view::npos},
      {"\xC5\x81ukasz \xE2\x82\xAC", std::string_view::npos},
      {"a\0b"sv, 1},
      {"\x01", 0},
      {"ok\x1F", 2},
      {"x\xEF\xBF\xBE", 1},
      {"\xEF\xBF\xBF", 0},
      {"\xEF\xBF\xBD replacement is fine", std::string_view::npos},
      {"", std::string_view::npos},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindXmlForbiddenChar(c.text), c.at) << testing::PrintToString(std::string(c.text));
    // IsXmlText must agree with FindXmlForbiddenChar in every case: true exactly when no forbidden
    // character is found.
    EXPECT_EQ(IsXmlText(c.text), c.at == std::string_view::npos);
  }
}

// All five markup characters are written as entities and every LF as CRLF. A nested object
// property carries its class name in parentheses and indents its children one tab deeper. Reading
// back restores the original strings with plain LF.
TEST(ModelWriter, EscapesTextAndWritesLineFeedsAsCrLf) {
  TSSHFolderCollection folders;
  auto& f = folders.Add();
  f.SetVirtualDir("a<b>&\"c\"'d'");
  f.SetActualDir("line1\nline2");
  const std::string expected = Crlf(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<VirtualFolders>\n"
      "\t<TSSHFolderCollectionItem>\n"
      "\t\t<VirtualDir>a&lt;b&gt;&amp;&quot;c&quot;&apos;d&apos;</VirtualDir>\n"
      "\t\t<ActualDir>line1\nline2</ActualDir>\n"
      "\t\t<Permissions>(TPermissions)\n"
      "\t\t\t<canGetFile>False</canGetFile>\n\t\t\t<canPutFile>False</canPutFile>\n"
      "\t\t\t<canDelFile>False</canDelFile>\n\t\t\t<canModFile>False</canModFile>\n"
      "\t\t\t<canRenFile>False</canRenFile>\n\t\t\t<canListDir>False</canListDir>\n"
      "\t\t\t<canMakeDir>False</canMakeDir>\n\t\t\t<canDelDir>False</canDelDir>\n"
      "\t\t\t<canRenDir>False</canRenDir>\n"
      "\t\t</Permissions>\n"
      "\t\t<Visible>False</Visible>\n"
      "\t</TSSHFolderCollectionItem>\n"
      "</VirtualFolders>\n");
  EXPECT_EQ(folders.AsXML(), expected);

  TSSHFolderCollection back;
  back.SetFromXML(expected);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Items(0).VirtualDir(), "a<b>&\"c\"'d'");
  EXPECT_EQ(back.Items(0).ActualDir(), "line1\nline2");
}

// A document its own reader (or any other) cannot read is never written: the writer names the element.
TEST(ModelWriter, RefusesTextsNoDocumentCanCarry) {
  using namespace std::string_literals;
  const struct {
    void (*set)(TSSHUserCollectionItem&, const std::string&);
    std::string text;
    const char* message;
  } cases[] = {
      {[](TSSHUserCollectionItem& u, const std::string& t) { u.SetDescription(t); }, "a\0b"s,
       "Element SSHDUserCfg/Users/TSSHUserCollectionItem/Description: the text holds the character U+0000 at "
       "byte 1, which no XML document can carry"},
      {[](TSSHUserCollectionItem& u, const std::string& t) { u.SetHomeDir(t); }, "C:\\\x01",
       "Element SSHDUserCfg/Users/TSSHUserCollectionItem/HomeDir: the text holds the character U+0001 at "
       "byte 3, which no XML document can carry"},
      {[](TSSHUserCollectionItem& u, const std::string& t) { u.VirtualFolders()->Add().SetActualDir(t); },
       "\xEF\xBF\xBF",
       "Element SSHDUserCfg/Users/TSSHUserCollectionItem/VirtualFolders/TSSHFolderCollectionItem/ActualDir: "
       "the text holds the character U+FFFF at byte 0, which no XML document can carry"},
  };
  // A good file is saved first; every refused save must leave it byte for byte as it was.
  test::TempDir dir;
  TSSHUserCfg good;
  good.Users()->Add().SetUsername("kept");
  good.SaveToFile(dir / "users.xml");
  const std::string before = test::ReadFile(dir / "users.xml");
  for (const auto& c : cases) {
    TSSHUserCfg cfg;
    auto& u = cfg.Users()->Add();
    u.SetUsername("u");
    c.set(u, c.text);
    try {
      cfg.AsXML();
      ADD_FAILURE() << "written: " << c.message;
    } catch (const XmlError& e) {
      // The message gives the element path from the root, the code point, and its byte offset
      // within the text.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // SaveToFile raises the same error before touching the file on disk.
    EXPECT_THROW(cfg.SaveToFile(dir / "users.xml"), XmlError);
    EXPECT_EQ(test::ReadFile(dir / "users.xml"), before);
  }
}

TEST(ModelWriter, CarriageReturnsSurviveARoundTrip) {
  // A CR written raw would come back as LF; it is written as a character reference instead.
  TSSHFolderCollection folders;
  folders.Add().SetVirtualDir("a\r\nb\rc");
  const std::string xml = folders.AsXML();
  // The CR comes out as a character reference in front of the CRLF that stands for the LF.
  EXPECT_NE(xml.find("<VirtualDir>a&#13;\r\nb&#13;c</VirtualDir>"), std::string::npos);
  TSSHFolderCollection back;
  back.SetFromXML(xml);
  EXPECT_EQ(back.Items(0).VirtualDir(), "a\r\nb\rc");
}

// An empty collection writes a self-closing root, and reading that clears items added before.
TEST(ModelWriter, ElementWithoutTextOrChildrenIsSelfClosing) {
  TSSHFolderCollection empty;
  EXPECT_EQ(empty.AsXML(), Crlf("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VirtualFolders/>\n"));
  TSSHFolderCollection back;
  back.Add();
  back.SetFromXML(empty.AsXML());
  EXPECT_EQ(back.Count(), 0);
}

// A string list writes its class name and a DefinedProperties child holding the Base64 of the
// encoded block; an empty list writes only the class name as text.
TEST(ModelWriter, StringListCarriesItsLinesInDefinedProperties) {
  TSSHPubKeyCollection keys;
  auto& k = keys.Add();
  k.PubKey()->SetLines({"a", "b"});
  const std::string xml = keys.AsXML();
  const std::string b64 =
      platform::Base64Encode(std::string("\x07Strings\x01\x06\x01"
                                         "a\x06\x01"
                                         "b\x00",
                                         16));
  EXPECT_NE(xml.find(Crlf("\t\t<PubKey>(TStringList)\n\t\t\t<DefinedProperties>" + b64 +
                          "</DefinedProperties>\n\t\t</PubKey>\n")),
            std::string::npos)
      << xml;
  k.PubKey()->Clear();
  EXPECT_NE(keys.AsXML().find("\t\t<PubKey>(TStringList)</PubKey>\r\n"), std::string::npos);
}

// ---- Reading rules

TEST(ModelReader, TextIsTrimmedAndOnlyTheFirstRunCounts) {
  // Leading \x01 and blanks and a trailing CRLF are all trimmed, and only the text before the
  // first comment or child element counts.
  TSSHFolderCollection folders;
  folders.SetFromXML(
      "<VirtualFolders><X>"
      "<VirtualDir>\x01\t  padded name \r\n</VirtualDir>"
      "<ActualDir>first<!-- note -->second<Inner/>third</ActualDir>"
      "</X></VirtualFolders>");
  ASSERT_EQ(folders.Count(), 1);
  EXPECT_EQ(folders.Items(0).VirtualDir(), "padded name");
  EXPECT_EQ(folders.Items(0).ActualDir(), "first");
}

// Element names match in any case, the first match wins, unknown elements are ignored, and
// lower-case "true" still reads as a boolean.
TEST(ModelReader, NamesMatchWithoutCaseAndTheFirstMatchWins) {
  TSSHFolderCollection folders;
  folders.SetFromXML(
      "<r><item><VISIBLE>true</VISIBLE><virtualdir>one</virtualdir><VirtualDir>two</VirtualDir>"
      "<Unknown>ignored</Unknown></item></r>");
  ASSERT_EQ(folders.Count(), 1);
  EXPECT_EQ(folders.Items(0).VirtualDir(), "one");
  EXPECT_TRUE(folders.Items(0).Visible());
}

// "Yes" is not a boolean, so Visible stays false and the element is reported with its path and
// quoted text. A Permissions element naming another class is skipped whole, so its canGetFile does
// not apply.
TEST(ModelReader, UnknownNamesAndForeignClassesAreReportedAndSkipped) {
  test::DiagnosticCapture diag;
  TSSHFolderCollection folders;
  folders.SetFromXML(
      "<r><i><Visible>Yes</Visible><Permissions>(TSomethingElse)<canGetFile>True</canGetFile>"
      "</Permissions></i></r>");
  ASSERT_EQ(folders.Count(), 1);
  EXPECT_FALSE(folders.Items(0).Visible());
  EXPECT_FALSE(folders.Items(0).Permissions()->canGetFile());
  // Reported in table order: Permissions comes before Visible.
  ASSERT_EQ(diag.messages.size(), 2u);
  EXPECT_NE(diag.messages[0].find("TSomethingElse"), std::string::npos) << diag.messages[0];
  EXPECT_NE(diag.messages[1].find("r/i/Visible"), std::string::npos) << diag.messages[1];
  EXPECT_NE(diag.messages[1].find("\"Yes\""), std::string::npos);
}

TEST(ModelReader, NotWellFormedTextRaisesAndChangesNothing) {
  TSSHFolderCollection folders;
  folders.Add().SetVirtualDir("kept");
  using namespace std::string_view_literals;
  // A NUL ends the parse early, so "<r/>" NUL "garbage" would pass for "<r/>": it is refused wherever it is.
  for (std::string_view bad :
       {""sv, "not xml at all"sv, "<r><i></r>"sv, "<r></R>"sv, "<r"sv, "<?xml version=\"1.0\"?>"sv,
        "<r/>\0garbage"sv, "<r/>\0"sv, "<r><i><VirtualDir>a\0b</VirtualDir></i></r>"sv}) {
    // After each refused document the collection still holds its one earlier item, so a failed
    // read changes nothing.
    EXPECT_THROW(folders.SetFromXML(std::string(bad)), XmlError) << testing::PrintToString(std::string(bad));
    ASSERT_EQ(folders.Count(), 1);
    EXPECT_EQ(folders.Items(0).VirtualDir(), "kept");
  }
}

// The message gives the element path from the root, the quoted text, and the reason.
TEST(ModelReader, ConversionErrorNamesElementAndText) {
  TSSHUserCfg cfg;
  try {
    cfg.SetFromXML("<a><Users>(TSSHUserCollection)<u><AuthTypes>six</AuthTypes></u></Users></a>");
    FAIL() << "no error";
  } catch (const XmlError& e) {
    EXPECT_STREQ(e.what(), "Element a/Users/u/AuthTypes: \"six\" is not a valid integer");
  }
}

// 100000 unclosed elements must raise XmlError. 100000 closed, nested Users elements must read
// without error, leaving the top collection with a single item, the next Users element.
TEST(ModelReader, DeepNestingAndHugeDocumentsDoNotHurt) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<Users>";
  TSSHUserCfg cfg;
  EXPECT_THROW(cfg.SetFromXML(deep), XmlError);
  deep.clear();
  for (int i = 0; i < 100000; ++i) deep += "<Users>(TSSHUserCollection)";
  for (int i = 0; i < 100000; ++i) deep += "</Users>";
  EXPECT_NO_THROW(cfg.SetFromXML(deep));
  EXPECT_EQ(cfg.Users()->Count(), 1);
}

}  // namespace
}  // namespace ward::model
