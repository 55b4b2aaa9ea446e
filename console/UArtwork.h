#pragma once
// The console's pictures, drawn in code so that no artwork file has to be shipped or converted.
#include <QIcon>
#include <QPixmap>

namespace ward::console {

enum class TArt {
  // The remote browser's four row pictures.
  Drive,
  ParentFolder,
  Folder,
  File,
  // Ribbon buttons.
  Connect,
  Disconnect,
  Contents,
  About,
  CheckUpdates,
  UserAdd,
  UserEdit,
  UserDelete,
  SaveAs,
  Exit,
};

// The picture at the given edge length in pixels.
QPixmap ArtPixmap(TArt art, int size);
QIcon ArtIcon(TArt art);

// The allowed/denied pair of the grids that show permission flags (users, virtual folders): a green tick
// and a red cross. size is in device-independent pixels; the picture is drawn at size * dpr device pixels
// so it stays sharp on high-density screens.
QPixmap AllowedPixmap(int size = 16, qreal dpr = 1.0);
QPixmap DeniedPixmap(int size = 16, qreal dpr = 1.0);

// The state indicator of the status bar: off, yellow, green.
enum class TIndicator { Off, Yellow, Green };
QPixmap IndicatorPixmap(TIndicator state, int size);

}  // namespace ward::console
