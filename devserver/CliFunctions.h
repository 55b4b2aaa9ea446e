#pragma once
// The command-line functions ("cliadduser" ... "clidelpk") applied to a user database.
//
// Permission masks: the file mask has one character per flag of the file group, in the order
// canGetFile, canPutFile, canDelFile, canModFile, canRenFile; the folder mask one per flag of the folder
// group, canListDir, canMakeDir, canDelDir, canRenDir. "1" grants, "0" denies; a mask of another length
// or with another character is refused, so that a typing error never grants or withdraws a right
// silently.
//
// Edit functions: a parameter that is missing or holds "(*leave*unchanged*)" leaves the stored value
// as it is; every parameter of "cliedituser" and "clieditvdir" (except the names that select the user
// and the folder) may be left unchanged that way.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "devserver/Sandbox.h"
#include "mgmt/RtcValue.h"
#include "model/UUserList.h"

namespace ward::devserver {

// Sets the five file-group flags from mask; false (nothing changed) for a malformed mask.
bool ApplyFileMask(std::string_view mask, model::TPermissions& permissions);
// Sets the four folder-group flags from mask; false (nothing changed) for a malformed mask.
bool ApplyDirMask(std::string_view mask, model::TPermissions& permissions);

// True for the nine function names.
bool IsCliFunction(std::string_view name);

struct CliOutcome {
  bool result = false;
  std::string resinfo;  // the reason, on failure
  std::string summary;  // what was done, for the server log
  // "cliaddpk": the private key file to write before the user database is stored.
  struct File {
    Sandbox::Resolved target;  // written through its folder handle, never over an existing file
    std::string bytes;
  };
  std::optional<File> file;
};

// Applies one command-line function (after the caller has checked "passhash") to users, which the
// caller stores when the outcome is a success and discards otherwise. Paths ("pksaveto",
// "pkkeyfile") are Windows paths inside the sandbox; one without a drive is taken relative to the
// user's home folder. Throws CallError for a call whose parameters are missing or of the wrong kind.
CliOutcome ApplyCliFunction(const mgmt::RtcCall& call, model::TSSHUserCfg& users, const Sandbox& sandbox);

}  // namespace ward::devserver
