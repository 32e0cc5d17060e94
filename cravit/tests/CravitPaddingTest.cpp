// Counts too high over the padding a legacy file ends with: what the reading takes from
// the padding is named, never written as a record, and only the shapes the README names
// pass unseen. Fields and texts stay within the terminal's display, and the output name
// is one the project file can hold.
#include "cravit/tests/ConverterTestSupport.h"
#include "korvel/project/MmiConfigStruct.h"
#include "support/TFileMannager.h"
#include "tests/FullDisk.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace {

using namespace Legacy::Hdr;

// The lists of the project file in file order, with their counts and record sizes.
enum List { PidList, QList, RList, MList, DList, ScreenList };
const char *const kListNames[] = {"PID", "Q", "R", "M", "D", "screens"};
const int kCountAt[] = {PidCount, QCount, MessageCounts, MessageCounts + 2, MessageCounts + 4, ScreenCount};
const int kRecordSize[] = {Legacy::PidSize, 4, Legacy::MessageSize, Legacy::MessageSize, Legacy::MessageSize,
                           Legacy::ScreenSize};

// The remarks of reading the sample-built project `p` with `appended` after its records.
QStringList remarksOf(const ArdunProject &p, const QByteArray &appended, LegacyProject *read = nullptr)
{
    LegacyProject project;
    QString problem;
    QStringList remarks;
    const LegacyFileData file =
        LegacyFileFromBytes(legacyFile(Legacy::ProjectType, p.pjtBody() + appended), Legacy::ProjectType);
    EXPECT_EQ(ReadProject(file, project, &problem, &remarks), 0) << problem.toStdString();
    if (read)
        *read = project;
    return remarks;
}

// Every count one, two and three records too high over exactly as many records of padding
// (zeros, blanks, 1Ah) at the end of the file, with the sample's terminal, with no terminal
// (its byte 0, its records absent) and with a terminal of empty lists, and the last
// screen's text of several lengths, with the sample's two screens and entries out of
// order and with one screen and entries in order: each reading says something, but for
// the shapes the README names as converting wrong as a plain success, pinned here.
TEST(CravitPaddedCounts, EveryCountTooHighOverPaddingIsNamedButTheShapesTheReadmeNames)
{
    enum Terminal { Sample, SingleScreen, Absent, EmptyLists };
    const char *const terminalNames[] = {"terminal", "one screen", "no terminal", "empty terminal"};
    std::set<std::string> unseen;
    for (const Terminal terminal : {Sample, SingleScreen, Absent, EmptyLists}) {
        for (const int length : {1, 9, 17, 18, 19, 26, 33}) {
            for (int list = PidList; list <= ScreenList; ++list) {
                // The terminal's counts are not read without a terminal.
                if (terminal == Absent && list >= RList)
                    continue;
                for (int high = 1; high <= 3; ++high) {
                    for (const char pad : {'\0', ' ', '\x1a'}) {
                        ArdunProject p = sampleProject();
                        p.screens[1] = ArdunProject::screen(QByteArray(length, 'N'));
                        if (terminal == SingleScreen) {
                            // Entries in their lists' order, one screen.
                            for (int l = 0; l < 3; ++l)
                                p.messages[size_t(l)][0] = ArdunProject::message(1 + l, "TEXTO");
                            p.screens = {p.screens[1]};
                        }
                        if (terminal == Absent)
                            p.setByte(Legacy::Hdr::Terminal, 0);
                        if (terminal == EmptyLists) {
                            for (auto &messages : p.messages)
                                messages.clear();
                            p.screens.clear();
                        }
                        p.holdCounts();
                        const int count = list == QList ? int(p.q.size())
                                          : list == PidList ? int(p.pids.size())
                                          : list == ScreenList ? int(p.screens.size())
                                                               : int(p.messages[size_t(list - RList)].size());
                        p.setWord(kCountAt[list], count + high);
                        if (remarksOf(p, QByteArray(high * kRecordSize[list], pad)).isEmpty())
                            unseen.insert(std::string(kListNames[list]) + " +" + std::to_string(high) + ", "
                                          + terminalNames[terminal] + ", " + std::to_string(length));
                    }
                }
            }
        }
    }
    // The shapes the README names, with a single screen whose text is longer than the
    // bytes the records are read off by, every record read off still a sound text in its
    // list's entry order: a Q count one, two or three too high over 4, 8 or 12 bytes, and
    // an R, M or D count one too high over 18 bytes.
    std::set<std::string> named;
    for (const int length : {1, 9, 17, 18, 19, 26, 33}) {
        for (int high = 1; high <= 3; ++high)
            if (length > 4 * high)
                named.insert("Q +" + std::to_string(high) + ", one screen, " + std::to_string(length));
        for (int list = RList; list <= DList && length > Legacy::MessageSize; ++list)
            named.insert(std::string(kListNames[list]) + " +1, one screen, " + std::to_string(length));
    }
    EXPECT_EQ(unseen, named);
}

// The three shapes found converting wrong without a word: the PID count one or two too
// high over one or two PID records of padding with no terminal record after, the Q count
// two or three too high over 8 or 12 bytes. Each is noted with the counts that place it.
TEST(CravitPaddedCounts, PidAndQValuesReadFromPaddingAreNoted)
{
    const QString qNote = QStringLiteral(
        "os %1 último(s) valor(es) Q, a partir do valor %2 de %3 (Q%4), têm só zeros, brancos ou bytes 1Ah (o fim "
        "de arquivo do DOS), como o preenchimento de um arquivo; o registro pode ter sido lido fora do lugar, com os "
        "registros antes dele, se uma contagem estiver errada: confira as contagens (registros PID: %5, valores Q: %3)");
    const QString pidNote = QStringLiteral(
        "registro PID %1 de %2 tem só zeros, brancos ou bytes 1Ah (o fim de arquivo do DOS), como o preenchimento de "
        "um arquivo (registros assim na lista: %3); o registro pode ter sido lido fora do lugar, com os registros "
        "antes dele, se uma contagem estiver errada: confira as contagens (registros PID: %2)");
    enum Terminal { Sample, Absent, EmptyLists };
    struct Case {
        const char *what;
        Terminal terminal;
        int qValues;       // of the sample's four, kept
        int pidHigh, qHigh;
        char pad;
        QStringList said;
    };
    const Case cases[] = {
        {"PID +1 over 71 zeros, no terminal", Absent, 4, 1, 0, '\0', {qNote.arg(4).arg(1).arg(4).arg("0000").arg(2)}},
        {"PID +1 over 71 blanks, empty terminal", EmptyLists, 4, 1, 0, ' ',
         {qNote.arg(4).arg(1).arg(4).arg("0000").arg(2)}},
        {"PID +2 over 142 bytes of 1Ah, no terminal", Absent, 4, 2, 0, '\x1a',
         {pidNote.arg(3).arg(3).arg(1), qNote.arg(4).arg(1).arg(4).arg("0000").arg(3)}},
        {"PID +1 over 71 zeros, no Q values", Absent, 0, 1, 0, '\0', {pidNote.arg(2).arg(2).arg(1)}},
        {"Q +2 over 8 zeros, no terminal", Absent, 4, 0, 2, '\0', {qNote.arg(2).arg(5).arg(6).arg("0004").arg(1)}},
        {"Q +3 over 12 bytes of 1Ah, empty terminal", EmptyLists, 4, 0, 3, '\x1a',
         {qNote.arg(3).arg(5).arg(7).arg("0004").arg(1)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ArdunProject p = sampleProject();
        p.q.resize(size_t(c.qValues));
        if (c.terminal == Absent)
            p.setByte(Legacy::Hdr::Terminal, 0);
        if (c.terminal == EmptyLists) {
            for (auto &messages : p.messages)
                messages.clear();
            p.screens.clear();
        }
        p.holdCounts();
        p.setWord(PidCount, 1 + c.pidHigh);
        p.setWord(QCount, c.qValues + c.qHigh);
        EXPECT_EQ(remarksOf(p, QByteArray(c.pidHigh * Legacy::PidSize + c.qHigh * 4, c.pad)), c.said);
    }
    // Blanks and 1Ah bytes are no value anywhere: a last Q value of blanks is named before
    // a terminal's records too.
    {
        ArdunProject p = sampleProject();
        p.q.push_back(0.0f);
        p.holdCounts();
        QByteArray body = p.pjtBody();
        body.replace(Legacy::HeaderSize + Legacy::PidSize + 4 * 4, 4, QByteArray(4, ' '));
        LegacyProject project;
        QStringList remarks;
        ASSERT_EQ(ReadProject(LegacyFileFromBytes(legacyFile(Legacy::ProjectType, body), Legacy::ProjectType), project,
                              nullptr, &remarks),
                  0);
        EXPECT_EQ(remarks, QStringList{qNote.arg(1).arg(5).arg(5).arg("0004").arg(1)});
    }
// A sound project whose Q list ends in a zero before its terminal's records says
    // nothing of it.
    ArdunProject zeroLast = sampleProject();
    zeroLast.q.push_back(0.0f);
    EXPECT_TRUE(remarksOf(zeroLast, {}).isEmpty());
}

using PaddingConversionTest = ConverterFixture;

// Copies whose reading takes padding as records, and texts or fields past the display:
// converted with their notes, each written as the sound project the notes describe
// (a record of padding written as nothing, a field cut or left out at the display's end).
TEST_F(PaddingConversionTest, WhatTheNotesSayIsNotConvertedIsNotWritten)
{
    const QString file = QDir::toNativeSeparators(input.filePath(QStringLiteral("OLD.PJT")));
    const auto padding = [](const char *record, int records, const char *counts) {
        return QStringLiteral("%1 tem só zeros, brancos ou bytes 1Ah (o fim de arquivo do DOS), como o preenchimento "
                              "de um arquivo (registros assim na lista: %2); o registro pode ter sido lido fora do "
                              "lugar, com os registros antes dele, se uma contagem estiver errada: confira as "
                              "contagens (%3)")
            .arg(QLatin1String(record))
            .arg(records)
            .arg(QLatin1String(counts));
    };
    const auto cut = [](const char *place, const char *text, const char *lost) {
        return QStringLiteral("%1 tem o texto \"%2\", de %3 caracteres; o visor do terminal mostra 16 por linha e \"%4\" "
                              "não foi convertido")
            .arg(QLatin1String(place), QLatin1String(text))
            .arg(qstrlen(text))
            .arg(QLatin1String(lost));
    };
    using Change = std::function<void(ArdunProject &)>;
    struct Case {
        const char *what;
        Change change;
        std::function<QByteArray(const QByteArray &)> damage;
        const char *ext;
        QStringList said;
        Change sound;   // the sound project whose files it converts to
    };
    const auto rPadded = [](char pad) {
        return [pad](ArdunProject &p) {
            p.messages[0] = {ArdunProject::message(0x00, "MOTOR"), QByteArray(Legacy::MessageSize, pad)};
        };
    };
    const Change rMotor = [](ArdunProject &p) { p.messages[0] = {ArdunProject::message(0x00, "MOTOR")}; };
    const auto withoutTerminal = [](QByteArray bytes) {
        bytes[LegacyFileHeader::Size + Terminal] = 0;
        return bytes;
    };
    const Change noTerminal = [](ArdunProject &p) { p.setByte(Terminal, 0); };
    const QString terminalNote = QStringLiteral(
        "o projeto está marcado sem terminal (o byte 108 do cabeçalho é 0), mas os 122 byte(s) após o último registro "
        "lido (4 valores Q) são os registros de terminal que as contagens dão (mensagens R: 1, M: 1, D: 1, telas: 2); o "
        "terminal não foi convertido");
    const Case cases[] = {
        // A record of padding in a message list: named, and no message; the entry before
        // it keeps its text.
        {"R: MOTOR, then 18 zeros", rPadded('\0'), {}, "PJT", {padding("mensagem R 2 de 2", 1, "registros PID: 1, valores Q: 4, mensagens R: 2")}, rMotor},
        {"R: MOTOR, then 18 blanks", rPadded(' '), {}, "PJT", {padding("mensagem R 2 de 2", 1, "registros PID: 1, valores Q: 4, mensagens R: 2")}, rMotor},
        {"R: MOTOR, then 18 bytes of 1Ah", rPadded('\x1a'), {}, "PJT", {padding("mensagem R 2 de 2", 1, "registros PID: 1, valores Q: 4, mensagens R: 2")}, rMotor},
        {"a screen of 1Ah bytes",
         [](ArdunProject &p) { p.screens[1] = QByteArray(Legacy::ScreenSize, '\x1a'); }, {}, "PJT",
         {padding("tela 2 de 2", 1, "registros PID: 1, valores Q: 4, mensagens R: 1, mensagens M: 1, mensagens D: 1, telas: 2")},
         [](ArdunProject &p) { p.screens[1] = ArdunProject::screen(""); }},
        // A field whose marker starts past the display is left out; one that runs past
        // it is cut at its last column.
        {"a field past the display",
         [](ArdunProject &p) { p.screens[1] = ArdunProject::screen("NIVEL DO TANQUE 1 @D10"); }, {}, "PJT",
         {cut("tela 2 de 2, linha 1", "NIVEL DO TANQUE 1 @D10", "1 @D10")},
         [](ArdunProject &p) { p.screens[1] = ArdunProject::screen("NIVEL DO TANQUE"); }},
        {"a field running past the display",
         [](ArdunProject &p) { p.screens[1] = ArdunProject::screen("TEMPERATURA @D12 C"); }, {}, "PJT",
         {cut("tela 2 de 2, linha 1", "TEMPERATURA @D12 C", " C")},
         [](ArdunProject &p) { p.screens[1] = ArdunProject::screen("TEMPERATURA @D12"); }},
        {"a field on the second line past the display",
         [](ArdunProject &p) { p.screens[1] = ArdunProject::screen("DATA\nHORA DO DIA HOJE @R7"); }, {}, "PJT",
         {cut("tela 2 de 2, linha 2", "HORA DO DIA HOJE @R7", " @R7")},
         [](ArdunProject &p) { p.screens[1] = ArdunProject::screen("DATA\nHORA DO DIA HOJE"); }},
        // A terminal marked absent, its records present and DOS padding after them.
        {"no terminal, its records and 7 bytes of 1Ah", {},
         [&](const QByteArray &b) { return withoutTerminal(b) + QByteArray(7, '\x1a'); }, "PJT", {terminalNote},
         noTerminal},
        {"no terminal, its records and 128 bytes of 1Ah", {},
         [&](const QByteArray &b) { return withoutTerminal(b) + QByteArray(128, '\x1a'); }, "PJT", {terminalNote},
         noTerminal},
        // DOS end-of-file bytes after a description's text, nothing else after them.
        {"a description ended by 1Ah bytes",
         [](ArdunProject &p) { p.descriptions[QStringLiteral("RSI")] = {QByteArray("MOTOR") + QByteArray(26, '\x1a')}; },
         {}, "RSI", {}, [](ArdunProject &p) { p.descriptions[QStringLiteral("RSI")] = {"MOTOR"}; }},
        {"a last description cut by 1Ah bytes",
         [](ArdunProject &p) { p.descriptions[QStringLiteral("RSI")] = {"A"}; },
         [](const QByteArray &b) { return b + QByteArray("MOTOR\x1a\x1a\x1a", 8); }, "RSI",
         {QStringLiteral("%1: o arquivo termina dentro do registro 2 (R0001) (8 de 31 bytes); ele foi convertido como "
                         "está e pode estar incompleto")
              .arg(QDir::toNativeSeparators(input.filePath(QStringLiteral("OLD.RSI"))))},
         [](ArdunProject &p) { p.descriptions[QStringLiteral("RSI")] = {"A", "MOTOR"}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &name : outputFiles())
            QFile::remove(output.filePath(name));
        const QString named = writeDamagedProject(input.path(), QStringLiteral("OLD"), c.change, c.ext, c.damage);
        ASSERT_FALSE(named.isEmpty());
        logLines.clear();
        ASSERT_EQ(converter->AcConvertExecute(), 0) << logLines.join('\n').toStdString();
        QStringList notes;
        for (const QString &said : c.said)
            notes << (said.startsWith(QDir::toNativeSeparators(input.path())) ? said : file + QStringLiteral(": ") + said);
        EXPECT_EQ(converter->Notes(), notes) << converter->Notes().join(QLatin1Char('\n')).toStdString();
        std::map<QString, QByteArray> converted;
        for (const QString &name : outputFiles())
            converted[name] = withoutDates(name, fileBytes(output.filePath(name)));
        ArdunProject sound = sampleProject();
        c.sound(sound);
        for (const QString &name : QDir(input.path()).entryList(QDir::Files))
            QFile::remove(input.filePath(name));
        ASSERT_TRUE(sound.writeTo(input.path(), QStringLiteral("OLD")));
        ASSERT_EQ(converter->AcConvertExecute(), 0);
        for (const auto &[name, bytes] : converted)
            EXPECT_TRUE(bytes == withoutDates(name, fileBytes(output.filePath(name)))) << name.toStdString();
    }
}

// The project name is stored in Windows-1252: a name with characters outside it is
// refused naming them, before anything is written; one within it converts.
TEST_F(PaddingConversionTest, AnOutputNameOutsideTheCodePageIsRefused)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("OLD")));
    converter->SetOutputPath(output.filePath(QStringLiteral("Projeto日本.PJW")));
    EXPECT_EQ(converter->AcConvertExecute(), -1);
    EXPECT_EQ(converter->FailureLines(),
              QStringList{QStringLiteral(">>> Falha: Nome do projeto de saída com caracteres que não existem no código "
                                         "de caracteres dos arquivos do projeto (Windows-1252): 日本")});
    EXPECT_TRUE(outputFiles().isEmpty());
    converter->SetOutputPath(output.filePath(QStringLiteral("Projeto😀€.PJW")));
    EXPECT_EQ(converter->AcConvertExecute(), -1);
    EXPECT_TRUE(converter->FailureLines().constLast().endsWith(QStringLiteral("(Windows-1252): 😀")));
    converter->SetOutputPath(output.filePath(QStringLiteral("Ação€.PJW")));
    EXPECT_EQ(converter->AcConvertExecute(), 0) << logLines.join('\n').toStdString();
    EXPECT_EQ(outputFiles().size(), 7);
}

// A full disk under the output folder is named with the folder and its cause.
TEST_F(PaddingConversionTest, AFullOutputDiskIsNamedWithTheFolder)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("OLD")));
    int status = 0;
    {
        FullDiskGuard full;
        ASSERT_TRUE(full.active());
        status = converter->AcConvertExecute();
    }
    EXPECT_NE(status, 0);
    const QStringList lines = converter->FailureLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.constFirst().endsWith(
        QStringLiteral("%1: não há espaço no disco").arg(QDir::toNativeSeparators(output.path()))))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(' ').toStdString();
}

} // namespace
