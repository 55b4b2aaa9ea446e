/*
 * Answers the management calls of the development server. Handle wraps Dispatch and turns
 * exceptions into exception answers. Dispatch sends the command-line functions to CliFunction,
 * which checks the passhash parameter on each call, while the administrator functions need an
 * earlier successful Login on the same session; both password checks share one tarpit keyed by
 * peer address. Each change to stored data takes the store lock, works on a copy or a fresh
 * object, and publishes it through DataStore only after the file is written. Each session keeps a
 * log cursor in its storage, which Login sets and GetLog reads.
 */
#include "devserver/DevServer.h"

#include <openssl/crypto.h>

#include "devserver/CallParams.h"
#include "devserver/CliFunctions.h"
#include "keys/SshKey.h"
#include "mgmt/Helpers.h"
#include "platform/CodePage.h"
#include "platform/FileIO.h"
#include "platform/Version.h"

namespace ward::devserver {
namespace {

using mgmt::RtcValue;

// An existing server key file larger than this is not a key; it is not copied to the backup.
constexpr size_t kMaxKeyFileBytes = 1 << 20;

struct SessionState {
  uint64_t logCursor = 0;
};

// Returns the session's state, creating it with cursor start when the storage holds no
// SessionState; storage of any other type is replaced.
SessionState& StateOf(mgmt::Session& s, uint64_t start) {
  if (auto* st = std::any_cast<SessionState>(&s.Storage())) return *st;
  s.Storage() = SessionState{start};
  return *std::any_cast<SessionState>(&s.Storage());
}

std::string Who(const std::string& peer) {
  return peer.empty() ? "a client" : peer;
}

// Lowers ASCII letters only, so hex digests compare regardless of case; for example "A3F" and
// "a3f" match.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// True when given is the administrator password hash. An empty stored hash stands for the empty
// password. Compared in constant time so that timing tells nothing about the stored hash.
bool PasswordHashMatches(const std::string& given, const std::string& stored) {
  const std::string expected = Lower(stored.empty() ? mgmt::MD5Hex("") : stored);
  const std::string got = Lower(given);
  // The length check comes first because CRYPTO_memcmp compares a fixed number of bytes; a hash of
  // another length fails without a comparison.
  return got.size() == expected.size() && CRYPTO_memcmp(got.data(), expected.data(), got.size()) == 0;
}

// resinfo is sent only with a failed result.
RtcValue CliAnswer(bool result, const std::string& resinfo = {}) {
  mgmt::RtcRecord r;
  r.Set("result", RtcValue::Boolean(result));
  if (!result) r.Set("resinfo", RtcValue::WideString(resinfo));
  return RtcValue::Record(std::move(r));
}

// These are the functions that need a logged-in session. Dispatch has its own branch for each of
// them except NewSrvKey, which it handles last.
bool IsAdminFunction(const std::string& f) {
  static const char* const names[] = {"Logout",     "GetConf", "SetConf", "GetUsers",    "SetUsers",
                                      "GetVersion", "Browse",  "GetLog",  "emptytarpit", "NewSrvKey"};
  for (const char* n : names)
    if (f == n) return true;
  return false;
}

}  // namespace

// store_ and tarpit_ read options_ in their initialisers, which relies on options_ being declared
// before them. When the options carry no clock, the tarpit uses the steady clock.
DevServer::DevServer(DevServerOptions options)
    : options_(std::move(options)),
      store_(options_.dataDir),
      tarpit_(options_.clock ? options_.clock
                             : Tarpit::Clock([] { return std::chrono::steady_clock::now(); })) {
  if (options_.version.empty()) options_.version = platform::ProgramVersion();
}

// A CallError is the caller's mistake and its message goes back as is; any other exception gets a
// generic answer, and its text stays in the server log.
RtcValue DevServer::Handle(mgmt::Session& session, const mgmt::RtcCall& call, const std::string& peer) {
  try {
    return Dispatch(session, call, peer);
  } catch (const CallError& e) {
    log_.Log(kBadCall, "Refused a call from " + Who(peer) + ": " + e.what());
    return RtcValue::Exception(e.what());
  } catch (const std::exception& e) {
    log_.Log(kInternal, "\"" + call.Name() + "\" from " + Who(peer) + " failed: " + e.what());
    return RtcValue::Exception("\"" + call.Name() + "\" failed on the server; its log has the details.");
  }
}

RtcValue DevServer::Dispatch(mgmt::Session& session, const mgmt::RtcCall& call, const std::string& peer) {
  const std::string& f = call.Name();
  // Command-line functions are checked first: they carry their own passhash and need no session
  // login.
  if (IsCliFunction(f)) return CliFunction(call, peer);
  // GetLatestVer is answered only when a latest version was configured; otherwise the name falls
  // through to the unknown-function error below.
  if (f == "GetLatestVer" && options_.latestVersion)
    return RtcValue::ByteString(platform::Utf8ToAnsi(*options_.latestVersion));
  if (f == "Login") return Login(session, call, peer);
  if (!IsAdminFunction(f)) throw CallError("Unknown function \"" + f + "\".");
  if (!session.LoggedIn()) {
    log_.Log(kNotLoggedIn, "\"" + f + "\" from " + Who(peer) + " refused: not logged in");
    return RtcValue::Exception("Not logged in: \"" + f + "\" needs a successful \"Login\" first.");
  }

  if (f == "Logout") {
    session.SetLoggedIn(false);
    log_.Log(kLoggedOut, "Administrator logged out from " + Who(peer));
    return RtcValue::Boolean(true);
  }
  // The ANSI bytes of the current snapshot are sent unchanged.
  if (f == "GetConf") return RtcValue::ByteString({*store_.Config().ansi});
  if (f == "GetUsers") return RtcValue::ByteString({*store_.Users().ansi});
  if (f == "SetConf") return SetConf(call, peer);
  if (f == "SetUsers") return SetUsers(call, peer);
  if (f == "GetVersion") return RtcValue::ByteString(platform::Utf8ToAnsi(options_.version));
  if (f == "Browse") return Browse(call);
  if (f == "GetLog") return GetLog(session);
  if (f == "emptytarpit") {
    const size_t n = tarpit_.Empty();
    log_.Log(kStored, "Tarpit emptied by " + Who(peer) + " (" + std::to_string(n) + " address(es) released)");
    return RtcValue::Boolean(true);
  }
  // Only NewSrvKey reaches this line, since every other administrator name has returned above.
  return NewSrvKey(call, peer);
}

RtcValue DevServer::Login(mgmt::Session& session, const mgmt::RtcCall& call, const std::string& peer) {
  const auto passwd = CallParams(call).Text("Passwd");
  if (!passwd) throw CallError("Parameter \"Passwd\" of \"Login\" is missing.");
  const auto conf = store_.Config().object;
  session.SetLoggedIn(false);  // a failed login ends an earlier authorisation too
  // A held address is refused before the password is looked at, so attempts made while it is held
  // neither succeed nor count as failures.
  if (tarpit_.IsHeld(peer, conf->TarpitDelay())) {
    log_.Log(kHeld, "Login from " + Who(peer) + " refused: the address is in the tarpit");
    return RtcValue::Exception("Too many failed logins from this address; try again later.");
  }
  if (!PasswordHashMatches(*passwd, conf->AdminPassHash())) {
    log_.Log(kWrongPassword, "Login from " + Who(peer) + " refused: wrong password");
    // RecordFailure is true when this failure puts the address in the tarpit, and that event is
    // logged.
    if (tarpit_.RecordFailure(peer, conf->MaxTries(), conf->TarpitDelay()))
      log_.Log(kTarpitted,
               Who(peer) + " put in the tarpit after " + std::to_string(conf->MaxTries()) + " failed logins");
    // A wrong password answers false, while a held address gets an exception above.
    return RtcValue::Boolean(false);
  }
  tarpit_.RecordSuccess(peer);
  session.SetLoggedIn(true);
  StateOf(session, 0).logCursor = log_.End();  // the log starts with this login
  log_.Log(kLoggedIn, "Administrator logged in from " + Who(peer));
  return RtcValue::Boolean(true);
}

RtcValue DevServer::CliFunction(const mgmt::RtcCall& call, const std::string& peer) {
  const std::string& f = call.Name();
  // The passhash is read as raw bytes and compared the same way as the Login password, ignoring
  // letter case.
  const auto hash = CallParams(call).Bytes("passhash");
  if (!hash) throw CallError("Parameter \"passhash\" of \"" + f + "\" is missing.");
  const auto conf = store_.Config().object;
  if (tarpit_.IsHeld(peer, conf->TarpitDelay())) {
    log_.Log(kHeld, "\"" + f + "\" from " + Who(peer) + " refused: the address is in the tarpit");
    return CliAnswer(false, "too many failed logins from this address; try again later");
  }
  if (!PasswordHashMatches(hash->bytes, conf->AdminPassHash())) {
    log_.Log(kWrongPassword, "\"" + f + "\" from " + Who(peer) + " refused: wrong administrator password");
    if (tarpit_.RecordFailure(peer, conf->MaxTries(), conf->TarpitDelay()))
      log_.Log(kTarpitted,
               Who(peer) + " put in the tarpit after " + std::to_string(conf->MaxTries()) + " failed logins");
    return CliAnswer(false, "wrong administrator password");
  }
  tarpit_.RecordSuccess(peer);

  // The store lock is taken only after authentication, so refused calls never wait for a store. It
  // is held until the answer, so no other change can land between the copy and ReplaceUsers.
  std::lock_guard lock(store_.StoreLock());
  auto users = store_.CopyOfUsers();
  // The function changes only the copy; on a refused outcome the copy is dropped and the stored
  // database stays as it was.
  CliOutcome out = ApplyCliFunction(call, *users, store_.Box());
  if (!out.result) {
    log_.Log(kCliRefused, "\"" + f + "\" from " + Who(peer) + " refused: " + out.resinfo);
    return CliAnswer(false, out.resinfo);
  }
  if (out.file) {
    try {
      // The key file is written before the database, and overwriting is refused, so the database
      // is never stored naming a key whose file could not be written.
      Sandbox::WriteFile(out.file->target, out.file->bytes, false);
    } catch (const platform::FileError&) {
      log_.Log(kCliRefused,
               "\"" + f + "\" from " + Who(peer) + " failed: cannot write " + out.file->target.windows);
      return CliAnswer(false, "cannot write the file \"" + out.file->target.windows + "\"");
    }
  }
  try {
    store_.ReplaceUsers(std::move(users));
  } catch (const model::XmlError& e) {
    // The functions check every text they store; this is the last line that keeps users.xml readable.
    if (out.file) Sandbox::RemoveFile(out.file->target);  // no key file for a key that was not stored
    log_.Log(kStoreRefused, "\"" + f + "\" from " + Who(peer) + " refused: " + e.what());
    return CliAnswer(false, "a text cannot be stored in the user database");
  } catch (const platform::FileError& e) {
    if (out.file) Sandbox::RemoveFile(out.file->target);  // no key file for a key that was not stored
    log_.Log(kStoreRefused, "\"" + f + "\" from " + Who(peer) + " failed: " + e.what());
    return CliAnswer(false, "the user database could not be stored");
  }
  log_.Log(kStored, out.summary + " (" + f + " from " + Who(peer) + ")");
  return CliAnswer(true);
}

RtcValue DevServer::SetConf(const mgmt::RtcCall& call, const std::string& peer) {
  const auto bytes = CallParams(call).Bytes("ConfXML");
  if (!bytes) throw CallError("Parameter \"ConfXML\" of \"SetConf\" is missing.");
  const std::string xml = platform::AnsiToUtf8(*bytes);
  auto refuse = [&](const std::string& why) -> RtcValue {
    log_.Log(kStoreRefused, "Configuration from " + Who(peer) + " refused: " + why);
    return RtcValue::Exception("The configuration was not stored: " + why);
  };
  // The root is checked before the store lock, so a document of the wrong kind costs no waiting.
  if (RootElementName(xml) != "SSHDConfig") return refuse("the document is not an \"SSHDConfig\" document.");

  std::lock_guard lock(store_.StoreLock());
  // Read under the store lock, so the hash kept for a document without one is the hash in force
  // when this document is stored.
  const std::string oldHash = store_.Config().object->AdminPassHash();
  // The document is the whole configuration: it is read over the defaults, not over the stored values,
  // because the writer leaves empty texts out and a cleared address list or mail setting must not
  // come back. The one exception is the administrator password: a document without it keeps the
  // stored hash, since an empty hash would open the server to an empty password.
  auto conf = std::make_unique<model::TSSHDConfig>();
  try {
    conf->SetFromXML(xml);
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
  if (conf->AdminPassHash().empty()) conf->SetAdminPassHash(oldHash);
  // Compared after the fill-in above, so a document without a hash logs no password change.
  const bool newPassword = conf->AdminPassHash() != oldHash;
  try {
    store_.ReplaceConfig(std::move(conf));
  } catch (const model::XmlError& e) {
    return refuse(e.what());  // a text the document cannot carry; nothing was written
  } catch (const platform::FileError& e) {
    // Where the server keeps its files is none of the client's business; the log has the details.
    log_.Log(kStoreRefused, "Configuration from " + Who(peer) + " not stored: " + e.what());
    return RtcValue::Exception("The configuration was not stored: the server could not write it.");
  }
  log_.Log(kStored, "Configuration stored by " + Who(peer) +
                        (newPassword ? "; the new administrator password is in force" : ""));
  return RtcValue::Boolean(true);
}

RtcValue DevServer::SetUsers(const mgmt::RtcCall& call, const std::string& peer) {
  const auto bytes = CallParams(call).Bytes("UsersXML");
  if (!bytes) throw CallError("Parameter \"UsersXML\" of \"SetUsers\" is missing.");
  const std::string xml = platform::AnsiToUtf8(*bytes);
  // Unlike SetConf, a refusal here answers false, and its reason appears only in the log.
  auto refuse = [&](const std::string& why) {
    log_.Log(kStoreRefused, "User database from " + Who(peer) + " refused: " + why);
    return RtcValue::Boolean(false);
  };
  if (RootElementName(xml) != "SSHDUserCfg")
    return refuse("the document is not an \"SSHDUserCfg\" document.");

  std::lock_guard lock(store_.StoreLock());
  // The document is read into a copy of the stored users rather than into a fresh object.
  auto users = store_.CopyOfUsers();
  try {
    users->SetFromXML(xml);
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
  // Counted before users is moved into the store.
  const int count = users->Users()->Count();
  try {
    store_.ReplaceUsers(std::move(users));
  } catch (const model::XmlError& e) {
    return refuse(e.what());  // a text the document cannot carry; nothing was written
  } catch (const platform::FileError& e) {
    return refuse(e.what());
  }
  log_.Log(kStored, "User database stored by " + Who(peer) + " (" + std::to_string(count) + " users)");
  return RtcValue::Boolean(true);
}

RtcValue DevServer::Browse(const mgmt::RtcCall& call) {
  const CallParams params(call);
  // A missing path or filter is passed on as an empty text.
  const std::string path = params.Text("path").value_or("");
  const std::string filt = params.Text("filt").value_or("");
  BrowseListing listing;
  try {
    // A SandboxError comes from the client's path and its message is returned; other exceptions go
    // on to Handle.
    listing = store_.Box().Browse(path, filt);
  } catch (const SandboxError& e) {
    log_.Log(kBrowseRefused, std::string("Browse refused: ") + e.what());
    return RtcValue::Exception(e.what());
  }
  mgmt::RtcRecord r;
  r.Set("realpath", RtcValue::WideString(listing.realpath));
  r.Set("drives", RtcValue::WideString(listing.drives));
  r.Set("folders", RtcValue::WideString(listing.folders));
  r.Set("files", RtcValue::WideString(listing.files));
  return RtcValue::Record(std::move(r));
}

RtcValue DevServer::GetLog(mgmt::Session& session) {
  // The cursor normally comes from Login; a session without state starts at the current end of the
  // log. The cursor is not moved here, so each call returns every line logged since it.
  SessionState& st = StateOf(session, log_.End());
  return RtcValue::ByteString({log_.Since(st.logCursor)});
}

RtcValue DevServer::NewSrvKey(const mgmt::RtcCall& call, const std::string& peer) {
  const auto index = CallParams(call).Integer("Bits");
  if (!index) throw CallError("Parameter \"Bits\" of \"NewSrvKey\" is missing.");
  auto fail = [&](const std::string& why) {
    log_.Log(kStoreRefused, "New server key for " + Who(peer) + " failed: " + why);
    return RtcValue::Integer(1);
  };
  // Bits is an index, not a size: 0, 1 and 2 select 1024, 2048 and 4096 bits, so Bits=1 gives a
  // 2048-bit key.
  static constexpr int kSizes[] = {1024, 2048, 4096};
  if (*index < 0 || *index > 2)
    return fail("the key size index " + std::to_string(*index) + " is not 0, 1 or 2");
  const int bits = kSizes[*index];

  // keyMutex_ serialises key replacements; the store lock is taken only after the slow key
  // generation, so other stores are not held up by it.
  std::lock_guard keyLock(keyMutex_);
  std::string keyFile = store_.Config().object->ServerKeyFile();
  // A path made only of spaces and tabs counts as unset.
  if (keyFile.find_first_not_of(" \t") == std::string::npos) return fail("no server key file is configured");
  Sandbox::Resolved target;
  try {
    target = store_.Box().ResolveForCreate(keyFile);
  } catch (const SandboxError& e) {
    return fail(e.what());
  }
  std::string pem;
  try {
    // The key format is chosen from the target's file name.
    pem = keys::SshKey::Generate(bits).SavePrivateKey(keys::KeyFormatForFileName(target.windows), {});
  } catch (const keys::KeyError& e) {
    return fail(e.what());
  }
  std::lock_guard lock(store_.StoreLock());
  try {
    // Through the handle of the folder the walk ended at: a link swapped meanwhile redirects nothing.
    if (target.exists)
      Sandbox::WriteFile(Sandbox::Sibling(target, target.name + ".bak"),
                         Sandbox::ReadFile(target, kMaxKeyFileBytes), true);
    // The backup is written first and may overwrite an older .bak; if that write fails, this line
    // is not reached and the current key stays as it was.
    Sandbox::WriteFile(target, pem, true);
  } catch (const platform::FileError& e) {
    return fail(e.what());
  } catch (const SandboxError& e) {
    return fail(e.what());
  }
  log_.Log(kStored, "New " + std::to_string(bits) + "-bit server key written to " + target.windows + " by " +
                        Who(peer) + (target.exists ? " (old key kept as " + target.windows + ".bak)" : ""));
  // The answer is 0 for success and 1 for any failure, whose reason goes only to the log.
  return RtcValue::Integer(0);
}

}  // namespace ward::devserver
