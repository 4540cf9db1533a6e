/*
 * Draws the grid's header row and turns mouse input on it into resizing, filter-button clicks,
 * column drags and sort clicks. Painting reads the view's private layout: one cell per section,
 * each shifted by contentX so the sections scroll with the horizontal scroll bar. A left press
 * takes one of three paths by position: near a section's right edge it starts a resize, inside a
 * section's filter-button area it emits filterButtonClicked, and anywhere else it hands the column
 * to ColumnDrag. Later moves feed the resize or the drag. On release, either the dragged column is
 * dropped through the private view, or, when the pointer never went the drag distance, the press
 * counts as a click that changes the sort.
 */
#include "kit/grid/grid_header.h"

#include "kit/grid/grid_view.h"
#include "kit/grid/grid_view_p.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace kit {

namespace {
// Width in pixels of the filter button area, taken from the caption's space whenever the button is
// painted.
constexpr int kFilterButton = 14;
// Pixels on either side of a section's right edge that count as the edge: an edge at x 200 catches
// presses from 197 to 203.
constexpr int kResizeMargin = 3;
constexpr int kSortMarker = 10;
}  // namespace

GridHeader::~GridHeader() = default;

// Does nothing until a column has been pressed. The drag starts only once the pointer has moved
// startDragDistance (Manhattan length) from the press point. From then on, each move places the
// floating caption and the drop markers in global coordinates, because the drop may land in the
// header row or in the group-by box.
void ColumnDrag::move(GridView::Private &d, const QMouseEvent &event)
{
    if (column_ < 0)
        return;
    const QPoint pos = event.position().toPoint();
    if (!dragging_ && (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance())
        dragging_ = true;
    if (dragging_) {
        const QPoint global = event.globalPosition().toPoint();
        d.showDragLabel(column_, global);
        d.updateDropMarkers(global, source_);
    }
}

// Clears the drag state before dropping, so a later press starts fresh whatever dropColumn does to
// the layout. The result is the pressed column when no drag took place, which the caller treats as
// a click. It is -1 after a real drop or when nothing was pressed.
int ColumnDrag::release(GridView::Private &d, const QMouseEvent &event)
{
    const int column = column_;
    const bool wasDragging = dragging_;
    column_ = -1;
    dragging_ = false;
    if (column < 0 || !wasDragging)
        return column;
    d.hideDragLabel();
    d.dropColumn(column, event.globalPosition().toPoint(), source_);
    return -1;
}

// Draws a raised cell, light on the top and left edges and dark on the bottom and right. The text
// keeps 4 px on each side, and reserveRight pixels more on the right for a filter button. The
// caption is elided on the right to fit what is left.
void paintHeaderCell(QPainter &p, const QRect &rect, const GridStyle &style, const QString &caption,
                     Qt::Alignment alignment, SortOrder order, int reserveRight)
{
    const QPalette &pal = QApplication::palette();
    p.fillRect(rect, style.background);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(rect.topLeft(), rect.topRight());
    p.drawLine(rect.topLeft(), rect.bottomLeft());
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    p.drawLine(rect.topRight(), rect.bottomRight());
    QRect text = rect.adjusted(4, 0, -4 - reserveRight, 0);
    if (order != SortOrder::None) {
        // The 7x6 triangle sits at the right end of the text area, and the text then stops 2 px
        // before it. With a text right edge of 100, the marker spans x 92 to 98 and the text ends
        // at 90. Ascending points up, descending down.
        const QRect marker(text.right() - kSortMarker + 2, rect.center().y() - 3, 7, 6);
        text.setRight(marker.left() - 2);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.color(QPalette::Dark));
        const QPolygon triangle = order == SortOrder::Ascending
                                      ? QPolygon({marker.bottomLeft(), marker.bottomRight(),
                                                  QPoint(marker.center().x(), marker.top())})
                                      : QPolygon({marker.topLeft(), marker.topRight(),
                                                  QPoint(marker.center().x(), marker.bottom())});
        p.drawPolygon(triangle);
        p.setBrush(Qt::NoBrush);
    }
    p.setFont(style.font);
    p.setPen(style.textColor);
    p.drawText(text, int(alignment),
               QFontMetrics(style.font).elidedText(caption, Qt::ElideRight, text.width()));
}

// Mouse tracking is on so that moves without a pressed button can update the hover column and the
// resize cursor. The drag is tagged as coming from the header so that dropColumn knows its source.
GridHeader::GridHeader(GridView *view)
    : QWidget(view)
    , view_(view)
    , drag_(std::make_unique<ColumnDrag>(GridView::Private::DragSource::Header))
{
    setObjectName(QStringLiteral("gridHeader"));
    setMouseTracking(true);
}

// sectionOf maps a column to its section index, or to -1 when the column is hidden or grouped.
// Such columns, and out-of-range ones, get an empty rect, which filterButtonRect and
// filterButtonGlobalRect pass on as "no button".
QRect GridHeader::sectionRect(int column) const
{
    const GridView::Private &d = *view_->d;
    if (column < 0 || column >= int(d.sectionOf.size()) || d.sectionOf[column] < 0)
        return {};
    const GridSection &s = d.sections[d.sectionOf[column]];
    return QRect(d.contentX() + s.left, 0, s.width, height());
}

QRect GridHeader::filterButtonRect(int column) const
{
    const QRect s = sectionRect(column);
    if (s.isEmpty())
        return {};
    // Takes the last 14 px of the section, inset 2 px at the top and bottom. A section whose right
    // edge is at 163 gets a button from x 149 to 161.
    return QRect(s.right() - kFilterButton, s.top() + 2, kFilterButton - 1, s.height() - 4);
}

// Sections lie end to end in order, so the first section whose right edge lies past `at` is the
// one holding it. For sections [0,80) and [80,140), at 80 finds the second section and at 140
// finds none. The `at >= left` check rejects points left of the first section.
int GridHeader::columnAt(int x) const
{
    if (x < view_->indicatorWidth())
        return -1;
    const GridView::Private &d = *view_->d;
    const int at = x - d.contentX();
    const auto s = std::upper_bound(d.sections.begin(), d.sections.end(), at,
                                    [](int v, const GridSection &s) { return v < s.right(); });
    return s != d.sections.end() && at >= s->left ? s->column : -1;
}

// Takes the first section in on-screen order whose right edge is within the margin. The indicator
// strip is not excluded.
int GridHeader::edgeAt(int x) const
{
    const GridView::Private &d = *view_->d;
    const int at = x - d.contentX();
    for (const GridSection &s : d.sections)
        if (std::abs(at - s.right()) <= kResizeMargin)
            return s.column;
    return -1;
}

// Returns the first gap whose section midpoint lies right of x. For sections [0,80) and [80,140),
// x 30 gives 0, x 50 gives 1 and x 120 gives 2, after the last section.
int GridHeader::insertionIndexAt(int x) const
{
    const GridView::Private &d = *view_->d;
    const int at = x - d.contentX();
    for (std::size_t gap = 0; gap < d.sections.size(); ++gap)
        if (at < d.sections[gap].left + d.sections[gap].width / 2)
            return int(gap);
    return int(d.sections.size());
}

// Called on every drag move, so it repaints only when the gap changes.
void GridHeader::setDropMarker(int gap)
{
    if (gap != dropGap_) {
        dropGap_ = gap;
        update();
    }
}

void GridHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const GridView::Private &d = *view_->d;
    // The window fill covers the space right of the last section.
    p.fillRect(rect(), palette().color(QPalette::Window));
    const int x0 = d.contentX();
    for (const GridSection &s : d.sections) {
        const int c = s.column;
        const QRect section(x0 + s.left, 0, s.width, height());
        // A filter button shows on the hovered column and on every column whose filter is active.
        // An active filter's arrow is blue.
        const bool button = c == hover_ || view_->isColumnFilterActive(c);
        paintHeaderCell(p, section, view_->headerStyle(c), d.columns[c].caption,
                        d.columns[c].headerAlignment, view_->columnSortOrder(c),
                        button ? kFilterButton : 0);
        if (button) {
            const QRect b = filterButtonRect(c);
            p.setPen(palette().color(QPalette::Dark));
            p.drawRect(b.adjusted(0, 0, -1, -1));
            p.setBrush(view_->isColumnFilterActive(c) ? QColor(Qt::blue)
                                                      : palette().color(QPalette::ButtonText));
            p.setPen(Qt::NoPen);
            const QPoint m = b.center();
            p.drawPolygon(QPolygon({QPoint(m.x() - 3, m.y() - 1), QPoint(m.x() + 3, m.y() - 1),
                                    QPoint(m.x(), m.y() + 2)}));
            p.setBrush(Qt::NoBrush);
        }
    }
    // The indicator cell is painted after the sections, so it covers any section scrolled under
    // the strip at the left.
    if (view_->indicatorWidth() > 0)
        paintHeaderCell(p, QRect(0, 0, view_->indicatorWidth(), height()), d.indicator, {},
                        Qt::AlignLeft, SortOrder::None, 0);
    if (dropGap_ >= 0) {
        // A gap past the end is clamped. The 3 px red bar is centred on the left edge of the gap's
        // section, or on the end of the last section.
        const int gap = std::min(dropGap_, int(d.sections.size()));
        const int markerX =
            x0 + (gap < int(d.sections.size()) ? d.sections[gap].left : d.sectionsWidth);
        p.fillRect(QRect(markerX - 1, 0, 3, height()), QColor(Qt::red));
    }
}

void GridHeader::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    // The edge test comes first, so a press within the margin resizes even where the filter-button
    // area reaches into it.
    if (const int edge = edgeAt(pos.x()); edge >= 0) {
        resizing_ = edge;
        resizeStartX_ = pos.x();
        // The start width is kept so that each move sets an absolute width rather than adding up
        // steps.
        resizeStartWidth_ = view_->d->columns[edge].width;
        return;
    }
    const int c = columnAt(pos.x());
    if (c >= 0 && filterButtonRect(c).contains(pos)) {
        emit view_->filterButtonClicked(c, view_->filterButtonGlobalRect(c));
        return;
    }
    // c is -1 over the indicator strip or beyond the last section.
    drag_->press(c, pos);
}

void GridHeader::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (resizing_ >= 0) {
        // width = start width + distance moved: pressed at x 200 on a 64 px column and moved to x
        // 230 gives 94. setColumnWidth keeps it at least 8.
        view_->setColumnWidth(resizing_, resizeStartWidth_ + pos.x() - resizeStartX_);
        return;
    }
    if (drag_->column() >= 0) {
        drag_->move(*view_->d, *event);
        return;
    }
    setCursor(edgeAt(pos.x()) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
    const int c = columnAt(pos.x());
    // The button appears on hover, so a change of hovered column needs a repaint.
    if (c != hover_) {
        hover_ = c;
        update();
    }
}

void GridHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Any resize ends here. A non-negative result from release means the press never became a drag
    // and counts as a click.
    resizing_ = -1;
    if (const int clicked = drag_->release(*view_->d, *event); clicked >= 0)
        click(clicked, event->modifiers());
}

void GridHeader::leaveEvent(QEvent *)
{
    // Clearing the hover hides its filter button once the pointer leaves.
    hover_ = -1;
    update();
}

// Alone: sort by this column only, toggling when it already sorts. Shift: add to the sort (or
// toggle within it). Ctrl: remove its sort.
void GridHeader::click(int column, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier) {
        view_->removeColumnSort(column);
        return;
    }
    // The next order flips Ascending to Descending and turns anything else into Ascending. A plain
    // click toggles only when this column is the single sort key; otherwise it restarts at
    // ascending as the only key. For a grouped column, sortByColumn changes the grouping level's
    // order instead.
    const SortOrder now = view_->columnSortOrder(column);
    const SortOrder next =
        now == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
    if (modifiers & Qt::ShiftModifier) {
        view_->sortByColumn(column, next, true);
        return;
    }
    const std::vector<GroupModel::Key> &sorted = view_->d->model->sorting();
    const bool alone = sorted.size() == 1 && sorted.front().column == column;
    view_->sortByColumn(column, alone ? next : SortOrder::Ascending, false);
}

}  // namespace kit
