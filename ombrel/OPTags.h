#pragma once

#include "ombrel/DataItem.h"
#include "ombrel/ItemRecord.h"

class TOPBase;

// The tag-type table: which types a model and protocol allow, their names, validity and
// the assignment compatibility between them.
namespace TagTypes {
constexpr int Undefined = 37;
constexpr int Real32 = 2;
constexpr int LocalLogic = 32, LocalInteger16 = 33, LocalReal32 = 34, LocalString48 = 35, String48 = 3;
// The n-th type allowed for a model and protocol, from 0 in table order; 37 when none.
int NthAllowed(int model, int protocol, int n);
// The count of allowed rows up to the type's row, minus one.
int PositionOfAllowed(int model, int protocol, int type);
QString Name(int type);
// The table row of a type, -1 when it has none.
int RowOf(int type);
// Below 32 only device types the panel can write; 32 and above always.
bool IsValid(int type);
bool IsNumeric(int type);
bool IsLocal(int type);
// Whether a command may assign the value of a tag of type `first` to one of `second`.
bool AssignmentAllowed(int first, int second);
} // namespace TagTypes

class TOPTag : public RecordItem<TCustomDItem, 200>
{
public:
    static constexpr int DescriptionOffset = 0, DescriptionSize = 64, ProtocolOffset = 64, AddressOffset = 68,
                         TypeOffset = 72, VariableOffset = 76, QuantityOffset = 80, UseScaleOffset = 84,
                         SourceMinOffset = 88, SourceMaxOffset = 96, EngMinOffset = 104, EngMaxOffset = 112,
                         IdentifierOffset = 120;

    // `owner`: the workspace whose model gives the default protocol and bounds the check;
    // a tag built without one takes protocol 4 and checks only its name.
    explicit TOPTag(const QString &name = {}, const TOPBase *owner = nullptr);

    void SetDefaults() override;
    int ImportKeys(const IniSection &keys) override;
    void Renew() override { SetDefaults(); }
    void Check(CheckReport &report, QString &path) override;

    QString Description() const { return m_rec.text(DescriptionOffset, DescriptionSize); }
    void SetDescription(const QString &v) { m_rec.setText(DescriptionOffset, DescriptionSize, v); }
    int Protocol() const { return m_rec.i32(ProtocolOffset); }
    void SetProtocol(int v) { m_rec.setI32(ProtocolOffset, v); }
    int Address() const { return m_rec.i32(AddressOffset); }
    void SetAddress(int v) { m_rec.setI32(AddressOffset, v); }
    int TagType() const { return m_rec.i32(TypeOffset); }
    void SetTagType(int v) { m_rec.setI32(TypeOffset, v); }
    int Variable() const { return m_rec.i32(VariableOffset); }
    void SetVariable(int v) { m_rec.setI32(VariableOffset, v); }
    bool UseScale() const { return m_rec.i32(UseScaleOffset) != 0; }
    void SetScale(bool on, double srcMin, double srcMax, double engMin, double engMax);
    int Identifier() const { return m_rec.i32(IdentifierOffset); }
    void SetIdentifier(int v) { m_rec.setI32(IdentifierOffset, v); }

private:
    const TOPBase *m_owner = nullptr;
};

// The tags of one remote device: its address and protocol (88-byte record).
class TOPTagGroup : public RecordItem<TCustomDList, 88>
{
public:
    static constexpr int MaxTags = 256;

    // `owner`: the workspace whose model gives the default protocol; handed to its tags.
    explicit TOPTagGroup(const QString &name = {}, const TOPBase *owner = nullptr);

    void SetDefaults() override;
    int ImportKeys(const IniSection &keys) override;
    void Renew() override;
    std::unique_ptr<TCustomDItem> CreateItem(const QString &name) override;
    int MaxChildren() const override { return MaxTags; }

    int Address() const { return m_rec.i32(0); }
    void SetAddress(int v) { m_rec.setI32(0, v); }
    int Protocol() const { return m_rec.i32(4); }
    void SetProtocol(int v) { m_rec.setI32(4, v); }

private:
    const TOPBase *m_owner = nullptr;
};

// The project's tag groups; its flat Names list every tag as "group:tag".
class TOPTags : public TCustomDGroup
{
public:
    static constexpr int MaxGroups = 50;

    // `owner` is handed to every group the list creates.
    explicit TOPTags(const QString &name = {}, const TOPBase *owner = nullptr);

    void Renew() override;
    std::unique_ptr<TCustomDItem> CreateItem(const QString &name) override;
    std::unique_ptr<TCustomDList> CreateList(const QString &name) override;
    int MaxChildren() const override { return MaxGroups; }

    // Gives the tags the identifiers 0, 1, 2, ... across the groups in order.
    void RenumberTags();
    // The tag of an id in any group; null when none.
    TOPTag *FindTag(int32_t id) const;

private:
    const TOPBase *m_owner = nullptr;
};
