/*
 * Shows one grid filter as a row of controls: a remove button, an on/off check box, the filter's
 * text, a menu of recent filters and a customize button. Clicks on these controls are sent on as
 * the panel's own signals. The filter text is kept apart from the label, so retranslate() can show
 * a placeholder when the text is empty and can redo every visible and accessible string when the
 * language changes.
 */
#include "kit/grid/filter_panel.h"

#include "kit/grid/filter_criteria.h"
#include "kit/grid/grid_accessible.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace kit {

FilterPanel::FilterPanel(QWidget *parent)
    : QFrame(parent)
    , remove_(new QToolButton(this))
    , active_(new QCheckBox(this))
    , text_(new QLabel(this))
    , recentButton_(new QToolButton(this))
    , recentMenu_(new QMenu(this))
    , customize_(new QPushButton(this))
{
    // Registers the grid's accessibility factory before anything asks for this panel's interface.
    installGridAccessibility();
    setObjectName(QStringLiteral("filterPanel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    remove_->setObjectName(QStringLiteral("filterRemoveButton"));
    remove_->setText(QStringLiteral("\u00D7"));
    remove_->setAutoRaise(true);
    active_->setObjectName(QStringLiteral("filterActiveCheck"));
    active_->setChecked(true);
    text_->setObjectName(QStringLiteral("filterText"));
    text_->setTextFormat(Qt::PlainText);
    // An ignored width lets a long filter text be cut off instead of widening the panel; the
    // stretch of 1 given below hands the label all free space.
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    recentButton_->setObjectName(QStringLiteral("filterRecentButton"));
    recentButton_->setArrowType(Qt::DownArrow);
    recentButton_->setAutoRaise(true);
    recentButton_->setPopupMode(QToolButton::InstantPopup);
    recentButton_->setMenu(recentMenu_);
    // Stays disabled until setRecentFilters gives it at least one entry.
    recentButton_->setEnabled(false);
    recentMenu_->setObjectName(QStringLiteral("filterRecentMenu"));
    customize_->setObjectName(QStringLiteral("filterCustomizeButton"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(4);
    layout->addWidget(remove_);
    layout->addWidget(active_);
    layout->addWidget(text_, 1);
    layout->addWidget(recentButton_);
    layout->addWidget(customize_);

    connect(remove_, &QToolButton::clicked, this, &FilterPanel::removeClicked);
    // clicked fires only on user clicks, so setFilterActive changes the box without emitting
    // activeToggled.
    connect(active_, &QCheckBox::clicked, this, &FilterPanel::activeToggled);
    connect(customize_, &QPushButton::clicked, this, &FilterPanel::customizeClicked);
    retranslate();
}

void FilterPanel::setFilterText(const QString &text)
{
    filterText_ = text;
    retranslate();
}

QString FilterPanel::filterText() const
{
    // Returns the label's text, so with no filter set this is the placeholder rather than an empty
    // string.
    return text_->text();
}

void FilterPanel::setFilterActive(bool active)
{
    active_->setChecked(active);
}

bool FilterPanel::isFilterActive() const
{
    return active_->isChecked();
}

void FilterPanel::setRecentFilters(const QStringList &descriptions)
{
    recent_ = descriptions;
    // QMenu::clear deletes the old actions and their connections, so no index from an earlier list
    // can still be emitted.
    recentMenu_->clear();
    for (int i = 0; i < recent_.size(); ++i) {
        QAction *action = recentMenu_->addAction(recent_[i]);
        // Each action emits its own position in the list: choosing the third entry emits
        // recentChosen(2).
        connect(action, &QAction::triggered, this, [this, i] { emit recentChosen(i); });
    }
    recentButton_->setEnabled(!recent_.isEmpty());
}

void FilterPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QFrame::changeEvent(event);
}

void FilterPanel::retranslate()
{
    text_->setText(filterText_.isEmpty() ? gridText("<Filter is Empty>") : filterText_);
    text_->setToolTip(filterText_);
    customize_->setText(gridText("Customize..."));
    // Read by screen readers: the panel by the filter it shows, and the controls that show a sign
    // instead of a word.
    setAccessibleName(text_->text());
    remove_->setAccessibleName(gridText("Remove filter"));
    active_->setAccessibleName(gridText("Enable filter"));
    recentButton_->setAccessibleName(gridText("Recent filters"));
}

}  // namespace kit
