#pragma once
// A small ribbon: an application button with its menu and a side pane, a row of tabs, and under each tab
// groups of large buttons with their captions underneath.
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace ward::console {

// One captioned group of controls on a ribbon tab.
class TRibbonGroup : public QFrame {
  Q_OBJECT
 public:
  TRibbonGroup(const QString& caption, QWidget* parent);
  // A large button (icon above its caption) that shows the action.
  QToolButton* AddLargeButton(QAction* action);
  // Any other control, placed in its own column.
  void AddWidget(QWidget* widget);
  QString Caption() const;

 private:
  QHBoxLayout* row_;
  QLabel* caption_;
};

// The application menu: its actions on the left and a titled pane of texts beside them.
class TAppMenu : public QFrame {
  Q_OBJECT
 public:
  explicit TAppMenu(QWidget* parent);
  void AddAction(QAction* action);
  void AddSeparator();
  // The pane: title, and its items (shown and stored text are the same).
  void SetPaneTitle(const QString& title);
  void SetPaneItems(const QStringList& items);
  QStringList PaneItems() const;
  // Chooses the pane item as a click does: the menu closes and PaneItemChosen is emitted.
  void ChoosePaneItem(int index);
  // Opens the menu under the given button; AboutToShow comes first.
  void Popup(QWidget* under);

 signals:
  void AboutToShow();
  void PaneItemChosen(const QString& text);

 private:
  QVBoxLayout* actions_;
  QLabel* paneTitle_;
  QListWidget* pane_;
};

class TRibbon : public QWidget {
  Q_OBJECT
 public:
  explicit TRibbon(QWidget* parent = nullptr);

  // Adds a tab and returns its index.
  int AddTab(const QString& caption);
  TRibbonGroup* AddGroup(int tab, const QString& caption);
  void SetTabVisible(int tab, bool visible);
  bool IsTabVisible(int tab) const;
  int TabCount() const;
  QString TabCaption(int tab) const;
  int CurrentTab() const;
  // Selects a tab as a click does (CurrentTabChanged follows).
  void SetCurrentTab(int tab);

  QToolButton* ApplicationButton() const { return appButton_; }
  TAppMenu* ApplicationMenu() const { return appMenu_; }

 signals:
  void CurrentTabChanged(int tab);

 private:
  QToolButton* appButton_;
  TAppMenu* appMenu_;
  QTabBar* tabs_;
  QStackedWidget* pages_;
  std::vector<QHBoxLayout*> pageRows_;
};

}  // namespace ward::console
