/*
 * Draws the user-status pictures with QPainter on a 32-unit grid scaled to each pixmap size, and
 * packs them into one QIcon at 16, 24, 32, 48 and 64 pixels so Qt can pick the size closest to
 * what it needs. Enabled and Disabled combine a person figure with a small tick or cross badge at
 * the lower right. Allowed and Denied draw only a large tick or cross.
 */
#include "console/users/UserArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ward::console {
namespace {

const QColor kInk(0x2b, 0x3a, 0x55);
const QColor kGreen(0x2e, 0x9a, 0x4a);
const QColor kRed(0xc8, 0x3a, 0x32);
const QColor kGrey(0x9a, 0xa3, 0xb0);

// Drawn on a 32 x 32 grid and scaled.
void DrawTick(QPainter& p, const QColor& c, const QRectF& r) {
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(c);
  p.drawEllipse(r);
  // The stroke is a sixth of the circle's width: 2.5 units for the 15-unit badge.
  p.setPen(QPen(Qt::white, r.width() / 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const qreal x = r.x(), y = r.y(), w = r.width();
  QPainterPath tick;
  tick.moveTo(x + w * 0.27, y + w * 0.52);
  tick.lineTo(x + w * 0.44, y + w * 0.69);
  tick.lineTo(x + w * 0.74, y + w * 0.33);
  // With no brush the tick path is only stroked, not filled.
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
}

void DrawCross(QPainter& p, const QColor& c, const QRectF& r) {
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(c);
  p.drawEllipse(r);
  p.setPen(QPen(Qt::white, r.width() / 6, Qt::SolidLine, Qt::RoundCap));
  const qreal x = r.x(), y = r.y(), w = r.width();
  p.drawLine(QPointF(x + w * 0.32, y + w * 0.32), QPointF(x + w * 0.68, y + w * 0.68));
  p.drawLine(QPointF(x + w * 0.68, y + w * 0.32), QPointF(x + w * 0.32, y + w * 0.68));
}

void DrawPerson(QPainter& p, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QRectF(7, 2, 12, 12));
  QPainterPath body;
  body.moveTo(2, 29);
  // The curve bulges upward from the left to the right foot, and closeSubpath joins the feet along
  // the bottom.
  body.cubicTo(2, 16, 24, 16, 24, 29);
  body.closeSubpath();
  p.drawPath(body);
}

QPixmap Draw(TUserArt art, int size) {
  QPixmap pm(size, size);
  // A transparent fill leaves only the drawn shapes visible.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // At size 16 the scale is 0.5, so the 32-unit drawing fills the pixmap.
  p.scale(size / 32.0, size / 32.0);
  switch (art) {
    case TUserArt::Enabled:
      DrawPerson(p, kInk);
      DrawTick(p, kGreen, QRectF(16, 16, 15, 15));
      break;
    case TUserArt::Disabled:
      DrawPerson(p, kGrey);
      DrawCross(p, kRed, QRectF(16, 16, 15, 15));
      break;
    case TUserArt::Allowed:
      DrawTick(p, kGreen, QRectF(3, 3, 26, 26));
      break;
    case TUserArt::Denied:
      DrawCross(p, kRed, QRectF(3, 3, 26, 26));
      break;
  }
  return pm;
}

}  // namespace

QIcon UserArtIcon(TUserArt art) {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(Draw(art, size));
  return icon;
}

}  // namespace ward::console
