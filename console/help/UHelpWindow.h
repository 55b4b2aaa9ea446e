#pragma once
// THelpWindow: the console's manual (Markdown pages built into the program) in a window with its table
// of contents beside the page.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QTextBrowser;
class QListWidget;

namespace Ui {
class THelpWindow;
}

namespace ward::console {

class THelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit THelpWindow(QWidget* parent = nullptr);
  ~THelpWindow() override;

  // Shows the table of contents (the first page) and brings the window to the front.
  void ShowContents();
  // Shows one page of the manual by its file name ("log.md").
  void ShowPage(const QString& file);

  // The pages in the order of the table of contents, and their titles (each page's first heading).
  QStringList PageFiles() const;
  QStringList PageTitles() const;
  QString CurrentPage() const;
  QTextBrowser* Browser() const;
  QListWidget* Contents() const;

 private:
  void SyncContents(const QString& page);
  std::unique_ptr<Ui::THelpWindow> ui_;
};

}  // namespace ward::console
