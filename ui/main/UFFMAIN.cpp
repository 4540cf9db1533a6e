/*
 * Builds the application's main window and wires its commands to the shared contact data in DM1.
 * The constructor calls three builders for the banner, the grid-and-buttons area and the footer.
 * Docking and tab order must follow them, because both use members the builders assign. Insert and
 * modify save the table's bookmark around the editor dialog and return to it afterwards. The
 * window starts maximised; changeEvent, resizeEvent and centreRestored share two flags so that the
 * first restore gives the designed size centred on screen.
 */
#include "ui/main/UFFMAIN.h"

#include "kit/dataset/file_io.h"
#include "kit/forms/bevel_panel.h"
#include "kit/forms/desktop_services.h"
#include "kit/forms/link_field.h"
#include "kit/forms/look.h"
#include "kit/forms/message_box.h"
#include "kit/forms/slot_guard.h"
#include "kit/forms/split_button.h"
#include "kit/forms/window_placement.h"
#include "kit/grid/grid_view.h"
#include "kit/grid/html_export.h"
#include "report/UFQRSTSCAD.h"
#include "store/UDM1.h"
#include "store/app_dir.h"
#include "ui/editor/UFMFSCAD.h"
#include "ui/info/UFMINFO.h"
#include "ui/main/contact_grid.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QWindowStateChangeEvent>

TFFMAIN *FFMAIN = nullptr;

namespace {

const QString kCaption =
    QStringLiteral("  VELISTRA - Rubrica telefonica ditte (Versione freeware 1.0)   ");
const QString kNotice = QStringLiteral("Freeware realizzato da Velistra Software");
const QString kMakerAddress = QStringLiteral("www.velistra.it");
// Client size the window takes when restored from maximised, both at construction and on the first
// restore.
constexpr QSize kRestoredClient(950, 548);

// AppDir is a std::string; it is converted because the desktop-service calls take the folder as a
// QString.
QString appDir()
{
    return QString::fromStdString(AppDir);
}

// Used for every plain command button so they share one look. The geometry is absolute within the
// parent panel rather than managed by a layout.
QPushButton *makeButton(const char *name, const QString &caption, QWidget *parent,
                        const QRect &geometry, const QFont &font)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setFont(font);
    kit::applyOfficeButtonLook(button);
    return button;
}

kit::BevelPanel *makePanel(const char *name, QWidget *parent, const kit::BevelStyle &style,
                           const QColor &color)
{
    auto *panel = new kit::BevelPanel(parent, style);
    panel->setObjectName(QLatin1String(name));
    panel->setColor(color);
    return panel;
}

// Auto-fill is needed for the palette's Window colour to paint the label's background; without it
// the panel colour behind shows through.
QLabel *makeStaticText(const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, kit::buttonFaceColor());
    p.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(p);
    return label;
}

}  // namespace

TFFMAIN::TFFMAIN(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FFMAIN"));
    setWindowTitle(kCaption);
    setFont(kit::designFont(QStringLiteral("MS Sans Serif"), 11));
    QPalette p = palette();
    p.setColor(QPalette::Window, kit::buttonFaceColor());
    setPalette(p);
    setAutoFillBackground(true);

    auto *edges = new kit::EdgeLayout(this);
    buildBanner();
    buildDirectory();
    buildFooter();
    // Top and Bottom are docked before Fill, so the banner keeps 89 and the footer 49 while Panel3
    // takes the remaining height.
    edges->addWidget(Panel1, kit::Edge::Top, 89);
    edges->addWidget(Panel2, kit::Edge::Bottom, 49);
    edges->addWidget(Panel3, kit::Edge::Fill);

    // The Tab key cycles through the grid and the command buttons only.
    setTabOrder(cxGrid1, BBInserisci);
    setTabOrder(BBInserisci, BBModifica);
    setTabOrder(BBModifica, BBCancella);
    setTabOrder(BBCancella, BBStampa);
    setTabOrder(BBStampa, BBEsci);

    // The restored size, centred on the desktop; the window starts maximised. Its frame is not
    // known before it has been shown, so the first restore centres it again (see changeEvent).
    resize(kRestoredClient);
    kit::centreOnScreen(this);
    setWindowState(Qt::WindowMaximized);
}

TFFMAIN::~TFFMAIN() = default;

void TFFMAIN::buildBanner()
{
    const QColor light = kit::light3DColor();
    Panel1 =
        makePanel("Panel1", this, {kit::Bevel::Lowered, kit::Bevel::Raised, 3, 0, false}, light);
    Panel8 =
        makePanel("Panel8", Panel1, {kit::Bevel::Lowered, kit::Bevel::Raised, 1, 0, false}, light);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/ui/main/banner.png")));
    Image1->setAlignment(Qt::AlignCenter);
    // Panel8 is docked to the right at 168 before the image fills, so the banner image is centred
    // in the space left of the title block.
    Panel1->edges()->addWidget(Panel8, kit::Edge::Right, 168);
    Panel1->edges()->addWidget(Image1, kit::Edge::Fill);

    const kit::BevelStyle title{kit::Bevel::Lowered, kit::Bevel::Raised, 2, 0, true};
    Panel9 = makePanel("Panel9", Panel8, title, kit::buttonFaceColor());
    Panel9->setCaption(QStringLiteral("Rubrica Ditte"));
    Panel9->setFont(kit::designFont(QStringLiteral("Tahoma"), 16, true));
    Panel10 = makePanel("Panel10", Panel8, title, kit::buttonFaceColor());
    Panel10->setCaption(QStringLiteral("Versione free 1.0"));
    Panel10->setFont(kit::designFont(QStringLiteral("Tahoma"), 15));
    // Changes only the text colour; each panel keeps the background colour that makePanel gave it.
    for (kit::BevelPanel *panel : {Panel9, Panel10}) {
        QPalette p = panel->palette();
        p.setColor(QPalette::WindowText, kit::highlightColor());
        panel->setPalette(p);
    }
    // Panel9 gets a fixed top extent of 39 and Panel10 fills the rest of Panel8.
    Panel8->edges()->addWidget(Panel9, kit::Edge::Top, 39);
    Panel8->edges()->addWidget(Panel10, kit::Edge::Fill);
}

void TFFMAIN::buildDirectory()
{
    const QColor light = kit::light3DColor();
    Panel3 =
        makePanel("Panel3", this, {kit::Bevel::Lowered, kit::Bevel::Raised, 3, 1, false}, light);
    Panel6 =
        makePanel("Panel6", Panel3, {kit::Bevel::Lowered, kit::Bevel::Lowered, 1, 0, false}, light);
    Panel3->edges()->addWidget(Panel6, kit::Edge::Fill);

    // The grid is bound to DM1's data source here, so DM1 must exist before the main window is
    // constructed.
    cxGrid1 = CreateContactGrid(Panel6, &DM1->DSScad);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    Panel5 =
        makePanel("Panel5", Panel6, {kit::Bevel::Lowered, kit::Bevel::Raised, 2, 0, true}, light);
    // The button column is docked to the right, 142 wide, before the grid fills the remaining
    // width.
    Panel6->edges()->addWidget(Panel5, kit::Edge::Right, 142);
    Panel6->edges()->addWidget(cxGrid1, kit::Edge::Fill);

    const QFont font = kit::designFont(QStringLiteral("Tahoma"), 15);
    // Buttons step down by 32 while each is 33 tall, so neighbours overlap by one. After Stampa,
    // which ends at 104+33=137, Esci at 160 leaves a gap of 23.
    BBInserisci =
        makeButton("BBInserisci", QStringLiteral("Inserisci"), Panel5, {8, 8, 121, 33}, font);
    BBModifica =
        makeButton("BBModifica", QStringLiteral("Modifica"), Panel5, {8, 40, 121, 33}, font);
    BBCancella =
        makeButton("BBCancella", QStringLiteral("Cancella"), Panel5, {8, 72, 121, 33}, font);
    // Built directly rather than through makeButton because it is a kit::SplitButton, but it gets
    // the same look call. Its own click has no handler connected; its commands come only from the
    // drop-down menu.
    BBStampa = new kit::SplitButton(QStringLiteral("Stampa"), Panel5);
    BBStampa->setObjectName(QStringLiteral("BBStampa"));
    BBStampa->setGeometry(8, 104, 121, 33);
    BBStampa->setFont(font);
    kit::applyOfficeButtonLook(BBStampa);
    BBEsci = makeButton("BBEsci", QStringLiteral("Esci"), Panel5, {8, 160, 121, 33}, font);
    // Enter on a focused command button runs it, as Space does; "Stampa" has no command.
    for (QPushButton *button : {BBInserisci, BBModifica, BBCancella, BBEsci})
        button->setAutoDefault(true);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    StampaTOTALE1 = PopupMenu1->addAction(QStringLiteral("Stampa TOTALE"));
    StampaTOTALE1->setObjectName(QStringLiteral("StampaTOTALE1"));
    StampaHTMLselezione1 = PopupMenu1->addAction(QStringLiteral("Stampa HTML (selezione)"));
    StampaHTMLselezione1->setObjectName(QStringLiteral("StampaHTMLselezione1"));
    // The two print actions reach the user only through this menu.
    BBStampa->setDropDownMenu(PopupMenu1);

    connect(BBInserisci, &QPushButton::clicked, this, kit::guarded([this] { BBInserisciClick(); }));
    connect(BBModifica, &QPushButton::clicked, this, kit::guarded([this] { BBModificaClick(); }));
    connect(BBCancella, &QPushButton::clicked, this, kit::guarded([this] { BBCancellaClick(); }));
    connect(BBEsci, &QPushButton::clicked, this, kit::guarded([this] { BBEsciClick(); }));
    connect(StampaTOTALE1, &QAction::triggered, this,
            kit::guarded([this] { StampaTOTALE1Click(); }));
    connect(StampaHTMLselezione1, &QAction::triggered, this,
            kit::guarded([this] { StampaHTMLselezione1Click(); }));
}

void TFFMAIN::buildFooter()
{
    // Shared by Panel4 and Panel7, the two inset boxes of the footer.
    const kit::BevelStyle inner{kit::Bevel::Lowered, kit::Bevel::Space, 1, 0, false};
    Panel2 = makePanel("Panel2", this, {kit::Bevel::Lowered, kit::Bevel::Raised, 3, 0, false},
                       kit::light3DColor());
    StaticText1 = makeStaticText("StaticText1", kNotice, Panel2);
    StaticText1->setFont(kit::designFont(QStringLiteral("MS Sans Serif"), 16));
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StaticText1->setLineWidth(1);
    Panel4 = makePanel("Panel4", Panel2, inner, kit::buttonFaceColor());
    StaticText2 = makeStaticText("StaticText2", QString(), Panel2);
    Panel7 = makePanel("Panel7", Panel2, inner, kit::buttonFaceColor());
    // Right-docked panels go from the window's edge inwards.
    Panel2->edges()->addWidget(Panel7, kit::Edge::Right, 170);
    // StaticText2 has no text; it is a 4-wide spacer between Panel7 and Panel4. StaticText1 fills
    // whatever is left.
    Panel2->edges()->addWidget(StaticText2, kit::Edge::Right, 4);
    Panel2->edges()->addWidget(Panel4, kit::Edge::Right, 226);
    Panel2->edges()->addWidget(StaticText1, kit::Edge::Fill);

    cxHyperLinkEdit3 = new kit::LinkField(kMakerAddress, Panel4);
    cxHyperLinkEdit3->setObjectName(QStringLiteral("cxHyperLinkEdit3"));
    cxHyperLinkEdit3->setGeometry(33, 4, 184, 28);
    cxHyperLinkEdit3->setFont(kit::designFont(QStringLiteral("MS Sans Serif"), 16, false, true));
    QPalette link = cxHyperLinkEdit3->palette();
    link.setColor(QPalette::Base, kit::buttonFaceColor());
    cxHyperLinkEdit3->setPalette(link);

    // Both buttons fit inside Panel7's 170 width: the second ends at 96+65=161.
    BBHelp = makeButton("BBHelp", QStringLiteral("?"), Panel7, {8, 8, 73, 21},
                        kit::designFont(QStringLiteral("Tahoma"), 15, true));
    BBInforma = makeButton("BBInforma", QStringLiteral("i"), Panel7, {96, 8, 65, 21},
                           kit::designFont(QStringLiteral("Tahoma"), 16, true));
    // Nothing ever shows these two.
    BBHelp->setVisible(false);
    BBInforma->setVisible(false);
    // Wired even though the buttons are hidden. Once shown, each opens its local PDF or falls back
    // to the info dialog.
    connect(BBHelp, &QPushButton::clicked, this, kit::guarded([this] { BBHelpClick(); }));
    connect(BBInforma, &QPushButton::clicked, this, kit::guarded([this] { BBInformaClick(); }));
}

// The window manager brings back the place asked for before the frame was known. So when the
// window is first restored, and once the window manager has given it its restored geometry, it
// takes the designed size, centred with the frame it now has; later restores keep wherever the
// user put it.
void TFFMAIN::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // After restoredOnce_ is set, every later state change is ignored, so only the first restore
    // from maximised is handled.
    if (event->type() != QEvent::WindowStateChange || restoredOnce_)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    // Only leaving maximised for a normal state counts. Going from maximised to minimised fails
    // isRestored, so the flag stays false and a later restore is still caught.
    if ((change->oldState() & Qt::WindowMaximized) && isRestored()) {
        restoredOnce_ = true;
        // The restored geometry may come before the state change or after it.
        if (size() == kRestoredClient)
            centreRestored();
        else
            awaitingRestoredGeometry_ = true;
    }
}

void TFFMAIN::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs at most once per first restore. The flag is cleared before centring, and the restore
    // test skips a resize that arrives while the window is not in the normal state.
    if (awaitingRestoredGeometry_ && isRestored()) {
        awaitingRestoredGeometry_ = false;
        centreRestored();
    }
}

bool TFFMAIN::isRestored() const
{
    // Minimised and full-screen also count as not restored, so only a plain normal window
    // qualifies.
    return !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

void TFFMAIN::centreRestored()
{
    // Deferred to the next event-loop turn so the resize and move follow the window manager's own
    // restored geometry. The state is tested again because the window may have been maximised in
    // between.
    QTimer::singleShot(0, this, [this] {
        if (!isRestored())
            return;
        resize(kRestoredClient);
        kit::centreOnScreen(this);
    });
}

void TFFMAIN::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as un-minimising. Only the
    // application's own show moves focus to Inserisci.
    if (!event->spontaneous())
        FormShow();
}

void TFFMAIN::FormShow()
{
    BBInserisci->setFocus();
}

void TFFMAIN::BBInserisciClick()
{
    // The editor dialog may move the table's current record. The bookmark taken beforehand brings
    // the table back to the row the user was on, and is then freed.
    kit::Bookmark bookmark = DM1->ScadData.getBookmark();
    FMFSCAD->OpenForInsert();
    DM1->ScadData.gotoBookmark(bookmark);
    DM1->ScadData.freeBookmark(bookmark);
}

void TFFMAIN::BBModificaClick()
{
    // An empty table opens no editor and takes no bookmark.
    if (DM1->ScadData.recordCount() == 0)
        return;
    kit::Bookmark bookmark = DM1->ScadData.getBookmark();
    FMFSCAD->OpenForModify();
    DM1->ScadData.gotoBookmark(bookmark);
    DM1->ScadData.freeBookmark(bookmark);
}

// The test counts the whole table, not the rows that the grid's filter lets through.
void TFFMAIN::BBCancellaClick()
{
    if (DM1->ScadData.recordCount() == 0)
        return;
    // Only after confirmation is the table's current record deleted.
    if (kit::confirm(QStringLiteral("Confermi cancellazione nominativo ?")))
        DM1->ScadData.deleteCurrent();
}

void TFFMAIN::BBEsciClick()
{
    close();
}

void TFFMAIN::StampaTOTALE1Click()
{
    // An empty table opens no report preview.
    if (DM1->ScadData.recordCount() == 0)
        return;
    FFQRSTSCAD->ShowReportPreview();
}

void TFFMAIN::StampaHTMLselezione1Click()
{
    if (DM1->ScadData.recordCount() == 0)
        return;
    // Writes the grid's content as HTML into the application folder. It then hands the bare file
    // name to the desktop service with that folder as the working folder, so the name resolves
    // there.
    kit::ExportGridToHtml(*cxGrid1, AppDir + HtmlFileName, "html");
    OpenDocument(QString::fromLatin1(HtmlFileName), QString(), appDir(), 5);
}

// If the file exists under the application folder, it is handed to the desktop service. Otherwise
// the info dialog tells the user the documentation is online, which needs FFINFO to be non-null.
void TFFMAIN::openDocumentation(const char *name)
{
    if (kit::FileExists(AppDir + name))
        OpenDocument(QString::fromLatin1(name), QString(), appDir(), 5);
    else
        FFINFO->ShowModal();
}

void TFFMAIN::BBHelpClick()
{
    openDocumentation("vlshelp.pdf");
}

void TFFMAIN::BBInformaClick()
{
    openDocumentation("vlsinfo.pdf");
}

void TFFMAIN::OpenDocument(const QString &File, const QString &Parameters, const QString &Folder,
                           int ShowMode)
{
    // Forwards every argument unchanged, with this window as the owner.
    kit::desktopServices().openDocument(this, File, Parameters, Folder, ShowMode);
}
