/*
 * Parses the ward-devserver command line and runs one of four commands: init and demo create a
 * data folder, reformat prints one stored document in its canonical form to out, and serve runs
 * the management endpoint until SIGINT or SIGTERM arrives. RunCommandLine picks the command from
 * args[0] and hands it the whole vector. Each command checks its own arguments and reports bad
 * ones through Usage, so the exit code is 2 for a malformed command line, 1 for a failure and 0
 * for success. Serve builds a DevServer over the data folder, gives its Handle to an Endpoint, and
 * takes both down again once a stop signal arrives.
 */
#include "devserver/CommandLine.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "devserver/DataStore.h"
#include "devserver/DemoData.h"
#include "devserver/DevServer.h"
#include "devserver/LogBuffer.h"
#include "mgmt/Encoding.h"
#include "mgmt/Endpoint.h"
#include "mgmt/MgmtError.h"
#include "model/Persistent.h"
#include "platform/CodePage.h"
#include "platform/FileIO.h"

namespace ward::devserver {
namespace {

constexpr char kUsage[] =
    "usage:\n"
    "  ward-devserver init DIR\n"
    "  ward-devserver serve --data DIR [--listen HOST:PORT] [--secure-key K] [--version TEXT]\n"
    "                       [--latest-version TEXT] [--log-feed FILE]\n"
    "  ward-devserver reformat FILE\n"
    "  ward-devserver demo DIR      (a data folder with demo users; administrator password \"admin\")\n";

// Writes the problem and the usage text to err; every command returns this 2 as its exit code for
// a malformed command line.
int Usage(std::ostream& err, const std::string& problem) {
  err << "ward-devserver: " << problem << "\n" << kUsage;
  return 2;
}

int Init(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return Usage(err, "init takes one folder");
  ::umask(077);  // as in serve: the documents will hold password hashes
  try {
    // A refused or failed Init becomes exit code 1 with its message on err.
    DataStore::Init(args[1]);
  } catch (const DataError& e) {
    err << "ward-devserver: " << e.what() << "\n";
    return 1;
  }
  out << "data folder created: " << args[1] << "\n";
  return 0;
}

int Demo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return Usage(err, "demo takes one folder");
  ::umask(077);  // the demo documents hold password hashes and the folder private keys
  try {
    CreateDemoData(args[1]);
  } catch (const std::exception& e) {
    err << "ward-devserver: " << e.what() << "\n";
    return 1;
  }
  out << "demo data folder created: " << args[1] << "\n";
  return 0;
}

int Reformat(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) return Usage(err, "reformat takes one file");
  const std::string& file = args[1];
  try {
    const auto bytes = platform::ReadWholeFile(file);
    // ReadWholeFile gives no value for a missing file; a file that exists but cannot be read
    // throws instead, which the catch below reports.
    if (!bytes) {
      err << "ward-devserver: \"" << file << "\" does not exist\n";
      return 1;
    }
    // Stored files are in the ANSI code page; a document saved by an editor is usually UTF-8, as its
    // declaration says. Text that is valid UTF-8 is taken as such: code-page text with accented letters
    // practically never is.
    const std::string xml = mgmt::IsValidUtf8(*bytes) ? *bytes : platform::AnsiToUtf8(*bytes);
    // The root element decides which document class parses the text; what is printed is that
    // object's AsXML rendering, not the input text.
    const std::string root = RootElementName(xml);
    if (root == "SSHDConfig") {
      model::TSSHDConfig conf;
      conf.SetFromXML(xml);
      out << conf.AsXML();
    } else if (root == "SSHDUserCfg") {
      model::TSSHUserCfg users;
      users.SetFromXML(xml);
      out << users.AsXML();
    } else if (root.empty()) {
      err << "ward-devserver: \"" << file << "\" is not an XML document\n";
      return 1;
    } else {
      err << "ward-devserver: \"" << file << "\" is a \"" << root
          << "\" document, neither \"SSHDConfig\" nor \"SSHDUserCfg\"\n";
      return 1;
    }
  } catch (const std::exception& e) {
    err << "ward-devserver: \"" << file << "\" does not read: " << e.what() << "\n";
    return 1;
  }
  out.flush();
  return 0;
}

int Serve(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::map<std::string, std::string> opt;
  // Each option comes either as --name=value in one argument or as --name followed by its value.
  // For example {"serve","--data","d","--listen=[::1]:9000"} gives opt["--data"]="d" and
  // opt["--listen"]="[::1]:9000". The name is checked only after its value is taken, so an unknown
  // option followed by another argument is reported as unknown, not as lacking a value.
  for (size_t i = 1; i < args.size(); ++i) {
    std::string a = args[i], value;
    const auto eq = a.find('=');
    if (a.starts_with("--") && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a.resize(eq);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return Usage(err, "option " + a + " needs a value");
    }
    static const char* const known[] = {"--data",    "--listen",         "--secure-key",
                                        "--version", "--latest-version", "--log-feed"};
    bool ok = false;
    for (const char* k : known) ok = ok || a == k;
    if (!ok) return Usage(err, "unknown option " + a);
    // A repeated option keeps its last value.
    opt[a] = value;
  }
  if (!opt.count("--data")) return Usage(err, "serve needs --data DIR");
  // These defaults apply when --listen is absent: loopback, port 44380.
  std::string host = "127.0.0.1";
  int port = 44380;
  if (opt.count("--listen") && !ParseListenAddress(opt["--listen"], host, port))
    return Usage(err, "--listen takes HOST:PORT, for example 127.0.0.1:44380");

  // Private keys and documents with password hashes are written by this process: nobody else reads them.
  ::umask(077);
  // SIGINT and SIGTERM are taken by sigwait below, in an orderly way, never by a handler mid-call.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The signals are blocked before DevServer and Endpoint exist, so every thread they start
  // inherits the mask and the two signals reach only the sigwait below.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the server

  DevServerOptions so;
  so.dataDir = opt["--data"];
  if (opt.count("--version")) so.version = opt["--version"];
  if (opt.count("--latest-version")) so.latestVersion = opt["--latest-version"];
  std::unique_ptr<DevServer> server;
  try {
    server = std::make_unique<DevServer>(so);
  } catch (const std::exception& e) {
    err << "ward-devserver: " << e.what() << "\n";
    return 1;
  }
  // Log lines are echoed to err after conversion from the ANSI code page to UTF-8. err is the
  // caller's stream, which outlives the local server.
  server->Log().SetEcho([&err](const std::string& line) { err << platform::AnsiToUtf8(line) << std::endl; });
  // The sink holds the raw server pointer, so every return after this point clears the sink before
  // server is destroyed.
  model::SetDiagnosticSink(
      [s = server.get()](const std::string& m) { s->Log().Log(kDocumentNote, "Document note: " + m); });

  mgmt::EndpointOptions eo;
  if (opt.count("--secure-key")) eo.SecureKey = opt["--secure-key"];
  eo.OnRefused = [s = server.get()](const std::string& peer, const std::string& why) {
    s->Log().Log(kBadCall, "Refused a connection from " + (peer.empty() ? std::string("an unknown address") : peer) +
                               ": " + why);
  };
  // endpoint and feed are declared after server, so they are destroyed before the server that
  // their callbacks point to.
  std::unique_ptr<mgmt::Endpoint> endpoint;
  std::unique_ptr<LogFeed> feed;
  try {
    endpoint = std::make_unique<mgmt::Endpoint>(
        [s = server.get()](mgmt::Session& session, const mgmt::RtcCall& call) {
          return s->Handle(session, call, PeerAddressOf(session));
        },
        eo);
    // The port Bind returns replaces the requested one in the messages below.
    port = endpoint->Bind(host, port);
    // The feed is created after Bind and before Start, so a feed that throws ends the command
    // before any call is served.
    if (opt.count("--log-feed")) feed = std::make_unique<LogFeed>(opt["--log-feed"], server->Log());
    endpoint->Start();
  } catch (const std::exception& e) {
    err << "ward-devserver: " << e.what() << "\n";
    model::SetDiagnosticSink(nullptr);
    return 1;
  }
  // An IPv6 host is shown in brackets; for example host ::1 and port 44380 print as [::1]:44380.
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  server->Log().Log(kStarted, "ward-devserver serving " + so.dataDir.string() + " on " + shown + ":" +
                                  std::to_string(port));
  out << "listening on " << shown << ":" << port << std::endl;

  int sig = 0;
  // Blocks the main thread until SIGINT or SIGTERM is pending; sig tells which one arrived.
  sigwait(&stopSignals, &sig);
  server->Log().Log(kStarted, std::string("Stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
  // Stop lets calls in progress answer. A client that stalls mid-request must not hold the process:
  // every store is atomic, so after a grace period the process may go whatever is still running.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::_Exit(0);
  }).detach();
  // If Stop and the teardown below have not finished within ten seconds, the detached thread ends
  // the process with exit status 0.
  endpoint->Stop();
  feed.reset();
  endpoint.reset();
  model::SetDiagnosticSink(nullptr);
  return 0;
}

}  // namespace

bool ParseListenAddress(const std::string& text, std::string& host, int& port) {
  std::string h, p;
  if (text.starts_with("[")) {
    const auto close = text.find("]:");
    if (close == std::string::npos) return false;
    h = text.substr(1, close - 1);
    p = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    // A second colon outside brackets is refused, because the split point would be ambiguous.
    if (colon == std::string::npos || text.find(':') != colon) return false;
    h = text.substr(0, colon);
    p = text.substr(colon + 1);
  }
  // At most five digits, so stoi can neither overflow nor throw here; 99999 passes this test and
  // is refused by the range check below.
  if (h.empty() || p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int value = std::stoi(p);
  if (value > 65535) return false;
  host = h;
  port = value;
  return true;
}

// args[0] is the command word; the executable name is not part of args.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err, "no command");
  if (args[0] == "init") return Init(args, out, err);
  if (args[0] == "serve") return Serve(args, out, err);
  if (args[0] == "reformat") return Reformat(args, out, err);
  if (args[0] == "demo") return Demo(args, out, err);
  if (args[0] == "--help" || args[0] == "-h") {
    out << kUsage;
    return 0;
  }
  return Usage(err, "unknown command \"" + args[0] + "\"");
}

}  // namespace ward::devserver
