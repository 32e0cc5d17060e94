/*
 * Keeps the descriptor and terminal records in memory and turns them into files. Both start
 * cleared; callers change them through the accessors, and a write call serialises the current
 * state and passes it to writeRecord, which returns 0 on success. The records outlive a write, so
 * Reset must run before the next project or its values carry over. The terminal block is cleared
 * through a TMmiApi with a fixed profile, whose model table is built once.
 */
#include "cravit/TAppAccess.h"

#include "korvel/project/AppConfigStruct.h"
#include "platform/FilePaths.h"
#include "support/Texts.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr int TextModelNone = 40481;

MmiModelTable makeBuiltInModels()
{
    MmiModelTable t;
    struct Row {
        int id, type, lines, columns, keyColumns, keyLines, screens, fields;
    };
    // Type 0 is all zero; the table ends with type 5, as which any other type reads.
    const Row rows[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {1, 1, 2, 16, 4, 4, 126, 1},
        {2, 2, 2, 16, 6, 4, 126, 1},
        {3, 1, 2, 16, 5, 3, 126, 1},
    };
    int n = 0;
    for (const Row &r : rows) {
        MmiModelSpec &s = t.Rows[size_t(n)];
        s = MmiModelSpec();
        s.MMIId = r.id;
        s.MMIType = r.type;
        // The text number follows the id: model 3 takes text 40481 + 3 = 40484.
        s.MMIName = LoadText(TextModelNone + r.id);
        s.DspLines = r.lines;
        s.DspCols = r.columns;
        s.keysCols = r.keyColumns;
        s.keysLines = r.keyLines;
        // Derived from the key grid, so model 2 gets 6 * 4 = 24 keys.
        s.TotalKeys = r.keyColumns * r.keyLines;
        s.Screen = r.screens;
        s.Tags = r.fields;
        ++n;
    }
    // Continues at n = 4, where the listed rows ended, so that no row up to RowCount is left
    // unset.
    for (; n < MmiModelTable::RowCount; ++n) {
        MmiModelSpec &s = t.Rows[size_t(n)];
        s = MmiModelSpec();
        s.MMIId = 5;
        s.MMIPicFileName.clear();
    }
    // Counts only the listed rows 0 to 3, not the filler behind them.
    t.Count = 4;
    return t;
}

} // namespace

FileHeaderTexts CravitHeaderTexts()
{
    FileHeaderTexts t;
    t.version = FileHeaderTexts::versionText(1, 4, 2, QLatin1Char('A'));
    return t;
}

TAppAccess::TAppAccess(const FileHeaderTexts &headerTexts)
    : m_headerTexts(headerTexts)
    , m_descriptor(std::make_unique<V10xx_AppConfigStruct>())
    , m_terminal(std::make_unique<MmiConfigStruct>())
{
    Reset();
}

TAppAccess::~TAppAccess() = default;

const MmiModelTable &TAppAccess::BuiltInModels()
{
    // Built on the first call and kept until the program ends, so the pointer in TerminalProfile
    // stays valid; the model names stay as loaded then.
    static const MmiModelTable table = makeBuiltInModels();
    return table;
}

MmiApiProfile TAppAccess::TerminalProfile()
{
    MmiApiProfile p;
    p.models = &BuiltInModels();
    p.lastDefaultModel = 4;
    p.line1FromSettings = false;
    p.versionMajor = 1;
    p.versionMinor = 4;
    p.versionBuild = 2;
    p.modifiedMessage = 51162;
    return p;
}

void TAppAccess::Reset()
{
    ClearTerminal();
    ClearDescriptor();
}

void TAppAccess::ClearTerminal()
{
    TMmiApi(m_terminal.get(), nullptr, TerminalProfile()).Clear();
}

void TAppAccess::ClearDescriptor()
{
    m_descriptor->reset();
    m_descriptor->allocation[12] = 1;
}

int TAppAccess::SaveDescriptor(const QString &path)
{
    QFile::remove(path);
    return WriteDescriptor(path);
}

int TAppAccess::SaveTerminal(const QString &path)
{
    QFile::remove(path);
    return WriteTerminal(path);
}

int TAppAccess::writeRecord(const QString &path, const char *description, int fileType, const QByteArray &body)
{
    TBin32FileManager fm(m_headerTexts, FileError::CravitBase);
    const QString target = platform::FilePaths::resolveNoCase(path);
    // The description is used only when a file is created; an existing one is opened with its type
    // instead.
    int status = QFileInfo::exists(target) ? fm.OpenFile(target, fileType, 2)
                                           : fm.CreateFile(target, QString::fromLatin1(description), true, fileType);
    return status != 0 ? fm.CloseIfFailed(status) : fm.WriteAndClose(body);
}

int TAppAccess::WriteDescriptor(const QString &path)
{
    // Stamped before toBytes so that the file carries it; the record keeps the new date even when
    // writing fails.
    m_descriptor->saveDate = AppConfigStruct::now();
    m_descriptor->savedWith = 104;
    return writeRecord(path, V10xx_AppConfigStruct::FileDescription, V10xx_AppConfigStruct::FileType,
                       m_descriptor->toBytes());
}

int TAppAccess::WriteTerminal(const QString &path)
{
    const int status = writeRecord(path, MmiConfigStruct::FileDescription, MmiConfigStruct::FileType,
                                   m_terminal->toBytes());
    // Cleared only after a successful write, so a failed one leaves the block marked as modified.
    if (status == 0)
        m_terminal->modified = 0;
    return status;
}
