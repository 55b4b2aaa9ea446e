#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "gui/Application.h"
#include "gui/Messages.h"
#include "gui/NoticeForm.h"
#include "gui/RichText.h"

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
