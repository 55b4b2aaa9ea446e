#pragma once
// TLogPage: the real-time log on the main window's notebook page 2. A timer polls the server with GetLog
// and appends the new lines to a one-column grid coloured by each line's status code; "Save As..."
// writes the rows to a text file and empties the grid. A filter field hides rows without removing
// them, and "Copy" puts the selected rows on the clipboard.
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "console/ConsoleContext.h"
#include "console/log/LogModel.h"

class QAction;
class QTableView;

namespace Ui {
class TLogPage;
}

namespace ward::console {

class TLogPage : public QWidget {
  Q_OBJECT
 public:
  static const QString kRefreshing;

  // timerMayRun tells whether the console is connected with page 2 shown: the only time the timer runs.
  TLogPage(ConsoleContext& ctx, std::function<bool()> timerMayRun, QWidget* parent = nullptr);
  ~TLogPage() override;

  // actRTLog once page 2 has become the shown page: the rows are removed and the timer switched on.
  void PageShown();
  // Leaving page 2 for another page: the rows are removed and the timer stopped.
  void PageLeft();
  // Disconnecting: the timer stops, the rows stay.
  void StopTimer();
  // The "Refresh (secs):" value changed: the interval becomes secs x 1000 ms at once.
  void SetRefreshSecs(int secs);
  // One tick of the log timer: fetch, append, re-arm.
  void LogTimerTimer();
  // Appends the lines of a GetLog answer, redrawing suspended, and follows the end unless the
  // administrator has scrolled up.
  void AppendFetched(std::string_view text);
  // "Save As...": asks for the file, then SaveToFile.
  void actSaveLogExecute();
  // Writes every row with CR LF to path (an existing file is deleted first), then empties the grid.
  void SaveToFile(const std::filesystem::path& path);
  // Puts the selected rows (all rows of the store, not only their shown part) on the clipboard.
  void CopySelection();

  TLogModel& Model() { return *model_; }
  QTableView* Grid() const;
  QTimer& LogTimer() { return timer_; }
  QString RefreshLabel() const { return refreshLabel_; }
  void SetFilterText(const QString& text);

 signals:
  // The text of the ribbon's status label: "[refreshing...]" during a fetch, empty otherwise.
  void RefreshLabelChanged(const QString& text);

 private:
  void SetRefreshLabel(const QString& text);
  void RestartTimerIfAllowed();
  bool AtBottom() const;

  std::unique_ptr<Ui::TLogPage> ui_;
  ConsoleContext& ctx_;
  std::function<bool()> timerMayRun_;
  TLogModel* model_;  // Qt child
  QTimer timer_;
  QString refreshLabel_;
};

}  // namespace ward::console
