/*
 * Builds the notifier window on the shared notice form: the fixed heading text, a rich-text label
 * showing the ports read from the folder, and a button that closes the window. The member
 * initialisers read the ports and compare them with their defaults, so PortsChanged is known
 * before the caller decides whether to show the form. changed_ relies on ports_ being filled
 * first, which holds because ports_ is declared before changed_.
 */
#include "portnote/UPortNote.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/RichText.h"

namespace ward::portnote {
namespace {

// The sentence texts are HTML-escaped before they go into the heading block, while the
// "<b>Wait!</b>" prefix is added after escaping and so stays markup.
QString FixedNotice() {
  return gui::HeadingBlock(
      QStringLiteral("Wardmere Port Changed!"),
      {QStringLiteral("<b>Wait!</b>") +
           QStringLiteral(
               " By default a SSH/SFTP server should bind to TCP port 22. Furthermore Wardmere also "
               "needs to bind to a management port to be remotely managed through its Management "
               "Console (default management port is 44380 TCP).")
               .toHtmlEscaped(),
       QStringLiteral("Either port 22 or port 44380 (or both) were busy on your system, thus Wardmere had to "
                      "find an alternative available port.")
           .toHtmlEscaped()});
}

}  // namespace

TPortNoteForm::TPortNoteForm(const std::filesystem::path& dir, QWidget* parent)
    : TNoticeForm(QStringLiteral("WARNING!!!"), FixedNotice(), QStringLiteral("&Understood!"), true, parent),
      ports_(ReadPortFiles(dir)),
      changed_(portnote::PortsChanged(ports_)) {
  lbNote = new QLabel(this);
  lbNote->setObjectName(QStringLiteral("lbNote"));
  lbNote->setTextFormat(Qt::RichText);
  lbNote->setWordWrap(true);
  lbNote->setText(NoteText(ports_));
  ContentLayout()->addWidget(lbNote);
  Button()->setObjectName(QStringLiteral("AdvGlowButton2"));
  connect(Button(), &QPushButton::clicked, this, &TPortNoteForm::AdvGlowButton2Click);
  FixSize(470);
}

void TPortNoteForm::AdvGlowButton2Click() {
  close();
}

}  // namespace ward::portnote
