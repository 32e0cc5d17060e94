/*
 * Holds a device description of fixed size, read through a controller or supplied by the caller,
 * and answers questions about modules and operands from the catalogue of one bus. The description
 * and the catalogue are independent: the bus is chosen at construction, so the catalogue queries
 * work even when the description could not be read.
 */
#include "korvel/hardware/TPlcDevice.h"

#include "comm/TController.h"
#include "korvel/hardware/ImagePosition.h"

TGenericDevice TGenericDevice::CreateFromPort(TMplComPort *port, int station)
{
    TGenericDevice device;
    // A failed read still yields a device; the caller has to look at Status() to notice it.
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
    // On failure the earlier description stays, which is all zeros in a newly created device.
    if (m_status == 0)
        TakeRecord(record);
}

void TGenericDevice::TakeRecord(const QByteArray &description)
{
    // Only the bytes received are taken; the rest of the record stays zero.
    m_description = description.left(DescriptionSize);
    // A record of 40 bytes gets 24 zeros, so fixed offsets such as the device type can be read
    // without a size check.
    m_description.append(QByteArray(DescriptionSize - m_description.size(), '\0'));
}

int TGenericDevice::GetDeviceType() const
{
    return m_status == 0 ? uint8_t(m_description.at(DeviceTypeOffset)) : 0;
}

uint8_t TBusPlcDevice::IsKnownModule(int id) const { return ModuleCatalogue::IsKnownId(m_bus, id) ? 1 : 0; }
// The base stored in the catalogue row is passed on, not reduced to 0 or 1 as in IsKnownModule.
uint8_t TBusPlcDevice::HasConfigBase(int id) const { return ModuleCatalogue::RowOfId(m_bus, id).configBase; }
uint8_t TBusPlcDevice::HasStatusBase(int id) const { return ModuleCatalogue::RowOfId(m_bus, id).statusBase; }
const char *TBusPlcDevice::ModuleName(int id) const { return ModuleCatalogue::RowOfId(m_bus, id).name; }
uint8_t TBusPlcDevice::ModuleIdOfCode(int32_t code) const { return ModuleCatalogue::IdOfCode(m_bus, code); }
int TBusPlcDevice::MaxRacks() const { return ModuleCatalogue::MaxRacks(m_bus); }
int TBusPlcDevice::MaxSlots() const { return ModuleCatalogue::MaxSlots(m_bus); }

int TBusPlcDevice::OperandCount(int id, OperandClass c) const
{
    return ModuleCatalogue::OperandCount(m_bus, id, int(c));
}

int TBusPlcDevice::OperandOffset(const QByteArray &list, int c, int n) const
{
    return BusOperandOffset(m_bus, ModuleCatalogue::ListForm::ThirdGenerationController, list, c, n);
}

int TBusPlcDevice::FirstOperandOfSlot(const QByteArray &list, int slot, OperandClass c) const
{
    return BusFirstOperandOfSlot(m_bus, ModuleCatalogue::ListForm::ThirdGenerationController, list, slot, c);
}
