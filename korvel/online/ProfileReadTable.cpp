#include "korvel/online/ProfileReadTable.h"

#include "comm/TMplComPort.h"
#include "korvel/online/ProfileConfig.h"

#include <QtEndian>

#include <cstring>

int ProfileReadTable::Find(int type, int index) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].Type == type && m_entries[i].Index == index)
            return i;
    }
    return -1;
}

int ProfileReadTable::Add(int type, int index)
{
    const int found = Find(type, index);
    if (found >= 0)
        return found;
    if (m_entries.size() >= m_capacity)
        return -1;
    ReadRequest r;
    r.Type = type;
    r.Index = index;
    m_entries.append(r);
    return int(m_entries.size()) - 1;
}

int ProfileReadTable::Read(TMplComPort *port, int station, ReadRequest &e)
{
    if (!ProfileIdValid(e.Index))
        return e.Status = ProfileOperand::InvalidId;
    if (!port)
        return e.Status = -1;
    uint8_t buf[4] = {};
    switch (e.Type) {
    case ProfileOperand::R:
        e.Status = port->ReadROperands(station, e.Index, false, buf, 1);
        if (e.Status == 0)
            e.R = buf[0];
        break;
    case ProfileOperand::M:
        e.Status = port->ReadMOperands(station, e.Index, false, buf, 1);
        if (e.Status == 0)
            e.M = qFromLittleEndian<qint16>(buf);
        break;
    case ProfileOperand::D: {
        e.Status = port->ReadDOperands(station, e.Index, false, buf, 1);
        if (e.Status == 0) {
            const quint32 bits = qFromLittleEndian<quint32>(buf);
            std::memcpy(&e.D, &bits, 4);
        }
        break;
    }
    default:
        e.Status = -1;
    }
    return e.Status;
}

int ProfileReadTable::ReadAll(TMplComPort *port, int station)
{
    int status = 0;
    for (ReadRequest &e : m_entries)
        status = Read(port, station, e);
    return status;
}

int ProfileReadTable::WriteR(TMplComPort *port, int station, int index, uint8_t value)
{
    if (!ProfileIdValid(index))
        return ProfileOperand::InvalidId;
    if (!port)
        return -1;
    return port->WriteROperands(station, index, false, &value, 1);
}

int ProfileReadTable::WriteM(TMplComPort *port, int station, int index, int16_t value)
{
    if (!ProfileIdValid(index))
        return ProfileOperand::InvalidId;
    if (!port)
        return -1;
    uint8_t buf[2];
    qToLittleEndian<qint16>(value, buf);
    return port->WriteMOperands(station, index, false, buf, 1);
}

int ProfileReadTable::WriteD(TMplComPort *port, int station, int index, float value)
{
    if (!ProfileIdValid(index))
        return ProfileOperand::InvalidId;
    if (!port)
        return -1;
    quint32 bits;
    std::memcpy(&bits, &value, 4);
    uint8_t buf[4];
    qToLittleEndian<quint32>(bits, buf);
    return port->WriteDOperands(station, index, false, buf, 1);
}

float ProfileScale(float raw, float irMin, float irMax, float ueMin, float ueMax)
{
    if (raw > irMax)
        raw = irMax;
    if (raw < irMin)
        raw = irMin;
    const float span = irMax - irMin;
    if (span == 0.0f)
        return 0.0f;
    return (raw - irMin) / span * (ueMax - ueMin) + ueMin;
}

int DigitalChannelState(const ReadRequest &entry, int bit)
{
    if (entry.Type == ProfileOperand::R)
        return entry.R != 0 ? 1 : 2;
    if (bit < 0 || bit > 15)
        return 2;
    return (uint16_t(entry.M) >> bit) & 1 ? 1 : 2;
}

int16_t ToggleBit(int16_t word, int bit)
{
    if (bit < 0 || bit > 15)
        return word;
    return int16_t(uint16_t(word) ^ uint16_t(1u << bit));
}
