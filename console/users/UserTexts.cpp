/*
 * Converts the user dialog's values to and from the forms kept in the user database:
 * comma-separated address lists with quoting, upper-case folder and key counters, trimming of
 * typed text, and date-times as fractional day counts. Encoding and decoding work in pairs.
 */
#include "console/users/UserTexts.h"

#include <algorithm>
#include <cmath>

namespace ward::console {
namespace {

bool NeedsQuotes(const QString& item) {
  for (QChar c : item) {
    if (c == u' ' || c == u',' || c == u'"') return true;
  }
  return false;
}

QDateTime Epoch() {
  // Day 0 of the day count is midnight on 30 December 1899.
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

constexpr double kMsPerDay = 86400000.0;

}  // namespace

std::string EncodeAddressList(const QStringList& items) {
  QString out;
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (i > 0) out += u',';
    const QString& item = items[i];
    if (NeedsQuotes(item)) {
      QString doubled = item;
      doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
      // For example, x"y becomes "x""y", and a b becomes "a b".
      out += u'"' + doubled + u'"';
    } else {
      out += item;
    }
  }
  return out.toStdString();
}

QStringList DecodeAddressList(const std::string& text) {
  const QString s = QString::fromStdString(text);
  QStringList items;
  QString item;
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n) {
    item.clear();
    // A quoted item may contain commas: "a,b",c decodes to the two items a,b and c.
    if (s[i] == u'"') {
      ++i;
      while (i < n) {
        if (s[i] == u'"') {
          if (i + 1 < n && s[i + 1] == u'"') {
            item += u'"';
            i += 2;
            continue;
          }
          ++i;  // the closing quote
          break;
        }
        item += s[i++];
      }
    }
    // Unquoted text, or whatever follows a closing quote, up to the next comma.
    while (i < n && s[i] != u',') item += s[i++];
    if (i < n) ++i;  // the comma
    // Empty items are skipped, so a,,b gives two items.
    if (!item.isEmpty()) items << item;
  }
  return items;
}

QString CounterText(int count, const QString& singular) {
  if (count <= 0) return QStringLiteral("NONE");
  if (count == 1) return QStringLiteral("1 ") + singular;
  // For example, 3 with "KEY" gives "3 KEYS".
  return QString::number(count) + u' ' + singular + u'S';
}

QString TrimBlanks(const QString& text) {
  qsizetype b = 0, e = text.size();
  while (b < e && text[b].unicode() <= u' ') ++b;
  while (e > b && text[e - 1].unicode() <= u' ') --e;
  return text.mid(b, e - b);
}

// Wall-clock days, as the server counts them: whole days by the calendar, the time of day as the fraction.
QDateTime DaysToDateTime(double days) {
  // A value that is not finite, or more than 3,000,000 days from day 0, gives day 0 itself.
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return Epoch();
  // floor keeps the fraction positive for negative days: -1.25 gives whole -2 and fraction 0.75,
  // that is 18:00 on 28 December 1899.
  const double whole = std::floor(days);
  const qint64 ms = std::llround((days - whole) * kMsPerDay);
  // The time is capped at one millisecond before midnight, so rounding a fraction close to 1
  // cannot carry into the next day.
  return QDateTime(Epoch().date().addDays(static_cast<qint64>(whole)), QTime(0, 0))
      .addMSecs(std::min<qint64>(ms, static_cast<qint64>(kMsPerDay) - 1));
}

double DateTimeToDays(const QDateTime& when) {
  // For example, 31 December 1899 at 12:00 gives 1 + 43,200,000 / 86,400,000 = 1.5.
  return static_cast<double>(Epoch().date().daysTo(when.date())) +
         static_cast<double>(when.time().msecsSinceStartOfDay()) / kMsPerDay;
}

}  // namespace ward::console
