/*
 * Builds the contact editor from tables of captions and bound fields, then drives the contact
 * table through its record states. The constructor binds every field through DataSource1 to
 * DM1->ScadData, so the data module must exist first. A show caused by the program runs FormShow,
 * which appends a new record in insert mode or puts the current one into edit mode. Button1Click
 * validates, copies every field into the record and posts it. Closing through Conferma, Esci or
 * the frame goes through done, whose FormClose cancels a record still in edit or insert.
 */
#include "ui/editor/UFMFSCAD.h"

#include "kit/dbctrls/db_edit.h"
#include "kit/forms/bevel_panel.h"
#include "kit/forms/look.h"
#include "kit/forms/message_box.h"
#include "kit/forms/slot_guard.h"
#include "kit/forms/window_placement.h"
#include "store/UDM1.h"
#include "store/contact_fields.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <utility>

TFMFSCAD *FMFSCAD = nullptr;

namespace {

const QString kFieldFace = QStringLiteral("HE_TERMINAL");

struct LabelDef {
    const char *caption;  // UTF-8
    int left, top, width, height;
};

// Caption boxes in pixels inside Panel2; the two underlined ones sit over the hour fields, AM
// spanning x 479 to 563 and PM 567 to 651.
constexpr LabelDef kLabels[] = {
    {"Ditta", 8, 24, 35, 15},           {"Reparto", 8, 48, 49, 15},
    {"Cognome/Nome", 8, 80, 84, 15},    {"1°/2° Telefono", 8, 120, 98, 15},
    {"1°/2° Fax", 8, 144, 63, 15},      {"1°/2° Cellulare", 8, 168, 105, 15},
    {"E-mail", 8, 196, 42, 15},         {"Località/Prov.", 8, 244, 98, 15},
    {"Orari", 440, 244, 35, 15},        {"____ AM ____", 479, 220, 84, 15},
    {"____ PM ____", 567, 220, 84, 15},
};

// One row per bound field: the member that receives the widget, its object name, the table field
// it edits, its geometry with the shared kEditHeight, its forced letter case, and whether its key
// presses go through eventFilter.
struct EditDef {
    kit::DBEdit *TFMFSCAD::*member;
    const char *name;
    const char *field;
    int left, top, width;
    kit::CharCase charCase;
    bool insertConfirms;
};

constexpr auto Upper = kit::CharCase::Upper;
constexpr auto Lower = kit::CharCase::Lower;

// In tab order.
const EditDef kEdits[] = {
    {&TFMFSCAD::EDITDitta, "EDITDitta", ContactField::Ditta, 128, 16, 521, Upper, false},
    {&TFMFSCAD::EDITREPARTO, "EDITREPARTO", ContactField::Reparto, 128, 40, 521, Upper, false},
    {&TFMFSCAD::EDITNome, "EDITNome", ContactField::Nome, 128, 72, 521, Upper, false},
    {&TFMFSCAD::EditTelefono1, "EditTelefono1", ContactField::Telefono1, 128, 112, 257, Upper,
     true},
    {&TFMFSCAD::EDITTelefono2, "EDITTelefono2", ContactField::Telefono2, 392, 112, 257, Upper,
     true},
    {&TFMFSCAD::EDITFax1, "EDITFax1", ContactField::Fax1, 128, 137, 257, Upper, true},
    {&TFMFSCAD::EDITFax2, "EDITFax2", ContactField::Fax2, 392, 137, 257, Upper, true},
    {&TFMFSCAD::EDITCellulare1, "EDITCellulare1", ContactField::Cellulare1, 128, 162, 257, Upper,
     true},
    {&TFMFSCAD::EDITCellulare2, "EDITCellulare2", ContactField::Cellulare2, 392, 162, 257, Upper,
     true},
    {&TFMFSCAD::EDITEmail, "EDITEmail", ContactField::EMail, 128, 189, 521, Lower, true},
    {&TFMFSCAD::EDITLocalita, "EDITLocalita", ContactField::Localita, 128, 237, 273, Upper, true},
    {&TFMFSCAD::EDITProvincia, "EDITProvincia", ContactField::Provincia, 400, 237, 33, Upper, true},
    {&TFMFSCAD::EDITAMDaOre, "EDITAMDaOre", ContactField::AmDaOre, 480, 237, 41, Upper, true},
    {&TFMFSCAD::EDITAMaore, "EDITAMaore", ContactField::AmAOre, 520, 237, 41, Upper, true},
    {&TFMFSCAD::EDITPMDaore, "EDITPMDaore", ContactField::PmDaOre, 568, 237, 41, Upper, true},
    {&TFMFSCAD::EDITPMaore, "EDITPMaore", ContactField::PmAOre, 608, 237, 41, Upper, true},
};

constexpr int kEditHeight = 23;

// Every character of a code up to 32 (blanks and control characters) trimmed from both ends.
QStringView trimmedForTest(QStringView text)
{
    // Example: " \tAB\n" gives "AB", while a text of blanks only gives an empty view, which
    // ValidateInput counts as an empty field.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

}  // namespace

TFMFSCAD::TFMFSCAD(QWidget *parent)
    : QDialog(parent)
    , DataSource1(&DM1->ScadData)
{
    setObjectName(QStringLiteral("FMFSCAD"));
    setWindowTitle(QStringLiteral("INSERIMENTO/MODIFICA NOMINATIVO"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    resize(660, 324);
    kit::centreOnScreenWhenShown(this);  // each time it is shown

    Panel2 = new kit::BevelPanel(this, {kit::Bevel::Lowered, kit::Bevel::Raised, 1, 2, false});
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setColor(kit::light3DColor());
    // The panel fills the window; the controls in it hold their places from the top-left corner
    // when the window is resized.
    (new kit::EdgeLayout(this))->addWidget(Panel2, kit::Edge::Fill);

    buildLabels();
    buildEdits();

    // A 9-pixel strip at y 264 that runs past both window edges (x -16 to 665 against a width of
    // 660), between the lowest fields, which end at y 260, and the buttons at y 280.
    Panel4 = new kit::BevelPanel(Panel2, {kit::Bevel::Lowered, kit::Bevel::Lowered, 1, 0, false});
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setColor(kit::highlightColor());
    Panel4->setGeometry(-16, 264, 681, 9);

    // Must follow buildEdits: it chains the tab order from edits_.back(), so the edits have to be
    // in place.
    buildButtons();
}

TFMFSCAD::~TFMFSCAD() = default;

void TFMFSCAD::buildLabels()
{
    const QFont font = kit::designFont(kFieldFace, 12);
    for (const LabelDef &def : kLabels) {
        auto *label = new QLabel(QString::fromUtf8(def.caption), Panel2);
        label->setFont(font);
        label->setAutoFillBackground(true);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, QColor(244, 243, 234));
        p.setColor(QPalette::WindowText, QColor(0, 128, 0));
        label->setPalette(p);
        // The designed boxes, whatever face stands in: neighbouring captions stay apart.
        label->setGeometry(def.left, def.top, def.width, def.height);
        label->setFont(kit::fontFitting(font, label->text(), label->size()));
    }
}

void TFMFSCAD::buildEdits()
{
    const QFont font = kit::designFont(kFieldFace, 12);
    for (const EditDef &def : kEdits) {
        auto *edit = new kit::DBEdit(Panel2);
        edit->setObjectName(QLatin1String(def.name));
        edit->setGeometry(def.left, def.top, def.width, kEditHeight);
        edit->setFont(font);
        QPalette p = edit->palette();
        p.setColor(QPalette::Text, QColor(0, 0, 138));
        p.setColor(QPalette::Base, kit::windowColor());
        edit->setPalette(p);
        edit->setCharCase(def.charCase);
        // The text reaches the record through this binding when writeEdits calls updateRecord
        // before each post.
        edit->bind(&DataSource1, QLatin1String(def.field));
        // Only the first telephone field onwards get the filter, so Insert confirms there but not
        // in Ditta, Reparto or Nome.
        if (def.insertConfirms)
            edit->installEventFilter(this);
        // Sets the named member through the pointer-to-member; for example &TFMFSCAD::EDITEmail
        // makes EDITEmail point at this edit.
        this->*def.member = edit;
        edits_.push_back(edit);
    }
    // Links each edit to the next in table order: Ditta, Reparto, Nome, then the telephone, fax
    // and mobile rows left to right, and on to the hour fields.
    for (std::size_t i = 1; i < edits_.size(); ++i)
        setTabOrder(edits_[i - 1], edits_[i]);
}

void TFMFSCAD::buildButtons()
{
    const QFont font = kit::designFont(QStringLiteral("Tahoma"), 15);
    auto make = [&](const char *name, const QString &caption, int left) {
        auto *button = new QPushButton(caption, Panel2);
        button->setObjectName(QLatin1String(name));
        // Conferma spans x 400 to 521 and Esci 528 to 649, so Esci's right edge lines up with the
        // widest fields (128 + 521).
        button->setGeometry(left, 280, 121, 33);
        button->setFont(font);
        // No default button: Enter never confirms nor closes.
        button->setAutoDefault(false);
        button->setDefault(false);
        kit::applyOfficeButtonLook(button);
        return button;
    };
    BBInserisci = make("BBInserisci", QStringLiteral("Conferma"), 400);
    BBEsci = make("BBEsci", QStringLiteral("Esci"), 528);
    setTabOrder(edits_.back(), BBInserisci);
    setTabOrder(BBInserisci, BBEsci);
    // Lets eventFilter turn Return or Enter on a focused button into a click.
    BBInserisci->installEventFilter(this);
    BBEsci->installEventFilter(this);
    connect(BBInserisci, &QPushButton::clicked, this, kit::guarded([this] { Button1Click(); }));
    connect(BBEsci, &QPushButton::clicked, this, kit::guarded([this] { Button2Click(); }));
}

int TFMFSCAD::runModal()
{
    return exec();
}

bool TFMFSCAD::OpenForInsert()
{
    // EditorMode must be set before runModal, because FormShow reads it when exec shows the
    // dialog.
    EditorMode = InsertMode;
    return runModal() != mrCancel;
}

bool TFMFSCAD::OpenForModify()
{
    EditorMode = ModifyMode;
    // True only when Conferma stored the entry in modify mode, the one place in this file that
    // calls done(mrOk).
    return runModal() == mrOk;
}

bool TFMFSCAD::ValidateInput(bool Test)
{
    // The message is cleared even when not testing, which is how ValidateInput(false) resets it;
    // ErrorControl keeps its last value.
    ErrorText.clear();
    bool result = true;
    if (!Test)
        return result;
    // Each failing check overrides the earlier ones, so the topmost empty field wins.
    const std::pair<kit::DBEdit *, const char *> checks[] = {
        {EDITNome, "Nominativo richiesto !"},
        {EDITREPARTO, "Reparto richiesto !"},
        {EDITDitta, "Ditta richiesta !"},
    };
    // Example: with Ditta and Nome both empty, Nome sets its message first and Ditta then
    // overrides it, leaving "Ditta richiesta !" and ErrorControl on EDITDitta.
    for (const auto &[edit, message] : checks) {
        if (trimmedForTest(edit->text()).isEmpty()) {
            result = false;
            ErrorText = QString::fromLatin1(message);
            ErrorControl = edit;
        }
    }
    return result;
}

void TFMFSCAD::writeEdits()
{
    // Copies each field's text into the current record in tab order, so post stores what is on
    // screen.
    for (kit::DBEdit *edit : edits_)
        edit->updateRecord();
}

void TFMFSCAD::Button1Click()
{
    if (!ValidateInput(true)) {
        kit::showMessage(ErrorText);
        // ErrorControl was set by the failing check, so focus lands on the field the message
        // names.
        ErrorControl->setFocus();
        return;
    }
    try {
        writeEdits();
        // If post throws, nothing after it runs: insert mode does not append a new record and
        // modify mode does not close.
        DM1->ScadData.post();
    } catch (const std::exception &) {
        // The entry stays pending and the dialog open; the user sees nothing.
        return;
    }
    if (EditorMode == InsertMode) {
        // The stored entry is followed at once by a new empty one, and ValidateInput(false) clears
        // any message text left from an earlier failure.
        DM1->ScadData.append();
        EDITDitta->setFocus();
        ValidateInput(false);
    } else {
        // After a successful post the record is no longer in edit, so the FormClose inside done
        // has nothing to cancel.
        done(mrOk);
    }
}

void TFMFSCAD::Button2Click()
{
    try {
        // Discards the pending entry; done then runs FormClose, which cancels again only if the
        // record is still in edit or insert.
        DM1->ScadData.cancel();
    } catch (const std::exception &) {
        // Leaving must always work.
    }
    done(mrCancel);
}

void TFMFSCAD::FormShow()
{
    if (EditorMode == InsertMode) {
        // Insert mode reloads the table and then appends the empty record the fields are bound to;
        // this branch catches no exception.
        DM1->ScadData.refresh();
        DM1->ScadData.append();
        EDITDitta->setFocus();
        ValidateInput(false);
        return;
    }
    try {
        // If edit throws, the message is shown and the dialog stays open.
        DM1->ScadData.edit();
        EDITDitta->setFocus();
        ValidateInput(false);
    } catch (const std::exception &) {
        kit::showMessage(QStringLiteral("Riga non disponibile !"));
    }
}

void TFMFSCAD::FormClose()
{
    // Only Edit and Insert are cancelled, so closing after a post changes nothing.
    const kit::DataSetState state = DM1->ScadData.state();
    if (state == kit::DataSetState::Edit || state == kit::DataSetState::Insert)
        DM1->ScadData.cancel();
}

void TFMFSCAD::DBComboBox3KeyDown(QObject *, int Key, Qt::KeyboardModifiers)
{
    // Modifiers are not looked at, so Shift+Insert confirms as well.
    if (Key == Qt::Key_Insert)
        Button1Click();
}

void TFMFSCAD::done(int result)
{
    // FormClose runs before the base class ends the dialog, so any pending record is cancelled
    // before exec returns to the caller.
    FormClose();
    QDialog::done(result);
}

// Closing through the frame ends the dialog as "Esci" does.
void TFMFSCAD::reject()
{
    // Routing through done(mrCancel) makes a close from the frame report mrCancel like Esci and
    // still run FormClose.
    done(mrCancel);
}

void TFMFSCAD::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows the program causes run FormShow; a spontaneous show from the window system, such
    // as restoring a minimised window, would otherwise append or edit again.
    if (!event->spontaneous())
        FormShow();
}

// No button cancels: Escape on a button does not close the dialog.
void TFMFSCAD::keyPressEvent(QKeyEvent *event)
{
    // QDialog::keyPressEvent would call reject on Escape, and here that closes the dialog as Esci
    // does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Other keys reach the field afterwards. The Insert key, which runs "Conferma" here, goes no
// further: with Shift it is also the paste key, and the paste would land in the entry just
// stored (the closed dialog's field posts it on the way back) or in the next new one.
bool TFMFSCAD::eventFilter(QObject *watched, QEvent *event)
{
    // Buttons are handled first and return before DBComboBox3KeyDown, so Insert on a focused
    // button does not confirm.
    if (event->type() == QEvent::KeyPress && (watched == BBInserisci || watched == BBEsci)) {
        // A focused button takes Enter as it takes Space; being no default button, it is not
        // pressed by Enter in an edit field.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            static_cast<QPushButton *>(watched)->click();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only the fields with insertConfirms reach this point, since the two buttons are the only
        // other objects watched.
        DBComboBox3KeyDown(watched, key->key(), key->modifiers());
        if (key->key() == Qt::Key_Insert)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
