#pragma once
// The command line of ward-devserver:
//   ward-devserver init DIR
//   ward-devserver serve --data DIR [--listen HOST:PORT] [--secure-key K] [--version TEXT]
//                        [--latest-version TEXT] [--log-feed FILE]
//   ward-devserver reformat FILE
//   ward-devserver demo DIR          (init, then demo users, keys, folders and scripts)
#include <iosfwd>
#include <string>
#include <vector>

namespace ward::devserver {

// Runs one command; returns the process exit code (0 success, 1 failure, 2 bad command line).
// "serve" returns when SIGINT or SIGTERM arrives; the caller must not have started threads yet, since
// the two signals are blocked in every thread and taken by sigwait.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// "HOST:PORT" (IPv6 hosts in brackets); false when the text is not of that form.
bool ParseListenAddress(const std::string& text, std::string& host, int& port);

}  // namespace ward::devserver
