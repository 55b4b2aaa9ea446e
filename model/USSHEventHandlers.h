#pragma once
// The per-event script lists: one object for the server-wide scripts (in the configuration) and one per
// user account. For an event the server runs the user's scripts first, then the server-wide ones.
#include <array>
#include <span>
#include <string_view>

#include "model/Persistent.h"

namespace ward::model {

// Which editor offers the events: the server-wide one has 21 positions (0..20), the per-user one the
// first 20 (no "before sending server ID", which happens before a user is known).
enum class EventScope { ServerWide, PerUser };

struct EventDescription {
  int position;                  // position in the editors' event selectors
  std::string_view description;  // the text the selector shows
  std::string_view property;     // the property whose list the position edits
};

class TSSHEventHandlers : public TPersistent {
 public:
  static constexpr int kListCount = 21;

  TSSHEventHandlers() = default;

  std::string_view ClassName() const override { return "TSSHEventHandlers"; }
  const PropertyTable& Properties() const override;

  // Declared first but never holds a list: nothing is written or read for it.
  TStringList* OnClientConnection() { return nullptr; }
  const TStringList* OnClientConnection() const { return nullptr; }

#define WARD_EVENT_LIST(Name, Index)                        \
  TStringList* Name() { return &lists_[Index]; }            \
  const TStringList* Name() const { return &lists_[Index]; }
  WARD_EVENT_LIST(OnSftpBeforeSendSoftwareID, 0)
  WARD_EVENT_LIST(OnAuthPKI, 1)
  WARD_EVENT_LIST(OnAuthPwd, 2)
  WARD_EVENT_LIST(OnAuthKbd, 3)
  WARD_EVENT_LIST(OnBeforeOpenSftp, 4)
  WARD_EVENT_LIST(OnSftpBeforeMakeDir, 5)
  WARD_EVENT_LIST(OnSftpBeforeListDir, 6)
  WARD_EVENT_LIST(OnSftpBeforeDelDir, 7)
  WARD_EVENT_LIST(OnSftpBeforeRenDir, 8)
  WARD_EVENT_LIST(OnSftpBeforeDelFile, 9)
  WARD_EVENT_LIST(OnSftpBeforeRenFile, 10)
  WARD_EVENT_LIST(OnSftpBeforeModFile, 11)
  WARD_EVENT_LIST(OnSftpBeforeGetFile, 12)
  WARD_EVENT_LIST(OnSftpBeforePutFile, 13)
  WARD_EVENT_LIST(OnFileUploaded, 14)
  WARD_EVENT_LIST(OnFileDownloaded, 15)
  WARD_EVENT_LIST(OnSftpClosed, 16)
  WARD_EVENT_LIST(OnBeforeOpenShell, 17)
  WARD_EVENT_LIST(OnBeforeOpenCmd, 18)
  WARD_EVENT_LIST(OnBeforeOpenClientFwd, 19)
  WARD_EVENT_LIST(OnBeforeOpenServerFwd, 20)
#undef WARD_EVENT_LIST

  // The 21 lists in declaration order (OnSftpBeforeSendSoftwareID first).
  TStringList& List(int index) { return lists_.at(static_cast<size_t>(index)); }
  const TStringList& List(int index) const { return lists_.at(static_cast<size_t>(index)); }

  // Empties every list; the list objects stay.
  void ClearAll();
  // Copies the content of every list of other.
  void Assign(const TSSHEventHandlers& other);

  // The selector entries of an editor, in position order (21 server-wide, 20 per user).
  static std::span<const EventDescription> EventDescriptions(EventScope scope = EventScope::ServerWide);
  // The list an editor position edits; null for a position the scope does not offer.
  TStringList* ListAtPosition(int position, EventScope scope = EventScope::ServerWide);

 private:
  std::array<TStringList, kListCount> lists_;
};

}  // namespace ward::model
