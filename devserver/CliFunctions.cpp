/*
 * Carries out the nine command-line management functions against the in-memory user configuration.
 * ApplyCliFunction picks the handler by call name, and each handler reads its parameters through
 * CallParams and edits users, virtual folders or public keys in place. A refusal comes back as an
 * outcome with only resinfo set, and success as one with result and a summary. A missing required
 * parameter or one of the wrong kind instead throws CallError out of the handler. New items are
 * built in a local object and added to their collection only after every check passes. The key
 * functions resolve file paths through the sandbox.
 */
#include "devserver/CliFunctions.h"

#include <array>

#include "devserver/CallParams.h"
#include "keys/SshKey.h"
#include "model/Persistent.h"
#include "platform/FileIO.h"

namespace ward::devserver {
namespace {

using model::TPermissions;
using model::TSSHUserCollectionItem;

// A public key file larger than this is not a public key.
constexpr size_t kMaxKeyFileBytes = 64 * 1024;

// Strips every byte up to 0x20 (spaces, tabs, line breaks, other control bytes) from both ends;
// such bytes inside the text stay.
std::string Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return std::string(s);
}

// Ignores case for ASCII letters only: "Docs" matches "docs", non-ASCII bytes must match exactly,
// and texts of different byte lengths never match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lo = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lo(a[i]) != lo(b[i])) return false;
  }
  return true;
}

// Any byte below 0x20 counts, tab and line breaks included; 0x7F and non-ASCII bytes do not.
bool HasControl(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

// The refusal for a text the user database cannot carry (a NUL, most other control characters): stored,
// it would make users.xml unreadable and lose every account. "" when the text is fine.
std::string Unstorable(std::string_view text, std::string_view what) {
  // at is the offset of the first character FindXmlForbiddenChar rejects; npos means the text can
  // be stored.
  const size_t at = model::FindXmlForbiddenChar(text);
  if (at == std::string_view::npos) return {};
  return std::string(what) + " holds the character " + model::XmlForbiddenCharName(text, at) +
         ", which cannot be stored";
}

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// Leaves result and summary at their defaults; resinfo carries the reason.
CliOutcome Fail(std::string why) {
  CliOutcome o;
  o.resinfo = std::move(why);
  return o;
}

CliOutcome Done(std::string summary) {
  CliOutcome o;
  o.result = true;
  o.summary = std::move(summary);
  return o;
}

using Setter = void (TPermissions::*)(bool);
// Mask character i sets flag i. File masks run get, put, delete, modify, rename, so "11000" allows
// getting and putting files and nothing else.
constexpr std::array<Setter, 5> kFileFlags = {&TPermissions::SetcanGetFile, &TPermissions::SetcanPutFile,
                                              &TPermissions::SetcanDelFile, &TPermissions::SetcanModFile,
                                              &TPermissions::SetcanRenFile};
// Folder masks run list, make, delete, rename, so "1000" allows only listing.
constexpr std::array<Setter, 4> kDirFlags = {&TPermissions::SetcanListDir, &TPermissions::SetcanMakeDir,
                                             &TPermissions::SetcanDelDir, &TPermissions::SetcanRenDir};

template <size_t N>
bool ApplyMask(std::string_view mask, TPermissions& p, const std::array<Setter, N>& flags) {
  // The whole mask is checked before any setter runs, so a refused mask changes nothing; one of
  // the wrong length, like "1100" for files, is refused.
  if (mask.size() != N || mask.find_first_not_of("01") != std::string_view::npos) return false;
  for (size_t i = 0; i < N; ++i) (p.*flags[i])(mask[i] == '1');
  return true;
}

// The masks of a call applied to p; the failure reason, or "" when both were fine (or not given).
std::string ApplyMasks(const CallParams& params, TPermissions& p, const char* fileDefault,
                       const char* dirDefault) {
  auto file = params.Text("fileperm");
  auto dir = params.Text("dirperm");
  // New items pass "00000" and "0000", so an omitted mask grants nothing; edits pass null, so an
  // omitted mask keeps the current flags.
  if (!file && fileDefault) file = fileDefault;
  if (!dir && dirDefault) dir = dirDefault;
  // Changes go to a copy of p that is assigned back only when both masks are valid, so a good file
  // mask with a bad folder mask leaves p untouched.
  TPermissions probe;
  probe.Assign(&p);
  // The message quotes the text as given, before trimming.
  if (file && !ApplyFileMask(Trim(*file), probe))
    return "the file access mask " + Quoted(*file) + " must be five characters 0 or 1";
  if (dir && !ApplyDirMask(Trim(*dir), probe))
    return "the folder access mask " + Quoted(*dir) + " must be four characters 0 or 1";
  p.Assign(&probe);
  return {};
}

int FindFolder(const model::TSSHFolderCollection& c, std::string_view name) {
  // Returns the first folder whose virtual name matches ignoring ASCII case, or -1.
  for (int i = 0; i < c.Count(); ++i)
    if (SameName(c.Items(i).VirtualDir(), name)) return i;
  return -1;
}

int FindKey(const model::TSSHPubKeyCollection& c, std::string_view name) {
  for (int i = 0; i < c.Count(); ++i)
    if (SameName(c.Items(i).KeyName(), name)) return i;
  return -1;
}

// A key file path: with a drive (or "%PROGDATA%") as it is, else relative to the user's home folder.
std::optional<std::string> KeyFilePath(const std::string& given, const TSSHUserCollectionItem& user) {
  // Counts as absolute: a drive ("C:..."), a leading slash or backslash, or any leading "%".
  const bool absolute = (given.size() >= 2 && given[1] == ':') || given.starts_with("\\") ||
                        given.starts_with("/") || given.starts_with("%");
  if (absolute) return given;
  const std::string home = Trim(user.HomeDir());
  // A relative name with a blank home folder has nothing to rest on, so the caller refuses it.
  if (home.empty()) return std::nullopt;
  return home + (home.ends_with("\\") ? "" : "\\") + given;
}

// user points at the collection's item and index is its position, used for deletion; name is the
// trimmed name as given.
struct UserRef {
  TSSHUserCollectionItem* user = nullptr;
  int index = -1;
  std::string name;
};

// The user the call names; when absent, the failure outcome to answer.
std::optional<CliOutcome> FindNamedUser(const CallParams& params, model::TSSHUserCfg& users, UserRef& ref) {
  // RequiredText throws CallError when uname is missing or the marker; a whitespace-only name gets
  // a refusal instead.
  ref.name = Trim(params.RequiredText("uname"));
  if (ref.name.empty()) return Fail("the user name is empty");
  // Matching follows FindUser's own rules; a negative index means not found.
  ref.index = users.Users()->FindUser(ref.name);
  if (ref.index < 0) return Fail("no such user: " + Quoted(ref.name));
  ref.user = &users.Users()->Items(ref.index);
  return std::nullopt;
}

CliOutcome AddUser(const CallParams& params, model::TSSHUserCfg& users) {
  // The checks run in order and the first failure is answered.
  const std::string name = Trim(params.RequiredText("uname"));
  if (name.empty()) return Fail("the user name is empty");
  // Control bytes are refused before the XML check, so such names get the plainer message.
  if (HasControl(name)) return Fail("the user name holds a control character");
  if (auto why = Unstorable(name, "the user name"); !why.empty()) return Fail(why);
  if (users.Users()->FindUser(name) >= 0) return Fail("user " + Quoted(name) + " already exists");
  const std::string home = Trim(params.RequiredText("hdir"));
  if (home.empty()) return Fail("the home folder is empty");
  if (auto why = Unstorable(home, "the home folder"); !why.empty()) return Fail(why);
  // The description is optional and stored as given, without trimming.
  const std::string desc = params.Text("udesc").value_or("");
  if (auto why = Unstorable(desc, "the description"); !why.empty()) return Fail(why);

  TSSHUserCollectionItem u;
  u.SetUsername(name);
  u.SetHomeDir(home);
  u.SetDescription(desc);
  if (auto why = ApplyMasks(params, *u.Permissions(), "00000", "0000"); !why.empty()) return Fail(why);
  // An omitted authtypes gives 0; any bit outside the three known authentication bits is refused.
  const int32_t auth = params.Integer("authtypes").value_or(0);
  if (auth & ~(model::kAuthPassword | model::kAuthPublicKey | model::kAuthKeyboard))
    return Fail("the authentication types may only combine 2, 4 and 16");
  u.SetAuthTypes(auth);
  // Each switch is off when omitted or sent as the marker.
  u.SetWinPasswd(params.Boolean("winpasswd").value_or(false));
  u.SetAuthAll(params.Boolean("allauth").value_or(false));
  u.SetAllowSSH(params.Boolean("allowssh").value_or(false));
  u.SetAllowSFTP(params.Boolean("allowsftp").value_or(false));
  u.SetAllowForward(params.Boolean("allowfwd").value_or(false));
  // An empty or whitespace-only password leaves the new account without one; a false SetPassword
  // means hashing failed.
  const std::string pwd = Trim(params.Text("upwd").value_or(""));
  if (!pwd.empty() && !u.SetPassword(pwd)) return Fail("the password could not be hashed");

  // Add() appends an item and Assign copies the finished local user into it, so a failure above
  // leaves the collection unchanged.
  users.Users()->Add().Assign(u);
  return Done("User " + Quoted(name) + " added");
}

CliOutcome EditUser(const CallParams& params, model::TSSHUserCfg& users) {
  UserRef ref;
  if (auto fail = FindNamedUser(params, users, ref)) return *fail;
  TSSHUserCollectionItem& u = *ref.user;
  // Each parameter is optional: omitted, null or the marker leaves that field as stored.
  if (auto home = params.Text("hdir")) {
    if (Trim(*home).empty()) return Fail("the home folder cannot be empty");
    // The check runs on the text as given, while the stored value is the trimmed one.
    if (auto why = Unstorable(*home, "the home folder"); !why.empty()) return Fail(why);
    u.SetHomeDir(Trim(*home));
  }
  if (auto desc = params.Text("udesc")) {
    if (auto why = Unstorable(*desc, "the description"); !why.empty()) return Fail(why);
    // Stored untrimmed; an empty description clears it.
    u.SetDescription(*desc);
  }
  if (auto why = ApplyMasks(params, *u.Permissions(), nullptr, nullptr); !why.empty()) return Fail(why);
  if (auto pwd = params.Text("upwd")) {
    const std::string p = Trim(*pwd);
    if (p.empty()) {  // an empty password given means the account has none
      u.SetSalt("");
      u.SetPasswordHash("");
    } else if (!u.SetPassword(p)) {
      return Fail("the password could not be hashed");
    }
  }
  if (auto b = params.Boolean("winpasswd")) u.SetWinPasswd(*b);
  const struct {
    const char* param;
    int32_t bit;
  } authSwitches[] = {{"allowpwd", model::kAuthPassword},
                      {"allowkbd", model::kAuthKeyboard},
                      {"allowpki", model::kAuthPublicKey}};
  // Each switch sets or clears one authentication bit and keeps the others. With only the password
  // bit set, allowpki true adds the public-key bit and allowpwd false removes the password bit.
  for (const auto& s : authSwitches)
    if (auto b = params.Boolean(s.param))
      u.SetAuthTypes(*b ? (u.AuthTypes() | s.bit) : (u.AuthTypes() & ~s.bit));
  if (auto b = params.Boolean("allauth")) u.SetAuthAll(*b);
  if (auto b = params.Boolean("allowssh")) u.SetAllowSSH(*b);
  if (auto b = params.Boolean("allowsftp")) u.SetAllowSFTP(*b);
  if (auto b = params.Boolean("allowfwd")) u.SetAllowForward(*b);
  // The summary names the user by the stored spelling, which may differ from the one given.
  return Done("User " + Quoted(u.Username()) + " modified");
}

CliOutcome DelUser(const CallParams& params, model::TSSHUserCfg& users) {
  UserRef ref;
  if (auto fail = FindNamedUser(params, users, ref)) return *fail;
  // Copied before Delete, since ref.user refers to the item being removed.
  const std::string stored = ref.user->Username();
  users.Users()->Delete(ref.index);
  return Done("User " + Quoted(stored) + " deleted");
}

CliOutcome AddVDir(const CallParams& params, model::TSSHUserCfg& users) {
  UserRef ref;
  if (auto fail = FindNamedUser(params, users, ref)) return *fail;
  const std::string vdir = Trim(params.RequiredText("vdir"));
  if (vdir.empty()) return Fail("the virtual folder name is empty");
  if (HasControl(vdir)) return Fail("the virtual folder name holds a control character");
  if (auto why = Unstorable(vdir, "the virtual folder name"); !why.empty()) return Fail(why);
  // Virtual folder names are unique per user, ignoring ASCII case.
  if (FindFolder(*ref.user->VirtualFolders(), vdir) >= 0)
    return Fail("user " + Quoted(ref.user->Username()) + " already has a virtual folder " + Quoted(vdir));
  const std::string adir = Trim(params.RequiredText("adir"));
  if (adir.empty()) return Fail("the actual folder is empty");
  if (auto why = Unstorable(adir, "the actual folder"); !why.empty()) return Fail(why);

  model::TSSHFolderCollectionItem f;
  f.SetVirtualDir(vdir);
  f.SetActualDir(adir);
  if (auto why = ApplyMasks(params, *f.Permissions(), "00000", "0000"); !why.empty()) return Fail(why);
  // Hidden unless makevisible is true.
  f.SetVisible(params.Boolean("makevisible").value_or(false));
  ref.user->VirtualFolders()->Add().Assign(f);
  return Done("Virtual folder " + Quoted(vdir) + " of user " + Quoted(ref.user->Username()) + " created");
}

CliOutcome EditVDir(const CallParams& params, model::TSSHUserCfg& users) {
  UserRef ref;
  if (auto fail = FindNamedUser(params, users, ref)) return *fail;
  const std::string vdir = Trim(params.RequiredText("vdir"));
  const int i = FindFolder(*ref.user->VirtualFolders(), vdir);
  // An empty name and an unknown one get the same refusal.
  if (vdir.empty() || i < 0)
    return Fail("user " + Quoted(ref.user->Username()) + " has no virtual folder " + Quoted(vdir));
  auto& f = ref.user->VirtualFolders()->Items(i);
  // Only the actual folder, the masks and visibility can change; the virtual name is what finds
  // the folder.
  if (auto adir = params.Text("adir")) {
    if (Trim(*adir).empty()) return Fail("the actual folder cannot be empty");
    if (auto why = Unstorable(*adir, "the actual folder"); !why.empty()) return Fail(why);
    f.SetActualDir(Trim(*adir));
  }
  if (auto why = ApplyMasks(params, *f.Permissions(), nullptr, nullptr); !why.empty()) return Fail(why);
  if (auto b = params.Boolean("makevisible")) f.SetVisible(*b);
  return Done("Virtual folder " + Quoted(f.VirtualDir()) + " of user " + Quoted(ref.user->Username()) +
              " modified");
}

CliOutcome DelVDir(const CallParams& params, model::TSSHUserCfg& users) {
  UserRef ref;
  if (auto fail = FindNamedUser(params, users, ref)) return *fail;
  const std::string vdir = Trim(params.RequiredText("vdir"));
  const int i = FindFolder(*ref.user->VirtualFolders(), vdir);
  if (vdir.empty() || i < 0)
    return Fail("user " + Quoted(ref.user->Username()) + " has no virtual folder " + Quoted(vdir));
  ref.user->VirtualFolders()->Delete(i);
  return Done("Virtual folder " + Quoted(vdir) + " of user " + Quoted(ref.user->Username()) + " deleted");
}

// The checks both key functions share: the user and a key name not yet used.
std::optional<CliOutcome> CheckNewKeyName(const CallParams& params, model::TSSHUserCfg& users, UserRef& ref,
                                          std::string& keyName) {
  // Passes the lookup's refusal on as it is; keyName is filled only once the user was found.
  if (auto fail = FindNamedUser(params, users, ref)) return fail;
  keyName = Trim(params.RequiredText("pkname"));
  if (keyName.empty()) return Fail("the key name is empty");
  if (HasControl(keyName)) return Fail("the key name holds a control character");
  if (auto why = Unstorable(keyName, "the key name"); !why.empty()) return Fail(why);
  // Key names are unique per user ignoring ASCII case, whether the key is generated or imported.
  if (FindKey(*ref.user->PubKeys(), keyName) >= 0)
    return Fail("user " + Quoted(ref.user->Username()) + " already has a key named " + Quoted(keyName));
  return std::nullopt;
}

// Adds the key under keyName; false when the model does not take the key text.
bool StoreKey(TSSHUserCollectionItem& user, const std::string& keyName, const keys::SshKey& key) {
  // Trailing line breaks are dropped so the stored entry is one line; the text is converted from
  // ANSI to UTF-8 for the model.
  std::string line = key.SavePublicKey(keys::KeyFormat::OpenSSH);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  model::TSSHPubKeyCollectionItem item;
  item.SetKeyName(keyName);
  item.SetPubKey(std::vector<std::string>{platform::AnsiToUtf8(line)});
  // An empty PubKey list after SetPubKey means the model refused the line; the user is changed
  // only after this check.
  if (item.PubKey()->Count() == 0) return false;
  user.PubKeys()->Add().Assign(item);
  return true;
}

CliOutcome AddPk(const CallParams& params, model::TSSHUserCfg& users, const Sandbox& sandbox) {
  UserRef ref;
  std::string keyName;
  if (auto fail = CheckNewKeyName(params, users, ref, keyName)) return *fail;
  // Defaults to 2048 when omitted; only the three listed sizes are accepted.
  const int32_t bits = params.Integer("pkbits").value_or(2048);
  if (bits != 1024 && bits != 2048 && bits != 4096)
    return Fail("the key size must be 1024, 2048 or 4096 bits");
  const std::string saveTo = Trim(params.RequiredText("pksaveto"));
  if (saveTo.empty()) return Fail("the file to save the private key to is empty");
  const auto path = KeyFilePath(saveTo, *ref.user);
  if (!path) return Fail("the file name " + Quoted(saveTo) + " has no drive and the user has no home folder");
  Sandbox::Resolved target;
  try {
    // ResolveForCreate maps the path into the sandbox; its SandboxError message becomes the
    // refusal text.
    target = sandbox.ResolveForCreate(*path);
  } catch (const SandboxError& e) {
    return Fail(e.what());
  }
  // Never overwrite: the file may be someone's only copy of another private key.
  if (target.exists) return Fail("the file " + Quoted(target.windows) + " already exists");

  // Empty when pkpass is omitted or the marker; kept as ANSI bytes.
  const platform::AnsiString pass = params.Bytes("pkpass").value_or(platform::AnsiString{});
  try {
    const keys::SshKey key = keys::SshKey::Generate(bits);
    CliOutcome o =
        Done("Key pair " + Quoted(keyName) + " (" + std::to_string(bits) + " bits) created for user " +
             Quoted(ref.user->Username()) + ", private key in " + Quoted(target.windows));
    // The private key's format is chosen from the target's file name, and the bytes travel in the
    // outcome instead of being written here.
    o.file = CliOutcome::File{target, key.SavePrivateKey(keys::KeyFormatForFileName(target.windows), pass)};
    // Runs after the private key is serialised, so a KeyError there leaves the user without the
    // key; if storing fails, the outcome holding the file is discarded.
    if (!StoreKey(*ref.user, keyName, key)) return Fail("the generated key could not be stored");
    return o;
  } catch (const keys::KeyError& e) {
    // Catches KeyError from generating the pair and from saving the private key.
    return Fail(std::string("the key pair could not be created: ") + e.what());
  }
}

CliOutcome ImportPk(const CallParams& params, model::TSSHUserCfg& users, const Sandbox& sandbox) {
  UserRef ref;
  std::string keyName;
  if (auto fail = CheckNewKeyName(params, users, ref, keyName)) return *fail;
  const std::string given = Trim(params.RequiredText("pkkeyfile"));
  if (given.empty()) return Fail("the key file name is empty");
  const auto path = KeyFilePath(given, *ref.user);
  if (!path) return Fail("the file name " + Quoted(given) + " has no drive and the user has no home folder");
  Sandbox::Resolved file;
  try {
    // Resolve rather than ResolveForCreate, since the key file must already exist.
    file = sandbox.Resolve(*path);
  } catch (const SandboxError& e) {
    return Fail("the key file is unreadable: " + std::string(e.what()));
  }
  if (file.isFolder) return Fail("the key file " + Quoted(file.windows) + " is a folder");
  // Read through the folder handle the walk ended at, not by name again.
  std::optional<std::string> bytes;
  try {
    // Reads at most kMaxKeyFileBytes; a SandboxError, an unreadable file and an over-size one all
    // end as nullopt and the same refusal.
    bytes = Sandbox::ReadFile(file, kMaxKeyFileBytes);
  } catch (const SandboxError&) {
  }
  if (!bytes)
    return Fail("the key file " + Quoted(file.windows) + " is unreadable or too large for a public key");
  keys::SshKey key;
  // LoadPublicKey decides which key text formats are accepted; false means the bytes matched none.
  if (!key.LoadPublicKey(*bytes))
    return Fail("the key file " + Quoted(file.windows) + " does not hold a public key");
  if (!StoreKey(*ref.user, keyName, key)) return Fail("the key could not be stored");
  return Done("Public key " + Quoted(keyName) + " imported for user " + Quoted(ref.user->Username()) +
              " from " + Quoted(file.windows));
}

CliOutcome DelPk(const CallParams& params, model::TSSHUserCfg& users) {
  UserRef ref;
  if (auto fail = FindNamedUser(params, users, ref)) return *fail;
  const std::string keyName = Trim(params.RequiredText("pkname"));
  const int i = FindKey(*ref.user->PubKeys(), keyName);
  // An empty key name and an unknown one get the same refusal.
  if (keyName.empty() || i < 0)
    return Fail("user " + Quoted(ref.user->Username()) + " has no key named " + Quoted(keyName));
  ref.user->PubKeys()->Delete(i);
  return Done("Key " + Quoted(keyName) + " of user " + Quoted(ref.user->Username()) + " deleted");
}

}  // namespace

// Takes the mask as it is, so callers trim it first, as ApplyMasks does.
bool ApplyFileMask(std::string_view mask, TPermissions& permissions) {
  return ApplyMask(mask, permissions, kFileFlags);
}

bool ApplyDirMask(std::string_view mask, TPermissions& permissions) {
  return ApplyMask(mask, permissions, kDirFlags);
}

// Exact, case-sensitive match against the nine names ApplyCliFunction dispatches; both lists must
// change together.
bool IsCliFunction(std::string_view name) {
  static constexpr std::array<std::string_view, 9> names = {"cliadduser", "cliedituser", "clideluser",
                                                            "cliaddvdir", "clieditvdir", "clidelvdir",
                                                            "cliaddpk",   "cliimportpk", "clidelpk"};
  for (auto n : names)
    if (n == name) return true;
  return false;
}

// CallError thrown while reading parameters passes through to the caller, as does the one for an
// unknown name below; refusals come back as outcomes.
CliOutcome ApplyCliFunction(const mgmt::RtcCall& call, model::TSSHUserCfg& users, const Sandbox& sandbox) {
  const CallParams params(call);
  const std::string& f = call.Name();
  if (f == "cliadduser") return AddUser(params, users);
  if (f == "cliedituser") return EditUser(params, users);
  if (f == "clideluser") return DelUser(params, users);
  if (f == "cliaddvdir") return AddVDir(params, users);
  if (f == "clieditvdir") return EditVDir(params, users);
  if (f == "clidelvdir") return DelVDir(params, users);
  if (f == "cliaddpk") return AddPk(params, users, sandbox);
  if (f == "cliimportpk") return ImportPk(params, users, sandbox);
  if (f == "clidelpk") return DelPk(params, users);
  throw CallError("Unknown function \"" + f + "\".");
}

}  // namespace ward::devserver
