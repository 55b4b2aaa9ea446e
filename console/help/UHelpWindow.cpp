#include "console/help/UHelpWindow.h"

#include <QFile>
#include <QListWidget>
#include <QTextBrowser>
#include <QUrl>

#include "gui/Accessibility.h"
#include "ui_UHelpWindow.h"

// The manual is compiled into the console's static library; its resources must be registered by hand.
static void InitManualResource() {
  Q_INIT_RESOURCE(manual);
}

namespace ward::console {
namespace {

// The table of contents: every page of docs/manual in reading order.
const char* const kPages[] = {"index.md",   "connecting.md",       "settings.md",
                              "users.md",   "folders-and-keys.md", "log.md",
                              "wardctl.md", "wardmigrate.md",      "wardportnote.md"};

QUrl PageUrl(const QString& file) {
  return QUrl(QStringLiteral("qrc:/manual/") + file);
}

QString TitleOf(const QString& file) {
  QFile f(QStringLiteral(":/manual/") + file);
  if (f.open(QIODevice::ReadOnly)) {
    const QString first = QString::fromUtf8(f.readLine()).trimmed();
    if (first.startsWith(QLatin1String("# "))) return first.mid(2);
  }
  return file;
}

}  // namespace

THelpWindow::THelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::THelpWindow>()) {
  InitManualResource();
  ui_->setupUi(this);
  gui::NameBuddiesByTheirLabels(this);
  ui_->splitter->setStretchFactor(1, 1);
  for (const char* page : kPages) {
    auto* item =
        new QListWidgetItem(TitleOf(QString::fromLatin1(page)), ui_->lbxContents);  // owned by the list
    item->setData(Qt::UserRole, QString::fromLatin1(page));
  }
  connect(ui_->lbxContents, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (item) ShowPage(item->data(Qt::UserRole).toString());
  });
  // Links between pages keep the table of contents in step.
  // (the signal comes before source() tells the new page, so its argument is used)
  connect(ui_->txtPage, &QTextBrowser::sourceChanged, this,
          [this](const QUrl& url) { SyncContents(url.fileName()); });
  ShowPage(QString::fromLatin1(kPages[0]));
}

THelpWindow::~THelpWindow() = default;

void THelpWindow::ShowContents() {
  ShowPage(QString::fromLatin1(kPages[0]));
  show();
  raise();
  activateWindow();
  ui_->lbxContents->setFocus();
}

void THelpWindow::ShowPage(const QString& file) {
  if (CurrentPage() == file) return;
  ui_->txtPage->setSource(PageUrl(file), QTextDocument::MarkdownResource);
}

void THelpWindow::SyncContents(const QString& page) {
  for (int i = 0; i < ui_->lbxContents->count(); ++i) {
    if (ui_->lbxContents->item(i)->data(Qt::UserRole).toString() == page) {
      ui_->lbxContents->setCurrentRow(i);
      return;
    }
  }
}

QStringList THelpWindow::PageFiles() const {
  QStringList files;
  for (const char* page : kPages) files << QString::fromLatin1(page);
  return files;
}

QStringList THelpWindow::PageTitles() const {
  QStringList titles;
  for (int i = 0; i < ui_->lbxContents->count(); ++i) titles << ui_->lbxContents->item(i)->text();
  return titles;
}

QString THelpWindow::CurrentPage() const {
  return ui_->txtPage->source().fileName();
}

QTextBrowser* THelpWindow::Browser() const {
  return ui_->txtPage;
}

QListWidget* THelpWindow::Contents() const {
  return ui_->lbxContents;
}

}  // namespace ward::console
