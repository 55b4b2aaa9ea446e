/*
 * Runs the Users page: a grid showing the user database through a source model and a filtering,
 * sorting proxy, plus add, edit and delete commands that share one user dialog. The folder and key
 * dialogs open over that user dialog through its callbacks and act on the same user. Each command
 * holds the user in `user` while it runs and clears it in EndCommand. On success a command marks
 * the database changed, refills the grid and emits SaveUsersRequested. Two sort pairs are kept:
 * the header's shown mark and the last sort that FillUserGrid reapplies.
 */
#include "console/users/UUsersPage.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include "console/users/UAddEditUsr.h"
#include "console/users/UManageKeys.h"
#include "console/users/UVirtFolders.h"
#include "console/users/UsersModel.h"
#include "gui/Accessibility.h"
#include "gui/Messages.h"
#include "model/UUserList.h"
#include "ui_UUsersPage.h"

namespace ward::console {

TUsersPage::TUsersPage(ConsoleContext& ctx, TNetDlg& netDlg, std::function<QString()> keyFileText,
                       QWidget* parent)
    : QWidget(parent),
      FCtx(ctx),
      ui(std::make_unique<Ui::TUsersPage>()),
      model_(new TUsersModel(*ctx.UCfg().Users(), this)),
      proxy_(new TUsersProxy(*model_, this)),
      userDlg_(std::make_unique<TUserDlg>(ctx, netDlg, std::move(keyFileText), this)),
      vfDlg_(std::make_unique<TVFDlg>(ctx, userDlg_.get())),
      kmDlg_(std::make_unique<TKMDlg>(ctx, userDlg_.get())) {
  ui->setupUi(this);
  gui::NameBuddiesByTheirLabels(this);
  gui::NameClearButtons(this);
  // The folder and key lists open over the user dialog and act on the user it holds.
  userDlg_->ManageFolders = [this](model::TSSHUserCollectionItem& u) { return vfDlg_->Execute(u); };
  userDlg_->ManageKeys = [this](model::TSSHUserCollectionItem& u) { return kmDlg_->Execute(u); };
  proxy_->setSourceModel(model_);
  QTableView* grid = ui->UGrid;
  grid->setModel(proxy_);
  // The hidden column holds each user's position in the collection, so SelectedPosition can map a
  // row back to a user whatever the sort or filter.
  grid->setColumnHidden(TUsersModel::kColPosition, true);
  grid->setIconSize(QSize(16, 16));
  // Fixed row heights and column widths: nothing is measured per row, so 100,000 rows stay fluid.
  QHeaderView* rows = grid->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  // Every row gets the same height: the font height plus 8 pixels.
  rows->setDefaultSectionSize(grid->fontMetrics().height() + 8);
  QHeaderView* cols = grid->horizontalHeader();
  cols->setSectionsMovable(false);
  cols->setSectionsClickable(true);
  cols->setSortIndicatorShown(true);
  // The mark starts on column 2, ascending, before any sort has been done.
  cols->setSortIndicator(shownSortColumn_, shownSortOrder_);
  cols->setSectionResizeMode(QHeaderView::Interactive);
  cols->setStretchLastSection(false);
  cols->resizeSection(TUsersModel::kColStatus, 34);
  cols->resizeSection(TUsersModel::kColUsername, 200);
  cols->setSectionResizeMode(TUsersModel::kColHomeDir, QHeaderView::Stretch);
  // The three flag columns get 56 pixels each.
  for (int c : {TUsersModel::kColSSH, TUsersModel::kColSFTP, TUsersModel::kColFwd})
    cols->resizeSection(c, 56);
  connect(cols, &QHeaderView::sectionClicked, this, &TUsersPage::HeaderClicked);

  connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { emit SelectionChanged(); });
  // A model reset is also reported as a selection change, so listeners check the selection again.
  connect(proxy_, &QAbstractItemModel::modelReset, this, [this] { emit SelectionChanged(); });
  connect(grid, &QTableView::doubleClicked, this, [this] { actEditUserExecute(); });
  // The filter lets Enter and Delete on the grid run the edit and delete commands.
  grid->installEventFilter(this);
  connect(ui->edFilter, &QLineEdit::textChanged, this, &TUsersPage::ApplyFilter);
  ShowCount();
}

TUsersPage::~TUsersPage() = default;

QTableView* TUsersPage::UGrid() const {
  return ui->UGrid;
}
QLineEdit* TUsersPage::edFilter() const {
  return ui->edFilter;
}
QLabel* TUsersPage::lblCount() const {
  return ui->lblCount;
}

void TUsersPage::FillUserGrid() {
  QTableView* grid = ui->UGrid;
  grid->setUpdatesEnabled(false);
  // Painting resumes however the fill ends.
  struct Resume {
    QTableView* g;
    // The guard's destructor turns painting back on whether the fill returns normally or throws.
    ~Resume() { g->setUpdatesEnabled(true); }
  } resume{grid};
  model_->Reload();
  // With fewer than two rows nothing is sorted and the header mark stays as it is. The first fill
  // with more rows sorts by fLastSort, which starts at 1.
  if (model_->rowCount() >= 2) {
    proxy_->sort(fLastSort, fLastSortOrder);
    shownSortColumn_ = fLastSort;
    shownSortOrder_ = fLastSortOrder;
    grid->horizontalHeader()->setSortIndicator(shownSortColumn_, shownSortOrder_);
  }
  ShowCount();
}

void TUsersPage::UGridAfterSort(int column) {
  fLastSort = column;
  fLastSortOrder = shownSortOrder_;
}

void TUsersPage::HeaderClicked(int column) {
  QHeaderView* cols = ui->UGrid->horizontalHeader();
  // Columns left of the user name do not sort. A click on one only puts the previous mark back.
  if (column < TUsersModel::kColUsername) {
    cols->setSortIndicator(shownSortColumn_, shownSortOrder_);  // the header's own flip undone
    return;
  }
  // For example, with column 3 shown ascending, a click on 3 gives descending, another click on 3
  // gives ascending, and a click on 4 gives ascending.
  const Qt::SortOrder order = (column == shownSortColumn_ && shownSortOrder_ == Qt::AscendingOrder)
                                  ? Qt::DescendingOrder
                                  : Qt::AscendingOrder;
  shownSortColumn_ = column;
  shownSortOrder_ = order;
  cols->setSortIndicator(column, order);
  proxy_->sort(column, order);
  // Recording the sort here lets the next FillUserGrid reapply it after a reload.
  UGridAfterSort(column);
}

void TUsersPage::ApplyFilter(const QString& text) {
  proxy_->SetFilterText(text);
  // Rows the filter lets back in take their places in the current order.
  if (proxy_->sortColumn() >= 0) proxy_->sort(proxy_->sortColumn(), proxy_->sortOrder());
  ShowCount();
}

void TUsersPage::ShowCount() {
  const int shown = proxy_->rowCount();
  const int total = model_->rowCount();
  // With 12 users and no filter the label reads "12 users"; with a filter matching 3 it reads "3
  // of 12 users shown".
  ui->lblCount->setText(proxy_->FilterText().isEmpty()
                            ? QStringLiteral("%1 users").arg(total)
                            : QStringLiteral("%1 of %2 users shown").arg(shown).arg(total));
}

int TUsersPage::SelectedPosition() const {
  const QModelIndexList rows = ui->UGrid->selectionModel()->selectedRows(TUsersModel::kColPosition);
  if (rows.isEmpty()) return -1;
  bool ok = false;
  // A value that does not convert to a number is reported as -1, the same as no selection.
  const int position = rows.first().data().toInt(&ok);
  return ok ? position : -1;
}

void TUsersPage::SelectPosition(int position) {
  // A user hidden by the filter has no proxy row, so the index is invalid and the selection is
  // cleared.
  const QModelIndex proxyIndex = proxy_->mapFromSource(model_->index(position, TUsersModel::kColUsername));
  if (!proxyIndex.isValid()) {
    ui->UGrid->clearSelection();
    return;
  }
  ui->UGrid->setCurrentIndex(proxyIndex);
  ui->UGrid->selectRow(proxyIndex.row());
}

void TUsersPage::EndCommand() {
  // The user may be gone (a cancelled add); nothing keeps pointing at it.
  user = nullptr;
  userDlg_->UserPtr = nullptr;
}

void TUsersPage::actAddUserExecute() {
  TUserDlg& dlg = *userDlg_;
  dlg.ClearAll();
  dlg.edUsername()->setEnabled(true);
  model::TSSHUserCollection& users = *FCtx.UCfg().Users();
  // The new user is appended before the dialog opens, so the folder, key and script pages can
  // attach data to it while it is shown.
  user = &users.Add();
  dlg.UserPtr = user;
  dlg.LoadScripts();
  const int result = dlg.exec();
  if (result != QDialog::Accepted) {
    // The new user goes, with whatever the folder, key and script pages attached to it.
    for (int i = users.Count() - 1; i >= 0; --i) {
      if (&users.Items(i) == user) {
        users.Delete(i);
        break;
      }
    }
    EndCommand();
    // A kModalAbort result is passed on to the context as a dropped connection.
    if (result == kModalAbort) FCtx.ConnectionDropped();
    return;
  }
  // On acceptance, the password step runs before the other steps are stored into the user.
  dlg.PasswordStep(*user);
  dlg.StoreSteps(*user);
  EndCommand();
  FCtx.SetUsersChanged();
  FillUserGrid();
  emit SaveUsersRequested();
}

void TUsersPage::actEditUserExecute() {
  TUserDlg& dlg = *userDlg_;
  const int position = SelectedPosition();
  model::TSSHUserCollection& users = *FCtx.UCfg().Users();
  if (position < 0 || position >= users.Count()) return;
  dlg.ClearAll();
  // The user name cannot be changed during an edit.
  dlg.edUsername()->setEnabled(false);
  user = &users.Items(position);
  dlg.LoadUser(*user);
  dlg.UserPtr = user;
  dlg.LoadScripts();
  const int result = dlg.exec();
  if (result == QDialog::Accepted) {
    dlg.PasswordStep(*user);
    // A user with no public keys has the public-key checkbox cleared before its settings are
    // stored.
    if (user->PubKeys()->Count() == 0) dlg.cbPK()->setChecked(false);
    dlg.StoreSteps(*user);
    EndCommand();
    FCtx.SetUsersChanged();
    FillUserGrid();
    emit SaveUsersRequested();
    return;
  }
  EndCommand();
  if (result == kModalAbort) FCtx.ConnectionDropped();
}

void TUsersPage::actDelUserExecute() {
  const int position = SelectedPosition();
  model::TSSHUserCollection& users = *FCtx.UCfg().Users();
  if (position < 0 || position >= users.Count()) return;
  if (!FCtx.Messages().Confirm(QStringLiteral("Are you sure?"))) return;
  // The grid is refilled after the delete, because the positions of the following users have
  // shifted down by one.
  users.Delete(position);
  FillUserGrid();
  FCtx.SetUsersChanged();
  emit SaveUsersRequested();
}

bool TUsersPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->UGrid && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier is masked out, so Enter on the numeric keypad counts as Return.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      actEditUserExecute();
      // Returning true consumes the key, so the grid does not handle it as well.
      return true;
    }
    if (mods == Qt::NoModifier && key->key() == Qt::Key_Delete) {
      actDelUserExecute();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ward::console
