#pragma once
// The accessibility rule every window keeps: each input control is announced by a name of its own. The
// check asks the accessibility tree (what a screen reader hears), not only QWidget::accessibleName(): a
// control without a label buddy is otherwise announced by its group box's title, or by what it holds.
#include <QString>
#include <QStringList>

class QWidget;

namespace ward::gui::testing {

// One line per input control of window (itself included, hidden ones too) whose accessible name is
// empty, is the title of a group box around it, or is its own current text; empty when all is well.
// Parts of compound controls (a spin box's edit, a combo box's list, a view's header) are left out, and
// so are the controls of the other windows window owns (its dialogs): each window is checked on its own.
QStringList UnnamedInputControls(QWidget* window);

}  // namespace ward::gui::testing
