#pragma once

#include "support/PropertyRows.h"

#include <QString>
#include <QStringList>

// One row of the property grid: its kind, flags, caption and the caller's variable it
// edits. The grid never owns the variables or lists; they must outlive the row.
class TPropEditorField
{
public:
    int Flags = 0;
    int Id = 0;
    QString Caption;
    QString TextNonZero;
    QString TextZero;
    int MaxLength = 0;
    int IntMax = 0;
    int IntMin = 0;
    double RealMax = 0;
    double RealMin = 0;
    int Kind = PropKind::Text;
    const QStringList *List = nullptr;
    const PropObjectList *ObjectList = nullptr;

    // The bound variable, by kind: texts (1, 7, 12, 13, 15), int32 (2, 3, 5, 6, 8),
    // double (4), object (14: ObjectVar, or IntVar for 32-bit objects).
    QString *TextVar = nullptr;
    int *IntVar = nullptr;
    double *RealVar = nullptr;
    qint64 *ObjectVar = nullptr;

    // A null caption takes the text of the id.
    void InitCaption(int id, int flags, const QString &caption = QString());
    void InitText(int id, int maxLength, QString *buffer, int flags, const QString &caption = QString());
    void InitInteger(int id, int min, int max, int *value, int flags, const QString &caption = QString());
    void InitColor(int id, int *colour, int flags, const QString &caption = QString());
    void InitReal(int id, double *value, double min, double max, int flags, const QString &caption = QString());
    void InitList(int id, const QStringList *list, int *index, int flags, const QString &caption = QString());
    void InitBoolean(int id, const QString &textZero, const QString &textNonZero, int *value, int flags,
                     const QString &caption = QString());
    void InitButton(int id, QString *buffer, int flags, const QString &caption = QString());
    void InitStringButton(int id, QString *text, int flags, const QString &caption = QString());
    void InitString(int id, QString *text, int flags, const QString &caption = QString());
    void InitObjectList(int id, const PropObjectList *list, qint64 *object, int flags,
                        const QString &caption = QString());
    // The same with a 32-bit variable (objects that are ids).
    void InitObjectList(int id, const PropObjectList *list, int *object, int flags,
                        const QString &caption = QString());

    bool HasValue() const;
    QString GetValueText() const;
    // Text rows keep at most their maximum length.
    void SetValueText(const QString &text);
    int GetValueInt() const;
    void SetValueInt(int value);
    double GetValueReal() const;
    void SetValueReal(double value);
    int GetListIndex() const;
    void SetListIndex(int index);
    void SetExpanded(bool expanded);
    int ListCount() const;
    QString ListEntry(int index) const;

    QString DisplayText() const;
    QString CaptionText() const;

    bool IsGroup() const { return Flags & PropFlag::Group; }
    bool IsMember() const { return Flags & PropFlag::Member; }
    bool IsReadOnly() const { return Flags & PropFlag::ReadOnly; }
    bool IsHidden() const { return Flags & PropFlag::Hidden; }
    bool IsExpanded() const { return Flags & PropFlag::Expanded; }

private:
    void init(int kind, int id, int flags, const QString &caption);
};

// Text forms shared by the grid and the property items.
QString PropRealText(double value);
QString PropHexText(int value);
