/*
 * Fills the defaults of the workstation and project preferences, which share one record layout and
 * differ in sample values, device address and the reset of the item ids. Each constructor sets its
 * type and then runs its own SetDefaults.
 */
#include "ombrel/OPPreferences.h"

#include "ombrel/TGlobEnv.h"

void TPreferenceItem::FillCommon(int sampleInt, double sampleReal, int deviceAddress)
{
    m_rec.clear();
    m_rec.setText(FolderOffset, FolderSize, m_env.DefaultProjectFolder);
    m_rec.setI32(ToolBarOffset, 1);
    m_rec.setI32(TreeWidthOffset, 150);
    m_rec.setI32(SampleIntOffset, sampleInt);
    m_rec.setF64(SampleRealOffset, sampleReal);
    m_rec.setI32(DeviceAddressOffset, deviceAddress);
    for (int i = 0; i < LayoutSlots; ++i)
        m_rec.setI32(LayoutSlotOffset + LayoutSlotSize * i, 140);
}

TOPPreferences::TOPPreferences(const ombrel::TGlobEnv &env, const QString &name) : TPreferenceItem(env, name)
{
    Type = ItemType::Preferences;
    SetDefaults();
}

void TOPPreferences::SetDefaults()
{
    // The record holds an index one below the station number: station 254 is stored as 253.
    FillCommon(0, 0.0, m_env.Station - 1);
    ResetItemIds();
    SetModified(false);
}

int TOPPreferences::Load(ProjectReader &in)
{
    const int st = TPreferenceItem::Load(in);
    // Only a successful read is corrected; a failed one just passes its status on.
    if (st == 0 && DeviceAddress() <= 0)
        SetDeviceAddress(253);
    return st;
}

TOPProjPref::TOPProjPref(const ombrel::TGlobEnv &env, const QString &name) : TPreferenceItem(env, name)
{
    Type = ItemType::ProjPref;
    SetDefaults();
}

void TOPProjPref::SetDefaults()
{
    FillCommon(123456, 12.3456, 0);
    SetModified(false);
}
