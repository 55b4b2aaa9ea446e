// The public-key list and "Add Public Key" against a real ward-devserver: the checks of "Confirm" with
// pasted texts of every kind, "Generate!" in each file format opened by the real puttygen and ssh-keygen,
// what the grid shows, delete, and a key added here found by wardctl on the server.
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include "UserDialogsTestSupport.h"
#include "console/users/UAddPK.h"
#include "console/users/UFolderKeyModels.h"
#include "console/users/UManageKeys.h"
#include "gui/RichText.h"
#include "keys/PublicKey.h"
#include "keys/SshKey.h"

namespace ward::console::test {
namespace {

using gui::testing::TMessageKind;
using keys::testing::Q;
using keys::testing::ReadFile;
using keys::testing::RunCommand;
namespace fs = std::filesystem;

const QString kInvalid = QStringLiteral("The public key you provided does not appear to be valid.");
const QString kEmpty = QStringLiteral("You cannot leave any field empty.");

bool Have(const char* tool) {
  return RunCommand(std::string("command -v ") + tool + " >/dev/null 2>&1").exitCode == 0;
}

// The wire blob of a public key text, empty when it does not parse.
std::string Blob(const std::string& text) {
  const auto key = keys::ParsePublicKey(text);
  return key ? key->blob : std::string();
}

class PublicKeyDialogsTest : public UserDialogsTest {
 protected:
  // Keys made once by the real ssh-keygen: RSA and DSA with a comment.
  static void SetUpTestSuite() {
    if (!Have("ssh-keygen") || !Have("puttygen")) return;
    keys_ = new keys::testing::TempDir;
    for (const char* type : {"rsa", "dsa"}) {
      ASSERT_EQ(RunCommand(std::string("ssh-keygen -q -N '' -t ") + type + " -C 'dave@laptop' -f " +
                           Q(keys_->path / type))
                    .exitCode,
                0);
    }
  }
  static void TearDownTestSuite() {
    delete keys_;
    keys_ = nullptr;
  }
  void SetUp() override {
    if (!keys_) GTEST_SKIP() << "ssh-keygen or puttygen is missing: run scripts/bootstrap to install them";
    UserDialogsTest::SetUp();
    list = std::make_unique<TKMDlg>(*ctx);
    list->SetUser(*user);
    form = list->AddForm();
    form->SetUser(*user);
  }
  static std::string KeyFile(const std::string& name) { return ReadFile(keys_->path / name); }

  // Types a description and a key text and presses "Confirm".
  void Confirm(const QString& name, const QString& text) {
    form->edPKName()->setText(name);
    form->mmPK()->setPlainText(text);
    form->btnOKClick();
  }
  // Presses "Generate!" and saves to path (an empty path cancels the save dialog).
  void Generate(int sizeIndex, const QString& passphrase, const fs::path& path) {
    form->cbBK()->setCurrentIndex(sizeIndex);
    form->edKPwd()->setText(passphrase);
    const auto save = WhenModal<QFileDialog>([path](QFileDialog* d) {
      if (path.empty()) {
        d->reject();
        return;
      }
      // Typed into the name field, as a person would: selectFile alone can leave the previous name there
      // while the new folder is still being read.
      d->selectFile(QString::fromStdString(path.string()));
      if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(QString::fromStdString(path.string()));
      // Nothing is expected to ask anything more (the files are new).
      const auto unexpected = WhenModal<QMessageBox>([](QMessageBox* box) {
        ADD_FAILURE() << "unexpected question: " << box->text().toStdString();
        box->reject();
      });
      static_cast<QDialog*>(d)->accept();  // QFileDialog's own accept, as its Save button runs it
    });
    form->btnManKeysClick();
  }

  static keys::testing::TempDir* keys_;
  std::unique_ptr<TKMDlg> list;
  TAddPKDlg* form = nullptr;
  keys::testing::TempDir tmp;
};
keys::testing::TempDir* PublicKeyDialogsTest::keys_ = nullptr;

TEST_F(PublicKeyDialogsTest, DialogControlsAreAsDescribed) {
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Add Public Key"));
  EXPECT_EQ(
      gui::PlainTextOf(form->lblBanner()->text()),
      QStringLiteral("Please, set a Description and then paste a previously generated Public Key into the "
                     "designated text-area or click the Generate button to have one generated for you on "
                     "the fly."));
  EXPECT_TRUE(form->lblBanner()->text().contains(QStringLiteral("<B>Description</B>")));
  EXPECT_EQ(form->cbBK()->count(), 3);
  EXPECT_EQ(form->cbBK()->currentText(), QStringLiteral("1024"));
  EXPECT_EQ(form->edKPwd()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(QFontInfo(form->mmPK()->font()).fixedPitch());
  const QFileDialog& save = *form->SaveDlg();
  EXPECT_EQ(save.nameFilters(), (QStringList{QStringLiteral("PuTTY Private Key Files (*.ppk)"),
                                             QStringLiteral("OpenSSH Private Key Files (*.rsa)"),
                                             QStringLiteral("IETF Private Key Format (*.privkey)")}));
  EXPECT_EQ(save.defaultSuffix(), QStringLiteral("ppk"));
  EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_FALSE(save.testOption(QFileDialog::DontConfirmOverwrite));
  // Every field has a label that names it.
  for (const char* label : {"lblPKName", "lblPK", "lblBK", "lblKPwd"})
    EXPECT_NE(form->findChild<QLabel*>(QString::fromLatin1(label))->buddy(), nullptr) << label;

  // Showing the dialog empties the fields and puts the focus on the description.
  form->edPKName()->setText(QStringLiteral("old"));
  form->mmPK()->setPlainText(QStringLiteral("old"));
  form->show();
  QApplication::setActiveWindow(form);
  EXPECT_TRUE(form->edPKName()->text().isEmpty());
  EXPECT_TRUE(form->mmPK()->toPlainText().isEmpty());
  EXPECT_EQ(form->focusWidget(), form->edPKName());
  form->hide();
}

TEST_F(PublicKeyDialogsTest, ConfirmAcceptsKeysInEveryFormAndRefusesEverythingElse) {
  const std::string rsaLine = KeyFile("rsa.pub");
  const std::string rsaRfc = RunCommand("ssh-keygen -e -f " + Q(keys_->path / "rsa.pub")).out;
  const std::string puttyRfc = RunCommand("puttygen " + Q(keys_->path / "rsa") + " -O public").out;
  std::string broken = rsaLine;
  broken[20] = '!';
  struct Case {
    const char* what;
    QString name, text;
    QString warning;  // empty: added
    std::vector<std::string> lines;
  };
  const QString oneLine = QString::fromStdString(rsaLine).trimmed();
  const std::vector<Case> cases = {
      {"one line with comment in blank lines, description untrimmed",
       QStringLiteral("  laptop "),
       QStringLiteral("\n  \n") + oneLine + QStringLiteral("\n\n"),
       {},
       {"", "  ", oneLine.toStdString(), ""}},
      {"the same key again", QStringLiteral("laptop again"), oneLine, {}, {oneLine.toStdString()}},
      {"ssh-dss", QStringLiteral("old dsa"), QString::fromStdString(KeyFile("dsa.pub")), {}, {}},
      {"ssh-keygen -e RFC 4716", QStringLiteral("rfc"), QString::fromStdString(rsaRfc), {}, {}},
      {"puttygen RFC 4716", QStringLiteral("putty"), QString::fromStdString(puttyRfc), {}, {}},
      {"blank description", QStringLiteral(" \t"), oneLine, kEmpty, {}},
      {"blank key", QStringLiteral("x"), QStringLiteral("  \n "), kEmpty, {}},
      {"binary",
       QStringLiteral("x"),
       QString::fromLatin1("\x7f\x45LF\x02\x01\x01\xff\xfe garbage", 18),
       kInvalid,
       {}},
      {"a private key", QStringLiteral("x"), QString::fromStdString(KeyFile("rsa")), kInvalid, {}},
      {"1 MB of text",
       QStringLiteral("x"),
       QStringLiteral("ssh-rsa ") + QString(1 << 20, QLatin1Char('A')),
       kInvalid,
       {}},
      {"broken Base64 blob", QStringLiteral("x"), QString::fromStdString(broken), kInvalid, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ctx->messages.shown.clear();
    const int before = user->PubKeys()->Count();
    form->setResult(0);
    Confirm(c.name, c.text);
    if (c.warning.isEmpty()) {
      EXPECT_TRUE(ctx->messages.shown.empty());
      EXPECT_EQ(form->result(), QDialog::Accepted);
      ASSERT_EQ(user->PubKeys()->Count(), before + 1);
      const auto& key = user->PubKeys()->Items(before);
      EXPECT_EQ(key.KeyName(), c.name.toStdString());
      if (!c.lines.empty()) {
        EXPECT_EQ(key.PubKey()->Lines(), c.lines);
      }
      EXPECT_EQ(Blob(key.PubKey()->JoinedText()), Blob(c.text.toStdString()));
      EXPECT_FALSE(Blob(c.text.toStdString()).empty());
    } else {
      EXPECT_EQ(Texts(ctx->messages, TMessageKind::Warning), std::vector<QString>{c.warning});
      EXPECT_NE(form->result(), QDialog::Accepted);
      EXPECT_EQ(user->PubKeys()->Count(), before);
      // An invalid key is removed from the text area; a blank field leaves it as typed.
      EXPECT_EQ(form->mmPK()->toPlainText().isEmpty(), c.warning == kInvalid);
    }
  }
}

TEST_F(PublicKeyDialogsTest, GeneratedKeyFilesOpenInTheRealToolsWithTheShownPublicKey) {
  struct Case {
    const char* file;
    bool rfcBlock;  // the public text is an RFC 4716 block (else one OpenSSH line)
  };
  const std::vector<Case> cases = {{"k.ppk", true},     {"K.PPK", true},     {"k.rsa", false},
                                   {"k.privkey", true}, {"K.PrivKey", true}, {"k.key", false}};
  for (const QString& passphrase : {QString(), QStringLiteral(" s3cret ")}) {
    for (const Case& c : cases) {
      const std::string trace =
          std::string(c.file) + (passphrase.isEmpty() ? " without" : " with") + " passphrase";
      SCOPED_TRACE(trace);
      // A folder per case, so that every file is new.
      const fs::path path = tmp.path / trace / c.file;
      fs::create_directories(path.parent_path());
      ctx->messages.shown.clear();
      Generate(0, passphrase, path);
      ASSERT_TRUE(ctx->messages.shown.empty()) << ctx->messages.shown[0].text.toStdString();
      const std::string shown = form->mmPK()->toPlainText().toStdString();
      const std::string blob = Blob(shown);
      ASSERT_FALSE(blob.empty());
      EXPECT_EQ(keys::PublicKeyBits(*keys::ParsePublicKey(shown)), 1024u);
      if (c.rfcBlock) {
        // The text area holds lines; their ends are its own.
        EXPECT_TRUE(shown.starts_with("---- BEGIN SSH2 PUBLIC KEY ----\n")) << shown;
        EXPECT_TRUE(shown.ends_with("---- END SSH2 PUBLIC KEY ----\n")) << shown;
      } else {
        EXPECT_TRUE(shown.starts_with("ssh-rsa "));
        EXPECT_EQ(shown.find('\n'), shown.size() - 1);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), ' '), 1);  // no comment
      }
      struct stat st {};
      ASSERT_EQ(stat(path.c_str(), &st), 0) << [&] {
        std::string names;
        for (const auto& e : fs::recursive_directory_iterator(tmp.path)) names += e.path().string() + " ";
        return names;
      }();
      EXPECT_EQ(st.st_mode & 0777, 0600u);

      // The file is protected by the trimmed passphrase, and by nothing when it is empty.
      const std::string bytes = ReadFile(path);
      const std::string pass = passphrase.trimmed().toStdString();
      EXPECT_EQ(keys::SshKey::LoadPrivateKey(bytes, platform::Utf8ToAnsi(pass)).Public().blob, blob);
      if (!pass.empty()) {
        EXPECT_THROW(keys::SshKey::LoadPrivateKey(bytes, {}), keys::KeyError);
      }

      // puttygen opens every format (setsid: no terminal to ask a passphrase on), checking the passphrase
      // by converting it to the other family without protection, and finds the same key.
      const fs::path passFile = tmp.path / "pass.txt", noPass = tmp.path / "empty.txt";
      keys::testing::WriteFile(passFile, pass);
      keys::testing::WriteFile(noPass, "");
      const std::string old = pass.empty() ? "" : " --old-passphrase " + Q(passFile);
      const bool pem = !c.rfcBlock;
      const fs::path conv = tmp.path / (pem ? "conv.ppk" : "conv.pem");
      fs::remove(conv);
      const auto putty =
          RunCommand("setsid -w puttygen " + Q(path) + old + (pem ? " -O private" : " -O private-openssh") +
                     " --new-passphrase " + Q(noPass) + " -o " + Q(conv) + " </dev/null 2>&1 && puttygen " +
                     Q(conv) + " -O public-openssh -o /dev/stdout");
      EXPECT_EQ(putty.exitCode, 0) << putty.out;
      EXPECT_EQ(Blob(putty.out), blob);
      // ssh-keygen opens the PEM form.
      if (!c.rfcBlock) {
        const auto sk = RunCommand("ssh-keygen -y -P " + Q(pass) + " -f " + Q(path) + " 2>&1");
        EXPECT_EQ(sk.exitCode, 0) << sk.out;
        EXPECT_EQ(Blob(sk.out), blob);
      }
    }
  }

  // "Confirm" takes the generated key like a pasted one.
  form->edPKName()->setText(QStringLiteral("generated"));
  const std::string shown = form->mmPK()->toPlainText().toStdString();
  form->btnOKClick();
  ASSERT_EQ(user->PubKeys()->Count(), 1);
  EXPECT_EQ(Blob(user->PubKeys()->Items(0).PubKey()->JoinedText()), Blob(shown));
}

TEST_F(PublicKeyDialogsTest, GenerateCancelledOrUnwritableWritesNothing) {
  form->mmPK()->setPlainText(QStringLiteral("kept"));
  Generate(0, {}, {});
  EXPECT_EQ(form->mmPK()->toPlainText(), QStringLiteral("kept"));
  EXPECT_TRUE(ctx->messages.shown.empty());

  const fs::path missing = tmp.path / "no-such-folder" / "k.ppk";
  Generate(0, {}, missing);
  const auto errors = Texts(ctx->messages, TMessageKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(QString::fromStdString(missing.string()))) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains(QStringLiteral("No such file or directory"))) << errors[0].toStdString();
  EXPECT_FALSE(fs::exists(missing.parent_path()));
  // The public half is already in the text area.
  EXPECT_TRUE(form->mmPK()->toPlainText().startsWith(QStringLiteral("---- BEGIN SSH2 PUBLIC KEY ----")));
}

TEST_F(PublicKeyDialogsTest, GenerationKeepsTheWindowPaintingWithABusyCursor) {
  // Records whether the window painted while the key was being made, and the cursor it showed then.
  struct Watch : QObject {
    TAddPKDlg* dlg = nullptr;
    bool paintedWhileGenerating = false;
    bool busyWhileGenerating = true;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint && dlg->Generating()) {
        paintedWhileGenerating = true;
        busyWhileGenerating &= QApplication::overrideCursor() != nullptr &&
                               QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      }
      return false;
    }
  } watch;
  watch.dlg = form;
  form->show();
  form->installEventFilter(&watch);
  form->update();  // a repaint that becomes due while the key is generated
  Generate(1, {}, {});
  form->removeEventFilter(&watch);
  EXPECT_TRUE(watch.paintedWhileGenerating);
  EXPECT_TRUE(watch.busyWhileGenerating);
  EXPECT_FALSE(form->Generating());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  form->hide();
}

TEST_F(PublicKeyDialogsTest, GridShowsTheKeyRunTogetherWithItsFingerprintAndDeleteAsks) {
  const std::string rfc = RunCommand("ssh-keygen -e -f " + Q(keys_->path / "rsa.pub")).out;
  const auto answer = WhenModal<TAddPKDlg>([&rfc](TAddPKDlg* d) {
    d->edPKName()->setText(QStringLiteral("laptop"));
    d->mmPK()->setPlainText(QString::fromStdString(rfc));
    d->btnOK()->click();
  });
  list->AdvGlowButton1Click();
  EXPECT_TRUE(ctx->usersChanged);
  form->SetUser(*user);
  Confirm(QStringLiteral("second"), QString::fromStdString(KeyFile("dsa.pub")));
  list->RefreshKeyList();

  const TPKListModel& m = *list->Model();
  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_TRUE(list->PKGrid()->isColumnHidden(0));
  EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Key Description"));
  EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Actual Public Key"));
  EXPECT_EQ(m.data(m.index(0, 1)).toString(), QStringLiteral("laptop"));
  std::string runTogether = rfc;
  std::erase(runTogether, '\n');
  EXPECT_EQ(m.data(m.index(0, 2)).toString().toStdString(), runTogether);
  // The fingerprint column reads as `ssh-keygen -l` prints the key, without the comment.
  for (const auto& [row, file] : {std::pair{0, "rsa.pub"}, std::pair{1, "dsa.pub"}}) {
    std::string listed = RunCommand("ssh-keygen -l -f " + Q(keys_->path / file)).out;
    listed = listed.substr(0, listed.find(' ', listed.find(' ') + 1)) + listed.substr(listed.rfind(' '));
    listed.pop_back();  // the line end
    EXPECT_EQ(m.data(m.index(row, 3)).toString().toStdString(), listed) << file;
  }

  const QString question = QStringLiteral("Are you sure you want to delete all selected Public Keys?");
  struct Step {
    const char* what;
    int row;
    bool yes;
    std::vector<std::string> left;
  };
  const std::vector<Step> steps = {{"nothing selected", -1, true, {"laptop", "second"}},
                                   {"answered No", 0, false, {"laptop", "second"}},
                                   {"answered Yes", 0, true, {"second"}}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ctx->messages.shown.clear();
    list->SelectRow(s.row);
    ctx->messages.QueueAnswer(s.yes);
    list->AdvGlowButton3Click();
    EXPECT_EQ(Texts(ctx->messages, TMessageKind::Confirm), std::vector<QString>{question});
    std::vector<std::string> names;
    for (int i = 0; i < user->PubKeys()->Count(); ++i) names.push_back(user->PubKeys()->Items(i).KeyName());
    EXPECT_EQ(names, s.left);
    EXPECT_EQ(m.rowCount(), static_cast<int>(s.left.size()));
  }
}

TEST_F(PublicKeyDialogsTest, AKeyAddedHereIsFoundByWardctlOnTheServer) {
  Confirm(QStringLiteral("dave laptop"), QString::fromStdString(KeyFile("rsa.pub")));
  ASSERT_EQ(user->PubKeys()->Count(), 1);
  UploadUsers();
  EXPECT_EQ(WardCtl({"--c=deletepk", "--username=dave", "--pkname=dave laptop"}), "000 Key-Pair Deleted");
  EXPECT_EQ(WardCtl({"--c=deletepk", "--username=dave", "--pkname=dave laptop"}).substr(0, 3), "021");
}

}  // namespace
}  // namespace ward::console::test
