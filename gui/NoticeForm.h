#pragma once
// The frame of the one-window programs: the product picture at the top left, a rich-text notice beside
// it with room for more controls under it, and a white bar at the bottom holding the default button.
// The window has a fixed dialog border and stays above all other windows.
#include <QDialog>
#include <QString>

class QCloseEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ward::gui {

class TNoticeForm : public QDialog {
  Q_OBJECT

 public:
  // closeBox false: no title-bar buttons, and neither the window manager nor Escape can close the
  // window; only CloseByProgram() does.
  TNoticeForm(const QString& caption, const QString& noticeHtml, const QString& buttonText, bool closeBox,
              QWidget* parent = nullptr);

  QLabel* Picture() const { return picture_; }
  QLabel* Notice() const { return notice_; }
  QPushButton* Button() const { return button_; }
  // Controls added here appear under the notice, in the text column.
  QVBoxLayout* ContentLayout() const { return content_; }

  // Fixes the window size. A height of 0 takes the height the content needs at that width.
  void FixSize(int width, int height = 0);
  // Centres the window on its screen and shows it.
  void ShowCentred();
  // Closes the window even when it has no close box.
  void CloseByProgram();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  bool closeBox_;
  bool closing_ = false;
  QLabel* picture_;
  QLabel* notice_;
  QVBoxLayout* content_;
  QPushButton* button_;
};

}  // namespace ward::gui
