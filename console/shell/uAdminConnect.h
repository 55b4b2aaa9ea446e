#pragma once
// The connect dialog and the list of recent servers it keeps in <machine-wide folder>/Wardmere/recent.lst
// (or, for a user who cannot write there, in <user data folder>/recent.lst).
#include <QDialog>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QLabel;

namespace ward::gui {
class IMessages;
}

namespace Ui {
class TConnectDlg;
}

namespace ward::console {

// The recent-servers file of this machine, shared by the connect dialog and the application menu.
// When the file cannot be written (or read), the list lives on in memory for the rest of the run and the
// administrator is told once why it is not saved.
class TRecentServerStore {
 public:
  // The store of this process, on platform::SharedOrUserDataFile("recent.lst"): the machine-wide list,
  // or the user's own when the machine-wide one cannot be written.
  static TRecentServerStore& Instance();
  explicit TRecentServerStore(std::filesystem::path file);

  const std::filesystem::path& FilePath() const { return file_; }

  // The entries in file order; std::nullopt when there is no file (and no list held in memory).
  std::optional<QStringList> Load(gui::IMessages* messages);
  // Replaces the file with the entries. When that fails the entries are kept in memory and, the first
  // time only, a warning says why.
  void Save(const QStringList& entries, gui::IMessages* messages);

  // Whether the list is currently held in memory only.
  bool InMemoryOnly() const { return memory_.has_value(); }
  // Forgets the in-memory list and the "already told" state (tests).
  void Reset();

 private:
  void TellOnce(gui::IMessages* messages, const QString& why);

  std::filesystem::path file_;
  std::optional<QStringList> memory_;
  // Lines of the file read last whose bytes the code page cannot carry through text unchanged (bytes it
  // leaves undefined), keyed by the entry they show as; they are written back as they were read.
  std::map<QString, std::string> rawLines_;
  bool readFailed_ = false;
  bool told_ = false;
};

// Bytes of recent.lst for a list, and back: ANSI code page, each line ended by CR LF, no byte-order mark.
std::string RecentServersToFileBytes(const QStringList& entries);
QStringList RecentServersFromFileBytes(const std::string& bytes);

// The first-login hint: a header, a text and a close button, pointing at a widget. It hides itself after
// the time given to ShowFor.
class TBalloonHint : public QFrame {
  Q_OBJECT
 public:
  explicit TBalloonHint(QWidget* owner);
  void ShowFor(QWidget* anchor, const QString& header, const QString& text, int milliseconds);
  QString Header() const;
  QString Text() const;
  bool HideTimerActive() const;
  int HideTimerInterval() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  enum class TPointer { Left, Right, Up, Down };
  static constexpr int kGap = 2;         // between the window and the balloon
  static constexpr int kPointer = 7;     // the pointer's length and half its width
  static constexpr int kPointerAt = 14;  // how far below the balloon's top the pointer sits, sideways
  // Puts the balloon next to the anchor's window, its pointer on the anchor.
  void Place(QWidget* anchor);

  TPointer pointer_ = TPointer::Left;
  QPoint tip_;
  QLabel* lbHeader_;  // children, owned by this widget
  QLabel* lbText_;
  std::unique_ptr<QTimer> hideTimer_;
};

// "Connect...": the server text and the password to log in with.
class TConnectDlg : public QDialog {
  Q_OBJECT
 public:
  TConnectDlg(gui::IMessages& messages, TRecentServerStore& store, QWidget* parent = nullptr);
  ~TConnectDlg() override;

  // Shows the dialog modally; true when the administrator pressed "Connect!". Server is the host (as
  // typed, in what the ANSI code page can hold), Port the port text, Password as typed.
  static bool Execute(gui::IMessages& messages, QWidget* parent, std::string& Server, std::string& Port,
                      QString& Password);
  // The same with the server text preset to RecentSrv.
  static bool ExecuteRecent(gui::IMessages& messages, QWidget* parent, const QString& RecentSrv,
                            std::string& Server, std::string& Port, QString& Password);

  // Puts text at the top of RecentServers (dropping an entry that differs only in case) and rewrites
  // the file.
  void AddRecentServer(const QString& text);

  QStringList RecentServers;
  QString UseThis;

  // What OK produced.
  const std::string& ResultServer() const { return server_; }
  const std::string& ResultPort() const { return port_; }
  const QString& ResultPassword() const { return password_; }

  TBalloonHint* Hint() const { return hint_; }

  static constexpr int kHintDelayMs = 100;
  static constexpr int kHintShowMs = 20000;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void PrepareOnShow();
  void ShowFirstLoginHint();
  void BtnConnectClick();

  std::unique_ptr<Ui::TConnectDlg> ui_;
  gui::IMessages& messages_;
  TRecentServerStore& store_;
  TBalloonHint* hint_;  // owned by the dialog (Qt parent)
  std::unique_ptr<QTimer> hintTimer_;
  bool prepared_ = false;
  std::string server_;
  std::string port_;
  QString password_;
};

// Cuts a server text as the dialog does: host before the first ":", the rest (blanks trimmed) as port
// when it is an unsigned number, else "44380". The text is first brought into the ANSI code page.
void SplitConnectText(const QString& serverText, std::string& host, std::string& port);

}  // namespace ward::console
