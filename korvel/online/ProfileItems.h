#pragma once

#include "korvel/online/ProfileConfig.h"
#include "korvel/online/ProfileItemTypes.h"
#include "support/TPropertyXItem.h"

#include <QStringList>

// The items of the profile setup tree: four panels (roots) and four channel kinds. A
// channel item edits a copy of one channel record of the profile; the setup window
// writes the copies back when it closes.

// Settings of a panel item: the caption column of its channels' grids and the row
// such a grid selects (0: none).
struct ProfilePanelSettings {
    int32_t GridCaptionWidth = 0;
    int32_t GridSelectField = 0;
};

class TProfilePanelItem : public TCustomXItem
{
public:
    TProfilePanelItem(const QString &name, int typeId, int level);
    void *GetData(int) override;
    void SetDefaults(int value) override;
    int ReadPrivateData(xmlNodePtr, int) override { return 0; }
    int WritePrivateData(xmlNodePtr, int) override { return 0; }
    // 24 channels for a digital panel, 16 for an analog one.
    int MaxChannels() const;
    const ProfilePanelSettings &Settings() const { return m_settings; }

private:
    ProfilePanelSettings m_settings;
};

// The panel item of one kind (its item type).
template <int PanelType>
class TProfilePanelOf : public TProfilePanelItem
{
public:
    TProfilePanelOf(const QString &name, int level) : TProfilePanelItem(name, PanelType, level) {}
};
using TDigReads = TProfilePanelOf<ProfileItemType::DigReads>;
using TDigWrites = TProfilePanelOf<ProfileItemType::DigWrites>;
using TAnaReads = TProfilePanelOf<ProfileItemType::AnaReads>;
using TAnaWrites = TProfilePanelOf<ProfileItemType::AnaWrites>;

// Row ids of the channel grids.
namespace ProfileRow {
constexpr int DoDesc = 47010, DoSrc = 47011, DoId = 47012, DoBit = 47013;
constexpr int DiDesc = 47020, DiSrc = 47021, DiId = 47022, DiBit = 47023;
constexpr int AoDesc = 47030, AoSrc = 47031, AoId = 47032, AoIrMin = 47035, AoIrMax = 47036, AoUeMin = 47037,
              AoUeMax = 47038;
constexpr int ScaleBand = 47039;
constexpr int AiDesc = 47050, AiSrc = 47051, AiId = 47052, AiUnit = 47053, AiIrMin = 47055, AiIrMax = 47056,
              AiUeMin = 47057, AiUeMax = 47058, AiColor = 47059;
} // namespace ProfileRow

// A channel item: it edits a copy of one channel record in place through the rows of
// its kind's table (descriptor, tag type, identifier, then what the kind adds: the bit of
// a digital channel; colour, unit and the read and presentation ranges of an analog
// one). Rows other than descriptor and tag type show only while the record names a tag
// they apply to, and a changed tag type shows or hides them; nothing of it goes to XML.
template <typename ChannelRecord, int ChannelType>
class TProfileChannel : public TPropertyXItem
{
public:
    TProfileChannel(const QString &name, int level, const ChannelRecord &record);

    void *GetData(int) override { return &m_record; }
    void SetDefaults(int) override
    {
        m_record = ChannelRecord();
        SetModified(false);
    }
    int ReadPrivateData(xmlNodePtr, int) override { return 0; }
    int WritePrivateData(xmlNodePtr, int) override { return 0; }
    // A read or presentation scale whose ends would be equal is refused where typed: it
    // converts no value.
    void FieldEditing(int propertyId, const QString &text, int &actions, bool &accept) override;
    void FieldChanged(int propertyId, int &actions, PropertyRowView *grid) override;
    void BuildFields() override;
    const ChannelRecord &Record() const { return m_record; }
    ChannelRecord &Record() { return m_record; }

private:
    ChannelRecord m_record;
    QStringList m_sources; // the tag types
    QStringList m_bits;    // a digital channel's bits 0..15
};

extern template class TProfileChannel<DigChannelStruct, ProfileItemType::DigRead>;
extern template class TProfileChannel<DigChannelStruct, ProfileItemType::DigWrite>;
extern template class TProfileChannel<AnaInChannelStruct, ProfileItemType::AnaRead>;
extern template class TProfileChannel<AnaOutChannelStruct, ProfileItemType::AnaWrite>;
// Digital channels: tag type none, contact or integer memory, and for integer memory the bit.
using TDigRead = TProfileChannel<DigChannelStruct, ProfileItemType::DigRead>;
using TDigWrite = TProfileChannel<DigChannelStruct, ProfileItemType::DigWrite>;
// Analog channels: tag type none, M or D; the input also has chart colour and unit.
using TAnaRead = TProfileChannel<AnaInChannelStruct, ProfileItemType::AnaRead>;
using TAnaWrite = TProfileChannel<AnaOutChannelStruct, ProfileItemType::AnaWrite>;

// The factory of the profile items, for SetXItemFactory. Level 0 is taken as 3. A panel
// becomes the last panel of its kind; a channel copies the slot of CurrentProfile()
// given by the number of children the last panel of its kind holds now, and is null
// without such a panel or when the panel is full. Other types: null.
TCustomXItem *CreateProfileItem(int type, const QString &name, int level);
// The same over another profile record (tests, the setup window's own record).
TCustomXItem *CreateProfileItemFor(ProfileConfigStruct &profile, int type, const QString &name, int level);
// Makes CreateProfileItem read its channels from `profile` (null: CurrentProfile()).
void SetProfileItemSource(ProfileConfigStruct *profile);
