#include "korvel/hardware/TPlcDevice.h"

#include "comm/TController.h"
#include "korvel/hardware/ImagePosition.h"

TGenericDevice TGenericDevice::CreateFromPort(TMplComPort *port, int station)
{
    TGenericDevice device;
    device.ReadFrom(port, station);
    return device;
}

TGenericDevice TGenericDevice::CreateFromRecord(const QByteArray &description)
{
    TGenericDevice device;
    device.TakeRecord(description);
    return device;
}

void TGenericDevice::ReadFrom(TMplComPort *port, int station)
{
    m_port = port;
    TController controller(port);
    QByteArray record;
    m_status = controller.ReadGIIIDescription(station, record);
    if (m_status == 0)
        TakeRecord(record);
}

void TGenericDevice::TakeRecord(const QByteArray &description)
{
    // Only the bytes received are taken; the rest of the record stays zero.
    m_description = description.left(DescriptionSize);
    m_description.append(QByteArray(DescriptionSize - m_description.size(), '\0'));
}

int TGenericDevice::GetDeviceType() const
{
    return m_status == 0 ? uint8_t(m_description.at(DeviceTypeOffset)) : 0;
}

uint8_t TPlcDeviceR4N::IsKnownModule(int id) const { return R4NG3IsKnownModule(id) ? 1 : 0; }
uint8_t TPlcDeviceR4N::HasConfigBase(int id) const { return R4NG3HasConfigBase(id); }
uint8_t TPlcDeviceR4N::HasStatusBase(int id) const { return R4NG3HasStatusBase(id); }
const char *TPlcDeviceR4N::ModuleName(int id) const { return R4NG3ModuleName(id); }
uint8_t TPlcDeviceR4N::ModuleIdOfCode(int32_t code) const { return R4NG3ModuleIdOfCode(code); }
int TPlcDeviceR4N::MaxRacks() const { return R4NG3MaxRacks(); }
int TPlcDeviceR4N::MaxSlots() const { return R4NG3MaxSlots(); }
int TPlcDeviceR4N::OperandCount(int id, OperandClass c) const { return R4NG3OperandCount(id, c); }
int TPlcDeviceR4N::OperandOffset(const QByteArray &list, int c, int n) const { return R4NG3OperandOffset(list, c, n); }
int TPlcDeviceR4N::FirstOperandOfSlot(const QByteArray &list, int slot, OperandClass c) const
{
    return R4NG3FirstOperandOfSlot(list, slot, c);
}

uint8_t TPlcDeviceKYV19X::IsKnownModule(int id) const { return KYV19XIsKnownModule(id) ? 1 : 0; }
uint8_t TPlcDeviceKYV19X::HasConfigBase(int id) const { return KYV19XHasConfigBase(id); }
uint8_t TPlcDeviceKYV19X::HasStatusBase(int id) const { return KYV19XHasStatusBase(id); }
const char *TPlcDeviceKYV19X::ModuleName(int id) const { return KYV19XModuleName(id); }
uint8_t TPlcDeviceKYV19X::ModuleIdOfCode(int32_t code) const { return KYV19XModuleIdOfCode(code); }
int TPlcDeviceKYV19X::MaxRacks() const { return KYV19XMaxRacks(); }
int TPlcDeviceKYV19X::MaxSlots() const { return KYV19XMaxSlots(); }
int TPlcDeviceKYV19X::OperandCount(int id, OperandClass c) const { return KYV19XOperandCount(id, c); }
int TPlcDeviceKYV19X::OperandOffset(const QByteArray &list, int c, int n) const
{
    return KYV19XOperandOffset(list, c, n);
}
int TPlcDeviceKYV19X::FirstOperandOfSlot(const QByteArray &list, int slot, OperandClass c) const
{
    return KYV19XFirstOperandOfSlot(list, slot, c);
}
