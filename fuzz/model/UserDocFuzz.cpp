// The document reader into a user database: any input ends in success or XmlError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/UUserList.h"
#include "platform/CodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    ward::model::SetDiagnosticSink([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  ward::model::TSSHUserCfg cfg;
  try {
    cfg.SetFromXML(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const ward::model::XmlError&) {
    // Properties read before the fault keep their values; they must still write and read back.
  }
  // A text no document can carry (a control character read from a reference or a raw byte) is refused
  // by the writer, never written.
  std::string doc;
  try {
    doc = cfg.AsXML();
  } catch (const ward::model::XmlError&) {
    return 0;
  }
  // What is written must read back without error, also through the code page of stored files. Empty
  // texts and zero numbers are not written, so a fresh object keeps its defaults for them; from the
  // second generation on the text must be stable.
  ward::model::TSSHUserCfg first;
  first.SetFromXML(ward::platform::AnsiToUtf8(ward::platform::Utf8ToAnsiXml(doc).bytes));
  const std::string text = first.AsXML();
  ward::model::TSSHUserCfg second;
  second.SetFromXML(text);
  if (second.AsXML() != text) __builtin_trap();
  return 0;
}
