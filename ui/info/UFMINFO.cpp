/*
 * Builds the modal dialog that tells the user the documentation is kept online and shows a link
 * field with its address. The constructor docks a top strip, a bottom strip holding the link, and
 * a centre panel that fills the rest. The centre panel holds a text area that fillNotice fills
 * from a fixed table of lines. ShowModal only runs the dialog's event loop. The global pointer
 * starts null, and the main window's openDocumentation dereferences it, so it must be assigned
 * before that runs.
 */
#include "ui/info/UFMINFO.h"

#include "kit/forms/bevel_panel.h"
#include "kit/forms/link_field.h"
#include "kit/forms/look.h"
#include "kit/forms/window_placement.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

TFFINFO *FFINFO = nullptr;

namespace {

// Each entry becomes its own centred paragraph. The entries hold no newlines, so a line breaks
// only where fillNotice starts a new block or where wrapping at the widget width splits it.
const char *const kNotice[] = {
    "La documentazione e le informative relative ",
    "alle evoluzioni dell'velistra sono residenti",
    "nel ns. sito web (causa frequenti",
    "evoluzioni del software).",
};

const QString kDocumentationAddress = QStringLiteral("www.velistra.it/documentazione");

// Writes through a cursor instead of setPlainText so that each block can carry centred alignment.
// An empty document already has one block, so a block is inserted only before the second and later
// entries; the four entries give four paragraphs with no leading blank one.
void fillNotice(QTextEdit *memo)
{
    QTextCursor cursor(memo->document());
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    bool first = true;
    for (const char *line : kNotice) {
        if (!first)
            cursor.insertBlock();
        // Set on every block, including the one that already existed, so that each paragraph is
        // centred.
        cursor.setBlockFormat(centred);
        cursor.insertText(QString::fromUtf8(line));
        first = false;
    }
}

}  // namespace

TFFINFO::TFFINFO(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FFINFO"));
    setWindowTitle(QStringLiteral("DOCUMENTAZIONE - INFORMATIVE"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(kit::designFont(QStringLiteral("MS Sans Serif"), 11));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, kit::buttonFaceColor());
    setPalette(p);
    resize(391, 150);
    kit::centreOnScreenWhenShown(this);  // each time it is shown

    auto *edges = new kit::EdgeLayout(this);
    // One style is shared by the top and bottom strips so they look alike. The centre panel
    // reverses the two bevels.
    const kit::BevelStyle strip{kit::Bevel::Raised, kit::Bevel::Lowered, 1, 0, false};
    Panel1 = new kit::BevelPanel(this, strip);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setColor(kit::light3DColor());
    Panel3 = new kit::BevelPanel(this, {kit::Bevel::Lowered, kit::Bevel::Raised, 1, 0, false});
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setColor(kit::buttonFaceColor());
    Panel2 = new kit::BevelPanel(this, strip);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setColor(kit::light3DColor());
    // Top and bottom are docked before Fill so they keep their extents and Panel3 takes what is
    // left. The link, placed at y 8 with height 24, ends at 32, inside the 39 given to the bottom
    // strip.
    edges->addWidget(Panel1, kit::Edge::Top, 9);
    edges->addWidget(Panel2, kit::Edge::Bottom, 39);
    edges->addWidget(Panel3, kit::Edge::Fill);

    Memo1 = new QTextEdit(Panel3);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Memo1->setLineWidth(1);
    Memo1->setFont(kit::designFont(QStringLiteral("Times New Roman"), 19));
    // Plain text only, with both scroll bars off. Text beyond the visible area is clipped rather
    // than scrollable, so the notice must fit the dialog at this font.
    Memo1->setAcceptRichText(false);
    Memo1->setLineWrapMode(QTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette memo = Memo1->palette();
    memo.setColor(QPalette::Base, QColor(242, 240, 227));
    memo.setColor(QPalette::Text, QColor(117, 117, 117));
    Memo1->setPalette(memo);
    fillNotice(Memo1);
    Panel3->edges()->addWidget(Memo1, kit::Edge::Fill);

    cxHyperLinkEdit1 = new kit::LinkField(kDocumentationAddress, Panel2);
    cxHyperLinkEdit1->setObjectName(QStringLiteral("cxHyperLinkEdit1"));
    cxHyperLinkEdit1->setGeometry(57, 8, 272, 24);
    cxHyperLinkEdit1->setFont(kit::designFont(QStringLiteral("MS Sans Serif"), 11, false, true));
    QPalette link = cxHyperLinkEdit1->palette();
    link.setColor(QPalette::Base, kit::buttonFaceColor());
    cxHyperLinkEdit1->setPalette(link);
}

// Blocks until the dialog closes. The result of exec is discarded, so callers cannot tell how the
// dialog was closed.
void TFFINFO::ShowModal()
{
    exec();
}
