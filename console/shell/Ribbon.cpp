/*
 * Builds a ribbon: a top row holding an application button and a tab bar, above a fixed-height
 * stack of pages. AddTab adds a bar tab, a stack page and a pageRows_ entry together, so index i
 * means the same tab in all three, and the bar's currentChanged switches the stack. Each page row
 * ends in a stretch, and groups are inserted before it, so groups pack to the left in call order.
 * A group lays its buttons out in a row above a centred caption. The application button pops up
 * TAppMenu, a popup frame with action buttons on the left and a list pane on the right; a chosen
 * pane item is emitted as its text.
 */
#include "console/shell/Ribbon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/Application.h"

// Widgets and layouts created here are owned by their Qt parents.
namespace ward::console {

// row_ gets stretch 1 and takes all spare height, so the caption stays at the bottom of the group.
TRibbonGroup::TRibbonGroup(const QString& caption, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("ribbonGroup"));
  setFrameShape(QFrame::NoFrame);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(4, 2, 4, 2);
  col->setSpacing(2);
  row_ = new QHBoxLayout();
  row_->setSpacing(2);
  col->addLayout(row_, 1);
  caption_ = new QLabel(caption, this);
  caption_->setObjectName(QStringLiteral("ribbonGroupCaption"));
  caption_->setAlignment(Qt::AlignCenter);
  col->addWidget(caption_);
}

QString TRibbonGroup::Caption() const {
  return caption_->text();
}

QToolButton* TRibbonGroup::AddLargeButton(QAction* action) {
  // A tool button shows the action's icon text, which Qt derives from the text with a trailing "..."
  // removed; the caption is shown exactly as the action gives it.
  const auto showFullText = [action] {
    if (action->iconText() != action->text()) action->setIconText(action->text());
  };
  showFullText();
  // Hooked to changed so that a later setText on the action keeps the full caption as well.
  connect(action, &QAction::changed, this, showFullText);
  auto* b = new QToolButton(this);
  b->setDefaultAction(action);
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setIconSize(QSize(32, 32));
  b->setAutoRaise(true);
  b->setMinimumWidth(58);
  b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  // The object name is "btn" plus the action's name, so an action named "Save" gives "btnSave".
  b->setObjectName(QStringLiteral("btn") + action->objectName());
  row_->addWidget(b);
  return b;
}

// Reparenting makes the group own the widget and destroy it with itself.
void TRibbonGroup::AddWidget(QWidget* widget) {
  widget->setParent(this);
  row_->addWidget(widget);
}

// As a Qt::Popup the frame is its own window and closes when the user clicks outside it.
TAppMenu::TAppMenu(QWidget* parent) : QFrame(parent, Qt::Popup) {
  setObjectName(QStringLiteral("appMenu"));
  setFrameShape(QFrame::StyledPanel);
  setStyleSheet(QStringLiteral(
      "#appMenu { background: palette(base); border: 1px solid #7d8ea8; }"
      "#appMenuPaneTitle { font-weight: bold; border-bottom: 1px solid #b9c4d4; padding: 2px 4px; }"));
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 4);
  actions_ = new QVBoxLayout();
  actions_->setSpacing(1);
  lay->addLayout(actions_);
  auto* paneBox = new QVBoxLayout();
  paneTitle_ = new QLabel(this);
  paneTitle_->setObjectName(QStringLiteral("appMenuPaneTitle"));
  paneBox->addWidget(paneTitle_);
  pane_ = new QListWidget(this);
  pane_->setObjectName(QStringLiteral("appMenuPane"));
  pane_->setFrameShape(QFrame::NoFrame);
  pane_->setMinimumSize(230, 150);
  paneBox->addWidget(pane_, 1);
  lay->addLayout(paneBox, 1);
  // The stretch stays last; AddAction and AddSeparator insert before it, so entries stack from the
  // top in call order.
  actions_->addStretch(1);
  connect(pane_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { ChoosePaneItem(pane_->row(item)); });
  // Enter on an item chooses it too; where a click also activates, the first of the two closed the menu.
  connect(pane_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    if (isVisible()) ChoosePaneItem(pane_->row(item));
  });
}

void TAppMenu::AddAction(QAction* action) {
  auto* b = new QToolButton(this);
  b->setDefaultAction(action);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setIconSize(QSize(24, 24));
  b->setAutoRaise(true);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  b->setMinimumWidth(150);
  b->setObjectName(QStringLiteral("appMenu") + action->objectName());
  // Running an action closes the menu first, as a menu does.
  connect(b, &QToolButton::triggered, this, &QWidget::hide);
  actions_->insertWidget(actions_->count() - 1, b);
}

void TAppMenu::AddSeparator() {
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  actions_->insertWidget(actions_->count() - 1, line);
}

void TAppMenu::SetPaneTitle(const QString& title) {
  paneTitle_->setText(title);
  pane_->setAccessibleName(title);  // the list is announced by the pane's title
}

void TAppMenu::SetPaneItems(const QStringList& items) {
  pane_->clear();
  pane_->addItems(items);
}

QStringList TAppMenu::PaneItems() const {
  QStringList items;
  for (int i = 0; i < pane_->count(); ++i) items.push_back(pane_->item(i)->text());
  return items;
}

// Out-of-range rows are ignored. The text is read before hide, and the menu is hidden before the
// signal goes out, so a handler finds it closed.
void TAppMenu::ChoosePaneItem(int index) {
  if (index < 0 || index >= pane_->count()) return;
  const QString text = pane_->item(index)->text();
  hide();
  emit PaneItemChosen(text);
}

// AboutToShow lets listeners fill the pane before adjustSize measures it; the menu then opens at
// the bottom-left corner of the given widget.
void TAppMenu::Popup(QWidget* under) {
  emit AboutToShow();
  adjustSize();
  move(under->mapToGlobal(QPoint(0, under->height())));
  show();
}

TRibbon::TRibbon(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ribbon"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      QStringLiteral("#ribbon { background: #dfe7f2; border-bottom: 1px solid #9fb0c8; }"
                     "#ribbonPages { background: #f3f6fa; border: 1px solid #b9c4d4; }"
                     "#ribbonGroup { border-right: 1px solid #c5cfdc; }"
                     "#ribbonGroupCaption { color: #3b4a62; }"
                     "#appButton { background: #2f5f9e; color: white; font-weight: bold; border: none; "
                     "  border-radius: 3px; padding: 3px 12px; }"
                     "#appButton:hover { background: #3a72bb; }"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(4, 4, 4, 4);
  col->setSpacing(0);
  auto* top = new QHBoxLayout();
  top->setSpacing(6);
  appButton_ = new QToolButton(this);
  appButton_->setObjectName(QStringLiteral("appButton"));
  appButton_->setText(QStringLiteral("Wardmere"));
  appButton_->setIcon(QIcon(gui::ProductPicture()));
  appButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  appButton_->setIconSize(QSize(18, 18));
  top->addWidget(appButton_);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("ribbonTabs"));
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  tabs_->setUsesScrollButtons(false);
  top->addWidget(tabs_);
  top->addStretch(1);
  col->addLayout(top);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName(QStringLiteral("ribbonPages"));
  pages_->setFixedHeight(92);
  col->addWidget(pages_);
  // Created hidden; Popup shows it.
  appMenu_ = new TAppMenu(this);
  appMenu_->hide();

  connect(appButton_, &QToolButton::clicked, this, [this] { appMenu_->Popup(appButton_); });
  // The index is -1 when the bar has no current tab; the stack then keeps its page, but the signal
  // is still emitted.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0) pages_->setCurrentIndex(index);
    emit CurrentTabChanged(index);
  });
}

// The returned bar index equals the page's stack index and its pageRows_ slot, as long as tabs are
// only added here.
int TRibbon::AddTab(const QString& caption) {
  auto* page = new QWidget(pages_);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(4);
  row->addStretch(1);
  pages_->addWidget(page);
  pageRows_.push_back(row);
  // The bar's signal would fire for the first tab before its page exists; the page is already there.
  return tabs_->addTab(caption);
}

TRibbonGroup* TRibbon::AddGroup(int tab, const QString& caption) {
  // at() throws std::out_of_range for an index AddTab never returned.
  QHBoxLayout* row = pageRows_.at(static_cast<size_t>(tab));
  auto* group = new TRibbonGroup(caption, pages_->widget(tab));
  // Inserted before the trailing stretch, after any groups already on the page.
  row->insertWidget(row->count() - 1, group);
  return group;
}

void TRibbon::SetTabVisible(int tab, bool visible) {
  tabs_->setTabVisible(tab, visible);
  // The bar's width follows its visible tabs; without this it keeps the width it had and scrolls.
  tabs_->updateGeometry();
  tabs_->adjustSize();
}
bool TRibbon::IsTabVisible(int tab) const {
  return tabs_->isTabVisible(tab);
}
int TRibbon::TabCount() const {
  return tabs_->count();
}
QString TRibbon::TabCaption(int tab) const {
  return tabs_->tabText(tab);
}
int TRibbon::CurrentTab() const {
  return tabs_->currentIndex();
}
// Goes through the bar's currentChanged, which switches the page and emits CurrentTabChanged.
void TRibbon::SetCurrentTab(int tab) {
  tabs_->setCurrentIndex(tab);
}

}  // namespace ward::console
