#pragma once
// The system ANSI code page of the Windows machines the tools come from. Unicode text is UTF-8 in
// std::string; bytes in the ANSI code page are the distinct type AnsiString so that one can never be
// passed where the other is meant.
#include <string>
#include <string_view>

namespace ward::platform {

struct AnsiString {
  std::string bytes;
  friend bool operator==(const AnsiString&, const AnsiString&) = default;
};

// The code page's iconv name: the setting CODEPAGE (WARDMERE_CODEPAGE), default "WINDOWS-1252".
std::string AnsiCodePage();
// Overrides the setting for this process (tests, and programs that take it from a command line).
void SetAnsiCodePage(const std::string& iconvName);

// UTF-8 to the code page. A character the code page cannot hold becomes its default character "?".
// Invalid UTF-8 sequences are treated the same way. For texts that are not documents: password hash
// inputs (the server hashes the same "?"), byte-string parameters, log lines.
AnsiString Utf8ToAnsi(std::string_view utf8);
// UTF-8 XML to the code page for a reader that decodes it again: a character the code page cannot hold
// becomes a character reference ("&#321;"), so nothing changes on the way. Only for documents whose
// characters beyond ASCII all stand in element texts or attribute values (what the model writes).
// Invalid UTF-8 sequences still become "?".
AnsiString Utf8ToAnsiXml(std::string_view utf8);
// Code-page bytes to UTF-8. A byte with no mapping becomes U+FFFD, except that the five bytes
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+0081 ... U+009D and go back
// to the same bytes, as the Windows conversion does.
std::string AnsiToUtf8(std::string_view ansiBytes);
inline std::string AnsiToUtf8(const AnsiString& a) {
  return AnsiToUtf8(a.bytes);
}

}  // namespace ward::platform
