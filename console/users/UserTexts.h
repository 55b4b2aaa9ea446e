#pragma once
// The text forms of the user dialog: the per-user address lists, the folder and key counters, the
// console's trimming of typed texts and the date-time values of the user database.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <string>

namespace ward::console {

// List items joined with ","; an item holding a blank, a comma or a double quote is written inside
// double quotes with each inner double quote doubled.
std::string EncodeAddressList(const QStringList& items);
// The reverse. A text that does not split cleanly (an unclosed quote, text after a closing quote) is
// read as well as it splits: an unclosed quoted item runs to the end of the text. Empty items are
// dropped.
QStringList DecodeAddressList(const std::string& text);

// "NONE", "1 FOLDER", "2 FOLDERS" (singular "FOLDER" or "KEY").
QString CounterText(int count, const QString& singular);

// The text without leading and trailing blanks and control characters.
QString TrimBlanks(const QString& text);

// Days since 30 December 1899 (local time), the time of day as the fraction, and back.
QDateTime DaysToDateTime(double days);
double DateTimeToDays(const QDateTime& when);

}  // namespace ward::console
