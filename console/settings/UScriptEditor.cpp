/*
 * Edits one event's script list at a time inside handler lists the host supplies: the drop-down
 * picks the event, cbScriptsChange copies that event's lines into the list box, and each add,
 * remove or move writes the whole box back through StoreScriptList, which emits ScriptListStored.
 * Setup picks which events and texts are offered and must be given a context before "Add
 * Script..." does anything; new scripts come from the context's remote browser, starting in the
 * "scripts\" folder beside the key file.
 */
#include "console/settings/UScriptEditor.h"

#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

#include "console/TextCheck.h"
#include "console/settings/USettingsLists.h"
#include "gui/Accessibility.h"
#include "model/USSHEventHandlers.h"
#include "ui_UScriptEditor.h"

namespace ward::console {

namespace {

// The drop-down is filled and the lists are looked up with the same scope, so a drop-down position
// names the same event in both.
model::EventScope ModelScope(TScriptScope scope) {
  return scope == TScriptScope::ServerWide ? model::EventScope::ServerWide : model::EventScope::PerUser;
}

QString ToQ(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

TScriptEditor::TScriptEditor(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TScriptEditor>()) {
  ui->setupUi(this);
  // Also fires when Setup clears and refills the drop-down, reloading the list box from the
  // current handlers.
  connect(ui->cbScripts, &QComboBox::currentIndexChanged, this, [this] { cbScriptsChange(); });
  connect(ui->btnAddScript, &QPushButton::clicked, this, &TScriptEditor::btnAddScriptClick);
  connect(ui->btnRemoveScript, &QPushButton::clicked, this, &TScriptEditor::btnRemoveScriptClick);
  connect(ui->btnMoveUp, &QPushButton::clicked, this, &TScriptEditor::btnMoveUpClick);
  connect(ui->btnMoveDown, &QPushButton::clicked, this, &TScriptEditor::btnMoveDownClick);
  // Without a context btnAddScriptClick returns at once, so the host has to call Setup again with
  // one.
  Setup(TScriptScope::ServerWide, nullptr, {});
}

TScriptEditor::~TScriptEditor() = default;

void TScriptEditor::Setup(TScriptScope scope, ConsoleContext* ctx, std::function<QString()> keyFileText) {
  FScope = scope;
  FCtx = ctx;
  FKeyFileText = std::move(keyFileText);
  if (scope == TScriptScope::ServerWide) {
    ui->grpScripts->setTitle(QStringLiteral("Server-wide Event Handlers"));
    ui->lblNote->setText(QStringLiteral(
        "The scripts listed here are run for <b>every user</b>, and they are always run <b>after</b> "
        "the scripts defined for the single user."));
  } else {
    ui->grpScripts->setTitle(QStringLiteral("User Event Handlers"));
    ui->lblNote->setText(
        QStringLiteral("The scripts listed here are run for <b>this user only</b>, and they are always run "
                       "<b>before</b> the server-wide scripts."));
  }
  ui->cbScripts->clear();
  for (const model::EventDescription& e : model::TSSHEventHandlers::EventDescriptions(ModelScope(scope))) {
    ui->cbScripts->addItem(
        QString::fromUtf8(e.description.data(), static_cast<qsizetype>(e.description.size())));
  }
  ui->cbScripts->setCurrentIndex(0);
}

void TScriptEditor::SetEventHandlers(model::TSSHEventHandlers* handlers) {
  FHandlers = handlers;
}

model::TStringList* TScriptEditor::SelectedList() const {
  if (FHandlers == nullptr) return nullptr;
  return FHandlers->ListAtPosition(ui->cbScripts->currentIndex(), ModelScope(FScope));
}

void TScriptEditor::cbScriptsChange() {
  ui->lbScripts->clear();
  if (const model::TStringList* list = SelectedList()) {
    // The box holds copies; the handler list changes only when StoreScriptList writes them back.
    for (const std::string& line : list->Lines()) ui->lbScripts->addItem(ToQ(line));
  }
}

void TScriptEditor::StoreScriptList() {
  if (model::TStringList* list = SelectedList()) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(ui->lbScripts->count()));
    for (int i = 0; i < ui->lbScripts->count(); ++i)
      lines.push_back(ui->lbScripts->item(i)->text().toStdString());
    list->SetLines(std::move(lines));
  }
  // Emitted even when no handlers are set and nothing was written.
  emit ScriptListStored();
}

void TScriptEditor::MoveItemUp(QListWidget* list) {
  const int row = list->currentRow();
  // currentRow is -1 when no entry is current; row 0 has nowhere to go.
  if (row <= 0 || row >= list->count()) return;
  // The item object is taken out and reinserted rather than copied, and setCurrentRow keeps the
  // focus on it.
  QListWidgetItem* item = list->takeItem(row);
  list->insertItem(row - 1, item);
  list->setCurrentRow(row - 1);
}

void TScriptEditor::MoveItemDown(QListWidget* list) {
  const int row = list->currentRow();
  // With 3 entries, row 2 is the last and stays where it is.
  if (row < 0 || row + 1 >= list->count()) return;
  QListWidgetItem* item = list->takeItem(row);
  list->insertItem(row + 1, item);
  list->setCurrentRow(row + 1);
}

void TScriptEditor::btnAddScriptClick() {
  if (FCtx == nullptr) return;
  RemoteBrowseRequest request;
  request.CanSelectFolder = false;
  request.IncludeFiles = true;
  request.FileFilt = QStringLiteral("*");
  const QString keyFile = FKeyFileText ? FKeyFileText() : QString();
  // Key file "C:\ward\host.key" gives the base "C:\ward\scripts\"; a key-file text without a
  // folder gives just "scripts\".
  request.BasePath = ToQ(ServerFolderPart(keyFile.toStdString())) + QStringLiteral("scripts\\");
  QString chosen;
  switch (FCtx->BrowseRemote(request, chosen)) {
    case BrowseOutcome::Ok:
      // The path comes from the server's listing and goes into the configuration document.
      if (!CheckStorableText(FCtx->Messages(), gui::ShownText(ui->lblScripts->text()), chosen)) break;
      ui->lbScripts->addItem(chosen);
      StoreScriptList();
      break;
    case BrowseOutcome::Abort:
      emit BrowseAborted();
      break;
    case BrowseOutcome::Cancel:
      break;
  }
}

void TScriptEditor::btnRemoveScriptClick() {
  // Walk backwards so that deleting an entry does not move the ones still to be looked at.
  for (int i = ui->lbScripts->count() - 1; i >= 0; --i) {
    // takeItem hands the item back to the caller, so it is deleted here.
    if (ui->lbScripts->item(i)->isSelected()) delete ui->lbScripts->takeItem(i);
  }
  // The list is written back even when nothing was selected.
  StoreScriptList();
}

void TScriptEditor::btnMoveUpClick() {
  MoveItemUp(ui->lbScripts);
  StoreScriptList();
}

void TScriptEditor::btnMoveDownClick() {
  MoveItemDown(ui->lbScripts);
  StoreScriptList();
}

QGroupBox* TScriptEditor::grpScripts() const {
  return ui->grpScripts;
}
QComboBox* TScriptEditor::cbScripts() const {
  return ui->cbScripts;
}
QListWidget* TScriptEditor::lbScripts() const {
  return ui->lbScripts;
}
QPushButton* TScriptEditor::btnAddScript() const {
  return ui->btnAddScript;
}
QPushButton* TScriptEditor::btnRemoveScript() const {
  return ui->btnRemoveScript;
}
QPushButton* TScriptEditor::btnMoveUp() const {
  return ui->btnMoveUp;
}
QPushButton* TScriptEditor::btnMoveDown() const {
  return ui->btnMoveDown;
}

}  // namespace ward::console
