#pragma once
// The keyboard path every window keeps: no two controls shown together answer the same Alt+letter, and
// Tab walks the controls in the order they stand on screen.
#include <QStringList>

class QWidget;

namespace ward::gui::testing {

// One line per mnemonic letter that more than one control of window answers while they are shown
// together: buttons, check boxes, radio buttons, labels with a buddy, group box titles and tab captions.
// Controls on different pages of one QStackedWidget (a QTabWidget's pages too) are never shown together
// and may share a letter; explicitly hidden controls and the other windows window owns are left out.
// Empty when all is well.
QStringList DuplicateMnemonics(QWidget* window);

// The widgets Tab reaches under root, in the order Tab reaches them: focusable by Tab, visible with
// their window and enabled, as Qt's own focus walk chooses them.
QList<QWidget*> TabStops(QWidget* root);

// One line per step of root's tab chain that goes back against the screen: the next stop must stand on
// the same row and further right, or lower. Tab goes round, so the walk is read from the stop that stands
// highest (then leftmost) to the one before it. A group box counts as one block: the stops inside it are
// compared among themselves, and with the stops outside by the box's place. Two stops are on the same
// row when the vertical middle of either lies within the other's height. Empty when all is well.
QStringList TabOrderFaults(QWidget* root);

}  // namespace ward::gui::testing
