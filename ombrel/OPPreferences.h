#pragma once

#include "ombrel/DataItem.h"
#include "ombrel/ItemRecord.h"

namespace ombrel {
class TGlobEnv;
}

// The 1900-byte preference record shared by the environment preferences (type 0) and
// the project preferences (type 2). Their defaults read the project folder (and the
// station) from the environment they were built with.
class TPreferenceItem : public RecordItem<TCustomDItem, 1900>
{
public:
    static constexpr int FolderOffset = 0, FolderSize = 251;
    static constexpr int ToolBarOffset = 252, TreeWidthOffset = 256, DisplayLeftOffset = 260,
                         DisplayTopOffset = 264, SampleValuesOffset = 268, SampleIntOffset = 272,
                         SampleRealOffset = 276, DeviceAddressOffset = 284, ProjectEditorSlotOffset = 684,
                         LayoutSlotOffset = 732, LayoutSlotSize = 48, LayoutSlots = 10;

    TPreferenceItem(const ombrel::TGlobEnv &env, const QString &name) : RecordItem(name), m_env(env) {}

    void Renew() override { SetDefaults(); }


    QString ProjectFolder() const { return m_rec.text(FolderOffset, FolderSize); }
    bool ToolBar() const { return m_rec.i32(ToolBarOffset) != 0; }
    int TreeWidth() const { return m_rec.i32(TreeWidthOffset); }
    int DisplayLeft() const { return m_rec.i32(DisplayLeftOffset); }
    int DisplayTop() const { return m_rec.i32(DisplayTopOffset); }
    // 0: the display shows sample values in numeric fields.
    int SampleValues() const { return m_rec.i32(SampleValuesOffset); }
    int SampleInteger() const { return m_rec.i32(SampleIntOffset); }
    double SampleReal() const { return m_rec.f64(SampleRealOffset); }
    int DeviceAddress() const { return m_rec.i32(DeviceAddressOffset); }
    void SetDeviceAddress(int v) { m_rec.setI32(DeviceAddressOffset, v); }
    void SetDisplayPosition(int left, int top)
    {
        m_rec.setI32(DisplayLeftOffset, left);
        m_rec.setI32(DisplayTopOffset, top);
    }

protected:
    // Zeroes the record and fills the values both kinds share.
    void FillCommon(int sampleInt, double sampleReal, int deviceAddress);

    const ombrel::TGlobEnv &m_env;
};

// Settings of the workstation, stored first in every project file.
class TOPPreferences : public TPreferenceItem
{
public:
    explicit TOPPreferences(const ombrel::TGlobEnv &env, const QString &name = {});
    // Also sets the item id counter back to 0.
    void SetDefaults() override;
    // A stored device-address index of 0 or less becomes 253 (address 254).
    int Load(ProjectReader &in) override;
};

// Editor settings stored with the project.
class TOPProjPref : public TPreferenceItem
{
public:
    explicit TOPProjPref(const ombrel::TGlobEnv &env, const QString &name = {});
    void SetDefaults() override;
};
