/*
 * Draws every console picture with QPainter on a 32-unit grid, so one drawing serves any size.
 * ArtPixmap scales the painter to the asked edge length before Paint dispatches on the picture
 * kind to inline code or to the folder, person, badge and plug helpers. ArtIcon bundles four sizes
 * of the same drawing. The allowed and denied pictures are taken from the users grid's icons,
 * while the status indicator is drawn directly in pixels with a radial gradient.
 */
#include "console/UArtwork.h"

#include <QPainter>
#include <QPainterPath>

#include "console/users/UserArt.h"

namespace ward::console {
namespace {

// The shared palette: ink for outlines and strokes, paper for sheet interiors, the rest for fills
// and status colours.
const QColor kInk(0x2b, 0x3a, 0x55);
const QColor kBlue(0x2f, 0x6f, 0xc0);
const QColor kGreen(0x2e, 0x9a, 0x4a);
const QColor kRed(0xc8, 0x3a, 0x32);
const QColor kGold(0xe8, 0xb8, 0x3a);
const QColor kPaper(0xfb, 0xfb, 0xf6);

// Everything is drawn on a 32 x 32 grid and scaled.
void DrawFolder(QPainter& p, const QColor& body) {
  // The tab (y 7 to 13) is drawn first in a darker shade and the body (y 10 to 27) over it, so
  // only its top 3 units stay visible above the body.
  p.setPen(QPen(body.darker(150), 1.2));
  p.setBrush(body.darker(115));
  p.drawRoundedRect(QRectF(3, 7, 12, 6), 1.5, 1.5);
  p.setBrush(body);
  p.drawRoundedRect(QRectF(3, 10, 26, 17), 2, 2);
}

// A head circle spanning 9 to 21 across, and shoulders as a cubic curve from (4,29) to (26,29)
// bulging upward, closed along the bottom edge.
void DrawPerson(QPainter& p, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QRectF(9, 3, 12, 12));
  QPainterPath body;
  body.moveTo(4, 29);
  body.cubicTo(4, 17, 26, 17, 26, 29);
  body.closeSubpath();
  p.drawPath(body);
}

// A circle in the lower-right corner centred on (24,24); "+" draws both bars, "-" only the
// horizontal one, and any other sign a rising diagonal stroke.
void DrawBadge(QPainter& p, const QColor& c, const QString& sign) {
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(c);
  p.drawEllipse(QRectF(17, 17, 14, 14));
  p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
  if (sign == QLatin1String("+")) {
    p.drawLine(QPointF(24, 20), QPointF(24, 28));
    p.drawLine(QPointF(20, 24), QPointF(28, 24));
  } else if (sign == QLatin1String("-")) {
    p.drawLine(QPointF(20, 24), QPointF(28, 24));
  } else {
    p.drawLine(QPointF(20.5, 27.5), QPointF(27.5, 20.5));
  }
}

// With apart, a 3.5-unit gap opens between the halves: the socket keeps its left edge and narrows
// to 5.25, the plug moves right to start at 18.75, and the pins stretch across the gap. The
// server's lamp turns red.
void DrawPlug(QPainter& p, const QColor& c, bool apart) {
  p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
  const qreal gap = apart ? 3.5 : 0;
  // Left half: the cable and the socket.
  p.drawLine(QPointF(2, 22), QPointF(8, 22));
  p.setBrush(c);
  p.drawRoundedRect(QRectF(8, 15, 7 - gap / 2, 14), 2, 2);
  // Right half: the plug with its pins.
  p.drawRoundedRect(QRectF(17 + gap / 2, 15, 7, 14), 2, 2);
  p.drawLine(QPointF(24 + gap / 2, 22), QPointF(30, 22));
  p.drawLine(QPointF(15 - gap / 2, 19), QPointF(17 + gap / 2, 19));
  p.drawLine(QPointF(15 - gap / 2, 25), QPointF(17 + gap / 2, 25));
  // The server above.
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(QColor(0xdf, 0xe6, 0xf0));
  p.drawRoundedRect(QRectF(8, 2, 16, 10), 1.5, 1.5);
  p.setBrush(apart ? kRed : kGreen);
  p.drawEllipse(QRectF(19, 5, 3.5, 3.5));
}

// Each case sets its own pen and brush first, because the helpers leave theirs on the painter.
void Paint(QPainter& p, TArt art) {
  p.setRenderHint(QPainter::Antialiasing);
  switch (art) {
    case TArt::Drive: {
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(QColor(0xc9, 0xd1, 0xdc));
      p.drawRoundedRect(QRectF(2, 10, 28, 14), 3, 3);
      p.setBrush(QColor(0x9a, 0xa6, 0xb6));
      p.drawRect(QRectF(5, 19, 16, 2));
      p.setBrush(kGreen);
      p.drawEllipse(QRectF(24, 17, 4, 4));
      break;
    }
    case TArt::ParentFolder: {
      DrawFolder(p, kGold);
      // An L-shaped arrow rising from (21,24) to (21,16) and turning left to (11,16); the two
      // short strokes form its head pointing left.
      p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      QPainterPath arrow;
      arrow.moveTo(21, 24);
      arrow.lineTo(21, 16);
      arrow.lineTo(11, 16);
      p.drawPath(arrow);
      p.drawLine(QPointF(11, 16), QPointF(15, 12.5));
      p.drawLine(QPointF(11, 16), QPointF(15, 19.5));
      break;
    }
    case TArt::Folder:
      DrawFolder(p, kGold);
      break;
    case TArt::File: {
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(kPaper);
      QPainterPath sheet;
      sheet.moveTo(7, 2);
      sheet.lineTo(19, 2);
      sheet.lineTo(26, 9);
      sheet.lineTo(26, 30);
      sheet.lineTo(7, 30);
      sheet.closeSubpath();
      p.drawPath(sheet);
      p.drawLine(QPointF(19, 2), QPointF(19, 9));
      p.drawLine(QPointF(19, 9), QPointF(26, 9));
      p.setPen(QPen(QColor(0x9a, 0xa6, 0xb6), 1.4));
      // Text lines at y 14, 18, 22 and 26.
      for (int y = 14; y <= 26; y += 4) p.drawLine(QPointF(10, y), QPointF(23, y));
      break;
    }
    case TArt::Connect:
      DrawPlug(p, kGreen, false);
      break;
    case TArt::Disconnect:
      DrawPlug(p, kRed, true);
      break;
    case TArt::Contents: {
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(kBlue);
      p.drawRoundedRect(QRectF(5, 3, 22, 26), 2, 2);
      p.setBrush(kPaper);
      p.drawRect(QRectF(9, 7, 14, 18));
      p.setPen(QPen(kBlue, 1.4));
      // Three lines, at y 11, 15 and 19.
      for (int y = 11; y <= 21; y += 4) p.drawLine(QPointF(11, y), QPointF(21, y));
      break;
    }
    case TArt::About: {
      p.setPen(Qt::NoPen);
      p.setBrush(kBlue);
      p.drawEllipse(QRectF(2, 2, 28, 28));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(14, 7, 4, 4));
      p.drawRoundedRect(QRectF(14, 13, 4, 12), 1.5, 1.5);
      break;
    }
    case TArt::CheckUpdates: {
      p.setPen(QPen(kGreen, 3, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // Angles are in sixteenths of a degree: the arc starts at 30 degrees and sweeps 280, leaving
      // an 80-degree opening at the upper right, where the arrowhead triangle sits.
      p.drawArc(QRectF(5, 5, 22, 22), 30 * 16, 280 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(kGreen);
      QPolygonF head;
      head << QPointF(21, 3) << QPointF(30, 9) << QPointF(20, 13);
      p.drawPolygon(head);
      break;
    }
    case TArt::UserAdd:
      DrawPerson(p, kBlue);
      DrawBadge(p, kGreen, QStringLiteral("+"));
      break;
    case TArt::UserEdit:
      DrawPerson(p, kBlue);
      DrawBadge(p, kGold.darker(120), QStringLiteral("/"));
      break;
    case TArt::UserDelete:
      DrawPerson(p, kBlue);
      DrawBadge(p, kRed, QStringLiteral("-"));
      break;
    case TArt::SaveAs: {
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(kBlue);
      p.drawRoundedRect(QRectF(3, 3, 26, 26), 2, 2);
      p.setBrush(kPaper);
      p.drawRect(QRectF(8, 3, 16, 10));
      p.setBrush(QColor(0xdf, 0xe6, 0xf0));
      p.drawRect(QRectF(8, 18, 16, 11));
      break;
    }
    case TArt::Exit: {
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(QColor(0xdf, 0xe6, 0xf0));
      p.drawRect(QRectF(4, 3, 14, 26));
      p.setPen(QPen(kRed, 2.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12, 16), QPointF(28, 16));
      p.drawLine(QPointF(28, 16), QPointF(23, 11));
      p.drawLine(QPointF(28, 16), QPointF(23, 21));
      break;
    }
  }
}

}  // namespace

// The pixmap is filled transparent first so the corners outside the drawing show the background.
// The scale maps the grid onto the pixels: size 24 gives 0.75, so a 32-unit rectangle covers 24
// pixels.
QPixmap ArtPixmap(TArt art, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.scale(size / 32.0, size / 32.0);
  Paint(p, art);
  return pm;
}

QIcon ArtIcon(TArt art) {
  QIcon icon;
  // Four sizes let QIcon pick the closest rendering for each place the icon is shown instead of
  // scaling one bitmap.
  for (int size : {16, 24, 32, 48}) icon.addPixmap(ArtPixmap(art, size));
  return icon;
}

// The folder grid shows the allowed/denied pair of the users grid: one drawing for both.
QPixmap AllowedPixmap(int size, qreal dpr) {
  return UserArtIcon(TUserArt::Allowed).pixmap(QSize(size, size), dpr);
}

QPixmap DeniedPixmap(int size, qreal dpr) {
  return UserArtIcon(TUserArt::Denied).pixmap(QSize(size, size), dpr);
}

// Drawn in pixels without the grid scaling. The highlight sits at 40% across and 35% down with a
// radius of 60% of size, lighter at its centre. The circle is inset by 1.5 so its 1-pixel outline
// stays inside: at size 16 it spans 1.5 to 14.5.
QPixmap IndicatorPixmap(TIndicator state, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c;
  switch (state) {
    case TIndicator::Off:
      c = QColor(0xa0, 0xa4, 0xaa);
      break;
    case TIndicator::Yellow:
      c = QColor(0xf2, 0xc2, 0x1b);
      break;
    case TIndicator::Green:
      c = QColor(0x2e, 0xb8, 0x4f);
      break;
  }
  QRadialGradient g(QPointF(size * 0.4, size * 0.35), size * 0.6);
  g.setColorAt(0, c.lighter(150));
  g.setColorAt(1, c);
  p.setPen(QPen(c.darker(160), 1));
  p.setBrush(g);
  p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
  return pm;
}

}  // namespace ward::console
