/*
 * Creates the tree items for the supervision profile's panels and channels, and drives the
 * property grid of a channel. A panel has to be created before its channels, because a channel
 * finds its panel through a remembered id and takes its slot from that panel's child count. The
 * channel item then edits a copy of the record in that slot, not the profile itself. Constant row
 * tables tie grid rows to record fields and decide when they show; building the grid and reacting
 * to a new source both read them. The remembered ids and the chosen source profile are shared by
 * the whole process.
 */
#include "korvel/online/ProfileItems.h"

#include "support/Texts.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <span>
#include <type_traits>
#include <variant>

namespace {

// Message text with three arguments: the edited row's name, the typed text and the name of the
// opposite row.
constexpr int kZeroWidthScale = 65310;

QStringList digitalSources()
{
    // The order must match the digital Src codes: 0 none, 1 contact, 2 integer memory bit.
    return {LoadText(47000), LoadText(47001), LoadText(47002)};
}

QStringList analogSources()
{
    // Analog Src codes differ: text 47002 stands at 1 here but at 2 in the digital list, so the
    // two lists can't be swapped.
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

// What a row of a channel's grid edits.
enum class RowKind { Text, Sources, Identifier, Bits, Colour, Band, Real };
// When it shows: always, with any tag, or with an integer memory bit (tag type 2).
enum class Shown { Always, Tagged, MemoryBit };

// One row of a channel's grid: its id, kind and field; `maxLength` bounds a text, and a
// row that `clears` puts its field back to 0 when the tag type hides it.
template <typename Record>
struct ChannelRow {
    // Also serves as the id of the row's caption text, which FieldEditing loads for its message.
    int id;
    RowKind kind;
    Shown shown;
    // The alternative held must fit `kind`, since BuildFields picks it by kind and std::get throws
    // on a mismatch. A Band row edits nothing and holds monostate.
    std::variant<std::monostate, QString Record::*, int32_t Record::*, double Record::*> field;
    int maxLength = 0;
    // Set this only on rows with an int32_t field, the alternative FieldChanged takes for them.
    bool clears = false;
};

template <typename Record>
bool rowShown(const ChannelRow<Record> &row, const Record &record)
{
    switch (row.shown) {
    case Shown::Tagged: return record.Src != 0;
    // Src 2 means a memory bit for digital channels only; in an analog record it is real memory,
    // so analog rows must not use MemoryBit.
    case Shown::MemoryBit: return record.Src == 2;
    default: return true;
    }
}

using Dig = DigChannelStruct;
using Ai = AnaInChannelStruct;
using Ao = AnaOutChannelStruct;

// A digital channel's rows, numbered on from its descriptor's id.
constexpr std::array<ChannelRow<Dig>, 4> digitalRows(int desc)
{
    // The ids in ProfileRow must run on without gaps from the descriptor: source, identifier, bit.
    // Only the bit is cleared when hidden, as a contact has none.
    return {{{desc, RowKind::Text, Shown::Always, &Dig::Desc, kProfileDescLength},
             {desc + 1, RowKind::Sources, Shown::Always, &Dig::Src},
             {desc + 2, RowKind::Identifier, Shown::Tagged, &Dig::Id},
             {desc + 3, RowKind::Bits, Shown::MemoryBit, &Dig::Bit, 0, true}}};
}

constexpr auto kDiRows = digitalRows(ProfileRow::DiDesc);
constexpr auto kDoRows = digitalRows(ProfileRow::DoDesc);

constexpr ChannelRow<Ai> kAiRows[] = {
    {ProfileRow::AiDesc, RowKind::Text, Shown::Always, &Ai::Desc, kProfileDescLength},
    {ProfileRow::AiSrc, RowKind::Sources, Shown::Always, &Ai::Src},
    {ProfileRow::AiId, RowKind::Identifier, Shown::Tagged, &Ai::Id},
    {ProfileRow::AiColor, RowKind::Colour, Shown::Tagged, &Ai::Color},
    {ProfileRow::AiUnit, RowKind::Text, Shown::Tagged, &Ai::Unit, kProfileUnitLength},
    {ProfileRow::ScaleBand, RowKind::Band, Shown::Tagged, {}},
    {ProfileRow::AiIrMin, RowKind::Real, Shown::Tagged, &Ai::IrMin},
    {ProfileRow::AiIrMax, RowKind::Real, Shown::Tagged, &Ai::IrMax},
    {ProfileRow::AiUeMin, RowKind::Real, Shown::Tagged, &Ai::UeMin},
    {ProfileRow::AiUeMax, RowKind::Real, Shown::Tagged, &Ai::UeMax},
};

constexpr ChannelRow<Ao> kAoRows[] = {
    {ProfileRow::AoDesc, RowKind::Text, Shown::Always, &Ao::Desc, kProfileDescLength},
    {ProfileRow::AoSrc, RowKind::Sources, Shown::Always, &Ao::Src},
    {ProfileRow::AoId, RowKind::Identifier, Shown::Tagged, &Ao::Id},
    {ProfileRow::ScaleBand, RowKind::Band, Shown::Tagged, {}},
    {ProfileRow::AoIrMin, RowKind::Real, Shown::Tagged, &Ao::IrMin},
    {ProfileRow::AoIrMax, RowKind::Real, Shown::Tagged, &Ao::IrMax},
    {ProfileRow::AoUeMin, RowKind::Real, Shown::Tagged, &Ao::UeMin},
    {ProfileRow::AoUeMax, RowKind::Real, Shown::Tagged, &Ao::UeMax},
};

// The rows of a channel type.
template <typename Record, int ChannelType>
std::span<const ChannelRow<Record>> rowsOf()
{
    // The tables have different record types, so the choice must be made at compile time; an
    // ordinary if would not compile. The span stays valid because the tables have static storage.
    if constexpr (ChannelType == ProfileItemType::DigRead)
        return kDiRows;
    else if constexpr (ChannelType == ProfileItemType::DigWrite)
        return kDoRows;
    else if constexpr (ChannelType == ProfileItemType::AnaRead)
        return kAiRows;
    else
        return kAoRows;
}

// The ids of the last panel of each kind (0 DI, 1 DO, 2 AI, 3 AO); looked up by id so
// that a freed tree leaves nothing dangling.
std::array<int, 4> g_lastPanel{};
// Borrowed, not owned: the profile must stay alive while it is set here. Null selects
// CurrentProfile().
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
    // The whole struct is replaced first, so the caption width, which depends on the panel type,
    // has to follow. The modified mark is cleared last, leaving a freshly reset panel unmodified.
    m_settings = ProfilePanelSettings();
    m_settings.GridCaptionWidth = isDigitalPanel(TypeId()) ? 120 : 220;
    m_settings.GridSelectField = 0;
    SetModified(false);
}

int TProfilePanelItem::MaxChannels() const
{
    // Equals the size of the Channels array in the matching record, which keeps the slot index in
    // CreateProfileItemFor within bounds.
    return isDigitalPanel(TypeId()) ? kDigChannels : kAnaChannels;
}

template <typename ChannelRecord, int ChannelType>
TProfileChannel<ChannelRecord, ChannelType>::TProfileChannel(const QString &name, int level,
                                                             const ChannelRecord &record)
    : TPropertyXItem(name, ChannelType, level)
{
    SetDefaults(0);
    // Assigned after SetDefaults so that the values passed in stand over any defaults.
    m_record = record;
    if constexpr (std::is_same_v<ChannelRecord, DigChannelStruct>) {
        m_sources = digitalSources();
        const QString format = LoadText(47024);
        // Sixteen labels, 0 to 15, for the bits of an integer memory word. Like the sources they
        // are kept in a member, because BuildFields hands out the list's address.
        for (int b = 0; b < 16; ++b)
            m_bits << FormatItemNumber(format, b);
    } else {
        m_sources = analogSources();
    }
}

template <typename ChannelRecord, int ChannelType>
void TProfileChannel<ChannelRecord, ChannelType>::BuildFields()
{
    BeginProperties();
    for (const ChannelRow<ChannelRecord> &row : rowsOf<ChannelRecord, ChannelType>()) {
        // Hidden rows are added too, with the Hidden flag, so FieldChanged can reveal them later
        // without building the grid again.
        const int flags = hiddenUnless(rowShown(row, m_record));
        // The three lambdas delay std::get until the switch has chosen the kind; fetching all
        // three pointers up front would throw for every row.
        const auto text = [&] { return &(m_record.*std::get<QString ChannelRecord::*>(row.field)); };
        const auto integer = [&] { return &(m_record.*std::get<int32_t ChannelRecord::*>(row.field)); };
        const auto real = [&] { return &(m_record.*std::get<double ChannelRecord::*>(row.field)); };
        switch (row.kind) {
        case RowKind::Text: AddTextProperty(row.id, row.maxLength, text(), flags, 0); break;
        case RowKind::Sources: AddListProperty(row.id, &m_sources, integer(), flags, 0); break;
        // The bounds, 0 to 10000, are the range ProfileIdValid accepts.
        case RowKind::Identifier: AddIntegerProperty(row.id, 0, kProfileMaxId, integer(), flags, 0); break;
        case RowKind::Bits: AddListProperty(row.id, &m_bits, integer(), flags, 0); break;
        case RowKind::Colour: AddColorProperty(row.id, integer(), flags, 0); break;
        case RowKind::Band: AddGroupRow(row.id, flags); break;
        case RowKind::Real: AddRealProperty(row.id, real(), 0, 0, flags, 0); break;
        }
    }
}

template <typename ChannelRecord, int ChannelType>
void TProfileChannel<ChannelRecord, ChannelType>::FieldEditing(int propertyId, const QString &text, int &actions,
                                                                bool &accept)
{
    // Digital records have no scale fields, so this branch is compiled for analog channels only.
    if constexpr (!std::is_same_v<ChannelRecord, DigChannelStruct>) {
        using namespace ProfileRow;
        const bool input = ChannelType == ProfileItemType::AnaRead;
        const int irMin = input ? AiIrMin : AoIrMin, irMax = input ? AiIrMax : AoIrMax;
        const int ueMin = input ? AiUeMin : AoUeMin, ueMax = input ? AiUeMax : AoUeMax;
        // The other end of the scale the row belongs to.
        const std::pair<int, double ChannelRecord::*> ends[] = {{irMin, &ChannelRecord::IrMax}, {irMax, &ChannelRecord::IrMin},
                                                                {ueMin, &ChannelRecord::UeMax}, {ueMax, &ChannelRecord::UeMin}};
        // Parallel to `ends`: entry i names the row whose field ends[i] compares with, so both
        // must keep the same order.
        const int otherRow[] = {irMax, irMin, ueMax, ueMin};
        for (size_t i = 0; i < std::size(ends); ++i) {
            if (ends[i].first != propertyId)
                continue;
            bool ok = false;
            const double typed = text.toDouble(&ok);
            // Only equal ends are refused. With IrMax at 100, typing 100 for IrMin is rejected
            // while 150 passes, so a reversed scale is allowed. Text that is not a number leaves
            // `accept` as it came.
            if (!ok || typed != m_record.*ends[i].second)
                return;
            accept = false;
            actions |= PropAction::Refresh;
            // Built now and captured by value, because the queued call runs from the event loop
            // after this method has returned.
            const QString said = LoadText(kZeroWidthScale).arg(LoadText(propertyId), text, LoadText(otherRow[i]));
            // Said once the in-place editor has put the old value back.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [said] { ShowMessageBox(said, MkErw, MbFlags::DefButton1); },
                Qt::QueuedConnection);
            return;
        }
    } else {
        Q_UNUSED(propertyId);
        Q_UNUSED(text);
        Q_UNUSED(actions);
        Q_UNUSED(accept);
    }
}

template <typename ChannelRecord, int ChannelType>
void TProfileChannel<ChannelRecord, ChannelType>::FieldChanged(int propertyId, int &actions, PropertyRowView *grid)
{
    const auto rows = rowsOf<ChannelRecord, ChannelType>();
    const auto isSources = [](const ChannelRow<ChannelRecord> &r) { return r.kind == RowKind::Sources; };
    const auto sources = std::find_if(rows.begin(), rows.end(), isSources);
    // Visibility depends on Src alone, so a change in another row needs no work. The record must
    // already hold the new Src when this runs.
    if (sources == rows.end() || propertyId != sources->id)
        return;
    for (const ChannelRow<ChannelRecord> &row : rows) {
        // Going from a memory bit (Src 2, Bit 5) to a contact (Src 1) hides the bit row and sets
        // Bit to 0, so no stale bit stays in the record.
        if (row.clears && !rowShown(row, m_record)) {
            m_record.*std::get<int32_t ChannelRecord::*>(row.field) = 0;
            actions |= PropAction::Refresh;
        }
    }
    // The clearing above is done even without a grid; only the visibility update needs one.
    if (!grid)
        return;
    for (const ChannelRow<ChannelRecord> &row : rows) {
        if (row.shown != Shown::Always)
            grid->SetFieldVisible(row.id, rowShown(row, m_record));
    }
}

// The member templates are defined in this source file, so other files can link only against the
// combinations instantiated here. A new channel type needs its own line.
template class TProfileChannel<DigChannelStruct, ProfileItemType::DigRead>;
template class TProfileChannel<DigChannelStruct, ProfileItemType::DigWrite>;
template class TProfileChannel<AnaInChannelStruct, ProfileItemType::AnaRead>;
template class TProfileChannel<AnaOutChannelStruct, ProfileItemType::AnaWrite>;

TCustomXItem *CreateProfileItemFor(ProfileConfigStruct &profile, int type, const QString &name, int level)
{
    using namespace ProfileItemType;
    // Level 0 stands for the default level, 3.
    if (level == 0)
        level = 3;
    if (type < DigReads || type > AnaWrite)
        return nullptr;
    // Pairs of types share a kind: 604 and 605 both give 2. An even offset from 600 is a panel, an
    // odd one a channel.
    const int kind = (type - DigReads) / 2;
    if ((type - DigReads) % 2 == 0) {
        TProfilePanelItem *panel = nullptr;
        switch (type) {
        case DigReads: panel = new TDigReads(name, level); break;
        case DigWrites: panel = new TDigWrites(name, level); break;
        case AnaReads: panel = new TAnaReads(name, level); break;
        default: panel = new TAnaWrites(name, level); break;
        }
        // Later channels of this kind attach their slot count to this panel, until another panel
        // of the same kind is created.
        g_lastPanel[size_t(kind)] = panel->Id();
        return panel;
    }
    auto *panel = dynamic_cast<TProfilePanelItem *>(FindXItem(g_lastPanel[size_t(kind)]));
    // Covers a panel that has since been freed, as well as an id that no longer leads to a panel
    // of the right type.
    if (!panel || panel->TypeId() != type - 1)
        return nullptr;
    // The caller must add each channel to the panel before asking for the next; otherwise the
    // count stands still and two channels get the same slot's record.
    const int slot = panel->ChildCount();
    if (slot >= panel->MaxChannels())
        return nullptr;
    switch (type) {
    case DigRead: return new TDigRead(name, level, profile.Di.Channels[size_t(slot)]);
    case DigWrite: return new TDigWrite(name, level, profile.Do.Channels[size_t(slot)]);
    case AnaRead: {
        // A copy, so the defaults given to an unused slot reach the new item and leave the profile
        // untouched.
        AnaInChannelStruct record = profile.Ai.Channels[size_t(slot)];
        // A new channel is plotted from the start, in a colour the black chart shows.
        if (record.Src == 0) {
            if (record.Color == 0)
                record.Color = DefaultChannelColour(slot);
            record.AquEn = 1;
        }
        return new TAnaRead(name, level, record);
    }
    default: return new TAnaWrite(name, level, profile.Ao.Channels[size_t(slot)]);
    }
}

TCustomXItem *CreateProfileItem(int type, const QString &name, int level)
{
    // The source is looked up on every call, so a switch affects only items created afterwards.
    return CreateProfileItemFor(g_source ? *g_source : CurrentProfile(), type, name, level);
}

void SetProfileItemSource(ProfileConfigStruct *profile)
{
    // Passing null goes back to the process's own profile. The remembered panel ids are not reset
    // here.
    g_source = profile;
}
