/*
 * Binds one row of a property grid to a variable the caller owns, and moves values between that
 * variable and the text or list position that stands for it. An Init method stores the kind,
 * flags, caption and pointer; until one has run, the getters return neutral values and the setters
 * do nothing. After that the pointers decide what is read or written, while Kind decides how list
 * positions and display text are worked out. Values are not cached, so a change the caller makes
 * to its variable shows at the next read.
 */
#include "support/TPropEditorField.h"

#include "support/Texts.h"

// Only a null caption is replaced by the text of the id; an empty but non-null string stays,
// giving a row without a caption. Bindings set by an earlier Init call are left in place.
void TPropEditorField::init(int kind, int id, int flags, const QString &caption)
{
    Kind = kind;
    Id = id;
    Flags = flags;
    Caption = caption.isNull() ? LoadText(id) : caption;
}

void TPropEditorField::InitCaption(int id, int flags, const QString &caption)
{
    init(PropKind::Caption, id, flags, caption);
}

void TPropEditorField::InitText(int id, int maxLength, QString *buffer, int flags, const QString &caption)
{
    init(flags & PropFlag::Password ? PropKind::Password : PropKind::Text, id, flags, caption);
    MaxLength = maxLength;
    TextVar = buffer;
    // This must come after init, which overwrites Flags. A text row that is a group member
    // therefore starts hidden.
    if (flags & PropFlag::Member)
        Flags |= PropFlag::Hidden;
}

void TPropEditorField::InitInteger(int id, int min, int max, int *value, int flags, const QString &caption)
{
    init(flags & PropFlag::Hex ? PropKind::Hex : PropKind::Integer, id, flags, caption);
    // The range is only stored. SetValueInt writes whatever it is given, so its caller has to
    // apply the limits.
    IntMin = min;
    IntMax = max;
    IntVar = value;
}

void TPropEditorField::InitColor(int id, int *colour, int flags, const QString &caption)
{
    init(PropKind::Color, id, flags, caption);
    IntVar = colour;
}

void TPropEditorField::InitReal(int id, double *value, double min, double max, int flags, const QString &caption)
{
    init(PropKind::Real, id, flags, caption);
    RealVar = value;
    RealMin = min;
    RealMax = max;
}

void TPropEditorField::InitList(int id, const QStringList *list, int *index, int flags, const QString &caption)
{
    init(PropKind::List, id, flags, caption);
    List = list;
    IntVar = index;
}

void TPropEditorField::InitBoolean(int id, const QString &textZero, const QString &textNonZero, int *value,
                                   int flags, const QString &caption)
{
    init(PropKind::Boolean, id, flags, caption);
    TextZero = textZero;
    TextNonZero = textNonZero;
    IntVar = value;
}

void TPropEditorField::InitButton(int id, QString *buffer, int flags, const QString &caption)
{
    init(PropKind::Button, id, flags, caption);
    TextVar = buffer;
}

void TPropEditorField::InitStringButton(int id, QString *text, int flags, const QString &caption)
{
    init(PropKind::StringButton, id, flags, caption);
    TextVar = text;
}

void TPropEditorField::InitString(int id, QString *text, int flags, const QString &caption)
{
    init(PropKind::String, id, flags, caption);
    TextVar = text;
}

void TPropEditorField::InitObjectList(int id, const PropObjectList *list, qint64 *object, int flags,
                                      const QString &caption)
{
    init(PropKind::ObjectList, id, flags, caption);
    ObjectList = list;
    ObjectVar = object;
}

// This overload binds IntVar instead of ObjectVar. The list index methods work with either and
// prefer ObjectVar.
void TPropEditorField::InitObjectList(int id, const PropObjectList *list, int *object, int flags,
                                      const QString &caption)
{
    init(PropKind::ObjectList, id, flags, caption);
    ObjectList = list;
    IntVar = object;
}

bool TPropEditorField::HasValue() const
{
    return TextVar || IntVar || RealVar || ObjectVar;
}

QString TPropEditorField::GetValueText() const
{
    return TextVar ? *TextVar : QString();
}

void TPropEditorField::SetValueText(const QString &text)
{
    if (!TextVar)
        return;
    // A MaxLength of 0 or less means no limit, and kinds other than Text and Password are stored
    // whole. With MaxLength 5, "abcdefg" becomes "abcde".
    const bool limited = (Kind == PropKind::Text || Kind == PropKind::Password) && MaxLength > 0;
    *TextVar = limited ? text.left(MaxLength) : text;
}

int TPropEditorField::GetValueInt() const
{
    return IntVar ? *IntVar : 0;
}

void TPropEditorField::SetValueInt(int value)
{
    if (IntVar)
        *IntVar = value;
}

double TPropEditorField::GetValueReal() const
{
    return RealVar ? *RealVar : 0.0;
}

void TPropEditorField::SetValueReal(double value)
{
    if (RealVar)
        *RealVar = value;
}

// A missing list counts as empty. ListEntry relies on this: its range check also keeps it from
// using a null list.
int TPropEditorField::ListCount() const
{
    if (Kind == PropKind::ObjectList)
        return ObjectList ? ObjectList->count() : 0;
    if (Kind == PropKind::Boolean)
        return 2;
    return List ? int(List->size()) : 0;
}

QString TPropEditorField::ListEntry(int index) const
{
    if (index < 0 || index >= ListCount())
        return QString();
    if (Kind == PropKind::ObjectList)
        return ObjectList->names.at(index);
    if (Kind == PropKind::Boolean)
        return index ? TextNonZero : TextZero;
    return List->at(index);
}

// Kinds other than List and ObjectList give -1, Boolean included; DisplayText reads a Boolean
// through GetValueInt instead.
int TPropEditorField::GetListIndex() const
{
    if (Kind == PropKind::List) {
        if (!List || !IntVar)
            return -1;
        // An index outside the list is reported as -1 but left in the variable: with 3 entries, a
        // stored 3 gives -1.
        return *IntVar >= 0 && *IntVar < List->size() ? *IntVar : -1;
    }
    if (Kind == PropKind::ObjectList) {
        if (!ObjectList || (!ObjectVar && !IntVar))
            return -1;
        // The variable holds the object itself, not its position, so the position has to be
        // searched for. When an object occurs twice, the first entry wins.
        const qint64 object = ObjectVar ? *ObjectVar : *IntVar;
        for (int i = 0; i < ObjectList->count(); ++i) {
            if (ObjectList->objects.at(i) == object)
                return i;
        }
        return -1;
    }
    return -1;
}

void TPropEditorField::SetListIndex(int index)
{
    if (Kind == PropKind::Boolean || Kind == PropKind::List) {
        SetValueInt(index);
    } else if (Kind == PropKind::ObjectList) {
        // The position is turned back into an object, and a position outside the list stores 0.
        // With objects 10, 20 and 30, index 1 stores 20 and index -1 stores 0.
        const qint64 object =
            ObjectList && index >= 0 && index < ObjectList->count() ? ObjectList->objects.at(index) : 0;
        if (ObjectVar)
            *ObjectVar = object;
        else if (IntVar)
            *IntVar = int(object);
    }
}

void TPropEditorField::SetExpanded(bool expanded)
{
    if (!IsGroup())
        return;
    if (expanded)
        Flags |= PropFlag::Expanded;
    else
        Flags &= ~PropFlag::Expanded;
}

QString PropRealText(double value)
{
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3.
    return QString::number(value, 'g', 15);
}

QString PropHexText(int value)
{
    // The unsigned cast shows negative values as their 32-bit pattern: -1 gives FFFFFFFF, 255
    // gives FF.
    return QString::number(quint32(value), 16).toUpper();
}

QString TPropEditorField::DisplayText() const
{
    // This test must precede HasValue, because a caption row has no variable and would otherwise
    // come out empty.
    if (Kind == PropKind::Caption)
        return Caption;
    if (!HasValue())
        return QString();
    switch (Kind) {
    case PropKind::Text:
    case PropKind::Password:
    case PropKind::Button:
    case PropKind::String:
    case PropKind::StringButton:
        return GetValueText();
    case PropKind::Integer:
    case PropKind::Color:
        return QString::number(GetValueInt());
    case PropKind::Hex:
        return PropHexText(GetValueInt());
    case PropKind::Real:
        return PropRealText(GetValueReal());
    case PropKind::Boolean:
        return GetValueInt() ? TextNonZero : TextZero;
    case PropKind::List:
    case PropKind::ObjectList:
        // An index that matches no entry arrives as -1, which ListEntry turns into an empty text.
        return ListEntry(GetListIndex());
    default:
        return QString();
    }
}

QString TPropEditorField::CaptionText() const
{
    // A caption row already gives its caption through DisplayText, so returning it here too would
    // show it twice.
    return Kind == PropKind::Caption ? QString() : Caption;
}
