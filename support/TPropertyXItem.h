#pragma once

#include "support/PropertyRows.h"
#include "support/TCustomXItem.h"

#include <QString>
#include <QStringList>

#include <vector>

// One entry of an item's property table: a grid row bound to a variable of the data
// record of the item (or of the item named by OwnerItemId).
struct PropertyEntry {
    int Id = 0;
    int OwnerItemId = 0;
    int Kind = PropKind::Text;
    int Flags = 0;
    QString Caption; // null: the text of the id
    int MaxLength = 0;
    int IntMax = 0;
    int IntMin = 0;
    double RealMax = 0;
    double RealMin = 0;
    const QStringList *List = nullptr;
    const PropObjectList *ObjectList = nullptr;
    QString TextZero;
    QString TextNonZero;
    QString *TextVar = nullptr;
    int *IntVar = nullptr;
    double *RealVar = nullptr;
    qint64 *ObjectVar = nullptr;

    const void *variable() const;
};

// Action flags an item's hooks answer to the view that shows it.
namespace PropAction {
constexpr int Rebuild = 1, Refresh = 2, Expand = 4, Collapse = 8;
} // namespace PropAction

// A typed item that describes its editable data as a property table.
class TPropertyXItem : public TCustomXItem
{
public:
    static constexpr int kMaxProperties = 100;

    TPropertyXItem(const QString &name, int typeId, int level);

    // Hooks, in the order the view uses them.
    virtual int CommitField(int propertyId);
    virtual void FieldEditing(int propertyId, const QString &text, int &actions, bool &accept);
    virtual void FieldChanged(int propertyId, int &actions, PropertyRowView *grid);
    virtual void FieldButtonClicked(int propertyId, int &actions, PropertyRowView *grid);
    virtual void FieldKeyDown(int propertyId, PropertyRowView *grid, int &key, Qt::KeyboardModifiers shift,
                              int &actions);
    virtual int ReservedFieldA(int a, int b);
    virtual int ReservedFieldB(int a, int b);
    virtual void UpdateData();
    virtual void BuildFields();

    // A non-zero value clears the modified flag.
    void SetDefaults(int value) override;

    void BeginProperties();
    void AddGroupRow(int id, int flags, const QString &caption = QString());
    void AddColorProperty(int id, int *colour, int flags, int ownerItemId, const QString &caption = QString());
    void AddTextProperty(int id, int maxLength, QString *buffer, int flags, int ownerItemId,
                         const QString &caption = QString());
    void AddRealProperty(int id, double *value, double min, double max, int flags, int ownerItemId,
                         const QString &caption = QString());
    void AddIntegerProperty(int id, int min, int max, int *value, int flags, int ownerItemId,
                            const QString &caption = QString());
    void AddListProperty(int id, const QStringList *list, int *index, int flags, int ownerItemId,
                         const QString &caption = QString());

    const std::vector<PropertyEntry> &GetProperties() const { return m_properties; }
    int PropertyCount() const { return int(m_properties.size()); }
    const PropertyEntry *FindProperty(int id) const;

    QString LastEditedText;

private:
    PropertyEntry *append(int id, int kind, int flags, int ownerItemId, const QString &caption);
    std::vector<PropertyEntry> m_properties;
};
