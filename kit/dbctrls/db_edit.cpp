/*
 * A line edit bound to one field of a data source's table. load() shows the current record's
 * value, decoded from CP1252. The first keystroke in Browse state puts the table into Edit, and
 * updateRecord() writes the text back, encoded as CP1252, before a post or when focus leaves.
 * quiet_ marks the changes the edit makes itself: while it is set, the validator passes text
 * unchanged and data events are ignored. userModified_ says whether the user typed since the last
 * load or store, and only then is the field written.
 */
#include "kit/dbctrls/db_edit.h"

#include "kit/forms/slot_guard.h"
#include "kit/text/codec.h"

#include <QKeyEvent>
#include <QValidator>

namespace kit {

// A line edit runs every change of its text, however it came (keys, paste, drop, input
// method), through its validator, which may rewrite it: the one place to convert what entered.
class DBEdit::TypingFilter final : public QValidator {
public:
    explicit TypingFilter(DBEdit *edit)
        : QValidator(edit)
        , edit_(edit)
    {}

    // Converts only the span inserted since lastText_ and always answers Acceptable, so no input
    // is ever refused, only rewritten.
    State validate(QString &input, int &pos) const override
    {
        if (edit_->quiet_)
            return Acceptable;
        // lastText_ still holds the text before this change, because textChanged fires only after
        // the validator has run.
        const TextChange change = textChange(edit_->lastText_, input);
        if (change.insertedLength == 0)
            return Acceptable;
        const QString inserted = input.mid(change.start, change.insertedLength);
        const QString converted = convertTypedText(inserted, edit_->charCase_);
        if (converted == inserted)
            return Acceptable;
        input.replace(change.start, change.insertedLength, converted);
        const qsizetype end = change.start + change.insertedLength;
        // A cursor after the inserted span moves by the change in length: "ab" inserted at 3 and
        // converted to "abc" moves a cursor at 5 to 6. A cursor inside the span is clamped to the
        // end of the converted text.
        if (pos >= end)
            pos -= static_cast<int>(change.insertedLength - converted.size());
        else if (pos > change.start + converted.size())
            pos = static_cast<int>(change.start + converted.size());
        return Acceptable;
    }

private:
    DBEdit *edit_;
};

DBEdit::DBEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new TypingFilter(this));
    // Follows every change, including setText from load(), so the validator always compares
    // against the text actually shown.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { lastText_ = text; });
    // textEdited fires only for user edits, not for setText. It is guarded because errors other
    // than DataSetError can still leave userEdited().
    connect(this, &QLineEdit::textEdited, this, guarded([this] { userEdited(); }));
}

DBEdit::~DBEdit() = default;

void DBEdit::bind(DataSource *source, const QString &fieldName)
{
    fieldName_ = fieldName;
    setDataSource(source);
    MemTable *t = table();
    // field_ is -1 when there is no table or the field name is not found, and every other method
    // then does nothing with the table.
    field_ = t ? t->findField(fieldName.toStdString()) : -1;
    const int width = field_ >= 0 ? t->fieldWidth(field_) : 0;
    // A width of zero or an unknown field falls back to 32767, QLineEdit's own maximum length.
    setMaxLength(width > 0 ? width : 32767);
    load();
}

void DBEdit::load()
{
    MemTable *t = table();
    // An empty text is shown when there is no table, no field or the table is closed.
    const QString value =
        t && field_ >= 0 && t->isOpen() ? fromCp1252(t->currentValue(field_)) : QString();
    // Stops the validator from converting the stored value.
    quiet_ = true;
    setText(value);
    quiet_ = false;
    // A freshly loaded value is never written back by updateRecord().
    userModified_ = false;
}

void DBEdit::reset()
{
    load();
}

void DBEdit::userEdited()
{
    userModified_ = true;
    MemTable *t = table();
    // Only the first edit switches the table to Edit. Later keystrokes find it already in Edit or
    // Insert and just mark the edit modified.
    if (!t || field_ < 0 || t->state() != DataSetState::Browse || !t->hasCurrent())
        return;
    // The change of state would reload the edit and lose what was just typed.
    const QString typed = text();
    const int cursor = cursorPosition();
    // Makes dataEvent() skip the StateChanged event that edit() raises.
    quiet_ = true;
    try {
        t->edit();
    } catch (const DataSetError &) {
        quiet_ = false;
        // If the table refuses to edit, the typing is thrown away: the stored value comes back and
        // userModified_ is cleared.
        load();
        return;
    }
    quiet_ = false;
    // If the text changed anyway while the table switched state, the typed text and its cursor
    // position are put back.
    if (text() != typed) {
        setText(typed);
        setCursorPosition(cursor);
    }
}

void DBEdit::updateRecord()
{
    MemTable *t = table();
    if (!userModified_ || !t || field_ < 0)
        return;
    if (t->state() != DataSetState::Edit && t->state() != DataSetState::Insert)
        return;
    // Keeps the FieldChanged event of this very write from reloading the edit.
    quiet_ = true;
    try {
        t->setCurrentValue(field_, toCp1252(text()));
    } catch (...) {
        quiet_ = false;
        // quiet_ is restored and userModified_ stays true, so a later post or focus change tries
        // the write again.
        throw;
    }
    quiet_ = false;
    userModified_ = false;
}

void DBEdit::dataEvent(const DataEvent &event)
{
    if (quiet_)
        return;
    switch (event.kind) {
    case DataEventKind::DataSetChanged:
    case DataEventKind::CursorMoved:
    case DataEventKind::StateChanged:
    case DataEventKind::RecordDeleted:
    case DataEventKind::RecordsDeleted:
        load();
        break;
    case DataEventKind::RecordUpdated:
        // Only an update of the record on show reloads the edit.
        if (table() && event.row == table()->currentRow())
            load();
        break;
    case DataEventKind::FieldChanged:
        if (event.field == field_)
            load();
        break;
    case DataEventKind::UpdateRecord:  // a post is about to store the record
        updateRecord();
        break;
    case DataEventKind::RecordAppended:
        break;
    }
}

void DBEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape drops what was typed by reloading the stored value, and selects it all.
        load();
        selectAll();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return and Enter are consumed here and reach neither QLineEdit nor the parent widget.
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // The value is stored after the base handler has run. An exception from the write leaves this
    // event handler.
    updateRecord();
}

}  // namespace kit
