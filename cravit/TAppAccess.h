#pragma once

#include "cravit/V10xxAppConfig.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/MmiModelSpecs.h"
#include "korvel/project/TMmiApi.h"
#include "support/TFileMannager.h"

#include <QString>

#include <memory>

// The converter's name of the shared file container, which it makes with its own error
// base (17000: 17002, 17005, ...).
using TBin32FileManager = TFileMannager;

// The converter's output records: the older descriptor and the operator-terminal block,
// and their writers. One instance, reset at the start of every run.
class TAppAccess
{
public:
    static constexpr int ControllerModel = 488;

    explicit TAppAccess(const FileHeaderTexts &headerTexts);
    ~TAppAccess();
    TAppAccess(const TAppAccess &) = delete;
    TAppAccess &operator=(const TAppAccess &) = delete;

    // Clears the terminal block, then the descriptor.
    void Reset();
    void ClearTerminal();
    // All zero, then allocation word 12 (offset 484) = 1.
    void ClearDescriptor();

    V10xx_AppConfigStruct &Descriptor() { return *m_descriptor; }
    MmiConfigStruct &Terminal() { return *m_terminal; }
    // The descriptor's controller part: model, module count and module records.
    V10xx_AppConfigStruct &Controller() { return *m_descriptor; }

    // A new file: removes an existing one, then writes.
    int SaveDescriptor(const QString &path);
    int SaveTerminal(const QString &path);
    // Type 100 / 104: creates the file, or writes behind the header of an existing one.
    int WriteDescriptor(const QString &path);
    int WriteTerminal(const QString &path);

    // The access object of the terminal block as the converter uses it: the built-in
    // model table, the converter's start screen and no modified message to anyone.
    static MmiApiProfile TerminalProfile();
    static const MmiModelTable &BuiltInModels();

private:
    int writeRecord(const QString &path, const char *description, int fileType, const QByteArray &body);

    FileHeaderTexts m_headerTexts;
    std::unique_ptr<V10xx_AppConfigStruct> m_descriptor;
    std::unique_ptr<MmiConfigStruct> m_terminal;
};

// The header texts of every file the converter writes: the version "1.4.02A".
FileHeaderTexts CravitHeaderTexts();
