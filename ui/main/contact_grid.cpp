/*
 * Builds the contact grid. A fixed table of column designs becomes visible columns bound to
 * contact fields, followed by two hidden columns for the record id and key. ContactGridStyles
 * derives every style from the application palette each time it is called, so a grid created after
 * a palette change picks up the new colours. CreateContactGrid binds the finished grid to the
 * given data source and attaches a filter controller last.
 */
#include "ui/main/contact_grid.h"

#include "kit/forms/look.h"
#include "kit/grid/filter_controller.h"
#include "kit/grid/grid_view.h"
#include "store/contact_fields.h"

#include <QApplication>
#include <QPalette>

namespace {

// Stores both the families resolved by kit::fontFamiliesFor and the face name as given, so the
// style keeps the requested name alongside whatever families stand in for it.
kit::GridStyle makeStyle(QColor background, const QString &face, int points, bool bold, QColor text,
                         int charset)
{
    kit::GridStyle style;
    style.background = background;
    style.font.setFamilies(kit::fontFamiliesFor(face));
    style.font.setPointSize(points);
    style.font.setBold(bold);
    style.textColor = text;
    style.fontFaceName = face;
    style.charset = charset;
    return style;
}

constexpr int kAnsiCharset = 0;
constexpr int kDefaultCharset = 1;

struct ColumnDesign {
    const char *field;
    const char *caption;
    int width;
    // Grouping position, or -1 for none. Ditta (0) groups first and Reparto (1) within it.
    int groupIndex;
    // Selects the highlighted content style; only the NOMINATIVO column sets it.
    bool nominativo;
};

// In the view's column order; a width of 0 keeps the view's default.
constexpr ColumnDesign kColumns[] = {
    {ContactField::Ditta, "Ditta", 223, 0, false},
    {ContactField::Reparto, "Reparto", 228, 1, false},
    {ContactField::Nome, "NOMINATIVO", 197, -1, true},
    {ContactField::Cellulare1, "Cell. 1", 100, -1, false},
    {ContactField::Telefono1, "Tel. 1", 100, -1, false},
    {ContactField::Fax1, "Fax 1", 100, -1, false},
    {ContactField::EMail, "e-mail", 268, -1, false},
    {ContactField::Provincia, "PR", 41, -1, false},
    {ContactField::Localita, "Localita", 233, -1, false},
    {ContactField::Cellulare2, "Cell. 2", 100, -1, false},
    {ContactField::Telefono2, "Tel. 2", 100, -1, false},
    {ContactField::Fax2, "Fax 2", 100, -1, false},
    {ContactField::AmDaOre, "Da Ore (AM)", 70, -1, false},
    {ContactField::AmAOre, "A Ore (AM)", 70, -1, false},
    {ContactField::PmDaOre, "Da Ore (PM)", 70, -1, false},
    {ContactField::PmAOre, "A Ore (PM)", 70, -1, false},
};

const QString kViewName = QStringLiteral("cxGrid1DBTableView1");

}  // namespace

TContactGridStyles ContactGridStyles()
{
    const QPalette palette = QApplication::palette();
    const QColor darkBlue(0, 0, 138);
    TContactGridStyles s;
    // cxStyle1 serves the indicator and the hidden columns' headers. cxStyle10 serves ordinary
    // cells, cxStyle14 the name column, cxStyle15 all visible headers, and gridFont the group
    // rows.
    s.cxStyle1 = makeStyle(palette.color(QPalette::Midlight), QStringLiteral("MS Sans Serif"), 8,
                           false, palette.color(QPalette::WindowText), kDefaultCharset);
    s.cxStyle10 = makeStyle(palette.color(QPalette::Base), QStringLiteral("HE_TERMINAL"), 9, false,
                            darkBlue, kAnsiCharset);
    s.cxStyle14 = makeStyle(palette.color(QPalette::ToolTipBase), QStringLiteral("HE_TERMINAL"), 9,
                            false, darkBlue, kAnsiCharset);
    s.cxStyle15 = makeStyle(palette.color(QPalette::ToolTipBase), QStringLiteral("Tahoma"), 9, true,
                            darkBlue, kAnsiCharset);
    s.gridFont = makeStyle(palette.color(QPalette::Button), QStringLiteral("MS Sans Serif"), 8,
                           false, palette.color(QPalette::ButtonText), kDefaultCharset);
    return s;
}

kit::GridView *CreateContactGrid(QWidget *parent, kit::DataSource *source)
{
    const TContactGridStyles styles = ContactGridStyles();
    auto *grid = new kit::GridView(parent);
    grid->setObjectName(QStringLiteral("cxGrid1"));
    grid->setLevelName(QStringLiteral("cxGrid1Level1"));
    grid->setTableViewName(kViewName);
    grid->setGroupRowStyle(styles.gridFont);
    grid->setIndicatorStyle(styles.cxStyle1);
    grid->setIndicatorVisible(true);
    grid->setHideSelection(true);
    grid->setDeletingEnabled(true);  // and without confirmation
    grid->setGroupByBoxVisible(true);

    for (const ColumnDesign &design : kColumns) {
        kit::GridColumn column;
        // Each column's name is the view name followed by its field, so names are unique within
        // the view as long as the field names are.
        column.name = kViewName + QLatin1String(design.field);
        column.caption = QString::fromLatin1(design.caption);
        column.fieldName = QString::fromLatin1(design.field);
        column.width = design.width;
        column.visible = true;  // the two grouped ones show in the group-by box instead
        column.groupIndex = design.groupIndex;
        column.contentStyle = design.nominativo ? styles.cxStyle14 : styles.cxStyle10;
        column.headerStyle = styles.cxStyle15;
        grid->addColumn(column);
    }
    // Added after the designed columns so kColumns' order is kept. Caption and width stay at their
    // defaults.
    for (const char *field : {ContactField::RecId, ContactField::Key}) {
        kit::GridColumn column;
        column.name = kViewName + QLatin1String(field);
        column.fieldName = QString::fromLatin1(field);
        column.visible = false;
        column.headerStyle = styles.cxStyle1;
        grid->addColumn(column);
    }
    // Set once the key column exists among the grid's columns.
    grid->setKeyField(QLatin1String(ContactField::Key));
    grid->setAccessibleName(QStringLiteral("Rubrica"));
    // Attached only after every column has been added.
    grid->setDataSource(source);
    // Created last, after the data source, with the grid as its parent.
    new kit::GridFilterController(grid);  // owned by the grid
    return grid;
}
