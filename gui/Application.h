#pragma once
// Program-wide pieces of the windowed programs.
#include <QPixmap>
#include <QString>

class QWidget;

namespace ward::gui {

// The application title: the caption of the program's message boxes. Kept apart from Qt's display name,
// which some platforms append to every window caption.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// The 64 x 64 product picture shown at the top left of the one-window programs and the about box.
QPixmap ProductPicture();

// Moves a window of fixed size to the centre of its screen's available area.
void CentreOnScreen(QWidget* window);

// When WARDMERE_GRAB_WINDOW names a file, saves a picture of the window there shortly after it is shown
// and ends the program. Used to render screenshots for the documentation under a virtual display.
void GrabWindowIfAsked(QWidget* window);

}  // namespace ward::gui
