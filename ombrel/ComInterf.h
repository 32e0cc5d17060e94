#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class TController;
class TMplComPort;
class TOPProject;

// Status codes of the panel interface.
namespace PanelStatus {
constexpr int FirmwareTooNew = 40421;
constexpr int FirmwareTooOld = 40422;
constexpr int NoDataBase = 40423;
constexpr int OtherFirmware = 40424;
constexpr int NotCompatible = 40425;
constexpr int SetupTooOld = 40426;
constexpr int NoProgram = 40427;
constexpr int OtherProject = 40428;
constexpr int CommandFailed = 40430;
constexpr int LoaderMode = 40431;
constexpr int NoPanelSupport = 40432;
constexpr int TooManyParameters = 40433;
constexpr int NotInitialised = 40420;
constexpr int InvalidDirectory = 16522;
} // namespace PanelStatus

// Ombrel's view of the operator panel on a station: it identifies the panel, checks that
// this environment supports it, finds the panel's 33-byte data base (command area,
// program address, passwords), tells whether the loaded program belongs to a project,
// runs the panel's numbered service commands and writes new passwords. It talks only
// through the port component and the controller access (neither owned) and has no
// thread or timer of its own.
class TComInterf
{
public:
    static constexpr int DataBaseSize = 33;
    static constexpr int PasswordBlockSize = 20;
    static constexpr int DirectorySize = 11;
    static constexpr int CommandAreaSize = 8;
    // Service command codes.
    enum Code { BeforeLoad = 1, AfterLoad = 2, Reinitialise = 4, NewPasswords = 8 };
    using Sleeper = std::function<void(int ms)>;

    TComInterf(TMplComPort *port, TController *controller);

    int Status() const { return m_status; }
    TMplComPort *Port() const { return m_port; }
    int Generation() const { return m_generation; }
    int Reset();
    int Identify(int station, int &setupVersion);
    // The program in the panel against a project's program number and name.
    int CheckLoadedProgram(int station, uint16_t programNumber, const QString &projectName);
    // The same against a panel project's number and name.
    int CheckLoadedProgram(int station, const TOPProject &project);
    int SendPanelCommand(int station, int code, bool slow, int count, const uint8_t *parameters);
    int SendPanelCode(int station, int code, bool slow);
    int GetPasswords(QByteArray &block) const;
    int WritePasswords(int station, const QByteArray &block);

    QString ModelName() const;
    QString FirmwareVersionText() const;
    int ModelCode() const;
    int FirmwareType() const;
    int FirmwareVersion() const;
    int SetupVersion() const;

    uint16_t CommandArea() const { return m_commandArea; }
    uint16_t DataWord() const { return m_dataWord; }
    uint32_t ProgramAddress() const { return m_programAddress; }
    uint32_t SecondAddress() const { return m_secondAddress; }
    uint16_t DataBaseAddress() const { return m_dataBaseAddress; }

    // The waits between the polls of a command (tests count them instead of waiting).
    Sleeper Sleep;

private:
    int checkIdentity(int setupVersion, int model, int firmwareType, int firmwareVersion) const;
    int readDirectory(int station, uint16_t address, QByteArray &directory);
    int readGIIDirectory(int station, int setupVersion);
    int readGIIIDirectory(int station);
    int readDataBase(int station, uint16_t address, int setupVersion);
    void takeDataBase(const QByteArray &base);
    void takeOldSetupFields();

    TMplComPort *m_port;
    TController *m_controller;
    int m_generation = 0;
    uint16_t m_commandArea = 0;
    uint16_t m_dataWord = 0;
    uint32_t m_programAddress = 0;
    uint32_t m_secondAddress = 0;
    uint16_t m_dataBaseAddress = 0;
    QByteArray m_passwords;
    QByteArray m_giiSetup;
    QByteArray m_giiiSetup;
    QByteArray m_giiiDescription;
    QByteArray m_giiiDirectory;
    QByteArray m_giiDirectory;
    int m_status = PanelStatus::NotInitialised;
};
