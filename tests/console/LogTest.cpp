// The real-time log: the line store, the status-code colours and the filter on their own; then the log
// page in the main window against the real ward-devserver following a feed file (--log-feed).
#include <sys/stat.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>

#include "ConsoleTestSupport.h"
#include "console/log/LogLineStore.h"
#include "console/log/LogModel.h"
#include "console/log/ULogPage.h"
#include "console/shell/Ribbon.h"
#include "console/shell/UMain.h"

inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace ward::console::test {
namespace {

using gui::testing::RecordingMessages;
using gui::testing::TMessageKind;

const QString& kDropped = TMainForm::kDroppedMessage;

std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> lines;
  SplitLogText(text, [&](std::string_view l) { lines.emplace_back(l); });
  return lines;
}

TEST(LogLines, SplitAtCrLfOrCrLfWithoutAnExtraRowForTheLastBreak) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\n\r\nb", {"a", "", "b"}},  // LF then CR LF: two breaks
      {"a\r\rb", {"a", "", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.text), c.lines) << c.text;
}

TEST(LogLines, CodeAndColourOfALine) {
  const QColor black(0, 0, 0), blue(0, 0, 255), orange(228, 120, 51), red(255, 0, 0), normal;
  const struct {
    std::string line;
    int32_t code;
    QColor colour;
  } cases[] = {
      {"2026-01-02 10:00:00 {230} alice logged in", 230, blue},
      {"{331} password needed", 331, orange},
      {"{530} not logged in", 530, normal},
      {"a line without braces", 0, black},
      {"{abc} not a number", 0, black},
      {"denied {404", 404, red},  // no closing brace: the whole rest
      {"{404 and more", 0, black},
      {"{}", 0, black},
      {"{199}", 199, black},
      {"{200}", 200, blue},
      {"{299}{404}", 299, blue},  // the first braces count
      {"}{300}", 300, orange},
      {"{399}", 399, orange},
      {"{400}", 400, red},
      {"{499}", 499, red},
      {"{500}", 500, normal},
      {"{-1}", -1, normal},
      {"{ 250}", 250, blue},
      {"{99999999999}", 0, black},  // does not fit a whole number
      {"{2147483647}", 2147483647, normal},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogLineCode(c.line), c.code) << c.line;
    EXPECT_EQ(TLogModel::LineColour(c.line), c.colour) << c.line;
  }
}

TEST(LogLines, StoreGivesBackEveryLineByteForByte) {
  TLogLineStore store;
  const std::string big(3 * TLogLineStore::kBlockBytes / 2, 'x');  // longer than a block
  const std::vector<std::string> lines = {"first", "", std::string("\x81\xff\x01\x7f\xe9", 5), big,
                                          std::string(100, 'y')};
  for (const auto& l : lines) store.Append(l);
  ASSERT_EQ(store.Count(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(store.Line(i), lines[i]) << i;
  // Lines fill blocks: many short lines share one.
  for (int i = 0; i < 10000; ++i) store.Append(std::string(100, 'z'));
  EXPECT_LT(store.MemoryBytes(), 2 * big.size() + 10000 * 150);
  store.Clear();
  EXPECT_EQ(store.Count(), 0u);
  EXPECT_EQ(store.MemoryBytes(), 0u);
}

TEST(LogLines, FilterByTextOrStatusClass) {
  const struct {
    std::string filter;
    std::string line;
    bool matches;
  } cases[] = {
      {"", "anything", true},
      {"{4xx}", "x {404} denied", true},
      {"{4XX}", "x {431} denied", true},
      {"{4xx}", "x {230} fine", false},
      {"{4xx}", "no code", false},
      {"{0xx}", "no code", true},  // a line without a code counts as 0
      {"{2x0}", "{250}", true},
      {"{2x0}", "{251}", false},
      {"{404}", "{404}", true},
      {"{4xx}", "{1404}", false},
      {"{4xx", "a {4xx line", true},  // not a class: plain text
      {"LOGGED", "alice logged in", true},
      {"bob", "alice logged in", false},
      {std::string("\xe9t\xe9", 3), std::string("l'\xe9t\xe9", 5), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TLogFilter(c.filter).Matches(c.line), c.matches) << c.filter << " / " << c.line;
}

TEST(LogLines, ShownTextMakesControlsVisibleAndCutsHugeLines) {
  EXPECT_EQ(TLogModel::ShownText(std::string("a\tb\x01", 4)), QStringLiteral("a\u2409b\u2401"));
  EXPECT_EQ(TLogModel::ShownText("\xe9\x81"), QStringLiteral("\u00e9\ufffd"));  // Windows-1252
  const QString cut = TLogModel::ShownText(std::string(1 << 20, 'w'));
  EXPECT_EQ(cut.size(), static_cast<qsizetype>(TLogModel::kShownBytes) + 1);
  EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
}

// The main window connected to a ward-devserver that follows a feed file, with the log page.
class LogPage : public ::testing::Test {
 protected:
  void SetUp() override {
    feed = machine.Root() / "feed.log";
    WriteFile(feed, "");
    server.Start({"--log-feed", feed.string()});
    form = std::make_unique<TMainForm>(&msgs);
    form->resize(900, 680);
    form->show();
    form->ConnectToServer(QString(), server.PortText(), "127.0.0.1");
    ASSERT_TRUE(form->Connected());
    // The server's own line about this login is the first the session gets; the tests feed their own.
    (void)form->Funx().GetLog();
    page = form->LogPage();
    labelConn = QObject::connect(page, &TLogPage::RefreshLabelChanged,
                                 [this](const QString& t) { labels.push_back(t); });
  }
  void TearDown() override { QObject::disconnect(labelConn); }

  void Feed(const std::string& bytes) { std::ofstream(feed, std::ios::binary | std::ios::app) << bytes; }
  void ShowLogTab() { form->Ribbon()->SetCurrentTab(TMainForm::kTabMonitoring); }
  int Rows() { return page->Model().rowCount(); }
  // Fetches as the timer does until the grid holds n rows (the server picks up the feed every 200 ms).
  void FetchUntil(int n) {
    for (int i = 0; i < 100 && Rows() < n; ++i) {
      page->LogTimerTimer();
      if (Rows() < n) QTest::qWait(50);
    }
    ASSERT_EQ(Rows(), n);
  }
  QString RowText(int row) { return page->Model().index(row).data().toString(); }

  IsolatedMachine machine;
  DevServer server;
  std::filesystem::path feed;
  RecordingMessages msgs;
  std::unique_ptr<TMainForm> form;
  TLogPage* page = nullptr;
  std::vector<QString> labels;
  QMetaObject::Connection labelConn;
};

TEST_F(LogPage, FedLinesArriveInOrderColouredWhileTheLabelShowsTheFetch) {
  ShowLogTab();
  EXPECT_EQ(form->NotebookPage(), TMainForm::kPageLog);
  EXPECT_TRUE(form->actRTLog->isChecked());
  EXPECT_TRUE(page->LogTimer().isActive());
  EXPECT_EQ(page->LogTimer().interval(), 1000);

  Feed("t {230} alice logged in\r\n{331} password\n{530} refused\nplain line\n{abc}\nend {404\n");
  Feed(std::string("bytes \xe9\x81\n", 9));
  FetchUntil(7);
  const QStringList expected = {"t {230} alice logged in",
                                "{331} password",
                                "{530} refused",
                                "plain line",
                                "{abc}",
                                "end {404",
                                QStringLiteral("bytes \u00e9\ufffd")};
  const QColor colours[] = {QColor(0, 0, 255), QColor(228, 120, 51), QColor(),       QColor(0, 0, 0),
                            QColor(0, 0, 0),   QColor(255, 0, 0),    QColor(0, 0, 0)};
  for (int r = 0; r < 7; ++r) {
    EXPECT_EQ(RowText(r), expected[r]);
    EXPECT_EQ(page->Model().index(r).data(Qt::ForegroundRole).value<QColor>(), colours[r]) << r;
  }
  EXPECT_EQ(page->Model().Store().Line(6), std::string("bytes \xe9\x81", 8));  // kept as received
  // Every fetch showed the label and cleared it; the timer is armed again after each.
  ASSERT_GE(labels.size(), 2u);
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i], i % 2 ? QString() : TLogPage::kRefreshing);
  EXPECT_EQ(form->findChild<QLabel*>("lbLogStatus")->text(), QString());
  EXPECT_TRUE(page->LogTimer().isActive());
  EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(LogPage, EmptyAnswerAddsNoRowsButShowsAndClearsTheLabel) {
  ShowLogTab();
  page->LogTimerTimer();
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(labels, (std::vector<QString>{TLogPage::kRefreshing, QString()}));
  EXPECT_TRUE(page->LogTimer().isActive());
}

TEST_F(LogPage, TheTimerFetchesOnlyWhileThePageIsShownAtTheChosenInterval) {
  EXPECT_FALSE(page->LogTimer().isActive());  // off until the page is shown
  ShowLogTab();
  Feed("{230} one\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Rows() == 1; }, 5000));

  // A new interval takes effect at once, and the next fetch waits for all of it.
  form->seLTV->setValue(5);
  EXPECT_EQ(page->LogTimer().interval(), 5000);
  EXPECT_TRUE(page->LogTimer().isActive());
  EXPECT_GT(page->LogTimer().remainingTime(), 4000);

  // Elsewhere the interval is still taken, but the timer stays off.
  form->Ribbon()->SetCurrentTab(TMainForm::kTabMain);
  form->seLTV->setValue(2);
  EXPECT_EQ(page->LogTimer().interval(), 2000);
  EXPECT_FALSE(page->LogTimer().isActive());
}

TEST_F(LogPage, LeavingAndComingBackShowsAnEmptyGridThatFillsFromTheNextFetch) {
  ShowLogTab();
  Feed("{230} before\n");
  FetchUntil(1);
  form->actRTLog->trigger();  // already shown: nothing happens
  EXPECT_EQ(Rows(), 1);

  form->Ribbon()->SetCurrentTab(TMainForm::kTabMain);
  EXPECT_EQ(Rows(), 0);
  EXPECT_FALSE(page->LogTimer().isActive());
  Feed("{230} while away\n");
  QTest::qWait(400);  // the server picks it up meanwhile
  ShowLogTab();
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(page->LogTimer().isActive());
  FetchUntil(1);
  EXPECT_EQ(RowText(0), "{230} while away");
}

TEST_F(LogPage, ServerGoneAtAFetchDropsTheConnectionAndKeepsTheRows) {
  ShowLogTab();
  Feed("{230} kept\n");
  FetchUntil(1);
  labels.clear();
  server.Stop();
  page->LogTimerTimer();
  EXPECT_EQ(Texts(msgs, TMessageKind::Warning), (std::vector<QString>{kDropped}));
  EXPECT_FALSE(form->Connected());
  EXPECT_FALSE(form->NotebookVisible());
  EXPECT_FALSE(form->Ribbon()->IsTabVisible(TMainForm::kTabMonitoring));
  EXPECT_FALSE(page->LogTimer().isActive());
  EXPECT_EQ(labels, (std::vector<QString>{TLogPage::kRefreshing, QString()}));
  EXPECT_EQ(Rows(), 1);  // until the page is next shown
}

TEST_F(LogPage, DisconnectStopsTheTimer) {
  ShowLogTab();
  ASSERT_TRUE(page->LogTimer().isActive());
  form->Disconnect();
  EXPECT_FALSE(page->LogTimer().isActive());
}

TEST_F(LogPage, SaveAsWritesEveryRowWithCrLfAsReceivedAndEmptiesTheGrid) {
  ShowLogTab();
  const std::string odd("\xe9t\xe9 \x81\x8d bytes", 12);  // 0x81 and 0x8D are undefined in Windows-1252
  Feed("{230} one\n{404} two\n" + odd + "\n");
  FetchUntil(3);
  page->SetFilterText("{4xx}");  // hides rows; saving still writes all of them
  ASSERT_EQ(Rows(), 1);

  const auto folder = machine.Root() / "saved";
  std::filesystem::create_directories(folder);
  auto act = WhenModal<QFileDialog>([&](QFileDialog* dlg) {
    EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dlg->defaultSuffix(), "log");
    EXPECT_EQ(dlg->nameFilters(), (QStringList{"Log Files (*.log)", "Text Files (*.txt)", "All Files (*)"}));
    EXPECT_FALSE(dlg->testOption(QFileDialog::DontConfirmOverwrite));
    // Typed into the name field as a whole path, as a person would: selectFile alone can leave another
    // name there while the folder is still being read, and the dialog then stays open.
    const QString typed = QString::fromStdString((folder / "server").string());
    dlg->selectFile(typed);
    if (auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(typed);
    static_cast<QDialog*>(dlg)->accept();  // as pressing Save does
  });
  form->actSaveLog->trigger();
  EXPECT_EQ(ReadFile(folder / "server.log"), "{230} one\r\n{404} two\r\n" + odd + "\r\n");
  EXPECT_EQ(page->Model().Store().Count(), 0u);
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(page->LogTimer().isActive());

  // Cancelling changes nothing.
  Feed("{230} three\n");
  page->SetFilterText(QString());
  FetchUntil(1);
  auto cancel = WhenModal<QFileDialog>([](QFileDialog* dlg) { dlg->reject(); });
  form->actSaveLog->trigger();
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(ReadFile(folder / "server.log"), "{230} one\r\n{404} two\r\n" + odd + "\r\n");
}

TEST_F(LogPage, SavingReplacesAnExistingFileAndAnEmptyGridLeavesNone) {
  ShowLogTab();
  const auto file = machine.Root() / "old.log";
  WriteFile(file, "old content\r\n");
  page->SaveToFile(file);
  EXPECT_FALSE(std::filesystem::exists(file));

  WriteFile(file, "old content\r\n");
  // A line of 1 MB is shown cut but saved whole; control characters and bytes the code page leaves
  // undefined are shown as symbols and saved as they came.
  const std::string huge(1 << 20, 'h');
  const std::string odd("{230} \x01\x7f\xff\x81 \t end", 16);
  page->AppendFetched(odd + "\r\n" + huge + "\r\n");
  EXPECT_EQ(RowText(0), QStringLiteral("{230} \u2401\u2421\u00ff\ufffd \u2409 end"));
  EXPECT_TRUE(RowText(1).endsWith(QChar(0x2026)));
  page->SaveToFile(file);
  EXPECT_EQ(ReadFile(file), odd + "\r\n" + huge + "\r\n");
}

TEST_F(LogPage, FilterHidesRowsWithoutRemovingThemAndCopyTakesTheSelectedRows) {
  ShowLogTab();
  Feed("{230} alice in\n{404} bob refused\n{331} carol\n{403} dave refused\n");
  FetchUntil(4);
  auto* edFilter = page->findChild<QLineEdit*>("edFilter");
  ASSERT_NE(edFilter, nullptr);
  QTest::keyClicks(edFilter, "{4xx}");
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(RowText(0), "{404} bob refused");
  Feed("{230} erin in\n{400} frank refused\n");
  for (int i = 0; i < 100 && page->Model().Store().Count() < 6; ++i) {
    page->LogTimerTimer();
    QTest::qWait(50);
  }
  ASSERT_EQ(page->Model().Store().Count(), 6u);
  EXPECT_EQ(Rows(), 3);  // new rows are filtered as they come
  EXPECT_EQ(RowText(2), "{400} frank refused");

  page->SetFilterText(QStringLiteral("REFUSED"));
  EXPECT_EQ(Rows(), 3);
  page->SetFilterText(QString());
  ASSERT_EQ(Rows(), 6);

  QItemSelectionModel* sel = page->Grid()->selectionModel();
  sel->select(page->Model().index(3), QItemSelectionModel::Select);
  sel->select(page->Model().index(0), QItemSelectionModel::Select);
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  page->Grid()->setFocus();
  QTest::keyClick(page->Grid(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "{230} alice in\n{403} dave refused\n");
  QApplication::clipboard()->clear();
  page->findChild<QPushButton*>("btnCopy")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "{230} alice in\n{403} dave refused\n");
}

TEST_F(LogPage, TheGridFollowsTheEndUnlessScrolledUp) {
  ShowLogTab();
  QScrollBar* bar = page->Grid()->verticalScrollBar();
  std::string many;
  for (int i = 0; i < 300; ++i) many += "{230} line " + std::to_string(i) + "\n";
  Feed(many);
  FetchUntil(300);
  QApplication::processEvents();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());

  bar->setValue(0);  // the administrator scrolls up to read
  Feed("{230} more\n");
  FetchUntil(301);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 0);

  bar->setValue(bar->maximum());
  Feed("{230} and more\n");
  FetchUntil(302);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(LogPage, RefreshSpinIsLabelledAndShowsItsValue) {
  ShowLogTab();
  QApplication::processEvents();
  auto* label = qobject_cast<QLabel*>(form->seLTV->parentWidget()->findChild<QLabel*>());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Refresh (secs):");
  EXPECT_EQ(label->buddy(), form->seLTV);
  EXPECT_EQ(form->seLTV->minimum(), 1);
  EXPECT_EQ(form->seLTV->maximum(), 99);
  EXPECT_GE(form->seLTV->height(), form->seLTV->sizeHint().height());
}

}  // namespace
}  // namespace ward::console::test
