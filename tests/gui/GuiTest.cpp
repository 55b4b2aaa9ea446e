#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/Accessibility.h"
#include "gui/Application.h"
#include "gui/Messages.h"
#include "gui/NoticeForm.h"
#include "gui/RichText.h"
#include "gui/testing/KeyboardPath.h"

using namespace ward::gui;

TEST(ProductPicture, IsA64By64ImageFromTheResources) {
  const QPixmap p = ProductPicture();
  ASSERT_FALSE(p.isNull());
  EXPECT_EQ(p.size(), QSize(64, 64));
  EXPECT_TRUE(p.hasAlphaChannel());
}

TEST(HeadingBlock, PutsAnEmptyLineBetweenHeadingAndParagraphsAndStylesTheHeading) {
  const QString html = HeadingBlock(QStringLiteral("Head & <tail>"),
                                    {QStringLiteral("<b>Wait!</b> one"), QStringLiteral("two")});
  EXPECT_EQ(PlainTextOf(html), QStringLiteral("Head & <tail>\n\nWait! one\n\ntwo"));
  EXPECT_TRUE(html.contains(QStringLiteral("font-family:'Tahoma'; font-size:14pt; color:#000000;")));
}

// Both variants of the frame: with and without a close box.
TEST(NoticeForm, OnlyTheProgramClosesAWindowWithoutCloseBox) {
  TNoticeForm form(QStringLiteral("Caption"), QStringLiteral("Notice"), QStringLiteral("Go!"), false);
  form.FixSize(418, 239);
  form.ShowCentred();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  const auto flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
  EXPECT_EQ(form.minimumSize(), QSize(418, 239));
  EXPECT_EQ(form.maximumSize(), QSize(418, 239));

  form.close();
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());

  // Enter presses the default button.
  QSignalSpy clicked(form.Button(), &QPushButton::clicked);
  QTest::keyClick(&form, Qt::Key_Return);
  EXPECT_EQ(clicked.count(), 1);

  form.CloseByProgram();
  EXPECT_FALSE(form.isVisible());
}

TEST(NoticeForm, WithCloseBoxClosesNormallyAndIsCentred) {
  TNoticeForm form(QStringLiteral("Caption"), QStringLiteral("Notice"), QStringLiteral("Go!"), true);
  form.FixSize(400);
  EXPECT_GE(form.height(), 64 + 8);  // at least the picture and the bar
  form.ShowCentred();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
  const QPoint centre = form.screen()->availableGeometry().center();
  EXPECT_LE((form.frameGeometry().center() - centre).manhattanLength(), 8);
  EXPECT_EQ(form.Picture()->pixmap().size(), QSize(64, 64));
  form.close();
  EXPECT_FALSE(form.isVisible());
}

// The real message boxes: answered by clicking their buttons once they are up.
TEST(MessageBoxes, ShowTheTextUnderTheApplicationTitleAndReturnTheAnswer) {
  SetApplicationTitle(QStringLiteral("Wardmere Test Title"));
  TMessageBoxes boxes;
  struct Case {
    QMessageBox::StandardButton press;
    bool expected;
  };
  for (const Case c : {Case{QMessageBox::Yes, true}, Case{QMessageBox::No, false}}) {
    QString seenTitle, seenText;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seenTitle = box->windowTitle();
      seenText = box->text();
      box->button(c.press)->click();
    });
    EXPECT_EQ(boxes.Confirm(QStringLiteral("Delete it?")), c.expected);
    EXPECT_EQ(seenTitle, QStringLiteral("Wardmere Test Title"));
    EXPECT_EQ(seenText, QStringLiteral("Delete it?"));
  }

  // Each kind of box shows its own icon.
  struct Kind {
    void (TMessageBoxes::*show)(const QString&);
    QMessageBox::Icon icon;
  };
  for (const Kind k : {Kind{&TMessageBoxes::Warning, QMessageBox::Warning},
                       Kind{&TMessageBoxes::Information, QMessageBox::Information},
                       Kind{&TMessageBoxes::Error, QMessageBox::Critical}}) {
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QString seenText;
    Qt::TextFormat seenFormat = Qt::AutoText;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seenIcon = box->icon();
      seenText = box->text();
      seenFormat = box->textFormat();
      box->button(QMessageBox::Ok)->click();
    });
    // A text that came from a server (an error, a path) is shown as it is, not read as markup.
    (boxes.*k.show)(QStringLiteral("<b>key</b> &amp; C:\\keys\\a.bak"));
    EXPECT_EQ(seenIcon, k.icon);
    EXPECT_EQ(seenText, QStringLiteral("<b>key</b> &amp; C:\\keys\\a.bak"));
    EXPECT_EQ(seenFormat, Qt::PlainText);
  }
}

// Tab goes through the widgets in this order.
void SetTabChain(const QList<QWidget*>& chain) {
  for (qsizetype i = 0; i + 1 < chain.size(); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
}

TEST(ShownText, DropsMnemonicMarkersAndKeepsDoubledAmpersands) {
  const struct {
    const char* caption;
    const char* shown;
    QChar mnemonic;
  } cases[] = {
      {"&Connect!", "Connect!", QLatin1Char('C')},
      {"Save &As...", "Save As...", QLatin1Char('A')},
      {"Tom && &Jerry", "Tom & Jerry", QLatin1Char('J')},
      {"R&&D", "R&D", QChar()},
      {"...", "...", QChar()},
      {"trailing&", "trailing", QChar()},
      {"", "", QChar()},
      {"e&xpert", "expert", QLatin1Char('X')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(ShownText(QString::fromUtf8(c.caption)), QString::fromUtf8(c.shown));
    EXPECT_EQ(MnemonicOf(QString::fromUtf8(c.caption)), c.mnemonic);
  }
}

// The letters of controls shown together clash; those of different pages of one stack, or of a hidden
// control, do not.
TEST(KeyboardPath, ReportsMnemonicsSharedByControlsShownTogether) {
  QDialog dlg;
  auto* lay = new QVBoxLayout(&dlg);
  auto* tabs = new QTabWidget(&dlg);
  lay->addWidget(tabs);
  auto* first = new QWidget();
  auto* second = new QWidget();
  tabs->addTab(first, QStringLiteral("&General"));
  tabs->addTab(second, QStringLiteral("&Security"));
  auto* onFirst = new QCheckBox(QStringLiteral("&Upload"), first);
  onFirst->setObjectName(QStringLiteral("onFirst"));
  new QCheckBox(QStringLiteral("&Upload"), second);  // another page: allowed
  auto* label = new QLabel(QStringLiteral("&Name:"), &dlg);
  label->setBuddy(new QLineEdit(&dlg));
  new QLabel(QStringLiteral("&Note without buddy"), &dlg);  // answers no key
  auto* hidden = new QPushButton(QStringLiteral("&Name"), &dlg);
  hidden->hide();
  auto* clash = new QPushButton(QStringLiteral("&General"), &dlg);
  clash->setObjectName(QStringLiteral("clash"));
  auto* onSecond = new QPushButton(QStringLiteral("&Never"), second);
  onSecond->setObjectName(QStringLiteral("onSecond"));
  new QPushButton(QStringLiteral("Tom && Jerry"), &dlg);  // no mnemonic at all

  const QStringList faults = ward::gui::testing::DuplicateMnemonics(&dlg);
  ASSERT_EQ(faults.size(), 2) << faults.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(faults[0].startsWith(QStringLiteral("Alt+G:")));
  EXPECT_TRUE(faults[0].contains(QStringLiteral("clash \"General\"")));
  EXPECT_TRUE(faults[1].startsWith(QStringLiteral("Alt+N:")));
  EXPECT_TRUE(faults[1].contains(QStringLiteral("onSecond \"Never\"")));
}

// Tab must go along the rows, then down; a group box is one block, walked inside on its own.
TEST(KeyboardPath, ReportsTabStepsAgainstTheScreen) {
  QDialog dlg;
  auto* grid = new QGridLayout(&dlg);
  const auto edit = [&dlg](const char* name) {
    auto* e = new QLineEdit(&dlg);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  QLineEdit* topLeft = edit("topLeft");
  QLineEdit* topRight = edit("topRight");
  QLineEdit* below = edit("below");
  grid->addWidget(topLeft, 0, 0);
  grid->addWidget(topRight, 0, 1);
  grid->addWidget(below, 1, 0);
  // A box beside a taller box: its two rows come before the right box, whose top row is above them.
  auto* leftBox = new QGroupBox(QStringLiteral("Left"), &dlg);
  auto* leftLay = new QVBoxLayout(leftBox);
  auto* inLeft1 = new QLineEdit(leftBox);
  auto* inLeft2 = new QLineEdit(leftBox);
  inLeft2->setObjectName(QStringLiteral("inLeft2"));
  leftLay->addWidget(inLeft1);
  leftLay->addWidget(inLeft2);
  auto* rightBox = new QGroupBox(QStringLiteral("Right"), &dlg);
  auto* rightLay = new QVBoxLayout(rightBox);
  auto* inRight = new QLineEdit(rightBox);
  inRight->setObjectName(QStringLiteral("inRight"));
  rightLay->addWidget(inRight);
  grid->addWidget(leftBox, 2, 0);
  grid->addWidget(rightBox, 2, 1);
  auto* disabled = edit("disabled");
  disabled->setEnabled(false);
  grid->addWidget(disabled, 3, 0);  // passed over by Tab
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

  SetTabChain({topLeft, topRight, below, inLeft1, inLeft2, inRight, disabled});
  EXPECT_TRUE(ward::gui::testing::TabOrderFaults(&dlg).isEmpty())
      << ward::gui::testing::TabOrderFaults(&dlg).join('\n').toStdString();
  EXPECT_EQ(ward::gui::testing::TabStops(&dlg).size(), 6);

  SetTabChain({topRight, topLeft, below, inLeft1, inRight, inLeft2});
  const QStringList faults = ward::gui::testing::TabOrderFaults(&dlg);
  // Tab goes round, so the walk is read from the top left stop: the step back out of the right box,
  // and the step from the boxes up to the top right (its place in the round) are against the screen;
  // the step into the right box goes along the row of the boxes.
  ASSERT_EQ(faults.size(), 2) << faults.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(faults[0].startsWith(QStringLiteral("QLineEdit inRight")));
  EXPECT_TRUE(faults[0].contains(QStringLiteral("followed by QLineEdit inLeft2")));
  EXPECT_TRUE(faults[1].startsWith(QStringLiteral("QLineEdit inLeft2")));
  EXPECT_TRUE(faults[1].contains(QStringLiteral("followed by QLineEdit topRight")));
}
