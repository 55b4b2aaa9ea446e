// The baseline for wardctl's whole-process figures: the same "cliadduser" call made with the same
// libraries and nothing else (no option reader, no checks, no help text).
//   wardctl_bench_minimal_client HOST PORT PASSWORD USER HOMEDIR
#include <cstdlib>
#include <iostream>
#include <string>

#include "mgmt/Helpers.h"
#include "mgmt/Transport.h"

int main(int argc, char** argv) {
  using namespace ward;
  if (argc != 6) {
    std::cerr << "usage: " << argv[0] << " HOST PORT PASSWORD USER HOMEDIR\n";
    return 2;
  }
  try {
    mgmt::ClientModule module(
        mgmt::TransportSettings::ForCommandLine(argv[1], static_cast<uint32_t>(std::stoul(argv[2]))));
    mgmt::RtcCall call("cliadduser");
    call.SetByteString("passhash", platform::AnsiString{mgmt::MD5Hex(argv[3])})
        .SetWideString("uname", argv[4])
        .SetWideString("hdir", argv[5])
        .SetWideString("udesc", "")
        .SetByteString("fileperm", platform::AnsiString{"00000"})
        .SetByteString("dirperm", platform::AnsiString{"0000"})
        .SetWideString("upwd", "")
        .SetBoolean("winpasswd", false)
        .SetInteger("authtypes", 0)
        .SetBoolean("allauth", false)
        .SetBoolean("allowssh", false)
        .SetBoolean("allowsftp", false)
        .SetBoolean("allowfwd", false);
    const mgmt::RtcValue answer = module.Execute(call);
    module.Disconnect();
    const mgmt::RtcValue* result =
        answer.Kind() == mgmt::RtcKind::Record ? answer.AsRecord().Find("result") : nullptr;
    const bool ok = result && result->Kind() == mgmt::RtcKind::Boolean && result->AsBoolean();
    std::cout << (ok ? "000 User Added" : "not added") << '\n';
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}
