/*
 * A modal dialog that lists one remote folder at a time from a single Browse call per view. The
 * caller sets BasePath, FileFilt, CanSelectFolder and IncludeFiles before showing it, and
 * showEvent queues the first UpdateView. The browse helpers parse the server's drive list and line
 * lists and compute the next path, so double-clicks on drive, parent and folder rows change
 * BasePath and fetch again. OK or a double-click on a file stores the chosen path in Scelta and
 * accepts. A failed call shows the dropped-connection warning and ends the dialog with
 * AbortResult.
 */
#include "console/browser/URemBrowser.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <exception>

#include "console/UArtwork.h"
#include "gui/Messages.h"
#include "mgmt/UMgmtFuncs.h"
#include "ui_URemBrowser.h"

namespace ward::console {

namespace browse {

QStringList SplitDriveList(const QString& drives) {
  QStringList entries;
  qsizetype i = 0;
  const qsizetype n = drives.size();
  while (i < n) {
    while (i < n && drives[i] == u' ') ++i;
    QString entry;
    if (i < n && drives[i] == u'"') {
      ++i;
      while (i < n) {
        if (drives[i] == u'"') {
          if (i + 1 < n && drives[i + 1] == u'"') {
            entry += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        entry += drives[i++];
      }
      while (i < n && drives[i] != u',') ++i;  // anything after the closing quote is not part of it
    } else {
      const qsizetype start = i;
      while (i < n && drives[i] != u',') ++i;
      entry = drives.mid(start, i - start).trimmed();
    }
    // Steps past the comma so that the next entry starts after it.
    if (i < n) ++i;  // the comma
    if (!entry.trimmed().isEmpty()) entries.push_back(entry);
  }
  return entries;
}

// Splits on CR, LF or CRLF and keeps only lines with non-blank text. The loop runs up to i equal
// to size so that a last line with no line break is still flushed.
QStringList SplitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'\r' || text[i] == u'\n') {
      const QString line = text.mid(start, i - start);
      if (!line.trimmed().isEmpty()) lines.push_back(line);
      // A CRLF pair is consumed as one break, so start moves past both characters.
      if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  return lines;
}

// The text after the last backslash or colon; when there is neither, both searches give -1 and the
// whole line is kept. For example, C:\data\logs gives logs.
QString LastComponent(const QString& line) {
  const qsizetype cut = std::max(line.lastIndexOf(u'\\'), line.lastIndexOf(u':'));
  return line.mid(cut + 1);
}

QString ParentPath(const QString& basePath) {
  int count = 0;
  for (const QString& part : basePath.split(u'\\')) {
    if (!part.isEmpty() && !part.contains(u':')) ++count;
  }
  if (count == 0) return QStringLiteral("%DRIVES%");
  QString path = basePath;
  while (path.endsWith(u'\\')) path.chop(1);
  return path.left(path.lastIndexOf(u'\\') + 1);
}

QString JoinFolder(const QString& base, const QString& name) {
  QString joined;
  if (base.endsWith(u'\\') && name.startsWith(u'\\')) {
    joined = base + name.mid(1);
  } else if (base.endsWith(u'\\') || name.startsWith(u'\\')) {
    joined = base + name;
  } else {
    joined = base + u'\\' + name;
  }
  return joined + u'\\';
}

}  // namespace browse

namespace {
const QString kDropped = QStringLiteral(
    "An error occurred while communicating with the Wardmere server, connection has been dropped, please "
    "reconnect.");
}  // namespace

// The hidden colSelectable column holds each row's kind, and the fixed 26-pixel icon column fits
// the 16-pixel pictures. The wait panel is a child label laid over the grid and stays hidden until
// a fetch starts.
TRemBrowseDlg::TRemBrowseDlg(mgmt::TSSHDMgmtFunx& funx, gui::IMessages& messages, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TRemBrowseDlg>()), funx_(funx), messages_(messages) {
  ui_->setupUi(this);
  ui_->GView->setColumnHidden(colSelectable, true);
  ui_->GView->horizontalHeader()->setSectionResizeMode(colIcon, QHeaderView::Fixed);
  ui_->GView->setColumnWidth(colIcon, 26);
  ui_->GView->setIconSize(QSize(16, 16));
  ui_->GView->verticalHeader()->setDefaultSectionSize(22);

  pnlWait_ = new QLabel(QStringLiteral("Retrieving remote file system contents, please wait..."), this);
  pnlWait_->setObjectName(QStringLiteral("pnlWait"));
  pnlWait_->setAlignment(Qt::AlignCenter);
  pnlWait_->setStyleSheet(
      QStringLiteral("#pnlWait { color: white; background: #34507a; border: 1px solid #1d3050; "
                     "padding: 12px; font-weight: bold; }"));
  pnlWait_->hide();

  connect(ui_->GView, &QTableWidget::itemSelectionChanged, this, &TRemBrowseDlg::GViewSelectCell);
  // Selects the double-clicked row first, because GViewDblClick reads the row back through
  // SelectedRow.
  connect(ui_->GView, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    SelectRow(row);
    GViewDblClick();
  });
  connect(ui_->btnOK, &QPushButton::clicked, this, &TRemBrowseDlg::btnOKClick);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TRemBrowseDlg::~TRemBrowseDlg() = default;

void TRemBrowseDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Fetched once the dialog's own loop runs, so that a failed call can end the dialog.
  QMetaObject::invokeMethod(
      this, [this] { UpdateView(); }, Qt::QueuedConnection);
}

void TRemBrowseDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceWaitPanel();
}

// Centres the panel on the grid by its size hint. It runs on each resize and before each fetch,
// since the grid's geometry can change in between.
void TRemBrowseDlg::PlaceWaitPanel() {
  const QSize hint = pnlWait_->sizeHint();
  const QRect grid = ui_->GView->geometry();
  pnlWait_->setGeometry(grid.center().x() - hint.width() / 2, grid.center().y() - hint.height() / 2,
                        hint.width(), hint.height());
}

// Shows the panel and empties the grid, then paints and handles pending events except user input,
// so the panel is on screen before the blocking Browse call and no clicks reach the emptied grid.
// An empty base path falls back to %PROGDATA% and an empty filter to "*". On success BasePath
// becomes the server's realpath, so later joins build on that form. Returns false once the dialog
// has been ended with AbortResult.
bool TRemBrowseDlg::UpdateView() {
  PlaceWaitPanel();
  pnlWait_->show();
  pnlWait_->raise();
  ui_->GView->setRowCount(0);
  ui_->GView->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

  if (BasePath.trimmed().isEmpty()) BasePath = QStringLiteral("%PROGDATA%");
  if (FileFilt.trimmed().isEmpty()) FileFilt = QStringLiteral("*");

  QString realpath, drives, folders, files;
  try {
    const mgmt::RtcRecord& rec = funx_.Browse(BasePath.toStdString(), FileFilt.toStdString());
    realpath = QString::fromStdString(rec.FieldAsWideString("realpath"));
    drives = QString::fromStdString(rec.FieldAsWideString("drives"));
    folders = QString::fromStdString(rec.FieldAsWideString("folders"));
    files = QString::fromStdString(rec.FieldAsWideString("files"));
  } catch (const std::exception&) {
    pnlWait_->hide();
    messages_.Warning(kDropped);
    done(AbortResult);
    return false;
  }

  pnlWait_->hide();
  // Painting is held off while the rows are added, then turned back on with one repaint.
  ui_->GView->setUpdatesEnabled(false);
  ui_->lbCurrent->setText(realpath);
  BasePath = realpath;
  const QStringList driveList = browse::SplitDriveList(drives);
  for (const QString& d : driveList) AddRow(kDrive, d);
  // A parent row appears only when the drives field lists none, so a drive listing offers no way
  // further up.
  if (driveList.isEmpty()) AddRow(kParent, QStringLiteral("[parent folder]"));
  for (const QString& line : browse::SplitLines(folders)) AddRow(kFolder, browse::LastComponent(line));
  if (IncludeFiles) {
    for (const QString& line : browse::SplitLines(files)) AddRow(kFile, browse::LastComponent(line));
  }
  ui_->GView->clearSelection();
  // Clears the selection and the current cell so that no row starts out chosen; the OK button's
  // state is then set below from CanSelectFolder alone.
  ui_->GView->setCurrentCell(-1, -1);
  ui_->GView->setUpdatesEnabled(true);
  ui_->GView->repaint();

  if (CanSelectFolder) {
    ui_->btnOK->setText(QStringLiteral("&OK -> Current Folder"));
    ui_->btnOK->setEnabled(true);
  } else {
    ui_->btnOK->setText(QStringLiteral("&OK -> Current Item"));
    ui_->btnOK->setEnabled(false);
  }
  return true;
}

// Fills three columns: the hidden kind, stored as text and as a UserRole integer that RowKindAt
// reads back, a 16-pixel picture, and the shown name.
void TRemBrowseDlg::AddRow(RowKind kind, const QString& name) {
  const int row = ui_->GView->rowCount();
  ui_->GView->insertRow(row);
  auto* kindItem = new QTableWidgetItem(QString::number(kind));  // the grid owns its items
  kindItem->setData(Qt::UserRole, static_cast<int>(kind));
  ui_->GView->setItem(row, colSelectable, kindItem);
  TArt art = TArt::File;
  switch (kind) {
    case kDrive:
      art = TArt::Drive;
      break;
    case kParent:
      art = TArt::ParentFolder;
      break;
    case kFolder:
      art = TArt::Folder;
      break;
    case kFile:
      art = TArt::File;
      break;
  }
  auto* iconItem = new QTableWidgetItem();
  iconItem->setIcon(QIcon(ArtPixmap(art, 16)));
  ui_->GView->setItem(row, colIcon, iconItem);
  ui_->GView->setItem(row, colObjName, new QTableWidgetItem(name));
}

int TRemBrowseDlg::RowCount() const {
  return ui_->GView->rowCount();
}

TRemBrowseDlg::RowKind TRemBrowseDlg::RowKindAt(int row) const {
  return static_cast<RowKind>(ui_->GView->item(row, colSelectable)->data(Qt::UserRole).toInt());
}

QString TRemBrowseDlg::RowName(int row) const {
  return ui_->GView->item(row, colObjName)->text();
}
QString TRemBrowseDlg::CurrentPathText() const {
  return ui_->lbCurrent->text();
}
QString TRemBrowseDlg::OkCaption() const {
  return ui_->btnOK->text();
}
bool TRemBrowseDlg::OkEnabled() const {
  return ui_->btnOK->isEnabled();
}
bool TRemBrowseDlg::WaitPanelVisible() const {
  return pnlWait_->isVisible();
}

// The row of the first selected item, or -1 when nothing is selected.
int TRemBrowseDlg::SelectedRow() const {
  const QList<QTableWidgetItem*> sel = ui_->GView->selectedItems();
  return sel.isEmpty() ? -1 : sel.first()->row();
}

void TRemBrowseDlg::SelectRow(int row) {
  if (row < 0) {
    ui_->GView->clearSelection();
  } else {
    ui_->GView->selectRow(row);
  }
}

// No selection is handled like a parent row, which leaves OK disabled; only a file, or a folder
// when folders may be chosen, enables OK with a matching caption.
void TRemBrowseDlg::GViewSelectCell() {
  const int row = SelectedRow();
  const RowKind kind = row < 0 ? kParent : RowKindAt(row);
  if (row >= 0 && kind == kFile) {
    ui_->btnOK->setText(QStringLiteral("&OK -> Selected File"));
    ui_->btnOK->setEnabled(true);
  } else if (row >= 0 && kind == kFolder && CanSelectFolder) {
    ui_->btnOK->setText(QStringLiteral("&OK -> Selected Folder"));
    ui_->btnOK->setEnabled(true);
  } else {
    ui_->btnOK->setEnabled(false);
  }
}

void TRemBrowseDlg::btnOKClick() {
  const int row = SelectedRow();
  if (row >= 0) {
    const RowKind kind = RowKindAt(row);
    if (kind == kFile || (kind == kFolder && CanSelectFolder)) {
      Scelta = BasePath + RowName(row);
      accept();
    }
    return;
  }
  if (CanSelectFolder) {
    Scelta = BasePath;
    accept();
  }
}

// Drive, parent and folder rows replace BasePath and fetch again; a drive row's name becomes the
// whole new path. A folder is entered even when folders may be chosen, while a file is accepted at
// once.
void TRemBrowseDlg::GViewDblClick() {
  const int row = SelectedRow();
  if (row < 0) return;
  switch (RowKindAt(row)) {
    case kParent:
      BasePath = browse::ParentPath(BasePath);
      UpdateView();
      break;
    case kDrive:
      BasePath = RowName(row);
      UpdateView();
      break;
    case kFolder:
      BasePath = browse::JoinFolder(BasePath, RowName(row));
      UpdateView();
      break;
    case kFile:
      Scelta = BasePath + RowName(row);
      accept();
      break;
  }
}

}  // namespace ward::console
