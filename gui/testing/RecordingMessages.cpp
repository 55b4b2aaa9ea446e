/*
 * Confirm records the question, then answers it from the front of the queue.
 */
#include "gui/testing/RecordingMessages.h"

#include <gtest/gtest.h>

namespace ward::gui::testing {

bool RecordingMessages::Confirm(const QString& text) {
  // The text is recorded before the queue is checked, so an unexpected confirmation still appears
  // in shown.
  shown.push_back({TMessageKind::Confirm, text});
  if (answers.empty()) {
    ADD_FAILURE() << "unexpected confirmation: " << text.toStdString();
    return false;
  }
  const bool yes = answers.front();
  answers.pop_front();
  return yes;
}

}  // namespace ward::gui::testing
