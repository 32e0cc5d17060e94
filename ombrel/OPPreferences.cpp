#include "ombrel/OPPreferences.h"

#include "ombrel/TGlobEnv.h"

void TPreferenceItem::FillCommon(int sampleInt, double sampleReal, int deviceAddress)
{
    m_rec.clear();
    m_rec.setText(FolderOffset, FolderSize, ombrel::GetGlobEnv()->DefaultProjectFolder);
    m_rec.setI32(ToolBarOffset, 1);
    m_rec.setI32(TreeWidthOffset, 150);
    m_rec.setI32(SampleIntOffset, sampleInt);
    m_rec.setF64(SampleRealOffset, sampleReal);
    m_rec.setI32(DeviceAddressOffset, deviceAddress);
    for (int i = 0; i < LayoutSlots; ++i)
        m_rec.setI32(LayoutSlotOffset + LayoutSlotSize * i, 140);
}

TOPPreferences::TOPPreferences(const QString &name) : TPreferenceItem(name)
{
    Type = ItemType::Preferences;
    SetDefaults();
}

void TOPPreferences::SetDefaults()
{
    FillCommon(0, 0.0, ombrel::GetGlobEnv()->Station - 1);
    ResetItemIds();
    SetModified(false);
}

int TOPPreferences::Load(ProjectReader &in)
{
    const int st = TPreferenceItem::Load(in);
    if (st == 0 && DeviceAddress() <= 0)
        SetDeviceAddress(253);
    return st;
}

TOPProjPref::TOPProjPref(const QString &name) : TPreferenceItem(name)
{
    Type = ItemType::ProjPref;
    SetDefaults();
}

void TOPProjPref::SetDefaults()
{
    FillCommon(123456, 12.3456, 0);
    SetModified(false);
}
