// The band above a GridView's headers that shows the grouping columns, in grouping order, or a
// hint when nothing is grouped. Click a header to reverse that level's order; drag it within the
// box to reorder the levels, out of it to ungroup.
#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <memory>
#include <vector>

namespace kit {

class GridView;
class ColumnDrag;

class GroupByBox : public QWidget {
    Q_OBJECT
public:
    explicit GroupByBox(GridView *view);
    ~GroupByBox() override;

    QRect itemRect(int level) const;  // in box coordinates
    int levelAt(QPoint pos) const;    // -1 when none
    int insertionLevelAt(int x) const;
    void setDropMarker(int level);  // -1 hides it

    // The box's background, and the palette's text colour that reads best on it (the hint's).
    QColor backgroundColor() const;
    QColor hintColor() const;
    // Contrast ratio of two colours as the accessibility guidelines define it (1 to 21).
    static double contrast(const QColor &a, const QColor &b);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::vector<QRect> itemRects() const;  // one per grouping level, in box coordinates

    GridView *view_;
    std::unique_ptr<ColumnDrag> drag_;
    int dropLevel_ = -1;
};

}  // namespace kit
