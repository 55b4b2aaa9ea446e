#pragma once
// A message sink for tests: records every message and answers confirmations from a queue. A confirmation
// with no queued answer fails the running test and answers No.
#include <QString>
#include <deque>
#include <vector>

#include "gui/Messages.h"

namespace ward::gui::testing {

enum class TMessageKind { Warning, Information, Error, Confirm };

struct TShownMessage {
  TMessageKind kind;
  QString text;
};

class RecordingMessages : public IMessages {
 public:
  void Warning(const QString& text) override { shown.push_back({TMessageKind::Warning, text}); }
  void Information(const QString& text) override { shown.push_back({TMessageKind::Information, text}); }
  void Error(const QString& text) override { shown.push_back({TMessageKind::Error, text}); }
  bool Confirm(const QString& text) override;

  void QueueAnswer(bool yes) { answers.push_back(yes); }

  std::vector<TShownMessage> shown;
  std::deque<bool> answers;
};

}  // namespace ward::gui::testing
