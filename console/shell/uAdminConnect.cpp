/*
 * Asks the administrator for a server and a password, and keeps a most-recent-first list of
 * servers in a file. ExecuteRecent builds a TConnectDlg on the process-wide TRecentServerStore. On
 * the dialog's first show the list is loaded; when there is no file, a short timer shows the
 * first-login TBalloonHint beside the dialog. Connect splits the text into host and port, moves
 * the text to the top of the list, and the store rewrites the file. After a failed read or write,
 * the store keeps the list in memory and warns once.
 */
#include "console/shell/uAdminConnect.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <system_error>

#include "gui/Application.h"
#include "gui/Messages.h"
#include "mgmt/Helpers.h"
#include "platform/AppData.h"
#include "platform/CodePage.h"
#include "platform/FileIO.h"
#include "ui_uAdminConnect.h"

namespace ward::console {
namespace {

// Recorded and offered when the list comes up empty, so the combo box always has an item at index
// 0.
const QString kFirstRunServer = QStringLiteral("127.0.0.1");

// Strips every byte at or below space (controls, tab, CR, LF, space) from both ends. The unsigned
// cast keeps bytes above 0x7F as non-blank. For example " 22\t" gives "22", and an all-blank
// string gives "".
std::string TrimBlanks(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The file

std::string RecentServersToFileBytes(const QStringList& entries) {
  // Every entry gets CR LF, the last one included, so an empty list gives no bytes. The code page
  // conversion runs once over the whole text.
  std::string text;
  for (const QString& e : entries) {
    text += e.toStdString();
    text += "\r\n";
  }
  return platform::Utf8ToAnsi(text).bytes;
}

// A break is CR, LF or the pair CR LF. For example "a\r\nb\n\nc" gives a, b, c. "\n\r" counts as
// two breaks, and the blank line between them is dropped.
QStringList RecentServersFromFileBytes(const std::string& bytes) {
  const QString text = QString::fromStdString(platform::AnsiToUtf8(bytes));
  QStringList entries;
  qsizetype start = 0;
  // The loop runs up to i == size, so a last line without a break is still taken.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'\r' || text[i] == u'\n') {
      // A blank line names no server; it is left out rather than offered as an empty entry.
      if (i > start) entries.push_back(text.mid(start, i - start));
      // The i + 1 < size test keeps text[i + 1] in range. Skipping the LF makes CR LF one break,
      // not two.
      if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  return entries;
}

// ---------------------------------------------------------------------------------------------------
// The store

TRecentServerStore& TRecentServerStore::Instance() {
  // The machine-wide list when this user can write it, else the user's own (an installed console run by an
  // ordinary user cannot write /var/lib). The path follows the settings, so a changed setting (tests) gets
  // a fresh store.
  static std::unique_ptr<TRecentServerStore> store;
  // The path is worked out on every call. When it no longer matches, the old store is replaced by
  // a fresh one, which holds no in-memory list and has warned no one yet.
  const std::filesystem::path file = platform::SharedOrUserDataFile("recent.lst");
  if (!store || store->FilePath() != file) store = std::make_unique<TRecentServerStore>(file);
  return *store;
}

TRecentServerStore::TRecentServerStore(std::filesystem::path file) : file_(std::move(file)) {}

// Puts the store back as if just built: the next Load reads the file again, and the next failure
// warns again.
void TRecentServerStore::Reset() {
  memory_.reset();
  rawLines_.clear();
  readFailed_ = false;
  told_ = false;
}

// Warns at most once per store, until Reset. With a null messages the call returns without setting
// told_, so a later call that has messages still warns.
void TRecentServerStore::TellOnce(gui::IMessages* messages, const QString& why) {
  if (told_ || !messages) return;
  told_ = true;
  messages->Warning(
      QStringLiteral("The list of recent servers cannot be saved (%1). The console keeps it until it is "
                     "closed.")
          .arg(why));
}

std::optional<QStringList> TRecentServerStore::Load(gui::IMessages* messages) {
  // Once a list is held in memory (after a failed read or save), the file is not consulted again
  // until a save succeeds.
  if (memory_) return memory_;
  try {
    const auto bytes = platform::ReadWholeFile(file_);
    // An empty result means there is no file. Load then returns nullopt, which is what makes the
    // dialog show the first-login hint.
    if (!bytes) return std::nullopt;
    // rawLines_ reflects only the latest read, so a key left over from an earlier file cannot be
    // written into this one.
    rawLines_.clear();
    size_t start = 0;
    // Cuts the bytes at every CR and LF, as RecentServersFromFileBytes does. The empty piece
    // between CR and LF is skipped by the !line.empty() test.
    for (size_t i = 0; i <= bytes->size(); ++i) {
      if (i < bytes->size() && (*bytes)[i] != '\r' && (*bytes)[i] != '\n') continue;
      const std::string line = bytes->substr(start, i - start);
      const std::string utf8 = platform::AnsiToUtf8(line);
      // A line whose ANSI to UTF-8 to ANSI round trip does not return the same bytes is kept as
      // read, keyed by the text it shows as, so Save can write exactly those bytes back.
      if (!line.empty() && platform::Utf8ToAnsi(utf8).bytes != line)
        rawLines_[QString::fromStdString(utf8)] = line;
      start = i + 1;
    }
    // The entries themselves come from converting the whole buffer, so they are in file order with
    // blank lines dropped.
    return RecentServersFromFileBytes(*bytes);
  } catch (const std::exception& e) {
    // An unreadable file is never overwritten: its entries would be lost.
    readFailed_ = true;
    // An empty list, not nullopt: the dialog then shows no first-login hint but still offers the
    // first-run server. From then on readFailed_ keeps Save from writing the file.
    memory_ = QStringList();
    TellOnce(messages, QString::fromStdString(e.what()));
    return memory_;
  }
}

void TRecentServerStore::Save(const QStringList& entries, gui::IMessages* messages) {
  // Only a store whose last read did not fail may write. Entries are converted one at a time, so a
  // line kept raw can be put back among converted ones.
  if (!readFailed_) {
    try {
      std::string bytes;
      for (const QString& e : entries) {
        const auto raw = rawLines_.find(e);
        bytes += raw == rawLines_.end() ? RecentServersToFileBytes({e}) : raw->second + "\r\n";
      }
      platform::WriteWholeFile(file_, bytes);
      // Clearing the memory list makes the next Load read the file just written.
      memory_.reset();
      return;
    } catch (const std::exception& e) {
      // The list survives the failed write: Load returns it for the rest of the run.
      memory_ = entries;
      TellOnce(messages, QString::fromStdString(e.what()));
      return;
    }
  }
  // After a failed read the file is left untouched, and the warning names it.
  memory_ = entries;
  TellOnce(messages, QStringLiteral("%1 cannot be read").arg(QString::fromStdString(file_.string())));
}

// ---------------------------------------------------------------------------------------------------
// The hint

TBalloonHint::TBalloonHint(QWidget* owner)
    : QFrame(owner, Qt::ToolTip | Qt::FramelessWindowHint), hideTimer_(std::make_unique<QTimer>()) {
  // The object name lets the style sheet below reach only this frame, not its labels or button.
  setObjectName(QStringLiteral("balloonHint"));
  setStyleSheet(QStringLiteral("#balloonHint { background: #fffbe0; border: 1px solid #8a7a30; }"));
  // Single shot, so the balloon hides once per ShowFor; each ShowFor restarts the countdown.
  hideTimer_->setSingleShot(true);
  connect(hideTimer_.get(), &QTimer::timeout, this, &QWidget::hide);

  // Children and layouts are owned by this widget.
  auto* lay = new QVBoxLayout(this);
  // A kPointer margin on every side leaves room to draw the triangle on any edge without covering
  // the text.
  lay->setContentsMargins(kPointer + 6, kPointer + 4, kPointer + 6, kPointer + 4);  // room for the pointer
  auto* top = new QHBoxLayout();
  lay->addLayout(top);
  lbHeader_ = new QLabel(this);
  lbHeader_->setObjectName(QStringLiteral("lbHintHeader"));
  QFont bold = lbHeader_->font();
  bold.setBold(true);
  lbHeader_->setFont(bold);
  top->addWidget(lbHeader_, 1);
  auto* btnClose = new QToolButton(this);
  btnClose->setObjectName(QStringLiteral("btnCloseHint"));
  btnClose->setText(QStringLiteral("\u00d7"));
  btnClose->setAutoRaise(true);
  btnClose->setToolTip(QStringLiteral("Close"));
  btnClose->setAccessibleName(QStringLiteral("Close"));
  // Also stops the timer, so HideTimerActive reports false after the balloon is closed by hand.
  connect(btnClose, &QToolButton::clicked, this, [this] {
    hideTimer_->stop();
    hide();
  });
  top->addWidget(btnClose);
  lbText_ = new QLabel(this);
  lbText_->setObjectName(QStringLiteral("lbHintText"));
  lay->addWidget(lbText_);
}

QString TBalloonHint::Header() const {
  return lbHeader_->text();
}
QString TBalloonHint::Text() const {
  return lbText_->text();
}
// Report the auto-hide state set by ShowFor.
bool TBalloonHint::HideTimerActive() const {
  return hideTimer_->isActive();
}
int TBalloonHint::HideTimerInterval() const {
  return hideTimer_->interval();
}

// The order matters. The texts come first and adjustSize next, so that Place measures the new
// size. Place runs before show, so the balloon first appears where it belongs. The timer starts
// last, replacing any earlier countdown.
void TBalloonHint::ShowFor(QWidget* anchor, const QString& header, const QString& text, int milliseconds) {
  lbHeader_->setText(header);
  lbText_->setText(text);
  adjustSize();
  Place(anchor);
  show();
  raise();
  hideTimer_->start(milliseconds);
}

void TBalloonHint::Place(QWidget* anchor) {
  // Beside the anchor's window, never over it: the window's fields and buttons stay free to click. The
  // balloon's pointer marks the anchor: sideways at its height when the balloon fits right or left of
  // the window, otherwise up or down at its middle from below or above the window.
  const QRect frame = anchor->window()->frameGeometry();
  const QRect target(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  const QScreen* screen = anchor->screen();
  // Without a screen, the room is taken to be three times the window's size, from its top-left
  // corner.
  const QRect room = screen ? screen->availableGeometry() : QRect(frame.topLeft(), frame.size() * 3);
  const QSize size = this->size();
  // Puts the balloon's kPointerAt row level with the anchor's middle, inside the room. For
  // example, an anchor centred at y 300 gives top 286.
  const int top = std::clamp(target.center().y() - kPointerAt, room.top(), room.bottom() - size.height());
  // Centres the balloon across the anchor, inside the room. Used by the above and below places.
  const int left =
      std::clamp(target.center().x() - size.width() / 2, room.left(), room.right() - size.width());
  // Places in order of preference: right of the window, left of it, below, above, each kGap away
  // from the frame. The pointer named in each pair is on the edge facing the window.
  const std::array<std::pair<TPointer, QPoint>, 4> candidates = {{
      {TPointer::Left, QPoint(frame.right() + 1 + kGap, top)},
      {TPointer::Right, QPoint(frame.left() - kGap - size.width(), top)},
      {TPointer::Up, QPoint(left, frame.bottom() + 1 + kGap)},
      {TPointer::Down, QPoint(left, frame.top() - kGap - size.height())},
  }};
  // When no place fits wholly in the room, the first one (right of the window) is used anyway.
  pointer_ = candidates[0].first;
  QPoint at = candidates[0].second;
  for (const auto& [pointer, pos] : candidates) {
    if (room.contains(QRect(pos, size))) {
      pointer_ = pointer;
      at = pos;
      break;
    }
  }
  move(at);
  // Where the pointer's tip lies, in the balloon's own coordinates.
  const QPoint centre = target.center() - at;
  // The tip lies on the edge facing the window, kept at least 8 pixels from the corners so the
  // triangle stays on that edge. For example, a balloon 80 high with centre.y 100 gets tip y 72.
  tip_ = pointer_ == TPointer::Left || pointer_ == TPointer::Right
             ? QPoint(pointer_ == TPointer::Left ? 0 : size.width() - 1,
                      std::clamp(centre.y(), 8, size.height() - 8))
             : QPoint(std::clamp(centre.x(), 8, size.width() - 8),
                      pointer_ == TPointer::Up ? 0 : size.height() - 1);
  // The tip may move while the balloon is already visible, so it is repainted.
  update();
}

void TBalloonHint::paintEvent(QPaintEvent* event) {
  // The frame (background and border from the style sheet) is drawn first, and the triangle goes
  // over it.
  QFrame::paintEvent(event);
  // The pointer: a small triangle on the edge facing the anchor, its tip on that edge.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(0x8a, 0x7a, 0x30));
  painter.setBrush(QColor(0x8a, 0x7a, 0x30));
  const bool sideways = pointer_ == TPointer::Left || pointer_ == TPointer::Right;
  // The step from the tip into the balloon: positive for a pointer on the left or top edge, where
  // the tip is at 0, and negative for the right or bottom edge.
  const int inward = pointer_ == TPointer::Left || pointer_ == TPointer::Up ? kPointer : -kPointer;
  const QPoint base = sideways ? QPoint(tip_.x() + inward, tip_.y()) : QPoint(tip_.x(), tip_.y() + inward);
  const QPoint spread = sideways ? QPoint(0, kPointer) : QPoint(kPointer, 0);
  // For example, a Left pointer with its tip at (0,40) draws the triangle (0,40), (7,33), (7,47),
  // all inside the margin left by the constructor.
  painter.drawPolygon(QPolygon({tip_, base - spread, base + spread}));
}

// ---------------------------------------------------------------------------------------------------
// The dialog

void SplitConnectText(const QString& serverText, std::string& host, std::string& port) {
  // The text is brought into the ANSI code page first, so host and port carry only what that code
  // page holds, as the file does.
  std::string rest = platform::Utf8ToAnsi(serverText.toStdString()).bytes;
  const std::string head = mgmt::SplitAtChar(rest, ':');
  host = platform::AnsiToUtf8(head);
  rest = TrimBlanks(rest);
  // The port is what remains after the split, with blanks trimmed. For example "srv:22 " gives
  // port "22", while "srv:abc" or "srv" gives "44380".
  port = mgmt::IsUnsignedNumber(rest) ? rest : std::string("44380");
}

TConnectDlg::TConnectDlg(gui::IMessages& messages, TRecentServerStore& store, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::TConnectDlg>()),
      messages_(messages),
      store_(store),
      hint_(new TBalloonHint(this)),
      hintTimer_(std::make_unique<QTimer>()) {
  ui_->setupUi(this);
  ui_->edPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 94; }"));
  // Kept hidden until the hint timer fires; the file alone decides whether it ever shows.
  hint_->hide();
  hintTimer_->setSingleShot(true);
  // A coarse timer may fire up to 5% early; the hint waits the full 100 ms.
  hintTimer_->setTimerType(Qt::PreciseTimer);
  connect(hintTimer_.get(), &QTimer::timeout, this, &TConnectDlg::ShowFirstLoginHint);
  connect(ui_->btnConnect, &QPushButton::clicked, this, &TConnectDlg::BtnConnectClick);

  // The folder of the recent-servers file; when it cannot be made, saving the list says why.
  std::error_code ec;
  std::filesystem::create_directories(store_.FilePath().parent_path(), ec);
}

TConnectDlg::~TConnectDlg() = default;

void TConnectDlg::showEvent(QShowEvent* event) {
  // prepared_ keeps a second show from loading the list again and adding every item twice.
  QDialog::showEvent(event);
  if (prepared_) return;
  prepared_ = true;
  // Centring comes before PrepareOnShow, so the hint that the timer shows later is placed against
  // the centred window.
  gui::CentreOnScreen(this);
  PrepareOnShow();
}

void TConnectDlg::PrepareOnShow() {
  const std::optional<QStringList> recent = store_.Load(&messages_);
  // No file (nullopt) starts the hint timer. A failed read gives an empty list instead, so no hint
  // is shown.
  if (recent) {
    RecentServers = *recent;
    ui_->cbServer->addItems(RecentServers);
  } else {
    hintTimer_->start(kHintDelayMs);
  }
  if (ui_->cbServer->count() == 0) {
    // Recording the first-run server writes the file, so the next run finds a file and shows no
    // hint.
    AddRecentServer(kFirstRunServer);
    ui_->cbServer->addItem(kFirstRunServer);
  }
  // Index 0 is the most recent server.
  ui_->cbServer->setCurrentIndex(0);
  // A preset replaces only the edit text; the list itself is left as loaded.
  if (!UseThis.isEmpty()) ui_->cbServer->setEditText(UseThis);
  // The server is already chosen, so the password is what is typed next.
  ui_->edPassword->setFocus();
}

void TConnectDlg::ShowFirstLoginHint() {
  // Anchored on the password field and shown for kHintShowMs (20 seconds) unless it is closed.
  hint_->ShowFor(ui_->edPassword, QStringLiteral("Logging in for the first time?"),
                 QStringLiteral("First time you log into a Wardmere server,\n"
                                "the password is blank (i.e. there is NO password).\n"
                                "Setting a management password is strongly recommended,\n"
                                "please do so as soon as possible."),
                 kHintShowMs);
}

void TConnectDlg::AddRecentServer(const QString& text) {
  // Only a blank text is not recorded: it names no server and would read back as no entry at all.
  if (text.trimmed().isEmpty()) return;
  // Walks backwards so that removeAt does not shift entries not yet visited. Every
  // case-insensitive match goes. For example, [A, b, a] plus "a" becomes [a, b].
  for (qsizetype i = RecentServers.size() - 1; i >= 0; --i) {
    if (RecentServers[i].compare(text, Qt::CaseInsensitive) == 0) RecentServers.removeAt(i);
  }
  RecentServers.prepend(text);
  // The whole list is written on every add. The combo box is not touched here.
  store_.Save(RecentServers, &messages_);
}

void TConnectDlg::done(int result) {
  // The hint belongs to this dialog: it goes when the dialog closes, however it closes.
  hintTimer_->stop();
  hint_->hide();
  QDialog::done(result);
}

void TConnectDlg::BtnConnectClick() {
  const QString serverText = ui_->cbServer->currentText();
  // The text is recorded as typed, port included, while only the split parts are returned.
  SplitConnectText(serverText, server_, port_);
  password_ = ui_->edPassword->text();
  AddRecentServer(serverText);
  hint_->hide();
  accept();
}

bool TConnectDlg::Execute(gui::IMessages& messages, QWidget* parent, std::string& Server, std::string& Port,
                          QString& Password) {
  // An empty preset leaves the most recent server selected.
  return ExecuteRecent(messages, parent, QString(), Server, Port, Password);
}

bool TConnectDlg::ExecuteRecent(gui::IMessages& messages, QWidget* parent, const QString& RecentSrv,
                                std::string& Server, std::string& Port, QString& Password) {
  // Cleared first, so a cancelled dialog leaves all three empty.
  Server.clear();
  Port.clear();
  Password.clear();
  // A fresh dialog each time, on the process-wide store, so every dialog sees the list the last
  // one saved.
  TConnectDlg dlg(messages, TRecentServerStore::Instance(), parent);
  dlg.UseThis = RecentSrv;
  // Escape, closing the window or any result other than Accepted returns false.
  if (dlg.exec() != QDialog::Accepted) return false;
  Server = dlg.ResultServer();
  Port = dlg.ResultPort();
  Password = dlg.ResultPassword();
  return true;
}

}  // namespace ward::console
