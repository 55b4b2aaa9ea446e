// The virtual-folder list and form against a real ward-devserver: how typed names are cleaned and
// checked, what edit and delete change, what the grid shows, the remote browser, and a folder added here
// found by wardctl on the server.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <functional>

#include "UserDialogsTestSupport.h"
#include "console/UArtwork.h"
#include "console/users/UAddEditVF.h"
#include "console/users/UFolderKeyModels.h"
#include "console/users/UVirtFolders.h"

namespace ward::console::test {
namespace {

using gui::testing::TMessageKind;

// Expected warning when a typed name matches an existing folder once it is cleaned, for example
// "PUB" or "p/u\b" against "pub".
const QString kDuplicate =
    QStringLiteral("A virtual folder with that name already exists, please choose a different name...");
// Expected warning in two cases: a name that is empty after blanks and separators are stripped,
// and an actual folder of blanks only, whether adding or editing.
const QString kBlank = QStringLiteral("Virtual folder name and actual folder name cannot be left blank...");

// Each test starts with a folder list dialog built on the shared test context and bound to the
// test user, so folders added through the form land in that user's list.
class VirtFoldersTest : public UserDialogsTest {
 protected:
  // The base setup runs first because the dialog is built from ctx and bound to user, which it
  // provides.
  void SetUp() override {
    UserDialogsTest::SetUp();
    dlg = std::make_unique<TVFDlg>(*ctx);
    dlg->SetUser(*user);
  }

  // Runs a button of the list that opens the folder form, and acts in the form as the administrator.
  void ThroughForm(void (TVFDlg::*button)(), const std::function<void(TAEVFDlg*)>& act) {
    // The returned watcher is held until the button call below returns, so it is still armed when
    // the form opens modally.
    const auto answer = WhenModal<TAEVFDlg>([act](TAEVFDlg* form) {
      act(form);
      // OK is clicked only if the action left the form open; an action such as a failed browse may
      // already have closed it.
      if (form->isVisible()) form->btnOK()->click();
    });
    (dlg.get()->*button)();
  }
  void Add(const QString& name, const QString& actual, const std::function<void(TAEVFDlg*)>& more = {}) {
    // The add button must open the form with the name field editable; the edit test checks the
    // opposite.
    ThroughForm(&TVFDlg::AdvGlowButton1Click, [&](TAEVFDlg* form) {
      EXPECT_TRUE(form->edVirtualName()->isEnabled());
      form->edVirtualName()->setText(name);
      form->edActualDir()->setText(actual);
      // Extra actions run after both texts are set, so they can tick permissions or replace the
      // actual folder by browsing.
      if (more) more(form);
    });
  }
  // Reads the stored folder list of the user rather than the grid, so the order and names checked
  // are what would be saved.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int i = 0; i < user->VirtualFolders()->Count(); ++i)
      out.push_back(user->VirtualFolders()->Items(i).VirtualDir());
    return out;
  }

  std::unique_ptr<TVFDlg> dlg;
};

// "pub" and "Ärger" are added first so that later cases have duplicates to collide with, then the
// flags are reset.
TEST_F(VirtFoldersTest, AddCleansTheNameAndRefusesDuplicatesAndBlanks) {
  Add(QStringLiteral("pub"), QStringLiteral("C:\\Public"));
  Add(QString::fromUtf8("Ärger"), QStringLiteral("C:\\A"));
  ctx->usersChanged = false;
  ctx->messages.shown.clear();

  // An empty warning means the case must succeed and store exactly stored and storedActual.
  struct Case {
    const char* what;
    QString name, actual;
    QString warning;  // empty: added
    std::string stored, storedActual;
  };
  // Traces: " \t\docs/ " loses blanks and slashes at both ends and becomes "docs", while the
  // actual folder keeps its blanks; "p/u\b" drops inner separators, becomes "pub" and collides;
  // "PUB" collides because A to Z are folded; "äRGER" is stored beside "Ärger" because that fold
  // goes no further.
  const std::vector<Case> cases = {
      {"blanks and separators around",
       QStringLiteral(" \t\\docs/ "),
       QStringLiteral("  D:\\Docs  "),
       {},
       "docs",
       "  D:\\Docs  "},
      {"separators only", QStringLiteral(" \\/\\ "), QStringLiteral("C:\\x"), kBlank, {}, {}},
      {"case-only duplicate", QStringLiteral("PUB"), QStringLiteral("C:\\x"), kDuplicate, {}, {}},
      {"duplicate once slashes are dropped",
       QStringLiteral("p/u\\b"),
       QStringLiteral("C:\\x"),
       kDuplicate,
       {},
       {}},
      {"case beyond A to Z is not folded",
       QString::fromUtf8("äRGER"),
       QStringLiteral("C:\\B"),
       {},
       "äRGER",
       "C:\\B"},
      {"actual folder of blanks only", QStringLiteral("new"), QStringLiteral(" \t "), kBlank, {}, {}},
      {"control character in the name",
       QStringLiteral("a\x01"
                      "b"),
       QStringLiteral("C:\\x"),
       QStringLiteral(
           "The field \"Virtual Name\" holds a control character that cannot be stored. Remove it and "
           "try again."),
       {},
       {}},
  };
  // Each case starts from clean messages and a cleared change flag, so what is checked comes from
  // that one add alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = user->VirtualFolders()->Count();
    ctx->messages.shown.clear();
    ctx->usersChanged = false;
    Add(c.name, c.actual);
    // On success no message is shown, the new folder is appended at the end, the users are marked
    // changed and the grid gains a row; on refusal exactly one warning appears and nothing
    // changes.
    if (c.warning.isEmpty()) {
      EXPECT_TRUE(ctx->messages.shown.empty());
      ASSERT_EQ(user->VirtualFolders()->Count(), before + 1);
      EXPECT_EQ(user->VirtualFolders()->Items(before).VirtualDir(), c.stored);
      EXPECT_EQ(user->VirtualFolders()->Items(before).ActualDir(), c.storedActual);
      EXPECT_TRUE(ctx->usersChanged);
      EXPECT_EQ(dlg->Model()->rowCount(), before + 1);
    } else {
      EXPECT_EQ(Texts(ctx->messages, TMessageKind::Warning), std::vector<QString>{c.warning});
      EXPECT_EQ(user->VirtualFolders()->Count(), before);
      EXPECT_FALSE(ctx->usersChanged);
    }
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"pub", "Ärger", "docs", "äRGER"}));
}

// Row 1 is "other", so the edit form opens on the second folder with its name field disabled.
TEST_F(VirtFoldersTest, EditNeverChangesTheNameAndRefusesABlankActualFolder) {
  Add(QStringLiteral("pub"), QStringLiteral("C:\\Public"));
  Add(QStringLiteral("other"), QStringLiteral("C:\\Other"));
  ctx->usersChanged = false;

  dlg->SelectRow(1);
  ThroughForm(&TVFDlg::AdvGlowButton2Click, [](TAEVFDlg* form) {
    EXPECT_FALSE(form->edVirtualName()->isEnabled());
    EXPECT_EQ(form->edVirtualName()->text(), QStringLiteral("other"));
    form->edVirtualName()->setText(QStringLiteral("pub"));  // neither renamed nor checked as a duplicate
    form->edActualDir()->setText(QStringLiteral(" E:\\Moved "));
    form->PermissionBox(4)->setChecked(true);
    form->cbVisi()->setChecked(true);
  });
  // The reference is read again after the second edit, which relies on the folder staying at index
  // 1.
  const auto& edited = user->VirtualFolders()->Items(1);
  EXPECT_EQ(edited.VirtualDir(), "other");
  // Unlike the name, the actual folder is stored exactly as typed, blanks included.
  EXPECT_EQ(edited.ActualDir(), " E:\\Moved ");
  // Box 4 is the F.Ren column, which maps to canRenFile.
  EXPECT_TRUE(edited.Permissions()->canRenFile());
  EXPECT_TRUE(edited.Visible());
  EXPECT_TRUE(ctx->usersChanged);
  EXPECT_TRUE(ctx->messages.shown.empty());

  ctx->usersChanged = false;
  dlg->SelectRow(1);
  // A blank actual folder refuses the whole form: the ticked box 0 (F.Down, canGetFile) is thrown
  // away as well.
  ThroughForm(&TVFDlg::AdvGlowButton2Click, [](TAEVFDlg* form) {
    form->edActualDir()->setText(QStringLiteral("   "));
    form->PermissionBox(0)->setChecked(true);
  });
  EXPECT_EQ(Texts(ctx->messages, TMessageKind::Warning), std::vector<QString>{kBlank});
  EXPECT_EQ(edited.ActualDir(), " E:\\Moved ");
  EXPECT_FALSE(edited.Permissions()->canGetFile());
  EXPECT_FALSE(ctx->usersChanged);

  // Without a selected row "Edit" does nothing.
  dlg->SelectRow(-1);
  dlg->AdvGlowButton2Click();
  EXPECT_EQ(Names(), (std::vector<std::string>{"pub", "other"}));
}

TEST_F(VirtFoldersTest, GridShowsEveryFlagInItsOwnColumn) {
  // A folder that may rename files but not delete them, listed and visible; the form's inverters flip
  // each box of their own row.
  Add(QStringLiteral("pub"), QStringLiteral("C:\\A very long folder name\\that is shortened in the middle"),
      [](TAEVFDlg* form) {
        form->PermissionBox(4)->setChecked(true);  // F.Ren
        form->PermissionBox(5)->setChecked(true);  // D.List
        form->btnFileInvert()->click();            // all file boxes flipped: F.Ren off, the other four on
        form->btnFileInvert()->click();            // and back
        form->btnDirInvert()->click();             // D.List off, the other three on
        form->btnDirInvert()->click();
        form->cbVisi()->setChecked(true);
      });
  // Column 0 holds the hidden item index, 1 the name, 2 the actual folder with the full path as
  // tooltip and middle elision, 3 to 11 the nine permissions and 12 visibility.
  const TVFListModel& m = *dlg->Model();
  ASSERT_EQ(m.rowCount(), 1);
  ASSERT_EQ(m.columnCount(), 13);
  const QStringList headers = {"",
                               "Virt. Folder Name",
                               "Actual Folder",
                               "F.Down",
                               "F.Up",
                               "F.Del",
                               "F.Mod",
                               "F.Ren",
                               "D.List",
                               "D.New",
                               "D.Del",
                               "D.Ren",
                               "Vis"};
  for (int c = 0; c < 13; ++c) EXPECT_EQ(m.headerData(c, Qt::Horizontal).toString(), headers[c]) << c;
  EXPECT_TRUE(dlg->VFGrid()->isColumnHidden(0));
  EXPECT_EQ(m.data(m.index(0, 0)).toInt(), 0);
  EXPECT_EQ(m.data(m.index(0, 1)).toString(), QStringLiteral("pub"));
  EXPECT_EQ(m.data(m.index(0, 2), Qt::ToolTipRole).toString(),
            QStringLiteral("C:\\A very long folder name\\that is shortened in the middle"));
  EXPECT_EQ(dlg->VFGrid()->textElideMode(), Qt::ElideMiddle);

  // Images are compared pixel by pixel; the two icons must differ or every check below would pass
  // trivially.
  const QImage allowed = AllowedPixmap().toImage(), denied = DeniedPixmap().toImage();
  EXPECT_NE(allowed, denied);
  // Indexed by column minus 3: entries 4 and 5 are columns 7 (F.Ren) and 8 (D.List), and entry 9
  // is column 12 (Vis), the three boxes left ticked after both inverters ran twice.
  const std::vector<bool> expected = {false, false, false, false, true, true, false, false, false, true};
  for (int c = 3; c < 13; ++c) {
    SCOPED_TRACE(headers[c].toStdString());
    const bool on = expected[static_cast<size_t>(c - 3)];
    EXPECT_EQ(m.data(m.index(0, c), Qt::DecorationRole).value<QPixmap>().toImage(), on ? allowed : denied);
    // The visibility column reads "visible" rather than "allowed"; only its ticked state is
    // exercised here.
    EXPECT_EQ(m.data(m.index(0, c), Qt::AccessibleTextRole).toString(), c == 12 ? QStringLiteral("visible")
                                                                        : on    ? QStringLiteral("allowed")
                                                                                : QStringLiteral("denied"));
  }
}

TEST_F(VirtFoldersTest, DeleteAsksEveryTimeAndRemovesOnlyTheSelectedFolderOnYes) {
  Add(QStringLiteral("one"), QStringLiteral("C:\\1"));
  Add(QStringLiteral("two"), QStringLiteral("C:\\2"));
  Add(QStringLiteral("three"), QStringLiteral("C:\\3"));
  // The same question is expected at every step, even when no row is selected.
  const QString question = QStringLiteral("Are you sure you want to delete all selected Virtual Folders?");

  struct Step {
    const char* what;
    int row;
    bool yes;
    std::vector<std::string> left;
  };
  // Steps run in order on one list: nothing selected still asks but removes nothing, No keeps all
  // three, and Yes on row 1 removes only "two".
  const std::vector<Step> steps = {
      {"nothing selected", -1, true, {"one", "two", "three"}},
      {"answered No", 1, false, {"one", "two", "three"}},
      {"answered Yes", 1, true, {"one", "three"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ctx->messages.shown.clear();
    dlg->SelectRow(s.row);
    // The queued answer is consumed by the next confirmation the dialog shows.
    ctx->messages.QueueAnswer(s.yes);
    dlg->AdvGlowButton3Click();
    EXPECT_EQ(Texts(ctx->messages, TMessageKind::Confirm), std::vector<QString>{question});
    EXPECT_EQ(Names(), s.left);
    EXPECT_EQ(dlg->Model()->rowCount(), static_cast<int>(s.left.size()));
  }
}

TEST_F(VirtFoldersTest, BrowsePicksAServerFolderAndALostConnectionClosesEverythingWithAbort) {
  // The folder exists on the server's drive so that the root of C lists "Shares"; "Team" is never
  // opened.
  std::filesystem::create_directories(server.DriveC() / "Shares" / "Team");
  // Drives the remote browser: it opens C:\, selects "Shares" and confirms, so the form receives
  // "C:\Shares".
  ctx->browseDriver = [](TRemBrowseDlg& b) {
    if (!OpenRow(b, QStringLiteral("C:\\"))) return;
    // Each listing comes with the next poll of the test context; select "Shares" once it is listed.
    for (int row = 0; row < b.RowCount(); ++row) {
      if (b.RowName(row) == QStringLiteral("Shares")) {
        b.SelectRow(row);
        b.GViewSelectCell();
        b.btnOKClick();
        return;
      }
    }
    ADD_FAILURE() << "no Shares folder";
    b.reject();
  };
  // The actual folder starts empty and is filled only by the browse result.
  Add(QStringLiteral("team"), QString(), [](TAEVFDlg* form) { form->btnBrowse()->click(); });
  // Exactly one browse request is recorded: folders selectable, files excluded, starting at the
  // drive list with a match-all filter.
  ASSERT_EQ(ctx->requests.size(), 1u);
  EXPECT_TRUE(ctx->requests[0].CanSelectFolder);
  EXPECT_FALSE(ctx->requests[0].IncludeFiles);
  EXPECT_EQ(ctx->requests[0].BasePath, QStringLiteral("%DRIVES%"));
  EXPECT_EQ(ctx->requests[0].FileFilt, QStringLiteral("*"));
  ASSERT_EQ(user->VirtualFolders()->Count(), 1);
  EXPECT_EQ(user->VirtualFolders()->Items(0).ActualDir(), "C:\\Shares");

  // The server goes away: the browser fails, the form and then the list close with abort.
  server.Stop();
  ctx->browseDriver = nullptr;
  std::unique_ptr<QTimer> inForm;
  // When the list opens modally, a watcher for the form is armed and then add is clicked; inForm
  // lives outside the lambda so that watcher survives until the form appears.
  const auto inList = WhenModal<TVFDlg>([&inForm](TVFDlg* list) {
    inForm = WhenModal<TAEVFDlg>([](TAEVFDlg* form) { form->btnBrowse()->click(); });
    list->AdvGlowButton1Click();
  });
  // The failure closes the form and then the list with abort, the earlier folder remains, and the
  // last warning reports the dropped connection.
  EXPECT_EQ(dlg->Execute(*user), kModalAbort);
  EXPECT_FALSE(dlg->FolderForm()->isVisible());
  EXPECT_EQ(user->VirtualFolders()->Count(), 1);
  EXPECT_EQ(
      Texts(ctx->messages, TMessageKind::Warning).back(),
      QStringLiteral("An error occurred while communicating with the Wardmere server, connection has been "
                     "dropped, please reconnect."));
}

TEST_F(VirtFoldersTest, AFolderAddedHereIsFoundByWardctlOnTheServer) {
  // The name is cleaned to "projects", the exact name wardctl is given below; boxes 0 and 5 are
  // F.Down and D.List.
  Add(QStringLiteral(" /projects\\ "), QStringLiteral("C:\\Projects"), [](TAEVFDlg* form) {
    form->PermissionBox(0)->setChecked(true);
    form->PermissionBox(5)->setChecked(true);
  });
  // The user configuration is sent to the server before wardctl looks for the folder.
  UploadUsers();
  // Code 000 reports success; a folder name the server does not know yields code 014, so only the
  // first three characters are compared.
  EXPECT_EQ(WardCtl({"--c=editvdir", "--username=dave", "--virtualdir=projects", "--actualdir=D:\\Moved"}),
            "000 Virtual Folder Modified");
  EXPECT_EQ(
      WardCtl({"--c=editvdir", "--username=dave", "--virtualdir=nosuch", "--actualdir=D:\\x"}).substr(0, 3),
      "014");

  // What wardctl changed is what the server now holds.
  model::TSSHUserCfg stored;
  // The server's users are read back and parsed, so the checks see what wardctl changed, not the
  // local copy.
  stored.SetFromXML(ctx->funx.GetUsers());
  ASSERT_EQ(stored.Users()->Count(), 1);
  const auto& folder = stored.Users()->Items(0).VirtualFolders()->Items(0);
  EXPECT_EQ(folder.VirtualDir(), "projects");
  EXPECT_EQ(folder.ActualDir(), "D:\\Moved");
  // The two permissions set in the form survive the wardctl edit, and canPutFile, never ticked,
  // stays off.
  EXPECT_TRUE(folder.Permissions()->canGetFile());
  EXPECT_TRUE(folder.Permissions()->canListDir());
  EXPECT_FALSE(folder.Permissions()->canPutFile());
}

}  // namespace
}  // namespace ward::console::test
