// The file explorer's work against a third-generation controller double on a
// pseudo-terminal: the listing, the single-file send, the project send and recover, and
// a damaged link or medium that shows as a failure, never as data.

#include "korvel/online/ControllerFileExplorer.h"

#include "comm/PortFailureText.h"
#include "comm/TController.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/online/InfoProgress.h"
#include "korvel/online/ProjectArchive.h"
#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "support/PasswordText.h"
#include "support/Texts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <cstdio>
#include <utility>

#include <gtest/gtest.h>

namespace {

using testdouble::Fault;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray scrambled(const char *text)
{
    QByteArray out;
    ScramblePassword(QByteArray(text), out);
    return out;
}

class FileExplorerDouble : public ::testing::Test
{
protected:
    explicit FileExplorerDouble(int frameTries = 1) : pty(4, frameTries) {}
    void SetUp() override
    {
        ASSERT_TRUE(pty.open());
        explorer = std::make_unique<ControllerFileExplorer>(pty.port.get(), accesstest::kStation);
        explorer->Ask = [this](int id, const QString &text) {
            asked << (id ? QString::number(id) : text);
            return answers.isEmpty() ? true : answers.takeFirst();
        };
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto &row : explorer->Rows())
            out << row.name;
        return out;
    }
    QString makeProject(const QString &without = {})
    {
        const QString folder = dir.filePath(QStringLiteral("proj"));
        QDir().mkpath(folder);
        for (const QString ext : {"PJW", "MMI", "LBF", "LDF", "ODF", "PFC", "TXT", "SSP"}) {
            if (ext != without) {
                EXPECT_TRUE(platform::FilePaths::writeWhole(folder + QStringLiteral("/MAQUINA.") + ext, ext.toLatin1()));
            }
        }
        return folder + QStringLiteral("/MAQUINA.PJW");
    }

    accesstest::DeviceOnPty pty;
    QTemporaryDir dir;
    std::unique_ptr<ControllerFileExplorer> explorer;
    QStringList asked;
    QList<bool> answers;
};

// With the delivered three tries a frame, so that a lost reply is sent again.
class FileExplorerRetrying : public FileExplorerDouble
{
protected:
    FileExplorerRetrying() : FileExplorerDouble(3) {}

    static bool isSubmit(const testdouble::ScpRequest &r, int sub)
    {
        return r.command == 135 && r.data.size() >= 2 && r.data.at(0) == 1 && uint8_t(r.data.at(1)) == sub;
    }
    void dropNextReplyTo(int sub, const Fault &fault = Fault::drop(), int times = 1)
    {
        for (int i = 0; i < times; ++i)
            pty.dbl.queueFaultOn([sub](const testdouble::ScpRequest &r) { return isSubmit(r, sub); }, fault);
    }
    static constexpr int kWriteChunk = 25, kClose = 10, kOpen = 9;
    // The submits of sub-function `sub` the controller received, in order.
    QList<testdouble::ScpRequest> submits(int sub) const
    {
        QList<testdouble::ScpRequest> out;
        for (const auto &r : pty.dbl.requests())
            if (isSubmit(r, sub))
                out << r;
        return out;
    }
};

} // namespace

// Files with an attribute word and without the hidden bit are listed with size, date and
// attribute letters; free bytes come from the information block.
TEST_F(FileExplorerDouble, ListsVisibleFilesWithTheirAttributes)
{
    // Seconds are what the directory entry keeps.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-999);
    pty.device.putFile(QStringLiteral("MAQUINA.APP"), QByteArray(300, 'p'), 42);
    pty.device.putFile(QStringLiteral("VAZIO"), QByteArray(10, 'v'), 0);
    pty.device.putFile(QStringLiteral("OCULTO.SYS"), QByteArray(5, 'h'), 0x41);
    pty.device.putFile(QStringLiteral("DADOS.DAT"), QByteArray(40, 'd'), 0x1C0);
    ASSERT_EQ(explorer->ReadInfo(), 0);
    EXPECT_EQ(explorer->FreeBytes(), 65536 - 355);
    ASSERT_EQ(explorer->List(), 0);
    ASSERT_EQ(names(), QStringList({"MAQUINA.APP", "DADOS.DAT"}));
    const auto &rows = explorer->Rows();
    EXPECT_EQ(rows[0].size, 300);
    EXPECT_EQ(rows[0].attributes, QStringLiteral("...J.S.R."));
    EXPECT_EQ(rows[1].attributes, QStringLiteral("ODF......"));
    // The date and time the file was written, day first.
    const QDateTime written = QDateTime::fromString(rows[1].date, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    ASSERT_TRUE(written.isValid()) << rows[1].date.toStdString();
    EXPECT_GE(written, before);
    EXPECT_LE(written, QDateTime::currentDateTime());
    EXPECT_FALSE(explorer->Busy());
    EXPECT_EQ(ControllerFileExplorer::AttributeText(0x1FF), QStringLiteral("ODFJPSLRH"));
}

// An unformatted medium lists as 20545; after a format the listing is empty and good.
TEST_F(FileExplorerDouble, UnformattedMediumUntilFormatted)
{
    pty.device.putFile(QStringLiteral("DADOS.DAT"), QByteArray(40, 'd'), 64);
    pty.device.setFsUnformatted(true);
    EXPECT_EQ(explorer->List(), ControllerFileExplorer::NotFormatted);
    EXPECT_TRUE(explorer->Rows().isEmpty());
    EXPECT_EQ(explorer->Format(), 0);
    EXPECT_EQ(pty.device.formatSteps(), 512);
    EXPECT_EQ(explorer->List(), 0);
    EXPECT_TRUE(explorer->Rows().isEmpty());
}

// A lost reply during a listing is a failure, not a shorter listing; the next listing
// with the link back is whole.
TEST_F(FileExplorerDouble, ADroppedReplyFailsTheListingThenItRecovers)
{
    for (int i = 0; i < 5; ++i)
        pty.device.putFile(QStringLiteral("F%1.DAT").arg(i), QByteArray(20, 'x'), 64);
    pty.dbl.queueFault(Fault::drop(), 8);
    EXPECT_NE(explorer->List(), 0);
    EXPECT_LT(explorer->Rows().size(), 5);
    pty.dbl.clearFaults();
    // The line is back in step once a probe is answered within the response time-out;
    // a loaded machine may keep the double from answering the first probes in time.
    // Until then a listing is held back and fails as a link failure that names itself,
    // with none of the failed listing's rows: never a part of the files.
    int r = -1;
    for (int attempt = 0; attempt < 20 && r != 0; ++attempt) {
        r = explorer->List();
        if (r != 0) {
            EXPECT_TRUE(TMplComPort::StationUnreachable(r)) << r;
            EXPECT_TRUE(explorer->Rows().isEmpty()) << r;
        }
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(explorer->Rows().size(), 5);
}

// A dropped file replaces one of the same name only after a Yes; it is stored with the
// attribute F. A file over the controller's limit is 171.
TEST_F(FileExplorerDouble, SendsOneFileAskingBeforeReplacing)
{
    const QString path = dir.filePath(QStringLiteral("DADOS.DAT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray(600, 'n')));
    pty.device.putFile(QStringLiteral("DADOS.DAT"), QByteArray(40, 'o'), 64);

    answers = {false};
    EXPECT_EQ(explorer->SendFile(path), 0);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), QByteArray(40, 'o'));

    EXPECT_EQ(explorer->SendFile(path), 0);
    EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), QByteArray(600, 'n'));
    ASSERT_EQ(explorer->List(), 0);
    EXPECT_EQ(explorer->Rows().first().attributes, QStringLiteral("..F......"));

    const QString big = dir.filePath(QStringLiteral("GRANDE.BIN"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(big, QByteArray(int(TController::MaxCopySize) + 1, 'g')));
    EXPECT_EQ(explorer->SendFile(big), ControllerStatus::InvalidLength);
}

namespace {

// The mark each step ends with, as the step frame receives it.
class StepMarks : public QObject
{
public:
    StepMarks() { InfoProgress::SetTarget(this); }
    ~StepMarks() override { InfoProgress::SetTarget(nullptr); }
    bool event(QEvent *e) override
    {
        if (platform::MessageEvent::isMessage(e, InfoProgress::MsgStepText)) {
            texts.append(int(static_cast<const platform::MessageEvent *>(e)->wParam()));
            return true;
        }
        if (!platform::MessageEvent::isMessage(e, InfoProgress::MsgProgress))
            return QObject::event(e);
        const qint64 mark = static_cast<const platform::MessageEvent *>(e)->lParam();
        if (mark != InfoProgress::NoMark)
            marks.append(mark);
        return true;
    }
    QList<qint64> take()
    {
        QCoreApplication::sendPostedEvents(this);
        return std::exchange(marks, {});
    }
    QList<qint64> marks;
    QList<int> texts; // the step texts, in order
};

} // namespace

// A step that fails is marked failed, never done: a copy into a folder that is not
// there, a delete of a file the controller does not hold, a send of a file too big.
TEST_F(FileExplorerDouble, AFailedStepIsMarkedFailed)
{
    StepMarks steps;
    pty.device.putFile(QStringLiteral("NOTA.TXT"), QByteArray("nota"), 64);
    const QList<qint64> done {InfoProgress::Done}, failed {InfoProgress::Failed};

    EXPECT_EQ(explorer->CopyToPc(QStringLiteral("NOTA.TXT"), dir.filePath(QStringLiteral("NOTA.TXT"))), 0);
    EXPECT_EQ(steps.take(), done);
    EXPECT_NE(explorer->CopyToPc(QStringLiteral("NOTA.TXT"), dir.filePath(QStringLiteral("falta/NOTA.TXT"))), 0);
    EXPECT_EQ(steps.take(), failed);
    EXPECT_NE(explorer->DeleteFile(QStringLiteral("OUTRO.TXT")), 0);
    EXPECT_EQ(steps.take(), failed);

    const QString big = dir.filePath(QStringLiteral("GRANDE.BIN"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(big, QByteArray(int(TController::MaxCopySize) + 1, 'g')));
    EXPECT_NE(explorer->SendFile(big), 0);
    // Search and copy: the file too big is refused before anything is created.
    EXPECT_EQ(steps.take(), (QList<qint64> {InfoProgress::Done, InfoProgress::Failed}));
}

// A copy whose PC file cannot be written names the file and the system's cause in the
// user's words, and its step is marked failed. The folder here lies under a regular
// file, which even root cannot write into.
TEST_F(FileExplorerDouble, ACopyThatCannotBeWrittenNamesTheFileAndTheCause)
{
    StepMarks steps;
    pty.device.putFile(QStringLiteral("NOTA.TXT"), QByteArray("nota"), 64);
    const QString blocker = dir.filePath(QStringLiteral("ARQUIVO"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(blocker, "não é pasta"));
    const QString target = blocker + QStringLiteral("/NOTA.TXT");

    EXPECT_EQ(explorer->CopyToPc(QStringLiteral("NOTA.TXT"), target), ControllerStatus::ResourceWrite);
    EXPECT_EQ(steps.take(), QList<qint64> {InfoProgress::Failed});
    // The folder's name is taken by a file: said so, not as a folder that does not exist.
    EXPECT_EQ(explorer->PcWriteFailure(), LoadText(26343).arg(target, LoadText(26348)));
    EXPECT_TRUE(explorer->PcWriteFailure().contains(
        QStringLiteral("Arquivo: %1 - o nome da pasta pertence a um arquivo, não a uma pasta").arg(target)))
        << explorer->PcWriteFailure().toStdString();

    // A copy that lands clears the failure of the one before.
    EXPECT_EQ(explorer->CopyToPc(QStringLiteral("NOTA.TXT"), dir.filePath(QStringLiteral("NOTA.TXT"))), 0);
    EXPECT_TRUE(explorer->PcWriteFailure().isEmpty());

    // Each cause the system gives, in the user's words; one without a text of its own
    // keeps the system's text and number.
    const struct {
        int err;
        const char *cause;
    } causes[] = {
        {EACCES, "sem permissão de escrita na pasta"}, {EROFS, "a pasta é somente de leitura"},
        {ENOSPC, "não há espaço no disco"}, {ENOENT, "a pasta não existe"},
        {ENOTDIR, "o nome da pasta pertence a um arquivo, não a uma pasta"}, {EIO, "(5)"},
    };
    for (const auto &c : causes) {
        const QString text = ControllerFileExplorer::PcWriteFailureText(QStringLiteral("/p/A.TXT"), c.err);
        EXPECT_TRUE(text.contains(QStringLiteral("Arquivo: /p/A.TXT - ")) && text.endsWith(QString::fromUtf8(c.cause)))
            << text.toStdString();
    }
}

// The project send packs the project, removes every project archive (other files stay)
// and stores the new archive with attributes 42; the recover fetches it, checks the
// password and unpacks it.
TEST_F(FileExplorerDouble, SendsAndRecoversTheProject)
{
    const QString pjw = makeProject();
    pty.device.putFile(QStringLiteral("VELHO.APP"), QByteArray(30, 'a'), 42);
    pty.device.putFile(QStringLiteral("OUTRO.APP"), QByteArray(30, 'b'), 32);
    pty.device.putFile(QStringLiteral("DADOS.DAT"), QByteArray(30, 'c'), 64);
    ASSERT_EQ(explorer->SendProject(pjw, scrambled("SENHA")), 0);
    QStringList stored = pty.device.fileNames();
    stored.sort();
    EXPECT_EQ(stored, QStringList({"DADOS.DAT", "MAQUINA.APP"}));
    EXPECT_EQ(pty.device.file(QStringLiteral("MAQUINA.APP")), readAll(dir.filePath(QStringLiteral("proj/MAQUINA.APP"))));

    QString name;
    ASSERT_EQ(explorer->FindArchive(name), 0);
    EXPECT_EQ(name, QStringLiteral("MAQUINA.APP"));

    const QString target = dir.filePath(QStringLiteral("recuperado"));
    QString project;
    EXPECT_EQ(explorer->RecoverProject(name, target, scrambled("ERRADA"), project), ProjectArchive::WrongPassword);
    EXPECT_TRUE(project.isEmpty());
    EXPECT_TRUE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    ASSERT_EQ(explorer->RecoverProject(name, target, scrambled("SENHA"), project), 0);
    EXPECT_EQ(project, target + QStringLiteral("/MAQUINA.PJW"));
    EXPECT_EQ(readAll(target + QStringLiteral("/MAQUINA.SSP")), QByteArray("SSP"));
    EXPECT_EQ(readAll(target + QStringLiteral("/MAQUINA.MMI")), QByteArray("MMI"));
    EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 8);
}

// A project without one of its required files is not sent and the controller's archives
// stay; a controller without archive answers 20544; an archive name that is a path is
// refused before anything is fetched.
TEST_F(FileExplorerDouble, RefusalsOfSendAndRecover)
{
    pty.device.putFile(QStringLiteral("VELHO.APP"), QByteArray(30, 'a'), 42);
    EXPECT_EQ(explorer->SendProject(makeProject(QStringLiteral("TXT")), {}), ProjectArchive::MissingFile);
    EXPECT_EQ(pty.device.fileNames(), QStringList({"VELHO.APP"}));

    pty.device.putFile(QStringLiteral("VELHO.APP"), QByteArray(30, 'a'), 64);
    QString name;
    EXPECT_EQ(explorer->FindArchive(name), ControllerFileExplorer::NoArchive);

    pty.device.putFile(QStringLiteral("../FORA.APP"), QByteArray(30, 'a'), 42);
    ASSERT_EQ(explorer->FindArchive(name), 0);
    QString project;
    const int before = pty.dbl.framesReceived();
    EXPECT_EQ(explorer->RecoverProject(name, dir.filePath(QStringLiteral("alvo")), {}, project),
              ProjectArchive::BadName);
    EXPECT_EQ(pty.dbl.framesReceived(), before);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("FORA.APP"))));
}

// A lost reply to a chunk's submit makes the frame retry write that chunk twice: the send
// is not reported as stored (the wrong length, 171), the damaged file is removed from the
// controller and the message says so. A clean send afterwards stores the file.
TEST_F(FileExplorerRetrying, AChunkWrittenTwiceIsRemovedAndNamed)
{
    StepMarks steps;
    const QString path = dir.filePath(QStringLiteral("DADOS.DAT"));
    QByteArray content;
    for (int i = 0; i < 1000; ++i)
        content.append(char(i * 7));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, content));
    pty.device.putFile(QStringLiteral("OUTRO.DAT"), QByteArray(30, 'c'), 64);

    dropNextReplyTo(kWriteChunk);
    EXPECT_EQ(explorer->SendFile(path), ControllerFileExplorer::DamagedFileRemoved);
    EXPECT_EQ(pty.device.fileNames(), QStringList({"OUTRO.DAT"}));
    // Search done, copy failed, the removal done.
    EXPECT_EQ(steps.take(), (QList<qint64> {InfoProgress::Done, InfoProgress::Failed, InfoProgress::Done}));
    EXPECT_TRUE(LoadText(ControllerFileExplorer::DamagedFileRemoved).contains(QStringLiteral("removido")));

    EXPECT_EQ(explorer->SendFile(path), 0);
    EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), content);
}

// A close the line keeps losing is sent again until the controller answers it (here the
// fifth time), so a run of sends does not use up the controller's five file handles.
TEST_F(FileExplorerRetrying, ALostCloseIsSentAgainUntilAnswered)
{
    const QString path = dir.filePath(QStringLiteral("DADOS.DAT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray(300, 'd')));
    // (lost frames a close, sends): one close attempt lost (three tries), then four.
    for (const auto &[lostFrames, sends] : {std::pair {3, 7}, std::pair {12, 2}}) {
        for (int i = 0; i < sends; ++i) {
            dropNextReplyTo(kClose, Fault::lost(), lostFrames);
            EXPECT_EQ(explorer->SendFile(path), 0) << lostFrames << " " << i;
        }
        EXPECT_TRUE(explorer->Controller().HeldHandles().isEmpty());
    }
    EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), QByteArray(300, 'd'));
    EXPECT_FALSE(asked.contains(QString::number(ControllerFileExplorer::CloseSessionFiles)));
}

// Opens whose submit was answered twice (the reply lost, the frame sent again) leave
// handles taken that the controller never reported, until it has none free (176). The
// send then offers to close the handles of this session; on a Yes it closes them and the
// send goes through, on a No it ends with 176.
TEST_F(FileExplorerRetrying, OnNoFreeHandleTheSessionsHandlesAreClosedOnAYes)
{
    const QString path = dir.filePath(QStringLiteral("DADOS.DAT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray(300, 'd')));
    // Four sends leak a handle each; the fifth's doubled open takes the last one and is
    // refused.
    for (int i = 0; i < 4; ++i) {
        dropNextReplyTo(kOpen);
        EXPECT_EQ(explorer->SendFile(path), 0) << i;
    }
    EXPECT_TRUE(explorer->Controller().UncertainOpens());
    answers = {true, false}; // replace the file: Yes; close the session's handles: No
    asked.clear();
    dropNextReplyTo(kOpen);
    EXPECT_EQ(explorer->SendFile(path), ControllerStatus::TooManyOpenFiles);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], QString::number(ControllerFileExplorer::CloseSessionFiles));
    // The doubled open took the last handle for the new file's temporary name, then was
    // refused: what it made is removed, and the file sent before stays as it was.
    EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), QByteArray(300, 'd'));
    EXPECT_EQ(pty.device.fileNames(), QStringList({"DADOS.DAT"}));
    EXPECT_TRUE(explorer->SendFailure().contains(LoadText(59781).arg(QStringLiteral("DADOS.DAT"))))
        << explorer->SendFailure().toStdString();

    answers = {true};
    asked.clear();
    EXPECT_EQ(explorer->SendFile(path), 0);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], QString::number(ControllerFileExplorer::CloseSessionFiles));
    EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), QByteArray(300, 'd'));
    EXPECT_TRUE(explorer->Controller().HeldHandles().isEmpty());
    EXPECT_TRUE(LoadText(ControllerFileExplorer::CloseSessionFiles)
                    .startsWith(QStringLiteral("Número máximo de arquivos abertos atingido")));
}

// A send whose line fails under the chunks (the controller no longer answers) ends with
// the line's failure, not a vague write failure of the resource; its copy step is failed
// and the part the controller kept is removed.
TEST_F(FileExplorerRetrying, ASendWhoseLineFailsNamesTheLine)
{
    StepMarks steps;
    const QString path = dir.filePath(QStringLiteral("DADOS.DAT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray(600, 'd')));
    dropNextReplyTo(kWriteChunk, Fault::drop(), 20);
    EXPECT_EQ(explorer->SendFile(path), 19105);
    EXPECT_EQ(steps.take(), (QList<qint64> {InfoProgress::Done, InfoProgress::Failed, InfoProgress::Done}));
    EXPECT_TRUE(pty.device.fileNames().isEmpty());
    pty.dbl.clearFaults();
}

// A copy to the PC that the line ends midway names the file, how much of it was read and
// the cause, and writes nothing on the PC; the next copy lands and says nothing.
TEST_F(FileExplorerRetrying, ACopyToThePcTheLineEndsNamesTheFileAndWhatWasRead)
{
    constexpr int kReadChunk = 26;
    const QByteArray content(242 * 12, 'c');
    pty.device.putFile(QStringLiteral("LOG.DAT"), content, 64);
    const QString target = dir.filePath(QStringLiteral("LOG.DAT"));
    // The controller answers five chunk reads, then goes silent to every later one.
    const auto chunkRead = [](const testdouble::ScpRequest &r) { return isSubmit(r, kReadChunk); };
    for (int i = 0; i < 5; ++i)
        pty.dbl.queueFaultOn(chunkRead, Fault::late(0));
    for (int i = 0; i < 40; ++i)
        pty.dbl.queueFaultOn(chunkRead, Fault::drop());
    const int r = explorer->CopyToPc(QStringLiteral("LOG.DAT"), target);
    EXPECT_NE(r, 0);
    pty.dbl.clearFaults();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(explorer->PcWriteFailure().isEmpty());
    const QString said = explorer->CopyFailure();
    EXPECT_TRUE(said.startsWith(QStringLiteral("A cópia de \"LOG.DAT\" para o PC parou com ")));
    EXPECT_TRUE(said.contains(QStringLiteral(" de %1 bytes lidos do controlador; nada foi gravado em %2.")
                                  .arg(content.size())
                                  .arg(QDir::toNativeSeparators(target))))
        << said.toStdString();
    const int read = said.section(QStringLiteral(" parou com "), 1).section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_GE(read, 242 * 5);
    EXPECT_LT(read, int(content.size()));
    // The cause names the line it failed on.
    EXPECT_TRUE(said.endsWith(QStringLiteral("\nCausa: ") + PortFailureText::causeOnPort(pty.port.get(), r, accesstest::kStation)
                              + QLatin1Char('.')))
        << said.toStdString();
    // After the colon the cause goes on the sentence: no capital.
    const QString cause = said.section(QStringLiteral("\nCausa: "), 1);
    ASSERT_FALSE(cause.isEmpty());
    EXPECT_TRUE(cause.at(0).isLower()) << cause.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("porta COM"))) << said.toStdString();

    EXPECT_EQ(explorer->CopyToPc(QStringLiteral("LOG.DAT"), target), 0);
    EXPECT_TRUE(explorer->CopyFailure().isEmpty());
    QFile copied(target);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), content);
}

// Replacing a file: the new one goes whole under a temporary name before the older one is
// touched. A send that fails before that (the open lost on the line, no free handle, the
// line lost under the chunks) leaves the older file whole and says so, naming the file
// and the cause; the part that arrived is removed.
TEST_F(FileExplorerRetrying, AReplacedFileStaysUntilTheNewOneIsWhole)
{
    StepMarks steps;
    const QByteArray older(40, 'o');
    const QString path = dir.filePath(QStringLiteral("DADOS.DAT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray(1000, 'n')));
    pty.device.putFile(QStringLiteral("DADOS.DAT"), older, 64);

    // Every try of the open lost on its way: the line fails, nothing was opened.
    dropNextReplyTo(kOpen, Fault::lost(), 3);
    EXPECT_EQ(explorer->SendFile(path), 19105);
    EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), older);
    EXPECT_TRUE(explorer->SendFailure().contains(LoadText(59781).arg(QStringLiteral("DADOS.DAT"))))
        << explorer->SendFailure().toStdString();
    steps.take();

    // The controller's handles all taken: its answer, the older file as it was.
    QList<int> handles;
    for (int i = 0; i < 5; ++i) {
        int h = 0;
        ASSERT_EQ(explorer->Controller().OpenRemoteFile(accesstest::kStation, h, QStringLiteral("T%1").arg(i),
                                                        TController::OpenForWriting, 64),
                  0);
        handles << h;
    }
    answers = {true, false}; // replace: Yes; close this session's files: No
    EXPECT_EQ(explorer->SendFile(path), ControllerStatus::TooManyOpenFiles);
    EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), older);
    for (const int h : handles)
        ASSERT_EQ(explorer->Controller().CloseRemoteFile(accesstest::kStation, h), 0);
    steps.take();

    // The line lost under the chunks, after the open: the part that arrived is removed
    // and the message says that the older file is there as it was.
    answers.clear();
    dropNextReplyTo(kWriteChunk, Fault::drop(), 20);
    EXPECT_EQ(explorer->SendFile(path), 19105);
    pty.dbl.clearFaults();
    EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), older);
    EXPECT_FALSE(pty.device.file(QStringLiteral("~DADOS.DAT")));
    const QString said = explorer->SendFailure();
    EXPECT_TRUE(said.contains(QStringLiteral("\"DADOS.DAT\"")) && said.contains(LoadText(59781).arg(QStringLiteral("DADOS.DAT")))
                && said.contains(AsClause(LoadText(19105))))
        << said.toStdString();
    // Search, copy failed, the removal of the part that arrived.
    EXPECT_EQ(steps.take(), (QList<qint64> {InfoProgress::Done, InfoProgress::Failed, InfoProgress::Done}));

    EXPECT_EQ(explorer->SendFile(path), 0);
    EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), QByteArray(1000, 'n'));
    EXPECT_TRUE(explorer->SendFailure().isEmpty());
}

// The project archive of the same name is replaced the same way: a send whose open is
// lost, or whose line fails under the chunks, leaves the stored archives whole (those of
// other names go only once the new one is stored) and says what the controller keeps.
TEST_F(FileExplorerRetrying, AStoredArchiveStaysUntilTheNewOneIsWhole)
{
    const QString pjw = makeProject();
    const QByteArray older(30, 'a');
    pty.device.putFile(QStringLiteral("MAQUINA.APP"), older, 42);
    pty.device.putFile(QStringLiteral("OUTRO.APP"), QByteArray(30, 'b'), 42);
    dropNextReplyTo(kOpen, Fault::lost(), 3);
    EXPECT_EQ(explorer->SendProject(pjw, scrambled("SENHA")), 19105);
    EXPECT_EQ(pty.device.file(QStringLiteral("MAQUINA.APP")), older);
    EXPECT_TRUE(pty.device.file(QStringLiteral("OUTRO.APP")));
    const QString kept = explorer->SendFailure();
    EXPECT_TRUE(kept.contains(QStringLiteral("\"MAQUINA.APP\"")) && kept.contains(QStringLiteral("\"OUTRO.APP\""))
                && kept.contains(AsClause(LoadText(19105))))
        << kept.toStdString();

    dropNextReplyTo(kWriteChunk, Fault::drop(), 20);
    EXPECT_EQ(explorer->SendProject(pjw, scrambled("SENHA")), 19105);
    pty.dbl.clearFaults();
    EXPECT_EQ(pty.device.file(QStringLiteral("MAQUINA.APP")), older);
    EXPECT_TRUE(pty.device.file(QStringLiteral("OUTRO.APP")));
    EXPECT_EQ(pty.device.fileNames().size(), 2);
    const QString left = explorer->SendFailure();
    EXPECT_TRUE(left.contains(LoadText(59781).arg(QStringLiteral("MAQUINA.APP")))
                && left.contains(LoadText(59702).arg(QStringLiteral("OUTRO.APP"))))
        << left.toStdString();

    ASSERT_EQ(explorer->SendProject(pjw, scrambled("SENHA")), 0);
    EXPECT_EQ(pty.device.file(QStringLiteral("MAQUINA.APP")), readAll(dir.filePath(QStringLiteral("proj/MAQUINA.APP"))));
    EXPECT_FALSE(pty.device.file(QStringLiteral("OUTRO.APP")));
}

// A project archive stored damaged is removed from the controller again and the user is
// told so; no archive waits there to fail its recovery.
TEST_F(FileExplorerRetrying, ADamagedProjectArchiveIsRemoved)
{
    const QString pjw = makeProject();
    pty.device.putFile(QStringLiteral("DADOS.DAT"), QByteArray(30, 'c'), 64);
    dropNextReplyTo(kWriteChunk);
    EXPECT_EQ(explorer->SendProject(pjw, scrambled("SENHA")), ControllerFileExplorer::DamagedArchiveRemoved);
    EXPECT_EQ(pty.device.fileNames(), QStringList({"DADOS.DAT"}));
    QString name;
    EXPECT_EQ(explorer->FindArchive(name), ControllerFileExplorer::NoArchive);

    ASSERT_EQ(explorer->SendProject(pjw, scrambled("SENHA")), 0);
    EXPECT_EQ(pty.device.file(QStringLiteral("MAQUINA.APP")), readAll(dir.filePath(QStringLiteral("proj/MAQUINA.APP"))));
}

namespace {

// The controller frozen on the line, as a stopped controller is: at a chosen chunk write
// its serving thread stops, what the PC sends meanwhile waits in the line, and once it is
// let go it carries all of that out in order before anything sent later.
class FileExplorerFrozen : public FileExplorerRetrying
{
protected:
    void TearDown() override
    {
        // A failed step never leaves the double's thread held (here, nor where an earlier
        // freeze was lifted).
        std::lock_guard<std::mutex> l(m_freeze);
        m_thaw = true;
        m_thawed.notify_all();
    }
    // Frozen at the `n`th chunk written from now on (before carrying it out).
    void freezeAtWrite(int n)
    {
        {
            std::lock_guard<std::mutex> l(m_freeze);
            m_thaw = false;
        }
        pty.dbl.setHandler([this, n, inner = pty.device.handler(), count = 0](
                               const testdouble::ScpRequest &r) mutable -> std::optional<testdouble::ScpReply> {
            if (isSubmit(r, kWriteChunk) && ++count == n) {
                std::unique_lock<std::mutex> l(m_freeze);
                m_thawed.wait(l, [this] { return m_thaw; });
            }
            return inner(r);
        });
    }
    // Lets the controller go on and waits until it has carried out what waited in the line.
    void thaw()
    {
        {
            std::lock_guard<std::mutex> l(m_freeze);
            m_thaw = true;
        }
        m_thawed.notify_all();
        for (int seen = -1; seen != pty.dbl.framesReceived();) {
            seen = pty.dbl.framesReceived();
            pty.dbl.waitForFrames(seen + 1, 1500);
        }
    }
    // The opens and deletes of the controller's files, in the order the controller
    // carried them out: "open NAME", "delete NAME".
    QStringList fileChanges() const
    {
        QStringList out;
        for (const auto &r : pty.dbl.requests()) {
            if (isSubmit(r, kOpen) && r.data.size() > 6 + 48 && r.data.at(3) == TController::OpenForWriting)
                out << QStringLiteral("open ") + QString::fromLatin1(r.data.mid(6, 48).constData());
            else if (isSubmit(r, kDelete))
                out << QStringLiteral("delete ") + QString::fromLatin1(r.data.mid(3, 48).constData());
        }
        return out;
    }
    static constexpr int kDelete = 17;

private:
    std::mutex m_freeze;
    std::condition_variable m_thawed;
    bool m_thaw = false;
};

} // namespace

// A replace whose controller freezes after five chunks: the older file was never touched,
// the new one went under a temporary name. The failure says that the older file is there
// as it was and that the broken copy is removed once the controller answers; when it
// does, the requests that waited in the line touch only the temporary name, the broken
// copy is removed and what the controller holds is read back and said.
TEST_F(FileExplorerFrozen, AReplaceTheControllerFreezesInKeepsTheOlderFile)
{
    const QByteArray older(40, 'o');
    const QString path = dir.filePath(QStringLiteral("DADOS.DAT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray(2000, 'n')));
    pty.device.putFile(QStringLiteral("DADOS.DAT"), older, 64);
    pty.dbl.clearLog();
    freezeAtWrite(6);
    const int r = explorer->SendFile(path);
    EXPECT_TRUE(r < 0 || r > 255) << r; // the line's failure
    const QString said = explorer->SendFailure();
    EXPECT_TRUE(said.contains(LoadText(59782).arg(QStringLiteral("DADOS.DAT"), QStringLiteral("~DADOS.DAT"))))
        << said.toStdString();
    EXPECT_TRUE(explorer->HasPendingCheck());

    thaw();
    EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), older);
    QString back;
    int kind = -1;
    ASSERT_EQ(explorer->CheckPending(back, kind), 0);
    EXPECT_FALSE(explorer->HasPendingCheck());
    EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), older);
    EXPECT_EQ(pty.device.fileNames(), QStringList({"DADOS.DAT"}));
    EXPECT_EQ(kind, int(MkInw));
    EXPECT_TRUE(back.contains(LoadText(59793).arg(QStringLiteral("DADOS.DAT")).arg(40))) << back.toStdString();
    EXPECT_TRUE(back.contains(LoadText(59802).arg(QStringLiteral("~DADOS.DAT")))) << back.toStdString();
    // Nothing but the temporary name was opened or deleted, before and after the freeze.
    const QStringList changes = fileChanges();
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.first(), QStringLiteral("open ~DADOS.DAT"));
    EXPECT_EQ(changes.last(), QStringLiteral("delete ~DADOS.DAT"));
    for (const QString &c : changes)
        EXPECT_TRUE(c.endsWith(QLatin1String(" ~DADOS.DAT"))) << changes.join(QLatin1Char('|')).toStdString();
}

// A clean replace: the new file whole under the temporary name, then over the older one,
// then the temporary copy removed. A freeze while it goes over the older file loses that
// one, and the failure says so where it happens and that the new file is whole under the
// temporary name; once the controller answers the broken copy is removed and the read
// back says what the controller holds.
TEST_F(FileExplorerFrozen, TheOlderFileGoesOnlyOnceTheNewOneIsWhole)
{
    const QString path = dir.filePath(QStringLiteral("DADOS.DAT"));
    const QByteArray fresh(1000, 'n'); // five chunks
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, fresh));
    pty.device.putFile(QStringLiteral("DADOS.DAT"), QByteArray(40, 'o'), 64);
    pty.dbl.clearLog();
    ASSERT_EQ(explorer->SendFile(path), 0);
    EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), fresh);
    EXPECT_EQ(pty.device.fileNames(), QStringList({"DADOS.DAT"}));
    EXPECT_EQ(fileChanges(), QStringList({"open ~DADOS.DAT", "open DADOS.DAT", "delete ~DADOS.DAT"}));
    EXPECT_TRUE(explorer->SendFailure().isEmpty());

    // Frozen at the second chunk over the older file.
    pty.device.putFile(QStringLiteral("DADOS.DAT"), QByteArray(40, 'o'), 64);
    pty.dbl.clearLog();
    freezeAtWrite(7);
    EXPECT_EQ(explorer->SendFile(path), ControllerFileExplorer::OlderFileRemoved);
    const QString said = explorer->SendFailure();
    EXPECT_EQ(explorer->SendFailureKind(), int(MkErw));
    EXPECT_TRUE(said.contains(LoadText(59784).arg(QStringLiteral("DADOS.DAT"), QStringLiteral("~DADOS.DAT"))))
        << said.toStdString();
    EXPECT_TRUE(said.contains(LoadText(59786).arg(QStringLiteral("DADOS.DAT")))) << said.toStdString();

    thaw();
    QString back;
    int kind = -1;
    ASSERT_EQ(explorer->CheckPending(back, kind), 0);
    EXPECT_EQ(pty.device.fileNames(), QStringList({"~DADOS.DAT"}));
    EXPECT_EQ(pty.device.file(QStringLiteral("~DADOS.DAT")), fresh);
    EXPECT_EQ(kind, int(MkErw));
    for (const QString &line : {LoadText(59797).arg(QStringLiteral("DADOS.DAT")),
                                LoadText(59794).arg(QStringLiteral("~DADOS.DAT")).arg(1000),
                                LoadText(59801).arg(QStringLiteral("DADOS.DAT"), QStringLiteral("~DADOS.DAT"))})
        EXPECT_TRUE(back.contains(line)) << back.toStdString();
    const QStringList changes = fileChanges();
    ASSERT_GE(changes.size(), 2);
    EXPECT_EQ(changes.mid(0, 2), QStringList({"open ~DADOS.DAT", "open DADOS.DAT"}));
    EXPECT_EQ(changes.last(), QStringLiteral("delete DADOS.DAT"));
    EXPECT_FALSE(changes.contains(QStringLiteral("delete ~DADOS.DAT")));
}

namespace {

class FileExplorerUnderLineFaults : public FileExplorerRetrying, public ::testing::WithParamInterface<int>
{
};

} // namespace

// Under random line faults (1 % and 5 % of the frames lost, their replies dropped, damaged
// or cut) every send that reports success stored exactly the sent file, a damaged file or
// project archive stays in the controller only with the message that says so, and no
// send fails for want of a free handle: the session closes what it opened.
TEST_P(FileExplorerUnderLineFaults, SendsStoreTheFileOrFail)
{
    // Files of some kilobytes, the archive's content not compressible, so that faults meet
    // their chunks.
    QByteArray content;
    uint32_t x = 60;
    for (int i = 0; i < 8000; ++i) {
        x = x * 1103515245u + 12345u;
        content.append(char(x >> 24));
    }
    const QString path = dir.filePath(QStringLiteral("DADOS.DAT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, content));
    const QString pjw = makeProject();
    ASSERT_TRUE(platform::FilePaths::writeWhole(dir.filePath(QStringLiteral("proj/MAQUINA.TXT")), content));
    const QByteArray password = scrambled("SENHA");

    // Room for every copy a broken send may leave: the medium's capacity is not under test.
    pty.device.setFsCapacity(1 << 24);
    pty.dbl.setRandomFaults(GetParam(), 6011);
    int fileFailures = 0, archiveFailures = 0, storedWrong = 0, noHandle = 0;
    for (int i = 0; i < 30; ++i) {
        const int r = explorer->SendFile(path);
        const auto stored = pty.device.file(QStringLiteral("DADOS.DAT"));
        if (r != 0)
            ++fileFailures;
        if (r == ControllerStatus::TooManyOpenFiles)
            ++noHandle;
        // A part left where the line broke is named and removed once the controller answers.
        if ((r == 0 && stored != content)
            || (stored && *stored != content && r != ControllerFileExplorer::DamagedFileLeft
                && !explorer->HasPendingCheck()))
            ++storedWrong;
    }
    // Each pack is an archive of its own (it carries the time of packing): a send that
    // failed before its copy leaves the last sent archive, whole, where it was.
    QByteArray lastSent;
    for (int i = 0; i < 15; ++i) {
        const int r = explorer->SendProject(pjw, password);
        const auto stored = pty.device.file(QStringLiteral("MAQUINA.APP"));
        const QByteArray sent = readAll(dir.filePath(QStringLiteral("proj/MAQUINA.APP")));
        if (r != 0)
            ++archiveFailures;
        if (r == ControllerStatus::TooManyOpenFiles)
            ++noHandle;
        // A damaged archive may stay only when the user was told so.
        const bool whole = stored && (*stored == sent || (r != 0 && !lastSent.isEmpty() && *stored == lastSent));
        if (stored && !whole && r != ControllerFileExplorer::DamagedArchiveLeft && !explorer->HasPendingCheck())
            ++storedWrong;
        if (r == 0)
            lastSent = sent;
    }
    const int faults = pty.dbl.randomFaultsApplied();
    pty.dbl.clearFaults();
    const int offers = int(asked.count(QString::number(ControllerFileExplorer::CloseSessionFiles)));
    std::printf("random line faults %d per mille: %d; failed file sends %d of 30, failed archive sends %d of 15, "
                "stored wrong %d, failed for want of a handle %d, offers to close the session's handles %d\n",
                GetParam(), faults, fileFailures, archiveFailures, storedWrong, noHandle, offers);
    EXPECT_GT(faults, 0);
    EXPECT_EQ(storedWrong, 0);
    EXPECT_EQ(noHandle, 0);
    // The controller's handles are all free again: a clean send works.
    EXPECT_EQ(explorer->SendFile(path), 0);
    EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), content);
}

INSTANTIATE_TEST_SUITE_P(OneAndFivePercent, FileExplorerUnderLineFaults, ::testing::Values(10, 50),
                         [](const ::testing::TestParamInfo<int> &info) { return std::to_string(info.param) + "PerMille"; });

namespace {

// Two programs linked over TCP to one controller, as Korvel and another client are: the
// controller's five file handles are shared between them.
class FileExplorerTwoClients : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mine.open());
        other = std::make_unique<TMplComPort>(&otherWindow, mine.file);
        otherWindow.layer = other.get();
        ASSERT_EQ(other->Open(mine.file), 0);
        explorer = std::make_unique<ControllerFileExplorer>(mine.port.get(), accesstest::kStation);
        explorer->Ask = [this](int id, const QString &text) {
            asked << (id ? QString::number(id) : text);
            return true;
        };
        otherFiles = std::make_unique<TController>(other.get());
    }
    void TearDown() override
    {
        otherFiles.reset();
        other.reset();
    }
    // The other program opens `count` files for writing; their handles.
    QList<int> otherOpens(int count)
    {
        QList<int> handles;
        for (int i = 0; i < count; ++i) {
            int h = 0;
            EXPECT_EQ(otherFiles->OpenRemoteFile(accesstest::kStation, h, QStringLiteral("OUTRO%1.LOG").arg(i),
                                                 TController::OpenForWriting, 64),
                      0);
            handles << h;
        }
        return handles;
    }

    accesstest::DeviceOnTcp mine {4};
    socktest::MainWindowStub otherWindow;
    std::unique_ptr<TMplComPort> other;
    std::unique_ptr<TController> otherFiles;
    std::unique_ptr<ControllerFileExplorer> explorer;
    QTemporaryDir dir;
    QStringList asked;
};

} // namespace

// A clean send leaves this session holding no handle and no doubt about one. When another
// program holds all five handles, a send says that the handles are taken by another
// program and does not offer to close them: the other program's files stay open and it
// goes on writing. Once it closes one, the send goes through.
TEST_F(FileExplorerTwoClients, AnotherProgramsHandlesAreNeverClosed)
{
    const QString path = dir.filePath(QStringLiteral("DADOS.DAT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray(700, 'd')));
    ASSERT_EQ(explorer->SendFile(path), 0);
    EXPECT_FALSE(explorer->Controller().HoldsHandles());
    EXPECT_FALSE(explorer->Controller().UncertainOpens());

    const QList<int> handles = otherOpens(5);
    ASSERT_EQ(handles, QList<int>({1, 2, 3, 4, 5}));
    const QString second = dir.filePath(QStringLiteral("NOVO.DAT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(second, QByteArray(300, 'n')));
    EXPECT_EQ(explorer->SendFile(second), ControllerFileExplorer::HandlesTakenElsewhere);
    EXPECT_FALSE(asked.contains(QString::number(ControllerFileExplorer::CloseSessionFiles))) << asked.join(',').toStdString();
    EXPECT_TRUE(LoadText(ControllerFileExplorer::HandlesTakenElsewhere).contains(QStringLiteral("outro programa")));
    EXPECT_FALSE(mine.device.file(QStringLiteral("NOVO.DAT")));
    // The other program's files are still open: it writes on.
    for (const int h : handles)
        EXPECT_EQ(otherFiles->WriteRemoteFile(accesstest::kStation, h, QByteArray(10, 'o')), 0) << h;

    ASSERT_EQ(otherFiles->CloseRemoteFile(accesstest::kStation, handles[0]), 0);
    EXPECT_EQ(explorer->SendFile(second), 0);
    EXPECT_EQ(mine.device.file(QStringLiteral("NOVO.DAT")), QByteArray(300, 'n'));
    EXPECT_EQ(mine.device.file(QStringLiteral("OUTRO1.LOG")), QByteArray(10, 'o'));
}

// While one program sends a file, another one's explorer lists the controller's files
// again and again: each gets the answers to its own requests (the controller keeps the
// result of a file operation per link), so neither fails nor reads the other's data.
TEST_F(FileExplorerTwoClients, AListingWhileAnotherProgramSendsGetsItsOwnAnswers)
{
    mine.device.putFile(QStringLiteral("NOTA.TXT"), QByteArray(30, 't'), 64);
    mine.device.putFile(QStringLiteral("LEIA.TXT"), QByteArray(50, 'l'), 64);
    const QString path = dir.filePath(QStringLiteral("DADOS.DAT"));
    QByteArray content;
    for (int i = 0; i < 3000; ++i)
        content.append(char(i * 13));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, content));

    ControllerFileExplorer idle(other.get(), accesstest::kStation);
    bool sending = true;
    int listings = 0;
    QList<int> failures;
    QList<QStringList> seen;
    std::function<void()> listAgain = [&] {
        const int posted = idle.ListAsync([&](int r) {
            ++listings;
            if (r != 0)
                failures << r;
            QStringList names;
            for (const auto &row : idle.Rows())
                names << row.name;
            seen << names;
            if (sending)
                listAgain();
        });
        if (posted != 0)
            failures << posted;
    };
    listAgain();
    EXPECT_EQ(explorer->SendFile(path), 0) << explorer->SendFailure().toStdString();
    sending = false;
    EXPECT_TRUE(socktest::waitUntil([&] { return !idle.Busy(); }, 20000));
    EXPECT_GE(listings, 2);
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failed listings, the first " << failures.value(0);
    for (const QStringList &names : seen)
        EXPECT_TRUE(names.contains(QStringLiteral("NOTA.TXT")) && names.contains(QStringLiteral("LEIA.TXT")))
            << names.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(mine.device.file(QStringLiteral("DADOS.DAT")), content);
}

// A program whose link to the controller closes (it ended, or died) leaves no file open
// in the controller: the controller frees the handles of a link it sees go, and a send
// that found all five taken goes through.
TEST_F(FileExplorerTwoClients, TheHandlesOfAClosedLinkAreFreed)
{
    const QString path = dir.filePath(QStringLiteral("DADOS.DAT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray(700, 'd')));
    ASSERT_EQ(otherOpens(5), QList<int>({1, 2, 3, 4, 5}));
    EXPECT_EQ(explorer->SendFile(path), ControllerFileExplorer::HandlesTakenElsewhere);
    // What the user can do when the other program is gone and the handles stay taken.
    EXPECT_TRUE(LoadText(ControllerFileExplorer::HandlesTakenElsewhere).contains(QStringLiteral("reinicie o controlador")));

    otherFiles.reset();
    other.reset();
    EXPECT_TRUE(socktest::waitUntil([&] { return mine.device.openHandles().isEmpty(); }, 20000))
        << mine.device.openHandles().size();
    EXPECT_EQ(explorer->SendFile(path), 0);
    EXPECT_EQ(mine.device.file(QStringLiteral("DADOS.DAT")), QByteArray(700, 'd'));
}

// A send whose controller freezes under its chunks leaves the file's handle open there:
// its close goes unanswered. The handle is the session's, not the window's: once the
// controller answers, the same window's check, or the next command of another window of
// the session (the first one closed), closes it before anything else.
TEST_F(FileExplorerFrozen, AHandleTheLineKeptOpenIsClosedOnceTheControllerAnswers)
{
    const QString path = dir.filePath(QStringLiteral("DADOS.DAT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray(1000, 'n')));
    for (const bool sameWindow : {true, false}) {
        SCOPED_TRACE(sameWindow ? "the same window" : "another window of the session");
        const auto handles = std::make_shared<RemoteFileHandles>();
        const auto open = [&] {
            auto e = std::make_unique<ControllerFileExplorer>(pty.port.get(), accesstest::kStation, handles);
            e->Ask = explorer->Ask;
            return e;
        };
        auto first = open();
        freezeAtWrite(3);
        const int r = first->SendFile(path);
        EXPECT_TRUE(r < 0 || r > 255) << r; // the line's failure
        ASSERT_EQ(handles->orphaned.size(), 1);
        const int handle = handles->orphaned.first();
        thaw();
        EXPECT_EQ(pty.device.openHandles(), QList<int>({handle}));
        pty.dbl.clearLog();
        if (sameWindow) {
            QString back;
            int kind = -1;
            ASSERT_EQ(first->CheckPending(back, kind), 0);
        } else {
            first.reset();
            EXPECT_EQ(open()->SendFile(path), 0);
            EXPECT_EQ(pty.device.file(QStringLiteral("DADOS.DAT")), QByteArray(1000, 'n'));
        }
        EXPECT_TRUE(pty.device.openHandles().isEmpty());
        EXPECT_TRUE(handles->held.isEmpty());
        EXPECT_TRUE(handles->orphaned.isEmpty());
        // The close is the controller's first file operation once it answers.
        QList<testdouble::ScpRequest> operations;
        for (const auto &r : pty.dbl.requests())
            if (r.command == 135 && r.data.size() >= 3 && r.data.at(0) == 1)
                operations << r;
        ASSERT_FALSE(operations.isEmpty());
        EXPECT_TRUE(isSubmit(operations.first(), kClose) && operations.first().data.size() > 3 && uint8_t(operations.first().data.at(3)) == handle)
            << int(uint8_t(operations.first().data.at(1)));
        pty.device.dropFileSystem();
    }
}

// The controller restarted empty while a replace was cut short by its freeze (in the
// temporary copy, or over the older file): once it answers, the read-back says that
// neither file is there, without a cause it cannot know (no older file "lost in the
// replacement", no copy "removed" that this check did not remove).
TEST_F(FileExplorerFrozen, AfterAnEmptyRestartTheReadBackSaysOnlyWhatTheControllerHolds)
{
    const QString path = dir.filePath(QStringLiteral("DADOS.DAT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray(1000, 'n'))); // five chunks
    for (const int frozenAt : {3, 7}) {
        SCOPED_TRACE(frozenAt);
        pty.device.putFile(QStringLiteral("DADOS.DAT"), QByteArray(40, 'o'), 64);
        freezeAtWrite(frozenAt);
        EXPECT_NE(explorer->SendFile(path), 0);
        ASSERT_TRUE(explorer->HasPendingCheck());
        pty.device.dropFileSystem();
        thaw();
        pty.device.dropFileSystem();
        QString back;
        int kind = -1;
        ASSERT_EQ(explorer->CheckPending(back, kind), 0);
        for (const QString &name : {QStringLiteral("DADOS.DAT"), QStringLiteral("~DADOS.DAT")}) {
            EXPECT_TRUE(back.contains(LoadText(59798).arg(name))) << back.toStdString();
            EXPECT_FALSE(back.contains(LoadText(59797).arg(name))) << back.toStdString();
            EXPECT_FALSE(back.contains(LoadText(59802).arg(name))) << back.toStdString();
        }
        EXPECT_FALSE(back.contains(LoadText(59801).arg(QStringLiteral("DADOS.DAT"), QStringLiteral("~DADOS.DAT"))));
    }
}

// The project send's directory read is named as the search it is; the removal step is
// shown only where an older archive is removed.
TEST_F(FileExplorerDouble, TheProjectSendNamesItsStepsAsTheyAre)
{
    constexpr int search = 59871, removal = 26340;
    const QString pjw = makeProject();
    StepMarks steps;
    ASSERT_EQ(explorer->SendProject(pjw, {}), 0);
    steps.take();
    EXPECT_TRUE(steps.texts.contains(search));
    EXPECT_FALSE(steps.texts.contains(removal));
    EXPECT_EQ(LoadText(search), QStringLiteral("Procurando projetos salvos no controlador"));

    steps.texts.clear();
    pty.device.putFile(QStringLiteral("VELHO.APP"), QByteArray(30, 'a'), 42);
    ASSERT_EQ(explorer->SendProject(pjw, {}), 0);
    steps.take();
    EXPECT_TRUE(steps.texts.contains(search));
    EXPECT_EQ(steps.texts.last(), removal);
    EXPECT_FALSE(pty.device.file(QStringLiteral("VELHO.APP")).has_value());
}

// A file the controller has no room for (its free bytes, or a free entry of its 32) is
// refused before anything is sent, naming the file; the controller itself refuses a
// write past its capacity, and its free count never goes below zero.
TEST_F(FileExplorerRetrying, ASendTheControllerHasNoRoomForIsRefusedBeforeAnythingIsSent)
{
    struct Case {
        const char *what;
        int files;       // files there before, DADOSn.DAT
        int capacity;    // of the medium
        const char *name; // the file sent (1000 bytes)
        int status;
        QString said;
    };
    const Case cases[] = {
        {"larger than the free bytes", 1, 1000, "NOVO.DAT", ControllerFileExplorer::NoRoomForFile,
         LoadText(59873).arg(QStringLiteral("NOVO.DAT")).arg(1000).arg(970).arg(1000)},
        {"a replace that needs the room of both copies", 1, 1900, "DADOS0.DAT", ControllerFileExplorer::NoRoomForFile,
         LoadText(59873).arg(QStringLiteral("DADOS0.DAT")).arg(1000).arg(1870).arg(1970)},
        {"a full directory", 32, 65536, "NOVO.DAT", ControllerFileExplorer::DirectoryFull,
         LoadText(59874).arg(QStringLiteral("NOVO.DAT")).arg(32)},
        {"a replace in a full directory", 32, 65536, "DADOS5.DAT", ControllerFileExplorer::DirectoryFullForReplace,
         LoadText(59875).arg(QStringLiteral("DADOS5.DAT")).arg(32)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pty.device.dropFileSystem();
        pty.device.setFsCapacity(c.capacity);
        for (int i = 0; i < c.files; ++i)
            pty.device.putFile(QStringLiteral("DADOS%1.DAT").arg(i), QByteArray(30, 'd'), 64);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray(1000, 'n')));
        pty.dbl.clearLog();
        EXPECT_EQ(explorer->SendFile(path), c.status);
        EXPECT_EQ(explorer->SendFailure(), c.said);
        EXPECT_TRUE(explorer->SendFailure().contains(QString::fromLatin1(c.name)));
        EXPECT_TRUE(submits(kOpen).isEmpty());
        EXPECT_EQ(pty.device.fileNames().size(), c.files);
    }
    EXPECT_TRUE(LoadText(59874).contains(QStringLiteral("cheio")));

    // The controller's own refusal when the room was not asked first.
    pty.device.dropFileSystem();
    pty.device.setFsCapacity(600);
    const QString path = dir.filePath(QStringLiteral("NOVO.DAT"));
    EXPECT_NE(explorer->Controller().CopyFileToController(accesstest::kStation, path, 64), 0);
    ASSERT_EQ(explorer->ReadInfo(), 0);
    EXPECT_EQ(explorer->FreeBytes(), 600 - pty.device.file(QStringLiteral("NOVO.DAT")).value_or(QByteArray()).size());
    EXPECT_LE(pty.device.file(QStringLiteral("NOVO.DAT")).value_or(QByteArray()).size(), 600);
}

// A name longer than the controller's name field holds (47 bytes and the NUL) is refused
// before anything is sent, the refusal naming the file and the limit; one of 47 is stored
// and listed whole. The controller itself does not store a name that fills the field.
TEST_F(FileExplorerRetrying, ANameLongerThanTheControllerHoldsIsRefusedBeforeSending)
{
    const QString fits = QString(43, QLatin1Char('A')) + QStringLiteral(".DAT");
    for (const int length : {48, 60}) {
        const QString name = QString(length - 4, QLatin1Char('B')) + QStringLiteral(".DAT");
        const QString path = dir.filePath(name);
        ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray(20, 'x')));
        pty.dbl.clearLog();
        EXPECT_EQ(explorer->SendFile(path), ControllerFileExplorer::NameTooLong) << length;
        EXPECT_FALSE(explorer->SendReachedController());
        EXPECT_EQ(explorer->SendFailure(),
                  LoadText(ControllerFileExplorer::NameTooLong).arg(name).arg(length).arg(47));
        EXPECT_TRUE(pty.dbl.requests().isEmpty()) << "nothing goes to the controller";
    }
    ASSERT_TRUE(platform::FilePaths::writeWhole(dir.filePath(fits), QByteArray(20, 'y')));
    ASSERT_EQ(explorer->SendFile(dir.filePath(fits)), 0);
    ASSERT_EQ(explorer->List(), 0);
    EXPECT_EQ(names(), QStringList({fits}));
    EXPECT_TRUE(explorer->UnreadEntries().isEmpty());

    // An open whose name fills the 48-byte field with no terminator.
    TController controller(pty.port.get());
    int handle = 0;
    EXPECT_EQ(controller.OpenRemoteFile(accesstest::kStation, handle, QString(48, QLatin1Char('C')),
                                        TController::OpenForWriting, 64),
              171);
    EXPECT_EQ(pty.device.fileNames(), QStringList({fits}));
}

// A listing that meets an entry the controller does not give, or a file it cannot find by
// the name listed, shows every other file and names what it could not read.
TEST_F(FileExplorerRetrying, AListingShowsTheRestAndNamesAnEntryItCannotRead)
{
    pty.device.putFile(QStringLiteral("UM.DAT"), QByteArray(10, '1'), 64);
    pty.device.putFile(QStringLiteral("DOIS.DAT"), QByteArray(20, '2'), 64);
    pty.device.putFile(QStringLiteral("TRES.DAT"), QByteArray(30, '3'), 64);
    constexpr int kSize = 13, kEntry = 24;
    pty.dbl.queueFaultOn(
        [](const testdouble::ScpRequest &r) {
            return isSubmit(r, kSize) && r.data.mid(3, 8) == QByteArray("DOIS.DAT");
        },
        Fault::status(174));
    pty.dbl.queueFaultOn(
        [](const testdouble::ScpRequest &r) { return isSubmit(r, kEntry) && r.data.size() > 3 && r.data.at(3) == 5; },
        Fault::status(171));
    ASSERT_EQ(explorer->List(), 0);
    EXPECT_EQ(names(), QStringList({"UM.DAT", "TRES.DAT"}));
    ASSERT_EQ(explorer->UnreadEntries().size(), 2) << explorer->UnreadEntries().join('|').toStdString();
    EXPECT_EQ(explorer->UnreadEntries().at(0),
              LoadText(65203).arg(QStringLiteral("DOIS.DAT"),
                                  PortFailureText::causeOnPort(pty.port.get(), 174, accesstest::kStation)));
    EXPECT_EQ(explorer->UnreadEntries().at(1),
              LoadText(65202).arg(6).arg(PortFailureText::causeOnPort(pty.port.get(), 171, accesstest::kStation)));
    EXPECT_TRUE(explorer->UnreadEntriesText().contains(explorer->UnreadEntries().join(QStringLiteral("; "))));

    // Read whole again, nothing is left unnamed.
    ASSERT_EQ(explorer->List(), 0);
    EXPECT_EQ(names(), QStringList({"UM.DAT", "DOIS.DAT", "TRES.DAT"}));
    EXPECT_TRUE(explorer->UnreadEntriesText().isEmpty());
}
