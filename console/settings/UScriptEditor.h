#pragma once
// TScriptEditor: the event-script editor, one widget for both places that edit script lists: the
// server-wide page of the settings (events 0 to 20, editing the configuration's handlers) and the
// per-user page of the user dialog (events 0 to 19, editing the handlers of the user being edited).
//
// The widget never owns the handler lists: it edits whatever SetEventHandlers points it at, showing a
// copy of the selected event's list and writing the whole list back after every change (StoreScriptList).
// What a store or a dropped connection means to the host is the host's business, told by two signals.
#include <QWidget>
#include <functional>
#include <memory>

#include "console/ConsoleContext.h"

namespace Ui {
class TScriptEditor;
}
class QComboBox;
class QListWidget;
class QPushButton;
class QGroupBox;

namespace ward::model {
class TSSHEventHandlers;
class TStringList;
}  // namespace ward::model

namespace ward::console {

enum class TScriptScope {
  ServerWide,  // every event, including sending the server ID
  PerUser,     // no server-ID event: it happens before a user is known
};

class TScriptEditor : public QWidget {
  Q_OBJECT
 public:
  explicit TScriptEditor(QWidget* parent = nullptr);
  ~TScriptEditor() override;

  // Chooses the events offered and the explanatory texts. The drop-down starts at position 0 and then
  // keeps whatever the administrator selects. ctx opens the remote browser; keyFileText gives the
  // main window's current "Server Key-File" text, whose folder holds the "scripts" sub-folder.
  void Setup(TScriptScope scope, ConsoleContext* ctx, std::function<QString()> keyFileText);

  // The handler lists edited from now on (not owned; may be null, which shows an empty list and
  // disables editing). Call cbScriptsChange afterwards to show them.
  void SetEventHandlers(model::TSSHEventHandlers* handlers);
  model::TSSHEventHandlers* EventHandlers() const { return FHandlers; }

  // Loads the shown list from the selected event's list.
  void cbScriptsChange();
  // Replaces the selected event's list with the shown entries, in order, then emits ScriptListStored.
  void StoreScriptList();

  // Move the focused entry one place; it stays focused. Nothing moves at the list's ends.
  static void MoveItemUp(QListWidget* list);
  static void MoveItemDown(QListWidget* list);

  // The handlers of the buttons (the remote browser decides the outcome of "Add Script...").
  void btnAddScriptClick();
  void btnRemoveScriptClick();
  void btnMoveUpClick();
  void btnMoveDownClick();

  QGroupBox* grpScripts() const;
  QComboBox* cbScripts() const;
  QListWidget* lbScripts() const;
  QPushButton* btnAddScript() const;
  QPushButton* btnRemoveScript() const;
  QPushButton* btnMoveUp() const;
  QPushButton* btnMoveDown() const;

 signals:
  // A list was written back (server-wide: the settings now hold unsaved changes).
  void ScriptListStored();
  // The remote browser lost the connection while picking a script; it has shown its message already.
  void BrowseAborted();

 private:
  model::TStringList* SelectedList() const;

  std::unique_ptr<Ui::TScriptEditor> ui;
  TScriptScope FScope = TScriptScope::ServerWide;
  model::TSSHEventHandlers* FHandlers = nullptr;
  ConsoleContext* FCtx = nullptr;
  std::function<QString()> FKeyFileText;
};

}  // namespace ward::console
