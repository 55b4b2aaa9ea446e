// A whole wardctl run on arbitrary arguments (NUL-separated in the input). The remote call answers from
// the input's last byte, so every answer path is reached without a network. A run must end with exit
// code 0 or 1 and never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/WardCtl.h"
#include "mgmt/MgmtError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  size_t start = 0;
  for (;;) {
    const size_t nul = input.find('\0', start);
    args.push_back(input.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
    if (nul == std::string::npos) break;
    start = nul + 1;
  }
  const uint8_t pick = size ? data[size - 1] : 0;
  auto remote = [pick](const ward::mgmt::HostPort&, const ward::mgmt::RtcCall&) -> ward::mgmt::RtcValue {
    using ward::mgmt::RtcValue;
    ward::mgmt::RtcRecord r;
    switch (pick % 5) {
      case 0:
        throw ward::mgmt::TransportError("no network while fuzzing");
      case 1:
        return RtcValue::Exception("server error");
      case 2:
        r.Set("result", RtcValue::Boolean(true));
        return RtcValue::Record(r);
      case 3:
        r.Set("result", RtcValue::Boolean(false));
        r.Set("resinfo", RtcValue::Integer(1));
        return RtcValue::Record(r);
      default:
        return RtcValue::Integer(pick);
    }
  };
  std::ostringstream out, err;
  const int code = ward::cli::RunWardCtl(args, out, err, remote);
  if (code != 0 && code != 1) std::abort();
  if (code == 1 && (err.str().empty() || !out.str().empty())) std::abort();
  return 0;
}
