#pragma once

#include "comm/LineErrorDecoder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>

class QSerialPort;

// The serial port driver under the SCP frame layer. It opens a COM port (a device
// from SerialDeviceMap, or a path given directly), configures the line and the
// time-outs, reads and writes byte blocks, drives RTS and DTR and reports failures as
// EScp exceptions. Short reads are results, not exceptions, so that the frame layer
// can count and retry them. Used by one thread only.
class TAscDrv : public QObject
{
    Q_OBJECT
public:
    // Parity codes as the settings store them.
    enum Parity { NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4 };
    // Line event bits for WaitEvent.
    static constexpr uint32_t EvRxChar = 0x0001;
    static constexpr uint32_t EvTxEmpty = 0x0004;
    static constexpr uint32_t EvCts = 0x0008;
    static constexpr uint32_t EvErr = 0x0080;
    // Modem status bit of GetModemStatus.
    static constexpr uint32_t MsCtsOn = 0x0010;
    // EscapeFunction codes.
    enum Escape { SetRtsCode = 3, ClrRtsCode = 4, SetDtrCode = 5, ClrDtrCode = 6, SetBreakCode = 8, ClrBreakCode = 9 };
    // Platform codes.
    enum Platform { PlatformWin32s = 1, PlatformWin9x = 2, PlatformNt = 3, PlatformOther = 4 };

    explicit TAscDrv(QObject *parent = nullptr);
    ~TAscDrv() override;

    virtual void OpenPort();
    virtual void ClosePort();
    void OpenHandle(int port);
    void CloseHandle();

    virtual int Read(uint8_t *buffer, int &count);
    virtual int Write(const uint8_t *buffer, int &count);
    // Read and write total time-out constants in ms; -1 keeps a value.
    virtual void SetTimeouts(int readConstant, int writeConstant);
    int WaitSilence(int ms);
    void WaitEvent(uint32_t &mask);
    void EscapeFunction(int code);
    void ClearErrors();
    void GetModemStatus(uint32_t &status);
    virtual void ResetPort();
    void SetActive(bool active);
    void SetRTS(bool on);
    void SetDTR(bool on);

    void SetPort(int port);
    void SetBaud(int baud);
    void SetDataBits(int bits);
    void SetParity(int parity);
    void SetStopBits(int bits);
    void SetRadio(bool on);
    void SetRS485(bool on);
    void SetModem(bool on);
    // Opens this device instead of the one the port number maps to; empty restores
    // the mapping.
    void SetDevicePath(const QString &path);

    int Port() const { return m_port; }
    int Baud() const { return m_baud; }
    int DataBits() const { return m_dataBits; }
    int ParityCode() const { return m_parity; }
    int StopBits() const { return m_stopBits; }
    bool Radio() const { return m_radio; }
    bool RS485() const { return m_rs485; }
    bool Modem() const { return m_modem; }
    bool RtsState() const { return m_rtsState; }
    bool DtrState() const { return m_dtrState; }
    bool IsOpen() const { return m_open; }
    bool EthernetMode() const { return m_ethernetMode; }
    void SetEthernetMode(bool on) { m_ethernetMode = on; }
    int PlatformCode() const { return m_platform; }
    // The device the driver opens.
    QString DevicePath() const;
    // False when the device has no modem-control lines (a pseudo-terminal).
    bool HasModemLines() const { return m_hasModemLines; }
    // Per-character allowance of reads and writes, ms.
    int ReadMultiplier() const { return m_readMultiplier; }
    int ReadConstant() const { return m_readConstant; }

    // Input draining for the frame layer: discards what has arrived and keeps
    // discarding while bytes still come within quietMs of each other.
    virtual void DrainInput(int quietMs);

    // Frame trace.
    void SetTraceMode(int mode);
    int TraceMode() const { return m_traceMode; }
    void SetTraceBuffer(int size);
    void SetTraceFileName(const QString &name) { m_traceFile = name; }
    QByteArray TraceText() const;
    void TraceAppend(const char *text);

protected:
    virtual void SleepMs(int ms);
    virtual void SleepUs(qint64 us);
    void SetOpenFlag(bool open) { m_open = open; }
    // Hands bytes to the input decoder as if the line had delivered them.
    void FeedReceived(const uint8_t *data, std::size_t n) { m_decoder.feed(data, n); }
    void CheckEthernet() const;
    void CheckHandle() const;

private:
    void Reconfigure();
    void Configure();
    void TraceBytes(char direction, const uint8_t *data, int n, int result);
    void Pump(int waitMs);
    int ClassifyShortRead(bool sawMark);
    void ReadErrorCounters(int *counters) const;
    [[noreturn]] void RaiseLineError(int ident);

    QSerialPort *m_serial = nullptr;
    LineErrorDecoder m_decoder;
    int m_constructionError = 0;
    int m_baud = 9600;
    int m_dataBits = 8;
    int m_port = 1;
    int m_parity = NoParity;
    int m_stopBits = 1;
    bool m_radio = false;
    bool m_rs485 = false;
    bool m_modem = false;
    bool m_rtsState = false;
    bool m_dtrState = false;
    bool m_ethernetMode = false;
    bool m_open = false;
    bool m_hasModemLines = false;
    bool m_manualRs485 = false;
    bool m_hasCounters = false;
    int m_counters[5] = {0, 0, 0, 0, 0};
    int m_platform = PlatformNt;
    QString m_devicePath;

    int m_readConstant = 150;
    int m_writeConstant = 150;
    int m_readInterval = 100;
    int m_readMultiplier = 0;
    int m_writeMultiplier = 0;

    int m_traceMode = 0;
    QByteArray m_trace;
    int m_traceSize = 0;
    QString m_traceFile;
    char m_lastDirection = '?';
};
