/*
 * Sends one call to a server over a new client connection and returns its answer.
 */
#include "cli/WardCtl.h"
#include "mgmt/Transport.h"

namespace ward::cli {

mgmt::RtcValue CallServer(const mgmt::HostPort& hostPort, const mgmt::RtcCall& call) {
  mgmt::ClientModule module(mgmt::TransportSettings::ForCommandLine(hostPort.host, hostPort.port));
  // Disconnects when the function leaves, whether Execute returns or throws.
  struct DisconnectOnExit {
    mgmt::ClientModule& m;
    ~DisconnectOnExit() { m.Disconnect(); }
  } guard{module};
  return module.Execute(call);
}

}  // namespace ward::cli
