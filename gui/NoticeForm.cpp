/*
 * Builds a fixed-border, always-on-top dialog with the product picture on the left, a rich-text
 * notice with an extra content layout under it, and a white button bar below a sunken line.
 * Callers add controls to ContentLayout(), then call FixSize(), then ShowCentred(); centring uses
 * the current frame size, so the size should be fixed first. Closing goes through two gates,
 * closeEvent and reject. Both let a close through only when the window was built with a close box,
 * or when CloseByProgram() has set closing_.
 */
#include "gui/NoticeForm.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/Application.h"

namespace ward::gui {

TNoticeForm::TNoticeForm(const QString& caption, const QString& noticeHtml, const QString& buttonText,
                         bool closeBox, QWidget* parent)
    : QDialog(parent), closeBox_(closeBox) {
  // CustomizeWindowHint with only the title hint drops the default title-bar buttons; the system
  // menu and close button are added back only when closeBox is true.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint;
  if (closeBox) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  setWindowFlags(flags);
  setWindowTitle(caption);
  setFont(QFont(QStringLiteral("Tahoma"), 8));

  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("imgProduct"));
  picture_->setPixmap(ProductPicture());
  picture_->setFixedSize(64, 64);

  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("lbNotice"));
  // The notice is always read as markup, so any plain parts must already be escaped by the caller.
  notice_->setTextFormat(Qt::RichText);
  notice_->setWordWrap(true);
  notice_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  notice_->setText(noticeHtml);

  content_ = new QVBoxLayout;
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(4);

  auto* textColumn = new QVBoxLayout;
  textColumn->setSpacing(6);
  textColumn->addWidget(notice_);
  textColumn->addLayout(content_);
  textColumn->addStretch(1);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(8, 8, 10, 4);
  top->setSpacing(10);
  top->addWidget(picture_, 0, Qt::AlignTop);
  top->addLayout(textColumn, 1);

  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("pnlBottom"));
  // Auto fill with a white Window colour is what paints the bar white; without it the palette
  // change would not show.
  bar->setAutoFillBackground(true);
  QPalette pal = bar->palette();
  pal.setColor(QPalette::Window, Qt::white);
  bar->setPalette(pal);
  bar->setFrameShape(QFrame::NoFrame);

  button_ = new QPushButton(buttonText, bar);
  // Default and auto-default make Enter press this button from anywhere in the dialog.
  button_->setDefault(true);
  button_->setAutoDefault(true);
  button_->setMinimumWidth(100);

  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(8, 5, 10, 5);
  barLayout->addStretch(1);
  barLayout->addWidget(button_);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addLayout(top, 1);
  root->addWidget(line);
  root->addWidget(bar);

  button_->setFocus();
}

void TNoticeForm::FixSize(int width, int height) {
  // A height of zero or below asks the root layout for its height at this width, so a word-wrapped
  // notice gets the lines it needs.
  if (height <= 0) height = layout()->totalHeightForWidth(width);
  // Without this, the layout's default constraint would keep imposing its own minimum size over
  // the fixed size set next.
  layout()->setSizeConstraint(QLayout::SetNoConstraint);
  setFixedSize(width, height);
}

void TNoticeForm::ShowCentred() {
  CentreOnScreen(this);
  show();
  raise();
  activateWindow();
}

void TNoticeForm::CloseByProgram() {
  // closing_ is set before accept() so that closeEvent and reject let this close pass even without
  // a close box.
  closing_ = true;
  accept();
}

// Ignoring the event keeps the window open when the window manager asks to close it.
void TNoticeForm::closeEvent(QCloseEvent* event) {
  if (closeBox_ || closing_)
    QDialog::closeEvent(event);
  else
    event->ignore();
}

// Escape ends up here; with no close box and no program close, it does nothing, so the dialog
// stays.
void TNoticeForm::reject() {
  if (closeBox_ || closing_) QDialog::reject();
}

}  // namespace ward::gui
