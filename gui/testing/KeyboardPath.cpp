#include "gui/testing/KeyboardPath.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QStackedWidget>
#include <QTabBar>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "gui/Accessibility.h"

namespace ward::gui::testing {
namespace {

QString Describe(const QWidget* w) {
  const QString name = w->objectName().isEmpty() ? QStringLiteral("(no object name)") : w->objectName();
  return QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), name);
}

// Shown with the window: nothing between the widget and the window is hidden, except the pages of a
// stack that are not the current one (they are shown in turn, with the rest of the window).
bool ShownWithWindow(const QWidget* w, const QWidget* window) {
  for (const QWidget* p = w; p && p != window; p = p->parentWidget()) {
    if (p->isHidden() && !qobject_cast<const QStackedWidget*>(p->parentWidget())) return false;
  }
  return true;
}

// The page of every stack the widget stands in.
using Pages = std::vector<std::pair<const QWidget*, const QWidget*>>;
Pages PagesOf(const QWidget* w, const QWidget* window) {
  Pages pages;
  for (const QWidget* p = w; p && p != window; p = p->parentWidget()) {
    if (qobject_cast<const QStackedWidget*>(p->parentWidget())) pages.emplace_back(p->parentWidget(), p);
  }
  return pages;
}

bool ShownTogether(const Pages& a, const Pages& b) {
  for (const auto& [stack, page] : a) {
    for (const auto& [otherStack, otherPage] : b) {
      if (stack == otherStack && page != otherPage) return false;
    }
  }
  return true;
}

struct Marked {
  QChar letter;
  QString what;
  Pages pages;
};

// The captions of w that carry a mnemonic.
void CollectMarked(QWidget* w, QWidget* window, std::vector<Marked>& out) {
  const auto add = [&](const QString& caption, const QString& what) {
    const QChar letter = MnemonicOf(caption);
    if (!letter.isNull())
      out.push_back({letter, QStringLiteral("%1 \"%2\"").arg(what, ShownText(caption)), PagesOf(w, window)});
  };
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
    add(b->text(), Describe(w));
  } else if (const auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->buddy() && l->textFormat() != Qt::RichText) add(l->text(), Describe(w));
  } else if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
    add(g->title(), Describe(w));
  } else if (const auto* t = qobject_cast<const QTabBar*>(w)) {
    for (int i = 0; i < t->count(); ++i) {
      if (t->isTabVisible(i)) add(t->tabText(i), QStringLiteral("%1 tab %2").arg(Describe(w)).arg(i));
    }
  }
}

// The outermost group box that holds w below ancestor, or w itself.
const QWidget* BlockOf(const QWidget* w, const QWidget* ancestor) {
  const QWidget* block = w;
  for (const QWidget* p = w->parentWidget(); p && p != ancestor; p = p->parentWidget()) {
    if (qobject_cast<const QGroupBox*>(p)) block = p;
  }
  return block;
}

const QWidget* CommonAncestor(const QWidget* a, const QWidget* b) {
  for (const QWidget* p = a->parentWidget(); p; p = p->parentWidget()) {
    if (p->isAncestorOf(b)) return p;
  }
  return nullptr;
}

QRect OnWindow(const QWidget* w) {
  return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

bool MiddleWithin(const QRect& a, const QRect& b) {
  const int middle = a.center().y();
  return middle >= b.top() && middle <= b.bottom();
}

// a stands before b on screen: on the same row and further left, or higher.
bool Before(const QRect& a, const QRect& b) {
  const bool sameRow = MiddleWithin(a, b) || MiddleWithin(b, a);
  return sameRow ? a.left() < b.left() : a.center().y() < b.center().y();
}

}  // namespace

QStringList DuplicateMnemonics(QWidget* window) {
  std::vector<Marked> marked;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    if (w->window() != window->window() || !ShownWithWindow(w, window)) continue;
    CollectMarked(w, window, marked);
  }
  QStringList faults;
  for (size_t i = 0; i < marked.size(); ++i) {
    for (size_t j = i + 1; j < marked.size(); ++j) {
      if (marked[i].letter == marked[j].letter && ShownTogether(marked[i].pages, marked[j].pages))
        faults << QStringLiteral("Alt+%1: %2 and %3").arg(marked[i].letter, marked[i].what, marked[j].what);
    }
  }
  faults.sort();
  return faults;
}

QList<QWidget*> TabStops(QWidget* root) {
  QList<QWidget*> stops;
  QWidget* top = root->window();
  for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
    if (!root->isAncestorOf(w) || w->window() != top) continue;
    // The rule of Qt's own Tab walk: a widget that hands its focus to another is passed over.
    if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy() || !w->isEnabled() ||
        !w->isVisibleTo(top))
      continue;
    stops << w;
  }
  return stops;
}

QStringList TabOrderFaults(QWidget* root) {
  QList<QWidget*> stops = TabStops(root);
  // Tab goes round: the walk is read from the stop that stands first on screen, wherever the chain
  // happens to begin.
  const auto first = std::min_element(stops.begin(), stops.end(), [](const QWidget* a, const QWidget* b) {
    return Before(OnWindow(a), OnWindow(b));
  });
  std::rotate(stops.begin(), first, stops.end());
  QStringList faults;
  for (qsizetype i = 0; i + 1 < stops.size(); ++i) {
    const QWidget* common = CommonAncestor(stops[i], stops[i + 1]);
    const QWidget* a = BlockOf(stops[i], common);
    const QWidget* b = BlockOf(stops[i + 1], common);
    const QRect ra = OnWindow(a);
    const QRect rb = OnWindow(b);
    if (Before(rb, ra))
      faults << QStringLiteral("%1 at (%2,%3) is followed by %4 at (%5,%6)")
                    .arg(Describe(stops[i]))
                    .arg(ra.left())
                    .arg(ra.top())
                    .arg(Describe(stops[i + 1]))
                    .arg(rb.left())
                    .arg(rb.top());
  }
  return faults;
}

}  // namespace ward::gui::testing
