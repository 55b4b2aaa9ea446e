#include "console/log/ULogPage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "gui/Accessibility.h"
#include "gui/Messages.h"
#include "mgmt/UMgmtFuncs.h"
#include "platform/CodePage.h"
#include "platform/FileIO.h"
#include "ui_ULogPage.h"

namespace ward::console {
namespace {

const QString kDropped = QStringLiteral(
    "An error occurred while communicating with the Wardmere server, connection has been dropped, please "
    "reconnect.");

// Rows go to the file in pieces of about this size: few opens of the file, yet a bounded buffer.
constexpr size_t kSaveChunkBytes = size_t{1} << 20;

}  // namespace

const QString TLogPage::kRefreshing = QStringLiteral("[refreshing...]");

TLogPage::TLogPage(ConsoleContext& ctx, std::function<bool()> timerMayRun, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TLogPage>()),
      ctx_(ctx),
      timerMayRun_(std::move(timerMayRun)),
      model_(new TLogModel(this)) {
  ui_->setupUi(this);
  gui::NameBuddiesByTheirLabels(this);
  gui::NameClearButtons(this);
  ui_->grdLog->setModel(model_);
  // Every row has the same fixed height: the grid then never measures rows, and appending to or
  // scrolling a million rows costs what the visible ones cost.
  QHeaderView* rows = ui_->grdLog->verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(fontMetrics().height() + 2);
  rows->setMinimumSectionSize(1);
  timer_.setObjectName(QStringLiteral("LogTimer"));
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &TLogPage::LogTimerTimer);

  auto* copy = new QAction(QStringLiteral("Copy"), ui_->grdLog);  // owned by the grid
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);
  ui_->grdLog->addAction(copy);
  connect(copy, &QAction::triggered, this, &TLogPage::CopySelection);
  connect(ui_->btnCopy, &QPushButton::clicked, this, &TLogPage::CopySelection);
  connect(ui_->edFilter, &QLineEdit::textChanged, this, &TLogPage::SetFilterText);
}

TLogPage::~TLogPage() = default;

QTableView* TLogPage::Grid() const {
  return ui_->grdLog;
}

void TLogPage::SetRefreshLabel(const QString& text) {
  refreshLabel_ = text;
  emit RefreshLabelChanged(text);
}

void TLogPage::RestartTimerIfAllowed() {
  if (timerMayRun_ && timerMayRun_()) timer_.start();
}

void TLogPage::PageShown() {
  model_->Clear();
  timer_.stop();
  RestartTimerIfAllowed();
}

void TLogPage::PageLeft() {
  model_->Clear();
  timer_.stop();
}

void TLogPage::StopTimer() {
  timer_.stop();
}

void TLogPage::SetRefreshSecs(int secs) {
  timer_.stop();
  timer_.setInterval(secs * 1000);
  RestartTimerIfAllowed();
}

bool TLogPage::AtBottom() const {
  const QScrollBar* bar = ui_->grdLog->verticalScrollBar();
  return bar->value() >= bar->maximum();
}

void TLogPage::LogTimerTimer() {
  timer_.stop();
  SetRefreshLabel(kRefreshing);
  try {
    AppendFetched(ctx_.Funx().GetLog().bytes);
  } catch (const std::exception&) {
    ctx_.Messages().Warning(kDropped);
    ctx_.ConnectionDropped();
  }
  SetRefreshLabel(QString());
  // The page may have been left, or the connection lost, while the call was waiting.
  RestartTimerIfAllowed();
}

void TLogPage::AppendFetched(std::string_view text) {
  // Follow the end only when the administrator has not scrolled up to read.
  const bool follow = AtBottom();
  ui_->grdLog->setUpdatesEnabled(false);
  const size_t added = model_->AppendText(text);
  if (added > 0 && follow) ui_->grdLog->scrollToBottom();
  ui_->grdLog->setUpdatesEnabled(true);
}

void TLogPage::actSaveLogExecute() {
  QFileDialog dlg(this, QStringLiteral("Save Log As"));
  dlg.setObjectName(QStringLiteral("dlgSaveLog"));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setDefaultSuffix(QStringLiteral("log"));
  dlg.setNameFilters({QStringLiteral("Log Files (*.log)"), QStringLiteral("Text Files (*.txt)"),
                      QStringLiteral("All Files (*)")});
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  SaveToFile(std::filesystem::path(dlg.selectedFiles().front().toStdString()));
}

void TLogPage::SaveToFile(const std::filesystem::path& path) {
  timer_.stop();
  ui_->grdLog->setUpdatesEnabled(false);
  {
    // Held across the whole save so that no whole-file write of this process lands between its lines.
    std::lock_guard lock(platform::FileWriteLock());
    std::error_code ec;
    // A file that cannot be deleted is appended to; a folder is never removed.
    if (!std::filesystem::is_directory(path, ec)) std::filesystem::remove(path, ec);
    const TLogLineStore& store = model_->Store();
    std::string chunk;
    for (size_t row = 0; row < store.Count(); ++row) {
      const std::string_view line = store.Line(row);
      if (!chunk.empty() && chunk.size() + line.size() + 2 > kSaveChunkBytes) {
        platform::AppendToFile(path, chunk);
        chunk.clear();
      }
      chunk.append(line);
      chunk.append("\r\n");
    }
    if (!chunk.empty()) platform::AppendToFile(path, chunk);
  }
  model_->Clear();
  ui_->grdLog->setUpdatesEnabled(true);
  RestartTimerIfAllowed();
}

void TLogPage::CopySelection() {
  QModelIndexList rows = ui_->grdLog->selectionModel()->selectedIndexes();
  if (rows.isEmpty()) return;
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QString text;
  for (const QModelIndex& i : rows) {
    text += QString::fromStdString(platform::AnsiToUtf8(model_->Store().Line(model_->StoreRow(i.row()))));
    text += QLatin1Char('\n');
  }
  QApplication::clipboard()->setText(text);
}

void TLogPage::SetFilterText(const QString& text) {
  if (ui_->edFilter->text() != text) {
    ui_->edFilter->setText(text);  // comes back here through textChanged
    return;
  }
  model_->SetFilter(TLogFilter(platform::Utf8ToAnsi(text.toStdString()).bytes));
}

}  // namespace ward::console
