/*
 * Keeps the table of an item's editable properties and announces a committed one as a message. The
 * table is refilled by BeginProperties followed by the Add methods, which bind rows to the
 * caller's variables. CommitField later finds a row by its id, works out where its variable lies
 * in the data record and posts id, offset, type letter and value as one text. The editing hooks
 * here do nothing or return a fixed status, so a derived item overrides those it needs.
 */
#include "support/TPropertyXItem.h"

#include "support/TPropEditorField.h"

// The Add methods set at most one pointer per entry, so the order of the tests does not matter for
// them. A group row has none and gives null, which CommitField refuses.
const void *PropertyEntry::variable() const
{
    if (TextVar)
        return TextVar;
    if (IntVar)
        return IntVar;
    if (RealVar)
        return RealVar;
    return ObjectVar;
}

TPropertyXItem::TPropertyXItem(const QString &name, int typeId, int level) : TCustomXItem(name, typeId, level)
{
    // Reserving the full limit, which append never exceeds, means that adding rows does not move
    // the entries. Pointers from FindProperty stay valid until the table is cleared.
    m_properties.reserve(kMaxProperties);
}

// Returns 0 once the message is posted and -1 when there is nothing to post. The record is not
// written here; the bound variable is taken to hold the new value already.
int TPropertyXItem::CommitField(int propertyId)
{
    const PropertyEntry *e = FindProperty(propertyId);
    if (!e || (e->Flags & PropFlag::NoCommit))
        return -1;
    // An owner id of 0 means that the variable belongs to this item's own record.
    TCustomXItem *target = e->OwnerItemId ? FindXItem(e->OwnerItemId) : this;
    if (!target)
        return -1;
    const void *record = target->GetData(propertyId);
    const void *var = e->variable();
    if (!record || !var)
        return -1;
    // The distance in bytes from the start of the record to the variable: a record at 1000 and a
    // variable at 1024 give 24. A variable that lies before the record gives a negative offset and
    // is refused.
    const qint64 offset = qint64(reinterpret_cast<quintptr>(var)) - qint64(reinterpret_cast<quintptr>(record));
    if (offset < 0)
        return -1;
    QChar letter;
    QString value = LastEditedText;
    qint64 shownOffset = offset;
    switch (e->Kind) {
    case PropKind::Text:
    case PropKind::Password:
        letter = QLatin1Char('C');
        break;
    case PropKind::Integer:
    case PropKind::Hex:
        if (e->Kind == PropKind::Hex || (e->Flags & PropFlag::Hex)) {
            letter = QLatin1Char('H');
            // Hex rows send the variable's value in a uniform form instead of the text as typed,
            // so 255 goes out as FF.
            value = PropHexText(e->IntVar ? *e->IntVar : 0);
        } else {
            letter = QLatin1Char('I');
        }
        break;
    case PropKind::Real:
        letter = QLatin1Char('R');
        break;
    case PropKind::Button:
        letter = QLatin1Char('E');
        // A button row posts offset 0 in place of its real one, though its variable still had to
        // pass the checks above.
        shownOffset = 0;
        break;
    case PropKind::String:
        letter = QLatin1Char('A');
        break;
    case PropKind::Boolean:
    case PropKind::List:
    case PropKind::Color:
        letter = QLatin1Char('I');
        break;
    default:
        return -1;
    }
    // Property 12 at offset 24 with the text 7 gives "12:24:I:7". The value is filled in last, so
    // a "%1" inside it is not taken for a placeholder. It may contain colons itself, so only the
    // first three are separators.
    const QString text = QStringLiteral("%1:%2:%3:%4").arg(propertyId).arg(shownOffset).arg(letter).arg(value);
    PostXItemMessage(XItemMsg::FieldCommitted, target->Id(), 0, text);
    return 0;
}

void TPropertyXItem::FieldEditing(int, const QString &, int &, bool &) {}
void TPropertyXItem::FieldChanged(int, int &, PropertyRowView *) {}
void TPropertyXItem::FieldButtonClicked(int, int &, PropertyRowView *) {}
void TPropertyXItem::FieldKeyDown(int, PropertyRowView *, int &, Qt::KeyboardModifiers, int &) {}

int TPropertyXItem::ReservedFieldA(int, int)
{
    return XItemStatus::FieldUnavailable;
}

int TPropertyXItem::ReservedFieldB(int, int)
{
    return XItemStatus::FieldUnavailable;
}

void TPropertyXItem::UpdateData() {}
void TPropertyXItem::BuildFields() {}

void TPropertyXItem::SetDefaults(int value)
{
    if (value)
        SetModified(false);
}

void TPropertyXItem::BeginProperties()
{
    m_properties.clear();
}

PropertyEntry *TPropertyXItem::append(int id, int kind, int flags, int ownerItemId, const QString &caption)
{
    // A full table gives null, and the Add methods then leave the row out without reporting it.
    if (m_properties.size() >= size_t(kMaxProperties))
        return nullptr;
    PropertyEntry &e = m_properties.emplace_back();
    e.Id = id;
    e.Kind = kind;
    e.Flags = flags;
    e.OwnerItemId = ownerItemId;
    e.Caption = caption;
    return &e;
}

void TPropertyXItem::AddGroupRow(int id, int flags, const QString &caption)
{
    append(id, PropKind::Caption, flags, 0, caption);
}

void TPropertyXItem::AddColorProperty(int id, int *colour, int flags, int ownerItemId, const QString &caption)
{
    if (PropertyEntry *e = append(id, PropKind::Color, flags, ownerItemId, caption))
        e->IntVar = colour;
}

void TPropertyXItem::AddTextProperty(int id, int maxLength, QString *buffer, int flags, int ownerItemId,
                                     const QString &caption)
{
    if (PropertyEntry *e = append(id, PropKind::Text, flags, ownerItemId, caption)) {
        e->MaxLength = maxLength;
        e->TextVar = buffer;
    }
}

void TPropertyXItem::AddRealProperty(int id, double *value, double min, double max, int flags, int ownerItemId,
                                     const QString &caption)
{
    if (PropertyEntry *e = append(id, PropKind::Real, flags, ownerItemId, caption)) {
        e->RealVar = value;
        e->RealMin = min;
        e->RealMax = max;
    }
}

void TPropertyXItem::AddIntegerProperty(int id, int min, int max, int *value, int flags, int ownerItemId,
                                        const QString &caption)
{
    if (PropertyEntry *e = append(id, PropKind::Integer, flags, ownerItemId, caption)) {
        e->IntMin = min;
        e->IntMax = max;
        e->IntVar = value;
    }
}

void TPropertyXItem::AddListProperty(int id, const QStringList *list, int *index, int flags, int ownerItemId,
                                     const QString &caption)
{
    if (PropertyEntry *e = append(id, PropKind::List, flags, ownerItemId, caption)) {
        e->List = list;
        e->IntVar = index;
    }
}

// Ids are not checked for duplicates when rows are added; the one added first is found.
const PropertyEntry *TPropertyXItem::FindProperty(int id) const
{
    for (const PropertyEntry &e : m_properties) {
        if (e.Id == id)
            return &e;
    }
    return nullptr;
}
