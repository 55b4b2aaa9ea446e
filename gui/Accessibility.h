#pragma once
// What the windowed programs tell assistive technology.
#include <QChar>
#include <QString>

class QWidget;

namespace ward::gui {

// Makes combo boxes announce their own name (their accessible name, else their label buddy's text)
// instead of their current text, as Qt does on Linux; their text stays available as their value.
// Call once after the QApplication exists; calling again does nothing.
void InstallAccessibleNames();

// Gives every label buddy under root that has no accessible name its label's text (mnemonic markers
// removed). Item views need this: unlike other controls, Qt does not name them after their label.
void NameBuddiesByTheirLabels(QWidget* root);

// Names the clear button of every line edit under root that shows one ("Clear" and the edit's name):
// to a screen reader it is a button of its own, and Qt leaves it unnamed.
void NameClearButtons(QWidget* root);

// A caption as it is shown: a single "&" marks the mnemonic and is not shown, "&&" shows one "&".
QString ShownText(const QString& caption);

// The mnemonic letter of a caption, upper case; a null QChar when it has none.
QChar MnemonicOf(const QString& caption);

}  // namespace ward::gui
