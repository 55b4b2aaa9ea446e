/*
 * Maps the script lists of TSSHEventHandlers onto document properties and onto editor positions.
 * kNames sets the document order, and the property table is built from it with an index sequence
 * so that each list becomes one object property. A leading OnClientConnection entry carries no
 * list. kDescriptions holds a separate editor order, and ListAtPosition turns an editor position
 * into a list by matching property names against kNames.
 */
#include "model/USSHEventHandlers.h"

#include <utility>

namespace ward::model {
namespace {

// Property names in declaration order; index 0 is OnClientConnection, which has no list.
constexpr std::array<std::string_view, TSSHEventHandlers::kListCount + 1> kNames = {
    "OnClientConnection",  "OnSftpBeforeSendSoftwareID", "OnAuthPKI",
    "OnAuthPwd",           "OnAuthKbd",                  "OnBeforeOpenSftp",
    "OnSftpBeforeMakeDir", "OnSftpBeforeListDir",        "OnSftpBeforeDelDir",
    "OnSftpBeforeRenDir",  "OnSftpBeforeDelFile",        "OnSftpBeforeRenFile",
    "OnSftpBeforeModFile", "OnSftpBeforeGetFile",        "OnSftpBeforePutFile",
    "OnFileUploaded",      "OnFileDownloaded",           "OnSftpClosed",
    "OnBeforeOpenShell",   "OnBeforeOpenCmd",            "OnBeforeOpenClientFwd",
    "OnBeforeOpenServerFwd"};

// The editors' positions: the directory pair is offered as rename before delete, the file group as
// upload, download, both, rename, delete; the server ID event comes last and only server-wide.
constexpr std::array<EventDescription, 21> kDescriptions = {{
    {0, "when user requests PKI authentication", "OnAuthPKI"},
    {1, "when user requests password authentication", "OnAuthPwd"},
    {2, "when user requests keyboard-interactive authentication", "OnAuthKbd"},
    {3, "before opening the SFTP subsystem", "OnBeforeOpenSftp"},
    {4, "before creating a directory", "OnSftpBeforeMakeDir"},
    {5, "before listing a directory", "OnSftpBeforeListDir"},
    {6, "before renaming a directory", "OnSftpBeforeRenDir"},
    {7, "before deleting a directory", "OnSftpBeforeDelDir"},
    {8, "before starting the upload of a file", "OnSftpBeforePutFile"},
    {9, "before starting the download of a file", "OnSftpBeforeGetFile"},
    {10, "before opening a file for both upload and download", "OnSftpBeforeModFile"},
    {11, "before renaming a file", "OnSftpBeforeRenFile"},
    {12, "before deleting a file", "OnSftpBeforeDelFile"},
    {13, "after a file has been uploaded", "OnFileUploaded"},
    {14, "after a file has been downloaded", "OnFileDownloaded"},
    {15, "when the SFTP subsystem is being closed", "OnSftpClosed"},
    {16, "before opening a shell", "OnBeforeOpenShell"},
    {17, "before running a command", "OnBeforeOpenCmd"},
    {18, "before opening a client forwarding channel", "OnBeforeOpenClientFwd"},
    {19, "before opening a server forwarding channel", "OnBeforeOpenServerFwd"},
    {20, "before sending server ID to client", "OnSftpBeforeSendSoftwareID"},
}};

template <size_t I>
PropInfo ListProp() {
  return ObjectProp(
      std::string(kNames[I + 1]),
      [](const TPersistent& o) -> const TPersistent* {
        return &static_cast<const TSSHEventHandlers&>(o).List(static_cast<int>(I));
      },
      [](TPersistent& o) -> TPersistent* { return &static_cast<TSSHEventHandlers&>(o).List(static_cast<int>(I)); });
}

// The fold pushes lists 0 to kListCount-1 after the leading entry, which keeps the kNames order.
template <size_t... I>
PropertyTable BuildTable(std::index_sequence<I...>) {
  PropertyTable t;
  // Both getters return null, so this property holds no object.
  t.push_back(ObjectProp(
      std::string(kNames[0]), [](const TPersistent&) -> const TPersistent* { return nullptr; },
      [](TPersistent&) -> TPersistent* { return nullptr; }));
  (t.push_back(ListProp<I>()), ...);
  return t;
}

}  // namespace

const PropertyTable& TSSHEventHandlers::Properties() const {
  // Built once, on the first call.
  static const PropertyTable table = BuildTable(std::make_index_sequence<kListCount>());
  return table;
}

void TSSHEventHandlers::ClearAll() {
  for (auto& l : lists_) l.Clear();
}

void TSSHEventHandlers::Assign(const TSSHEventHandlers& other) {
  if (&other == this) return;
  // Copies list by list, by position.
  for (size_t i = 0; i < lists_.size(); ++i) lists_[i].Assign(other.lists_[i]);
}

std::span<const EventDescription> TSSHEventHandlers::EventDescriptions(EventScope scope) {
  // The server-wide scope takes all 21 entries. The other scope takes 20, dropping the server ID
  // event.
  return std::span<const EventDescription>(kDescriptions.data(), scope == EventScope::ServerWide ? 21 : 20);
}

TStringList* TSSHEventHandlers::ListAtPosition(int position, EventScope scope) {
  const auto entries = EventDescriptions(scope);
  // An out-of-range position yields nullptr.
  if (position < 0 || static_cast<size_t>(position) >= entries.size()) return nullptr;
  const std::string_view name = entries[static_cast<size_t>(position)].property;
  // kNames index i maps to lists_[i - 1]. For example, position 6 is OnSftpBeforeRenDir, which is
  // kNames[9] and so lists_[8].
  for (size_t i = 1; i < kNames.size(); ++i)
    if (kNames[i] == name) return &lists_[i - 1];
  // A name not found in kNames yields nullptr.
  return nullptr;
}

}  // namespace ward::model
