#pragma once

#include "korvel/hardware/ModuleCatalogues.h"

#include <QByteArray>

#include <cstdint>

class TMplComPort;

// A third-generation device as its 64-byte description tells it: byte 5 is the model
// table code (22 KYV19X, 33 R4N_G3). Created from a port and a station (the description
// is read once) or from a description already read. The port is not owned.
class TGenericDevice
{
public:
    static constexpr int DescriptionSize = 64;
    static constexpr int DeviceTypeOffset = 5;
    static constexpr int DeviceKYV19X = 22;
    static constexpr int DeviceR4NG3 = 33;

    virtual ~TGenericDevice() = default;

    static TGenericDevice CreateFromPort(TMplComPort *port, int station);
    static TGenericDevice CreateFromRecord(const QByteArray &description);

    // Byte 5 of the description; 0 when it was not read.
    int GetDeviceType() const;
    int Status() const { return m_status; }
    const QByteArray &Description() const { return m_description; }
    TMplComPort *Port() const { return m_port; }

protected:
    TGenericDevice() = default;
    void ReadFrom(TMplComPort *port, int station);
    void TakeRecord(const QByteArray &description);

    TMplComPort *m_port = nullptr;
    int m_status = 0;
    QByteArray m_description = QByteArray(DescriptionSize, '\0');
};

// A controller with an I/O bus: the catalogue of its bus behind one set of operations.
// Operand positions and first operands take a third-generation controller list.
class TPlcDevice : public TGenericDevice
{
public:
    virtual uint8_t IsKnownModule(int id) const = 0;
    virtual uint8_t HasConfigBase(int id) const = 0;
    virtual uint8_t HasStatusBase(int id) const = 0;
    virtual const char *ModuleName(int id) const = 0;
    virtual uint8_t ModuleIdOfCode(int32_t code) const = 0;
    virtual int MaxRacks() const = 0;
    virtual int MaxSlots() const = 0;
    virtual int OperandCount(int id, OperandClass operandClass) const = 0;
    virtual int OperandOffset(const QByteArray &list, int operandClass, int number) const = 0;
    virtual int FirstOperandOfSlot(const QByteArray &list, int slot, OperandClass operandClass) const = 0;
};

// The ten operations over the catalogue of one bus (third-generation controller lists).
class TBusPlcDevice : public TPlcDevice
{
public:
    uint8_t IsKnownModule(int id) const override;
    uint8_t HasConfigBase(int id) const override;
    uint8_t HasStatusBase(int id) const override;
    const char *ModuleName(int id) const override;
    uint8_t ModuleIdOfCode(int32_t code) const override;
    int MaxRacks() const override;
    int MaxSlots() const override;
    int OperandCount(int id, OperandClass operandClass) const override;
    int OperandOffset(const QByteArray &list, int operandClass, int number) const override;
    int FirstOperandOfSlot(const QByteArray &list, int slot, OperandClass operandClass) const override;

protected:
    explicit TBusPlcDevice(ModuleCatalogue::Bus bus) : m_bus(bus) {}

private:
    ModuleCatalogue::Bus m_bus;
};

// The R4N_G3 bus (model 720).
class TPlcDeviceR4N : public TBusPlcDevice
{
public:
    TPlcDeviceR4N(TMplComPort *port, int station) : TBusPlcDevice(ModuleCatalogue::Bus::R4NG3) { ReadFrom(port, station); }
    explicit TPlcDeviceR4N(const QByteArray &description) : TBusPlcDevice(ModuleCatalogue::Bus::R4NG3)
    {
        TakeRecord(description);
    }
};

// The KYV19X expansion bus (model 902).
class TPlcDeviceKYV19X : public TBusPlcDevice
{
public:
    TPlcDeviceKYV19X(TMplComPort *port, int station) : TBusPlcDevice(ModuleCatalogue::Bus::KYV19X)
    {
        ReadFrom(port, station);
    }
    explicit TPlcDeviceKYV19X(const QByteArray &description) : TBusPlcDevice(ModuleCatalogue::Bus::KYV19X)
    {
        TakeRecord(description);
    }
};
