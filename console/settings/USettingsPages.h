#pragma once
// TSettingsPages: the server settings pager of the main window's first notebook page (five settings
// pages and the server-wide event scripts) above the "Save Settings" bar. The pages edit the main
// window's local configuration only when saved; the enabled state of "Save Settings" is the one flag
// that tells whether they hold changes not yet uploaded.
#include <QWidget>

class QLineEdit;
#include <memory>

#include "console/ConsoleContext.h"

namespace Ui {
class TSettingsPages;
}
class QListWidget;

namespace ward::console {

class TNetDlg;
class TScriptEditor;

class TSettingsPages : public QWidget {
  Q_OBJECT
 public:
  explicit TSettingsPages(ConsoleContext& ctx, QWidget* parent = nullptr);
  ~TSettingsPages() override;

  // Conf -> every control, the script list of the selected event reloaded, unsaved state cleared.
  // Throws (SettingsError) when an index list holds an entry that is not a position of its list; the
  // controls are then left as they were.
  void FillSettingsPages();
  // The "Save Settings" click: password check, controls -> Conf, upload, read-back and refill.
  void btnSaveOptClick();
  bool SaveSettingsEnabled() const;
  void ShowServerSettingsPage();

  // The one address dialog of the console, created with the pages at program start; the user dialog
  // shares it.
  TNetDlg& NetDlg() const { return *FNetDlg; }
  TScriptEditor& ScriptEditor() const;
  // The "Server Key-File" text as shown (the script pickers start next to it).
  QString KeyFileText() const;

  // Button handlers.
  void btnBrowseKeyClick();
  void btnBrowseLogClick();
  void btnNewKeyClick();
  void btnEmptyTarpitClick();
  void AddAddress(QListWidget* list);
  void DeleteSelectedAddresses(QListWidget* list);

 signals:
  void SaveSettingsEnabledChanged(bool enabled);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetUnsaved();
  void SetSaved();
  void ShowDropped();
  // Opens the remote browser and puts the chosen server path into edit.
  void BrowseInto(QLineEdit* edit, const RemoteBrowseRequest& request);

  ConsoleContext& FCtx;
  std::unique_ptr<Ui::TSettingsPages> ui;
  TNetDlg* FNetDlg;  // owned through Qt's parent chain
  bool FFilling = false;
};

}  // namespace ward::console
