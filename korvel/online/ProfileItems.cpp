#include "korvel/online/ProfileItems.h"

#include "support/Texts.h"

#include <array>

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
    : TPropertyXItem(name, typeId, level)
{
    SetDefaults(0);
    m_record = record;
    m_sources = digitalSources();
    const QString format = LoadText(47024);
    for (int b = 0; b < 16; ++b)
        m_bits << FormatItemNumber(format, b);
}

void TDigChannelItem::SetDefaults(int)
{
    m_record = DigChannelStruct();
    SetModified(false);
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
    : TPropertyXItem(name, ProfileItemType::AnaRead, level)
{
    SetDefaults(0);
    m_record = record;
    m_sources = analogSources();
}

void TAnaRead::SetDefaults(int)
{
    m_record = AnaInChannelStruct();
    SetModified(false);
}

void TAnaRead::BuildFields()
{
    using namespace ProfileRow;
    const int h = hiddenUnless(m_record.Src != 0);
    BeginProperties();
    AddTextProperty(AiDesc, kProfileDescLength, &m_record.Desc, 0, 0);
    AddListProperty(AiSrc, &m_sources, &m_record.Src, 0, 0);
    AddIntegerProperty(AiId, 0, kProfileMaxId, &m_record.Id, h, 0);
    AddColorProperty(AiColor, &m_record.Color, h, 0);
    AddTextProperty(AiUnit, kProfileUnitLength, &m_record.Unit, h, 0);
    AddGroupRow(ScaleBand, h);
    AddRealProperty(AiIrMin, &m_record.IrMin, 0, 0, h, 0);
    AddRealProperty(AiIrMax, &m_record.IrMax, 0, 0, h, 0);
    AddRealProperty(AiUeMin, &m_record.UeMin, 0, 0, h, 0);
    AddRealProperty(AiUeMax, &m_record.UeMax, 0, 0, h, 0);
}

void TAnaRead::FieldChanged(int propertyId, int &, PropertyRowView *grid)
{
    using namespace ProfileRow;
    if (propertyId != AiSrc || !grid)
        return;
    for (int id : {AiId, AiColor, AiUnit, ScaleBand, AiIrMin, AiIrMax, AiUeMin, AiUeMax})
        grid->SetFieldVisible(id, m_record.Src != 0);
}

TAnaWrite::TAnaWrite(const QString &name, int level, const AnaOutChannelStruct &record)
    : TPropertyXItem(name, ProfileItemType::AnaWrite, level)
{
    SetDefaults(0);
    m_record = record;
    m_sources = analogSources();
}

void TAnaWrite::SetDefaults(int)
{
    m_record = AnaOutChannelStruct();
    SetModified(false);
}

void TAnaWrite::BuildFields()
{
    using namespace ProfileRow;
    const int h = hiddenUnless(m_record.Src != 0);
    BeginProperties();
    AddTextProperty(AoDesc, kProfileDescLength, &m_record.Desc, 0, 0);
    AddListProperty(AoSrc, &m_sources, &m_record.Src, 0, 0);
    AddIntegerProperty(AoId, 0, kProfileMaxId, &m_record.Id, h, 0);
    AddGroupRow(ScaleBand, h);
    AddRealProperty(AoIrMin, &m_record.IrMin, 0, 0, h, 0);
    AddRealProperty(AoIrMax, &m_record.IrMax, 0, 0, h, 0);
    AddRealProperty(AoUeMin, &m_record.UeMin, 0, 0, h, 0);
    AddRealProperty(AoUeMax, &m_record.UeMax, 0, 0, h, 0);
}

void TAnaWrite::FieldChanged(int propertyId, int &, PropertyRowView *grid)
{
    using namespace ProfileRow;
    if (propertyId != AoSrc || !grid)
        return;
    for (int id : {AoId, ScaleBand, AoIrMin, AoIrMax, AoUeMin, AoUeMax})
        grid->SetFieldVisible(id, m_record.Src != 0);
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
