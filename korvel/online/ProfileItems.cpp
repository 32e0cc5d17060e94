#include "korvel/online/ProfileItems.h"

#include "support/Texts.h"

#include <array>
#include <functional>
#include <initializer_list>

namespace {

QStringList digitalSources()
{
    return {LoadText(47000), LoadText(47001), LoadText(47002)};
}

QStringList analogSources()
{
    return {LoadText(47000), LoadText(47002), LoadText(47003)};
}

int hiddenUnless(bool shown)
{
    return shown ? 0 : PropFlag::Hidden;
}

bool isDigitalPanel(int type)
{
    return type == ProfileItemType::DigReads || type == ProfileItemType::DigWrites;
}

// The rows of an analog channel (input or output) in their ids.
struct AnalogRows {
    int desc, src, id, irMin, irMax, ueMin, ueMax;
};

// Builds an analog channel's rows: descriptor, tag type, identifier, the rows `extra`
// adds (given the flags of the rows shown only with a tag), then the scales.
template <typename ChannelRecord>
void buildAnalogRows(TPropertyXItem &item, const AnalogRows &rows, QStringList &sources, ChannelRecord &record,
                     const std::function<void(int)> &extra)
{
    const int h = hiddenUnless(record.Src != 0);
    item.BeginProperties();
    item.AddTextProperty(rows.desc, kProfileDescLength, &record.Desc, 0, 0);
    item.AddListProperty(rows.src, &sources, &record.Src, 0, 0);
    item.AddIntegerProperty(rows.id, 0, kProfileMaxId, &record.Id, h, 0);
    extra(h);
    item.AddGroupRow(ProfileRow::ScaleBand, h);
    item.AddRealProperty(rows.irMin, &record.IrMin, 0, 0, h, 0);
    item.AddRealProperty(rows.irMax, &record.IrMax, 0, 0, h, 0);
    item.AddRealProperty(rows.ueMin, &record.UeMin, 0, 0, h, 0);
    item.AddRealProperty(rows.ueMax, &record.UeMax, 0, 0, h, 0);
}

// After the tag type changed: the rows that need a tag follow it.
void showTaggedRows(PropertyRowView *grid, std::initializer_list<int> rows, bool tagged)
{
    for (int id : rows)
        grid->SetFieldVisible(id, tagged);
}

constexpr AnalogRows kAiRows{ProfileRow::AiDesc,  ProfileRow::AiSrc,  ProfileRow::AiId,  ProfileRow::AiIrMin,
                             ProfileRow::AiIrMax, ProfileRow::AiUeMin, ProfileRow::AiUeMax};
constexpr AnalogRows kAoRows{ProfileRow::AoDesc,  ProfileRow::AoSrc,  ProfileRow::AoId,  ProfileRow::AoIrMin,
                             ProfileRow::AoIrMax, ProfileRow::AoUeMin, ProfileRow::AoUeMax};

// The ids of the last panel of each kind (0 DI, 1 DO, 2 AI, 3 AO); looked up by id so
// that a freed tree leaves nothing dangling.
std::array<int, 4> g_lastPanel{};
ProfileConfigStruct *g_source = nullptr;

} // namespace

TProfilePanelItem::TProfilePanelItem(const QString &name, int typeId, int level) : TCustomXItem(name, typeId, level)
{
    DuplicateNames = true;
    ChildNameFormat = QStringLiteral("_%02d");
    Sorted = ItemTypeSortsChildren(typeId);
    SetDefaults(0);
}

void *TProfilePanelItem::GetData(int)
{
    return &m_settings;
}

void TProfilePanelItem::SetDefaults(int)
{
    m_settings = ProfilePanelSettings();
    m_settings.GridCaptionWidth = isDigitalPanel(TypeId()) ? 120 : 220;
    m_settings.GridSelectField = 0;
    SetModified(false);
}

int TProfilePanelItem::MaxChannels() const
{
    return isDigitalPanel(TypeId()) ? kDigChannels : kAnaChannels;
}

TDigChannelItem::TDigChannelItem(const QString &name, int typeId, int level, const DigChannelStruct &record)
    : TChannelItem(name, typeId, level, record, digitalSources())
{
    const QString format = LoadText(47024);
    for (int b = 0; b < 16; ++b)
        m_bits << FormatItemNumber(format, b);
}

int TDigChannelItem::row(int offset) const
{
    return (TypeId() == ProfileItemType::DigRead ? ProfileRow::DiDesc : ProfileRow::DoDesc) + offset;
}

void TDigChannelItem::BuildFields()
{
    BeginProperties();
    AddTextProperty(row(0), kProfileDescLength, &m_record.Desc, 0, 0);
    AddListProperty(row(1), &m_sources, &m_record.Src, 0, 0);
    AddIntegerProperty(row(2), 0, kProfileMaxId, &m_record.Id, hiddenUnless(m_record.Src != 0), 0);
    AddListProperty(row(3), &m_bits, &m_record.Bit, hiddenUnless(m_record.Src == 2), 0);
}

void TDigChannelItem::FieldChanged(int propertyId, int &actions, PropertyRowView *grid)
{
    if (propertyId != row(1))
        return;
    if (m_record.Src != 2) {
        m_record.Bit = 0;
        actions |= PropAction::Refresh;
    }
    if (grid) {
        grid->SetFieldVisible(row(2), m_record.Src != 0);
        grid->SetFieldVisible(row(3), m_record.Src == 2);
    }
}

TAnaRead::TAnaRead(const QString &name, int level, const AnaInChannelStruct &record)
    : TChannelItem(name, ProfileItemType::AnaRead, level, record, analogSources())
{
}

void TAnaRead::BuildFields()
{
    buildAnalogRows(*this, kAiRows, m_sources, m_record, [this](int h) {
        AddColorProperty(ProfileRow::AiColor, &m_record.Color, h, 0);
        AddTextProperty(ProfileRow::AiUnit, kProfileUnitLength, &m_record.Unit, h, 0);
    });
}

void TAnaRead::FieldChanged(int propertyId, int &, PropertyRowView *grid)
{
    using namespace ProfileRow;
    if (propertyId == AiSrc && grid)
        showTaggedRows(grid, {AiId, AiColor, AiUnit, ScaleBand, AiIrMin, AiIrMax, AiUeMin, AiUeMax}, m_record.Src != 0);
}

TAnaWrite::TAnaWrite(const QString &name, int level, const AnaOutChannelStruct &record)
    : TChannelItem(name, ProfileItemType::AnaWrite, level, record, analogSources())
{
}

void TAnaWrite::BuildFields()
{
    buildAnalogRows(*this, kAoRows, m_sources, m_record, [](int) {});
}

void TAnaWrite::FieldChanged(int propertyId, int &, PropertyRowView *grid)
{
    using namespace ProfileRow;
    if (propertyId == AoSrc && grid)
        showTaggedRows(grid, {AoId, ScaleBand, AoIrMin, AoIrMax, AoUeMin, AoUeMax}, m_record.Src != 0);
}

TCustomXItem *CreateProfileItemFor(ProfileConfigStruct &profile, int type, const QString &name, int level)
{
    using namespace ProfileItemType;
    if (level == 0)
        level = 3;
    if (type < DigReads || type > AnaWrite)
        return nullptr;
    const int kind = (type - DigReads) / 2;
    if ((type - DigReads) % 2 == 0) {
        TProfilePanelItem *panel = nullptr;
        switch (type) {
        case DigReads: panel = new TDigReads(name, level); break;
        case DigWrites: panel = new TDigWrites(name, level); break;
        case AnaReads: panel = new TAnaReads(name, level); break;
        default: panel = new TAnaWrites(name, level); break;
        }
        g_lastPanel[size_t(kind)] = panel->Id();
        return panel;
    }
    auto *panel = dynamic_cast<TProfilePanelItem *>(FindXItem(g_lastPanel[size_t(kind)]));
    if (!panel || panel->TypeId() != type - 1)
        return nullptr;
    const int slot = panel->ChildCount();
    if (slot >= panel->MaxChannels())
        return nullptr;
    switch (type) {
    case DigRead: return new TDigRead(name, level, profile.Di.Channels[size_t(slot)]);
    case DigWrite: return new TDigWrite(name, level, profile.Do.Channels[size_t(slot)]);
    case AnaRead: return new TAnaRead(name, level, profile.Ai.Channels[size_t(slot)]);
    default: return new TAnaWrite(name, level, profile.Ao.Channels[size_t(slot)]);
    }
}

TCustomXItem *CreateProfileItem(int type, const QString &name, int level)
{
    return CreateProfileItemFor(g_source ? *g_source : CurrentProfile(), type, name, level);
}

void SetProfileItemSource(ProfileConfigStruct *profile)
{
    g_source = profile;
}
