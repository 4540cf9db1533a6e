/*
 * Paints the band listing the grid's grouping levels and turns its mouse events into clicks and
 * column drags. itemRects lays out one button per entry of the model's grouping list, left to
 * right, each a step lower than the one before. Painting, hit tests and drop positions all
 * recompute from that list, so the box keeps no layout state of its own. Presses, moves and
 * releases go through a ColumnDrag tagged with the GroupByBox source; dropLevel_ is set from
 * outside through setDropMarker.
 */
#include "kit/grid/group_by_box.h"

#include "kit/grid/grid_view.h"
#include "kit/grid/grid_view_p.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
constexpr int kMargin = 6;
constexpr int kGap = 10;
constexpr int kStep = 6;  // each level sits a little lower, like a staircase
}  // namespace

GroupByBox::~GroupByBox() = default;

GroupByBox::GroupByBox(GridView *view)
    : QWidget(view)
    , view_(view)
    , drag_(std::make_unique<ColumnDrag>(GridView::Private::DragSource::GroupByBox))
{
    setObjectName(QStringLiteral("groupByBox"));
}

std::vector<QRect> GroupByBox::itemRects() const
{
    const GridView::Private &d = *view_->d;
    const int h = d.headerHeight;
    std::vector<QRect> items;
    int x = kMargin;
    for (const GroupModel::Key &key : d.model->grouping()) {
        const int l = int(items.size());
        const QFont font = view_->headerStyle(key.column).font;
        // The button is a fixed 28 pixels wider than its caption's text in that column's header
        // font.
        const int w = QFontMetrics(font).horizontalAdvance(d.columns[key.column].caption) + 28;
        // With kMargin 6 and kStep 6, level 2 would sit at 3 + 12 = 15. In a box 34 high with
        // headers 20 high, it is capped at 14 so the button's bottom stays inside.
        items.emplace_back(x, std::min(kMargin / 2 + l * kStep, std::max(0, height() - h)), w, h);
        x += w + kGap;
    }
    return items;
}

QRect GroupByBox::itemRect(int level) const
{
    const std::vector<QRect> items = itemRects();
    // A level outside the grouping list gives an empty QRect.
    return level >= 0 && level < int(items.size()) ? items[std::size_t(level)] : QRect();
}

int GroupByBox::levelAt(QPoint pos) const
{
    const std::vector<QRect> items = itemRects();
    for (std::size_t l = 0; l < items.size(); ++l)
        if (items[l].contains(pos))
            return int(l);
    return -1;
}

int GroupByBox::insertionLevelAt(int x) const
{
    const std::vector<QRect> items = itemRects();
    for (std::size_t l = 0; l < items.size(); ++l)
        if (x < items[l].center().x())
            return int(l);
    return int(items.size());
}

void GroupByBox::setDropMarker(int level)
{
    // Repaints only when the marker actually moves.
    if (level != dropLevel_) {
        dropLevel_ = level;
        update();
    }
}

namespace {

// WCAG relative luminance and contrast ratio.
double luminance(const QColor &c)
{
    const auto channel = [](double v) {
        // Converts an sRGB channel in 0..1 to linear light before weighting.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

double GroupByBox::contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The result runs from 1 for equal luminance to 21 for black on white: 1.05 / 0.05.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor GroupByBox::backgroundColor() const
{
    return palette().color(QPalette::Dark).lighter(140);
}

// The palette's text colour that reads best on the box's background.
QColor GroupByBox::hintColor() const
{
    const QColor background = backgroundColor();
    // WindowText is kept unless a candidate has strictly higher contrast, so ties keep the earlier
    // role.
    QColor best = palette().color(QPalette::WindowText);
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::ButtonText, QPalette::BrightText}) {
        const QColor candidate = palette().color(role);
        if (contrast(candidate, background) > contrast(best, background))
            best = candidate;
    }
    return best;
}

void GroupByBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const GridView::Private &d = *view_->d;
    p.fillRect(rect(), backgroundColor());
    const std::vector<GroupModel::Key> &groups = d.model->grouping();
    const std::vector<QRect> items = itemRects();
    // With no grouping, items is empty too, so only the hint is drawn.
    if (groups.empty()) {
        p.setFont(d.group.font);
        p.setPen(hintColor());
        p.drawText(rect().adjusted(kMargin, 0, -kMargin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   GridView::groupByBoxHint());
    }
    for (std::size_t l = 0; l < items.size(); ++l) {
        const QRect &r = items[l];
        if (l > 0) {
            const QRect &prev = items[l - 1];
            p.setPen(palette().color(QPalette::Shadow));
            p.drawLine(prev.right(), prev.center().y(), r.left(), prev.center().y());
        }
        const int column = groups[l].column;
        const GridColumn &c = d.columns[column];
        paintHeaderCell(p, r, view_->headerStyle(column), c.caption, c.headerAlignment,
                        groups[l].descending ? SortOrder::Descending : SortOrder::Ascending, 0);
    }
    if (dropLevel_ >= 0) {
        // The marker sits half a gap left of the target level's button. At the end it sits half a
        // gap right of the last button, or at kMargin when there are none.
        const int x = dropLevel_ < int(items.size())
                          ? items[std::size_t(dropLevel_)].left() - kGap / 2
                          : (items.empty() ? kMargin : items.back().right() + kGap / 2);
        p.fillRect(QRect(x - 1, 2, 3, height() - 4), QColor(Qt::red));
    }
}

void GroupByBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const int level = levelAt(pos);
    // A press outside every button records column -1.
    drag_->press(level >= 0 ? view_->d->model->grouping()[std::size_t(level)].column : -1, pos);
}

void GroupByBox::mouseMoveEvent(QMouseEvent *event)
{
    drag_->move(*view_->d, *event);
}

void GroupByBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Only a press released without dragging reports a column; that level's order is then
    // reversed.
    if (const int clicked = drag_->release(*view_->d, *event); clicked >= 0)
        view_->toggleGroupOrder(clicked);
}

}  // namespace kit
