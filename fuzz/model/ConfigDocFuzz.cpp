// The document reader into a server configuration: any input ends in success or XmlError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/UConfig3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    ward::model::SetDiagnosticSink([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  ward::model::TSSHDConfig cfg;
  try {
    cfg.SetFromXML(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const ward::model::XmlError&) {
    // Properties read before the fault keep their values; they must still write and read back.
  }
  // Whatever was read must write and read back.
  ward::model::TSSHDConfig again;
  again.SetFromXML(cfg.AsXML());
  if (again.AsXML() != cfg.AsXML()) __builtin_trap();
  return 0;
}
