// Accessibility of the grid for screen readers. The grid paints its rows by hand, so without
// these interfaces an assistive technology sees an empty widget.
//
// The grid is a tree table: one table row per row on screen (group rows and data rows, in display
// order), one table column per column in the header row, in on-screen order. A group row reads its
// text as shown ("caption : value") in its first cell, its other cells are empty; a data row's
// cells read their texts, each with the header cell of its column. The header row reads the
// captions and their sort order, the group-by box its grouping columns (or its hint when nothing
// is grouped), the filter panel the filter as shown. When the focused row moves while the grid
// has the keyboard focus, the first cell of that row takes the accessible focus; when the rows
// change (data, filter, grouping, sorting, expansion), the table tells so with a model reset.
// Both are sent from the event loop, once for a burst of changes, and only while an assistive
// technology listens. A part that stays but reads otherwise (a header's sort order, the group-by
// box's columns) tells that its name or description changed.
#pragma once

namespace kit {

// Registers the interfaces of GridView, its header row, its group-by box and FilterPanel with
// QAccessible. Done by the constructors of GridView and FilterPanel; later calls do nothing.
void installGridAccessibility();

}  // namespace kit
