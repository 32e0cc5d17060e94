// Acceptance of the controller file explorer through the real main window, linked to a
// third-generation controller double: the project sent after its load (over TCP),
// listed in the file-system window, recovered into a chosen folder and opened, a wrong
// password refused; and in the file-system window a copy, a delete, dropped files and
// a format.

#include "korvel/compiler/tests/LinkedMainWindowFixture.h"

#include "korvel/app/ui/TFmNewPData.h"
#include "comm/TController.h"
#include "korvel/online/ControllerFileExplorer.h"
#include "korvel/online/ToolLinkWatch.h"
#include "korvel/online/ui/FileExplorerInstall.h"
#include "korvel/online/ui/TfmFileExplorer.h"
#include "korvel/online/ui/TfrFileExplorer.h"
#include "korvel/online/ui/TfrInfoProgress.h"
#include "korvel/project/TMmiApi.h"
#include "support/PasswordText.h"
#include "support/ui/PasswordDialogs.h"
#include "support/ui/Controls.h"
#include "tests/double/NetControllerDouble.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTableWidget>
#include <QTest>
#include <QScopeGuard>
#include <QUrl>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace {

using testdouble::ControllerDevice;

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-explorer-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The explorer window open on its own (the send and the recover show it modeless).
TfmFileExplorer *openExplorer()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *e = qobject_cast<TfmFileExplorer *>(w); e && e->isVisible())
            return e;
    return nullptr;
}

QStringList column(const QTableWidget *grid, int c)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
    return out;
}

void selectRow(TfrFileExplorer *frame, const QString &name)
{
    const int row = column(frame->sgrid, 0).indexOf(name);
    ASSERT_GE(row, 0) << name.toStdString();
    frame->sgrid->selectRow(row);
    frame->UpdatePopup();
}

// Answers the question to save the modified project with `answer` and counts it; every
// other message goes to the fixture's presenter.
class SaveQuestion : public MessagePresenter
{
public:
    SaveQuestion(MessagePresenter *next, int answer)
        : m_next(next)
        , m_answer(answer)
    {
        m_previous = SetMessagePresenter(this);
    }
    ~SaveQuestion() override { SetMessagePresenter(m_previous); }
    int present(const QString &caption, const QString &text, unsigned flags) override
    {
        if (!text.contains(LoadText(30103)))
            return m_next->present(caption, text, flags);
        ++asked;
        return m_answer;
    }
    int asked = 0;

private:
    MessagePresenter *m_next;
    MessagePresenter *m_previous = nullptr;
    int m_answer;
};

class FileExplorerLink : public LinkedMainWindowTest
{
protected:
    void SetUp() override
    {
        SetUpLinked(4);
        if (HasFatalFailure())
            return;
        InstallFileExplorer();
    }
    void TearDown() override
    {
        LinkedMainWindowTest::TearDown();
        net.stop();
    }

    // An unsaved change of the project: its description, as "Dados do projeto" makes it.
    void changeDescription(const QString &text)
    {
        window->Program()->Descriptor().setDescriptionText(text);
        platform::postMessage(window.get(), TAppProgram::MsgProjectParts, TAppProgram::PartPjw);
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(window->HasProjectChanges());
    }

    // The same controller served over loopback TCP, which the port settings then name.
    void overTcp()
    {
        device->attach(net);
        net.setStation(accesstest::kStation);
        ASSERT_TRUE(net.start());
        ASSERT_TRUE(platform::FilePaths::writeWhole(portFile, accesstest::tcpPortSettings(net.tcpPort()).toLatin1()));
    }

    // The project "MAQUINA" from the template, given the connected controller, saved as
    // Projetos/maquina.PJW.
    void newSavedProject()
    {
        const int32_t model = connectedModel();
        makeTemplate({"NOC=R1 NCC=R2 - - - - - - - RLY=R3", "- - - - - - - - - ENP"}, "modelo do controlador");
        whenModal<TFmNewPData>([](TFmNewPData *d) {
            QTest::keyClicks(d->EdName, QStringLiteral("maquina"));
            d->CbModel->setCurrentIndex(d->CbModel->findText(QStringLiteral("CLP4")));
            d->BtOk->click();
        });
        window->action(QStringLiteral("AcNew"))->trigger();
        ASSERT_TRUE(window->Program()->IsProjectOpen());
        laterController(window->Program()->Descriptor().ctrl, model);
        finishDescriptor();
        // A terminal with a screen and a programmed key: its block must travel too.
        TMmiApi api(&window->Program()->Mmi());
        api.SetModel(2);
        api.InitEntry(TMmiApi::ListScreens, 3, 0);
        api.SetEntryLine(TMmiApi::ListScreens, 3, QStringLiteral("PRESSAO"), 0);
        api.FunctionKey(1).function = 4;
        api.FunctionKey(1).operand = 12;
        api.SetModified(true);
        const QString path = folder("Projetos") + QStringLiteral("maquina.PJW");
        chooseFile(path);
        window->action(QStringLiteral("AcSave"))->trigger();
        ASSERT_TRUE(QFileInfo::exists(path)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    }

    // Answers the recover's folder browser with `target` and its password dialog with
    // `password`, then runs "Recuperar projeto" and waits until its window is gone.
    void recoverInto(const QString &target, const QString &password)
    {
        chooseFile(target);
        whenModal<TfmAcsPassword>([password](TfmAcsPassword *d) {
            QTest::keyClicks(d->Edit1, password);
            shot(d, QStringLiteral("file_explorer_recover_password"));
            d->BtConf->click();
        });
        triggerWhenEnabled("acGetPrjFromCtrl");
        EXPECT_TRUE(socktest::waitUntil([] { return openExplorer() == nullptr; }, 60000));
        QCoreApplication::sendPostedEvents();
    }

    testdouble::NetControllerDouble net;
};

} // namespace

// "Enviar projeto ao controlador" compiles, loads and stores the project archive in
// place of the old one; "Arquivos do sistema" lists it as a project archive that only
// the recover may touch; "Recuperar projeto" refuses a wrong password leaving nothing,
// then unpacks the project into the chosen folder and the main window opens it.
TEST_F(FileExplorerLink, SendListAndRecoverTheProjectOverTcp)
{
    overTcp();
    if (HasFatalFailure())
        return;
    startLinkedWindow(4);
    if (HasFatalFailure())
        return;
    newSavedProject();
    if (HasFatalFailure())
        return;
    // The project's password, as the access-control settings store it.
    QByteArray stored;
    ScramblePassword("SENHA", stored);
    auto &field = window->Program()->Descriptor().projectPassword;
    std::fill(field.begin(), field.end(), '\0');
    std::copy(stored.begin(), stored.end(), field.begin());

    for (const char *name : {"acSendPrjToCtrl", "acGetPrjFromCtrl", "acSystemFile"}) {
        QAction *a = window->action(QString::fromLatin1(name));
        EXPECT_TRUE(a->property("available").toBool()) << name;
        EXPECT_NE(a->toolTip(), LoadText(40995)) << name;
        EXPECT_TRUE(waitEnabled(name)) << name;
    }

    // The footer names the channel of the linked station.
    window->ShowCommSummary();
    EXPECT_EQ(window->sbInfoPanel->panelText(1), QStringLiteral("ETHERNET"));
    EXPECT_EQ(window->sbInfoPanel->panelText(2), QStringLiteral("127.0.0.1:%1 - TCP/IP").arg(net.tcpPort()));

    device->putFile(QStringLiteral("VELHO.APP"), QByteArray(64, 'v'), 42);
    device->putFile(QStringLiteral("DADOS.DAT"), QByteArray(40, 'd'), 64);
    // A change not saved yet: the send asks to save it before anything in the controller
    // changes, and Cancel loads and sends nothing.
    changeDescription(QStringLiteral("descrição nova"));
    {
        SaveQuestion cancel(&presenter, MbAnswer::Cancel);
        triggerWhenEnabled("acSendPrjToCtrl");
        ASSERT_TRUE(socktest::waitUntil([&] { return cancel.asked == 1; }, 60000))
            << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(openExplorer(), nullptr);
        EXPECT_FALSE(device->file(QStringLiteral("maquina.APP")).has_value());
        EXPECT_TRUE(window->HasProjectChanges());
    }
    presenter.texts.clear();
    SaveQuestion save(&presenter, MbAnswer::Yes);
    closeFailedLoadWindow();
    triggerWhenEnabled("acSendPrjToCtrl");
    ASSERT_TRUE(socktest::waitUntil(
        [this] { return device->file(QStringLiteral("maquina.APP")).has_value() && openExplorer() == nullptr; },
        60000))
        << presenter.texts.join(QLatin1Char('|')).toStdString();
    // Saved before packing: the archive holds the project as it now is.
    EXPECT_EQ(save.asked, 1);
    EXPECT_FALSE(window->HasProjectChanges());
    const QString archive = folder("Projetos") + QStringLiteral("maquina.APP");
    EXPECT_EQ(device->file(QStringLiteral("maquina.APP")), readAll(archive));
    // The project's files as they were sent.
    std::map<QString, QByteArray> sentFiles;
    for (const QFileInfo &f : QDir(folder("Projetos")).entryInfoList({QStringLiteral("maquina.*")}, QDir::Files))
        if (f.suffix() != QLatin1String("APP"))
            sentFiles[f.fileName()] = readAll(f.filePath());
    ASSERT_TRUE(sentFiles.count(QStringLiteral("maquina.MMI")));
    QStringList kept = device->fileNames();
    kept.sort();
    EXPECT_EQ(kept, QStringList({"DADOS.DAT", "maquina.APP"}));
    EXPECT_TRUE(QFileInfo::exists(window->Program()->GetWorkFilePath(QStringLiteral("BLC"))));
    // Asked before, reported at the end.
    ASSERT_GE(presenter.texts.size(), 2) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts.first().contains(QStringLiteral("O programa do projeto será carregado e o projeto salvo")))
        << presenter.texts.first().toStdString();
    EXPECT_TRUE(presenter.texts.last().contains(QStringLiteral("Projeto enviado ao controlador.")))
        << presenter.texts.last().toStdString();

    // The file-system window lists the archive with attributes R, S and J.
    QStringList names, attributes;
    bool recover = false, copy = true, remove = true;
    int busyWhileOpen = -1;
    whenModal<TfmFileExplorer>([&](TfmFileExplorer *w) {
        busyWhileOpen = GetMainWindowState().BusyCount;
        TfrFileExplorer *frame = w->Frame();
        // The window opens at once; its listing comes with the controller's answers.
        EXPECT_TRUE(socktest::waitUntil([frame] { return !frame->Busy(); }, 20000));
        names = column(frame->sgrid, 0);
        attributes = column(frame->sgrid, 3);
        selectRow(frame, QStringLiteral("maquina.APP"));
        recover = frame->acRecoverPrj->isEnabled();
        copy = frame->acCopyFile->isEnabled();
        remove = frame->acDeleteFile->isEnabled();
        shot(w, QStringLiteral("file_explorer_project_archive"));
        w->reject();
    });
    triggerWhenEnabled("acSystemFile");
    // The new archive took a free entry; the older one went after it was stored.
    EXPECT_EQ(names, QStringList({"DADOS.DAT", "maquina.APP"}));
    EXPECT_EQ(attributes, QStringList({"..F......", "...J.S.R."}));
    EXPECT_TRUE(recover);
    EXPECT_FALSE(copy);
    EXPECT_FALSE(remove);
    EXPECT_EQ(busyWhileOpen, 1);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    // A wrong password: 20543, nothing in the folder, the project stays.
    const QString target = data.filePath(QStringLiteral("Recuperado"));
    ASSERT_TRUE(QDir().mkpath(target));
    const QString sent = window->Program()->GetProjectFilePath(QStringLiteral("PJW"));
    presenter.texts.clear();
    recoverInto(target, QStringLiteral("ERRADA"));
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts.first().contains(LoadText(20543))) << presenter.texts.first().toStdString();
    EXPECT_TRUE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(window->Program()->GetProjectFilePath(QStringLiteral("PJW")), sent);

    // The right one: the project is unpacked and opened from the chosen folder.
    presenter.texts.clear();
    recoverInto(target, QStringLiteral("SENHA"));
    const QString recovered = target + QStringLiteral("/maquina.PJW");
    ASSERT_TRUE(socktest::waitUntil(
        [&] { return window->Program()->IsProjectOpen() && window->Program()->GetProjectFilePath(QStringLiteral("PJW")) == recovered; },
        20000))
        << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readAll(target + QStringLiteral("/maquina.TXT")), QByteArray("modelo do controlador"));
    // Every file of the project came back as it was sent, the terminal block among them
    // (the compiled code is made again by the next load).
    std::map<QString, QByteArray> recoveredFiles;
    for (const QFileInfo &f : QDir(target).entryInfoList(QDir::Files))
        recoveredFiles[f.fileName()] = readAll(f.filePath());
    for (const char *code : {"maquina.BLC", "maquina.LBG", "maquina.LDG", "maquina.ODG"})
        sentFiles.erase(QString::fromLatin1(code));
    QStringList sentNames, recoveredNames;
    for (const auto &[name, bytes] : sentFiles)
        sentNames << name;
    for (const auto &[name, bytes] : recoveredFiles)
        recoveredNames << name;
    EXPECT_EQ(recoveredNames, sentNames);
    for (const auto &[name, bytes] : sentFiles)
        EXPECT_TRUE(recoveredFiles[name] == bytes) << name.toStdString();
    EXPECT_GT(recoveredFiles[QStringLiteral("maquina.MMI")].size(), 200000);
    EXPECT_EQ(window->Program()->Descriptor().nameText(), QStringLiteral("MAQUINA"));
    shot(window.get(), QStringLiteral("file_explorer_recovered_project_open"));
}

// In the file-system window: a file copied to a folder (a second copy asks before
// replacing), files dropped from the desktop sent with attribute F (an existing name
// asks), a file deleted, and the medium formatted.
TEST_F(FileExplorerLink, CopyDropDeleteAndFormatInTheFileSystemWindow)
{
    startLinkedWindow(4);
    if (HasFatalFailure())
        return;
    device->putFile(QStringLiteral("DADOS.DAT"), QByteArray(300, 'd'), 64);
    device->putFile(QStringLiteral("MAQ.APP"), QByteArray(64, 'p'), 42);
    const QString copies = data.filePath(QStringLiteral("Copias"));
    ASSERT_TRUE(QDir().mkpath(copies));
    const QString fresh = data.filePath(QStringLiteral("NOVO.TXT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(fresh, "novo arquivo"));
    const QString sameName = data.filePath(QStringLiteral("DADOS.DAT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(sameName, "outro conteúdo"));

    QString title;
    QStringList afterDrop, afterDelete, afterFormat, questions, titles;
    whenModal<TfmFileExplorer>([&](TfmFileExplorer *w) {
        TfrFileExplorer *frame = w->Frame();
        EXPECT_TRUE(socktest::waitUntil([frame] { return !frame->Busy(); }, 20000));
        title = w->windowTitle();
        selectRow(frame, QStringLiteral("DADOS.DAT"));
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(frame->acCopyFile->isEnabled());
        EXPECT_TRUE(frame->acDeleteFile->isEnabled());
        EXPECT_FALSE(frame->acRecoverPrj->isEnabled());
        shot(w, QStringLiteral("file_explorer_listing"));

        // Copy, then copy again answering No to the replace question.
        chooseFile(copies);
        frame->acCopyFile->trigger();
        EXPECT_EQ(readAll(copies + QStringLiteral("/DADOS.DAT")), QByteArray(300, 'd'));
        ASSERT_TRUE(platform::FilePaths::writeWhole(copies + QStringLiteral("/DADOS.DAT"), "local"));
        presenter.texts.clear();
        presenter.answers = {MbAnswer::No};
        chooseFile(copies);
        frame->acCopyFile->trigger();
        questions << presenter.texts;
        EXPECT_EQ(readAll(copies + QStringLiteral("/DADOS.DAT")), QByteArray("local"));

        // Two files dropped: a new one goes in; the existing name asks and No keeps it.
        auto *mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(fresh), QUrl::fromLocalFile(sameName)});
        presenter.texts.clear();
        presenter.answers = {MbAnswer::No};
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame, &drop);
        delete mime;
        questions << presenter.texts;
        afterDrop = column(frame->sgrid, 0);
        titles << w->windowTitle();
        QCoreApplication::sendPostedEvents();
        shot(w, QStringLiteral("file_explorer_after_drop"));

        // Delete, Yes.
        presenter.texts.clear();
        presenter.answers = {MbAnswer::Yes};
        selectRow(frame, QStringLiteral("DADOS.DAT"));
        frame->acDeleteFile->trigger();
        questions << presenter.texts;
        afterDelete = column(frame->sgrid, 0);
        titles << w->windowTitle();

        // Format, Yes.
        presenter.texts.clear();
        presenter.answers = {MbAnswer::Yes};
        frame->acFormat->trigger();
        questions << presenter.texts;
        afterFormat = column(frame->sgrid, 0);
        titles << w->windowTitle();
        QCoreApplication::sendPostedEvents();
        shot(w, QStringLiteral("file_explorer_after_format"));
        w->reject();
    });
    triggerWhenEnabled("acSystemFile");

    EXPECT_TRUE(title.contains(QString::number(65536 - 364))) << title.toStdString();
    // The title follows the free bytes after each command that changed them.
    ASSERT_EQ(titles.size(), 3);
    const int freeAfter[] = {65536 - 364 - 12, 65536 - 64 - 12, 65536};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(titles[i].contains(QString::number(freeAfter[i]))) << titles[i].toStdString();
    EXPECT_EQ(afterDrop, QStringList({"DADOS.DAT", "MAQ.APP", "NOVO.TXT"}));
    // The drop of two files, one replacement declined, ends with what went in and what not.
    ASSERT_EQ(questions.size(), 5) << questions.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(questions[0].contains(LoadText(26341).section(QLatin1Char('\n'), 0, 0)));
    EXPECT_TRUE(questions[1].contains(QStringLiteral("Substitui")));
    EXPECT_TRUE(questions[2].contains(QStringLiteral("(1 de 2): NOVO.TXT")) && questions[2].contains(QStringLiteral("DADOS.DAT")))
        << questions[2].toStdString();
    EXPECT_TRUE(questions[3].contains(LoadText(20540)));
    EXPECT_TRUE(questions[4].contains(LoadText(20541).section(QLatin1Char('\n'), 0, 0)));
    EXPECT_EQ(afterDrop, QStringList({"DADOS.DAT", "MAQ.APP", "NOVO.TXT"}));
    EXPECT_EQ(afterDelete, QStringList({"MAQ.APP", "NOVO.TXT"}));
    EXPECT_EQ(afterFormat, QStringList({""}));
    EXPECT_TRUE(device->fileNames().isEmpty());
    EXPECT_EQ(device->formatSteps(), 512);
}

namespace {

// The controller's serving thread held at a chosen chunk write, as a controller frozen on
// the line: what the PC sends meanwhile waits in the line and is carried out in order
// once it is let go.
struct Freeze {
    std::mutex lock;
    std::condition_variable thawed;
    bool thaw = false;
    int writes = 0;
    void release()
    {
        std::lock_guard<std::mutex> l(lock);
        thaw = true;
        thawed.notify_all();
    }
};

bool isFileSubmit(const testdouble::ScpRequest &r, int sub)
{
    return r.command == 135 && r.data.size() >= 2 && r.data.at(0) == 1 && uint8_t(r.data.at(1)) == sub;
}


// The file-system requests (command 135) of sub-function `sub` that name `file`, by their
// place in the double's request log.
QList<int> fileRequests(const QList<testdouble::ScpRequest> &log, int sub, const QString &file)
{
    QList<int> at;
    for (int i = 0; i < log.size(); ++i) {
        const testdouble::ScpRequest &r = log[i];
        if (r.command == 135 && r.data.size() > 2 && uint8_t(r.data.at(0)) == 1 && uint8_t(r.data.at(1)) == sub
            && r.data.contains(file.toLatin1()))
            at << i;
    }
    return at;
}

int firstPage(const QList<testdouble::ScpRequest> &log)
{
    for (int i = 0; i < log.size(); ++i)
        if (log[i].command == 156)
            return i;
    return -1;
}

constexpr int kOpen = 9, kDelete = 17;

} // namespace

// "Envia arquivo para o controlador" over a file of the same name, "Substitui ?" Sim, and
// the controller frozen after five chunks: the failure says that the controller still
// holds the older file as it was and that the broken copy will be removed once it answers;
// when it answers again the window removes it, lists the files and says what the
// controller holds. The older file was never opened nor deleted: the double's log shows
// only the temporary name's open and delete.
TEST_F(FileExplorerLink, AReplaceTheControllerFreezesInKeepsTheOlderFile)
{
    startLinkedWindow(4);
    if (HasFatalFailure())
        return;
    const QByteArray older(40, 'o');
    device->putFile(QStringLiteral("DADOS.DAT"), older, 64);
    const QString path = data.filePath(QStringLiteral("DADOS.DAT"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray(3000, 'n')));
    auto freeze = std::make_shared<Freeze>();
    // A failed step never leaves the double's thread held.
    const auto thaw = qScopeGuard([freeze] { freeze->release(); });

    QStringList failure, back, rows;
    whenModal<TfmFileExplorer>([&](TfmFileExplorer *w) {
        TfrFileExplorer *frame = w->Frame();
        EXPECT_TRUE(socktest::waitUntil([frame] { return !frame->Busy(); }, 20000));
        w->Watch->Timer()->setInterval(300);
        dbl.clearLog();
        dbl.setHandler([freeze, inner = device->handler()](const testdouble::ScpRequest &r) {
            if (isFileSubmit(r, 25) && ++freeze->writes == 6) {
                std::unique_lock<std::mutex> l(freeze->lock);
                freeze->thawed.wait(l, [&] { return freeze->thaw; });
            }
            return inner(r);
        });
        presenter.texts.clear();
        presenter.answers = {MbAnswer::Yes};
        chooseFile(path);
        frame->acSendFile->trigger();
        failure = presenter.texts;
        QCoreApplication::sendPostedEvents();
        shot(w, QStringLiteral("file_explorer_replace_frozen"));

        presenter.texts.clear();
        freeze->release();
        const QString head = LoadText(59792).section(QLatin1Char('%'), 0, 0);
        EXPECT_TRUE(socktest::waitUntil(
            [&] { return presenter.texts.size() == 1 && presenter.texts.first().contains(head); }, 60000))
            << presenter.texts.join(QLatin1Char('|')).toStdString();
        back = presenter.texts;
        rows = column(frame->sgrid, 0);
        QCoreApplication::sendPostedEvents();
        shot(w, QStringLiteral("file_explorer_replace_controller_back"));
        w->reject();
    });
    triggerWhenEnabled("acSystemFile");

    ASSERT_EQ(failure.size(), 2) << failure.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(failure[0].contains(QStringLiteral("Substitui")));
    EXPECT_TRUE(failure[1].contains(LoadText(59782).arg(QStringLiteral("DADOS.DAT"), QStringLiteral("~DADOS.DAT"))))
        << failure[1].toStdString();
    ASSERT_EQ(back.size(), 1);
    EXPECT_TRUE(back[0].contains(LoadText(59793).arg(QStringLiteral("DADOS.DAT")).arg(40))) << back[0].toStdString();
    EXPECT_TRUE(back[0].contains(LoadText(59802).arg(QStringLiteral("~DADOS.DAT")))) << back[0].toStdString();
    EXPECT_EQ(rows, QStringList({"DADOS.DAT"}));
    EXPECT_EQ(device->file(QStringLiteral("DADOS.DAT")), older);
    EXPECT_EQ(device->fileNames(), QStringList({"DADOS.DAT"}));
    // The opens for writing and the deletes in the order the controller carried them out.
    QStringList changes;
    for (const auto &r : dbl.requests()) {
        if (isFileSubmit(r, 9) && r.data.size() > 6 + 48 && r.data.at(3) == 1)
            changes << QStringLiteral("open ") + QString::fromLatin1(r.data.mid(6, 48).constData());
        else if (isFileSubmit(r, 17))
            changes << QStringLiteral("delete ") + QString::fromLatin1(r.data.mid(3, 48).constData());
    }
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.first(), QStringLiteral("open ~DADOS.DAT"));
    EXPECT_EQ(changes.last(), QStringLiteral("delete ~DADOS.DAT"));
    for (const QString &c : changes)
        EXPECT_TRUE(c.endsWith(QLatin1String(" ~DADOS.DAT"))) << changes.join(QLatin1Char('|')).toStdString();
    dbl.setHandler(device->handler());
}

// "Enviar projeto ao controlador" touches none of the controller's project archives
// before the new one can be stored: Cancel to the question to save a change loads and
// deletes nothing; with the controller's five file handles held by another program the
// program loads, every archive stays and the box says so and how to send again; with the
// handles free the new archive's open replaces the one of its name, and an archive of
// another name goes only after the new one is stored.
TEST_F(FileExplorerLink, TheStoredProjectStaysUntilTheNewOneIsStored)
{
    startLinkedWindow(4);
    if (HasFatalFailure())
        return;
    newSavedProject();
    if (HasFatalFailure())
        return;
    const QByteArray older(64, 'v'), other(48, 'w');
    device->putFile(QStringLiteral("maquina.APP"), older, 42);
    device->putFile(QStringLiteral("VELHO.APP"), other, 42);
    device->putFile(QStringLiteral("DADOS.DAT"), QByteArray(40, 'd'), 64);

    // Cancel to the save question: nothing reaches the controller.
    changeDescription(QStringLiteral("descrição não salva"));
    dbl.clearLog();
    {
        SaveQuestion cancel(&presenter, MbAnswer::Cancel);
        triggerWhenEnabled("acSendPrjToCtrl");
        ASSERT_TRUE(socktest::waitUntil([&] { return cancel.asked == 1; }, 60000))
            << presenter.texts.join(QLatin1Char('|')).toStdString();
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(openExplorer(), nullptr);
    EXPECT_EQ(firstPage(dbl.requests()), -1);
    EXPECT_TRUE(fileRequests(dbl.requests(), kDelete, QStringLiteral(".APP")).isEmpty());
    EXPECT_EQ(device->file(QStringLiteral("maquina.APP")), older);
    EXPECT_EQ(device->file(QStringLiteral("VELHO.APP")), other);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    // Another program holds the five handles: Yes, Yes (save); the program loads, the
    // open of the new archive is refused, and the archives stay as they were.
    TController holder(window->Session().Port());
    QList<int> held;
    for (int i = 0; i < 5; ++i) {
        int h = 0;
        ASSERT_EQ(holder.OpenRemoteFile(accesstest::kStation, h, QStringLiteral("DADOS.DAT"), 2, 0), 0);
        held << h;
    }
    presenter.texts.clear();
    dbl.clearLog();
    closeFailedLoadWindow();
    const QString keeps = LoadText(59702).arg(QStringLiteral("maquina.APP\", \"VELHO.APP"));
    // The box opens over the explorer window that sends, as its own.
    BoxPlace place;
    RealBoxOnce real(presenter, [&](QMessageBox *box) {
        place = BoxPlace::of(box);
        shot(box, QStringLiteral("file_explorer_send_without_handles_box"));
        box->button(QMessageBox::Ok)->click();
    }, [&](const QString &text) { return text.contains(keeps); });
    MessagePresenter *const before = SetMessagePresenter(&real);
    triggerWhenEnabled("acSendPrjToCtrl");
    ASSERT_TRUE(socktest::waitUntil(
        [&] { return !presenter.texts.filter(keeps).isEmpty() && openExplorer() == nullptr; }, 60000))
        << presenter.texts.join(QLatin1Char('|')).toStdString();
    SetMessagePresenter(before);
    EXPECT_EQ(place.windowClass, QStringLiteral("TfmFileExplorer"));
    EXPECT_NE(place.transient, nullptr);
    EXPECT_EQ(place.transient, place.windowHandle);
    EXPECT_TRUE(place.centred()) << place.box.x() << "," << place.box.y() << " " << place.box.width() << "x"
                                 << place.box.height() << " over " << place.over.x() << "," << place.over.y() << " "
                                 << place.over.width() << "x" << place.over.height() << " on "
                                 << place.screen.width() << "x" << place.screen.height();
    const QString said = presenter.texts.filter(keeps).first();
    EXPECT_TRUE(said.startsWith(LoadText(59701).section(QLatin1Char('\n'), 0, 0))) << said.toStdString();
    // The cause follows "Causa:" as a clause.
    EXPECT_TRUE(said.contains(QStringLiteral("Causa: ") + AsClause(LoadText(ControllerFileExplorer::HandlesTakenElsewhere))))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Controlador > Enviar projeto ao controlador"))) << said.toStdString();
    QList<testdouble::ScpRequest> log = dbl.requests();
    EXPECT_GE(firstPage(log), 0);
    EXPECT_FALSE(fileRequests(log, kOpen, QStringLiteral("maquina.APP")).isEmpty());
    EXPECT_TRUE(fileRequests(log, kDelete, QStringLiteral(".APP")).isEmpty());
    EXPECT_EQ(device->file(QStringLiteral("maquina.APP")), older);
    EXPECT_EQ(device->file(QStringLiteral("VELHO.APP")), other);
    shot(window.get(), QStringLiteral("file_explorer_send_without_handles"));
    for (const int h : held)
        ASSERT_EQ(holder.CloseRemoteFile(accesstest::kStation, h), 0);

    // The handles free: stored, the older archive of another name removed after it.
    presenter.texts.clear();
    dbl.clearLog();
    closeFailedLoadWindow();
    triggerWhenEnabled("acSendPrjToCtrl");
    ASSERT_TRUE(socktest::waitUntil(
        [&] { return !presenter.texts.filter(LoadText(26342)).isEmpty() && openExplorer() == nullptr; }, 60000))
        << presenter.texts.join(QLatin1Char('|')).toStdString();
    log = dbl.requests();
    const QList<int> opens = fileRequests(log, kOpen, QStringLiteral("maquina.APP"));
    const QList<int> deletes = fileRequests(log, kDelete, QStringLiteral("VELHO.APP"));
    ASSERT_FALSE(opens.isEmpty());
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_GT(deletes.first(), opens.last());
    EXPECT_GT(opens.first(), firstPage(log));
    // Only the temporary copy the new archive was first written to is deleted.
    EXPECT_EQ(fileRequests(log, kDelete, QStringLiteral("maquina.APP")),
              fileRequests(log, kDelete, QStringLiteral("~maquina.APP")));
    EXPECT_EQ(device->file(QStringLiteral("maquina.APP")), readAll(folder("Projetos") + QStringLiteral("maquina.APP")));
    EXPECT_FALSE(device->file(QStringLiteral("VELHO.APP")).has_value());
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

// The question before "Enviar projeto ao controlador" says what the controller holds: it
// replaces a stored project only where the controller has one. "Não" loads and sends
// nothing.
TEST_F(FileExplorerLink, TheSendQuestionSaysWhetherTheControllerHoldsAProject)
{
    startLinkedWindow(4);
    if (HasFatalFailure())
        return;
    newSavedProject();
    if (HasFatalFailure())
        return;
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "a project stored" : "none stored");
        if (stored)
            device->putFile(QStringLiteral("VELHO.APP"), QByteArray(64, 'v'), 42);
        presenter.texts.clear();
        presenter.answers = {MbAnswer::No};
        triggerWhenEnabled("acSendPrjToCtrl");
        ASSERT_TRUE(socktest::waitUntil([&] { return !presenter.texts.isEmpty(); }, 60000));
        QString asked = LoadText(stored ? 31612 : 59884);
        StripMessageKind(asked);
        EXPECT_EQ(presenter.texts.first(), asked);
        EXPECT_EQ(presenter.texts.first().contains(QStringLiteral("substituindo o projeto lá salvo")), stored);
        EXPECT_EQ(openExplorer(), nullptr);
        EXPECT_FALSE(device->file(QStringLiteral("maquina.APP")).has_value());
    }
}

// F5 with a project for another controller model: the model is asked about before the
// controller's file list is read for the load's archive questions, so that "Não" ends the
// load without a file-system request.
TEST_F(FileExplorerLink, TheModelIsAskedAboutBeforeTheLoadReadsTheControllersFiles)
{
    startLinkedWindow(4);
    if (HasFatalFailure())
        return;
    newSavedProject();
    if (HasFatalFailure())
        return;
    device->putFile(QStringLiteral("VELHO.APP"), QByteArray(64, 'v'), 42);
    window->Program()->Descriptor().ctrl.modelCode = connectedModel() + 10;
    presenter.texts.clear();
    presenter.answers = {MbAnswer::No};
    dbl.clearLog();
    triggerWhenEnabled("AcLoad");
    ASSERT_TRUE(socktest::waitUntil([&] { return !presenter.texts.isEmpty(); }, 60000));
    QCoreApplication::sendPostedEvents();
    const QString head = LoadText(47320).section(QStringLiteral("%1"), 0, 0);
    EXPECT_TRUE(presenter.texts.first().startsWith(head)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    for (const auto &r : dbl.requests())
        EXPECT_NE(r.command, 135) << "a file-system request before the model was asked about";
    EXPECT_EQ(device->file(QStringLiteral("VELHO.APP")), QByteArray(64, 'v'));
}
