#pragma once
// The notifier's only window.
#include <filesystem>

#include "gui/NoticeForm.h"
#include "portnote/PortNote.h"

class QLabel;

namespace ward::portnote {

class TPortNoteForm : public gui::TNoticeForm {
  Q_OBJECT

 public:
  // Reads the port files of dir and fills the note (FormCreate).
  explicit TPortNoteForm(const std::filesystem::path& dir, QWidget* parent = nullptr);

  // False when both ports are their defaults: the window is then not shown at all.
  bool PortsChanged() const { return changed_; }
  const TPortValues& Ports() const { return ports_; }

  QLabel* lbNote;

 private slots:
  void AdvGlowButton2Click();

 private:
  TPortValues ports_;
  bool changed_;
};

}  // namespace ward::portnote
