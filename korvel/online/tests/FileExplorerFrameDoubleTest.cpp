// The file explorer frame against a controller double: a project send that arrives
// during the first listing is held and run after it, with its steps in the step frame;
// an unformatted medium says so and the window stays usable.

#include "korvel/app/tests/SilentLineProbe.h"
#include "korvel/online/ui/TfrFileExplorer.h"

#include "korvel/online/ToolLinkWatch.h"
#include "korvel/online/ui/TfmFileExplorer.h"

#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/online/ui/TfrInfoProgress.h"
#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "tests/GuiTestApp.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include <QLabel>

#include "tests/double/RequestGate.h"

#include <gtest/gtest.h>

namespace {

// The texts of column `c` of the file grid, row by row.
QStringList column(const QTableWidget *grid, int c)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
    return out;
}

class FileExplorerFrameDouble : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTestApplication("online_tests");
        SetTextLanguage(0x0416);
        previous = SetMessagePresenter(&presenter);
        ASSERT_TRUE(pty.open());
        frame = std::make_unique<TfrFileExplorer>(nullptr, accesstest::kStation, pty.port.get());
        frame->resize(597, 340);
        frame->show();
    }
    void TearDown() override
    {
        frame.reset();
        SetMessagePresenter(previous);
    }
    // Starts the first listing and waits for its answer.
    bool listed()
    {
        return frame->FirstListing() == 0 && ProcessEventsUntil([this] { return !frame->Busy(); }, 20000);
    }
    QStringList stepColumn(int c) const
    {
        QStringList out;
        const QTableWidget *grid = frame->InfoFrame()->sgInfo;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        return out;
    }

    QueuePresenter presenter{MbAnswer::Yes};
    MessagePresenter *previous = nullptr;
    accesstest::DeviceOnPty pty{4};
    QTemporaryDir dir;
    std::unique_ptr<TfrFileExplorer> frame;
};

} // namespace

TEST_F(FileExplorerFrameDouble, ASendDuringTheFirstListingIsHeldThenRun)
{
    for (const char *ext : {"PJW", "LBF", "LDF", "ODF", "PFC", "TXT"}) {
        ASSERT_TRUE(platform::FilePaths::writeWhole(dir.filePath(QStringLiteral("MAQ.") + QLatin1String(ext)), ext));
    }
    frame->TransferRecord().projectPath = dir.filePath(QStringLiteral("MAQ.PJW"));
    platform::postMessage(frame.get(), TfrFileExplorer::MsgSend);
    ASSERT_EQ(frame->FirstListing(), 0);
    // Held during the listing, posted again after it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return frame->HasHeldRequest(); }, 20000));
    EXPECT_FALSE(pty.device.file(QStringLiteral("MAQ.APP")).has_value());
    ASSERT_TRUE(ProcessEventsUntil([&] { return pty.device.file(QStringLiteral("MAQ.APP")).has_value(); }, 20000)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(frame->HasHeldRequest());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stepColumn(1), QStringList({LoadText(26339), LoadText(59871), LoadText(26335)}));
    EXPECT_EQ(stepColumn(0), QStringList({"v", "v", "v"}));
    EXPECT_EQ(frame->InfoFrame()->pbar->value(), 0);
    EXPECT_FALSE(frame->InfoFrame()->sbFooter->isVisible());
    // The only message is the end of the send.
    EXPECT_EQ(presenter.texts, QStringList{LoadText(26342)}) << presenter.texts.join(QLatin1Char('|')).toStdString();
    shot(frame.get(), QStringLiteral("file_explorer_frame_project_sent"));
}

TEST_F(FileExplorerFrameDouble, AnUnformattedMediumSaysSoUntilFormatted)
{
    pty.device.setFsUnformatted(true);
    ASSERT_TRUE(listed());
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts.first().contains(LoadText(20545)));
    frame->UpdatePopup();
    EXPECT_FALSE(frame->acCopyFile->isEnabled());
    EXPECT_TRUE(frame->acFormat->isEnabled());
    frame->acFormat->trigger();
    EXPECT_EQ(pty.device.formatSteps(), 512);
    EXPECT_EQ(presenter.texts.size(), 2); // the question, then nothing more: the listing is good
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stepColumn(0).last(), QStringLiteral("v"));
}

// The popup's send command asks for a PC file and sends it as a dropped file is sent; the
// listing then shows it with the day it was written. Cancelling the chooser sends nothing.
TEST_F(FileExplorerFrameDouble, TheSendCommandSendsAChosenFile)
{
    ASSERT_TRUE(listed());
    frame->UpdatePopup();
    EXPECT_TRUE(frame->acSendFile->isEnabled());
    EXPECT_EQ(frame->acSendFile->text(), QStringLiteral("Envia arquivo para o controlador"));
    EXPECT_TRUE(frame->PopupMenu1->actions().contains(frame->acSendFile));

    QStringList titles;
    frame->ChooseFiles = [&titles](const QString &title) {
        titles << title;
        return QStringList();
    };
    frame->acSendFile->trigger();
    EXPECT_EQ(titles, QStringList({LoadText(22122)}));
    EXPECT_TRUE(pty.device.fileNames().isEmpty());

    const QString path = dir.filePath(QStringLiteral("RECEITA.CSV"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray("1;2;3\n")));
    frame->ChooseFiles = [&path](const QString &) { return QStringList {path}; };
    frame->acSendFile->trigger();
    EXPECT_EQ(pty.device.file(QStringLiteral("RECEITA.CSV")), QByteArray("1;2;3\n"));
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_GE(frame->sgrid->rowCount(), 1);
    EXPECT_EQ(frame->sgrid->item(0, 0)->text(), QStringLiteral("RECEITA.CSV"));
    EXPECT_TRUE(frame->sgrid->item(0, 2)->text().startsWith(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))))
        << frame->sgrid->item(0, 2)->text().toStdString();
    EXPECT_EQ(frame->sgrid->item(0, 3)->text(), QStringLiteral("..F......"));
    shot(frame.get(), QStringLiteral("file_explorer_frame_file_sent"));
}

// The send command's chooser takes several files and each is sent in turn; one the
// controller has no room for is named with the room it has, and the others go in. The
// summary names what went in and what did not, each file once, as the request log shows:
// a file is opened in the controller exactly when it is said to be sent. A replacement
// the user declines is not sent either. A file refused for its size is said at once: no
// directory read before nor after it.
TEST_F(FileExplorerFrameDouble, TheSendCommandSendsEveryChosenFileAndNamesTheRefusedOnes)
{
    ASSERT_TRUE(listed());
    pty.device.setFsCapacity(3000);
    const QStringList names {"A.CSV", "B.CSV", "GRANDE.BIN", "C.CSV", "D.CSV"};
    const int sizes[] = {100, 200, 5000, 300, 150};
    for (int i = 0; i < names.size(); ++i)
        ASSERT_TRUE(platform::FilePaths::writeWhole(dir.filePath(names[i]), QByteArray(sizes[i], char('a' + i))));
    // The names of the files the controller was asked to open, from its request log.
    qint64 seen = 0;
    const auto opened = [&] {
        QStringList out;
        for (const auto &r : pty.dbl.requestsAfter(seen)) {
            if (r.command != 135 || r.data.size() < 2 || r.data.at(0) != 1 || uint8_t(r.data.at(1)) != 9)
                continue;
            for (const QString &name : names)
                if (r.data.contains(name.toLatin1()))
                    out << name;
        }
        return out;
    };
    pty.dbl.requestsAfter(seen);

    bool chosen = false;
    whenModal<QFileDialog>([&](QFileDialog *d) {
        chosen = true;
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
        d->setDirectory(dir.path());
        auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit);
        // Several names typed as the chooser takes them, each in quotes.
        edit->setText(QStringLiteral("\"A.CSV\" \"B.CSV\" \"GRANDE.BIN\" \"C.CSV\" \"D.CSV\""));
        shot(d, QStringLiteral("file_explorer_send_chooser"));
        // The chooser's Open, through the dialog's public accept.
        static_cast<QDialog *>(d)->accept();
    });
    frame->acSendFile->trigger();
    ASSERT_TRUE(chosen);
    for (int i : {0, 1, 3, 4})
        EXPECT_EQ(pty.device.file(names[i]), QByteArray(sizes[i], char('a' + i))) << names[i].toStdString();
    EXPECT_FALSE(pty.device.file(QStringLiteral("GRANDE.BIN")).has_value());
    EXPECT_EQ(opened(), QStringList({"A.CSV", "B.CSV", "C.CSV", "D.CSV"}));
    const auto tooLarge = [](int free) { return LoadText(59873).arg(QStringLiteral("GRANDE.BIN")).arg(5000).arg(free).arg(5000); };
    EXPECT_EQ(presenter.texts, QStringList {LoadText(62321).arg(4).arg(5).arg(QStringLiteral("A.CSV, B.CSV, C.CSV, D.CSV"))
                                            + QLatin1Char('\n') + LoadText(62324).arg(1).arg(5)
                                            + QStringLiteral("\n- GRANDE.BIN: ") + tooLarge(2700)});
    EXPECT_EQ(column(frame->sgrid, 0), QStringList({"A.CSV", "B.CSV", "C.CSV", "D.CSV"}));

    // None sent: a replacement declined and a file without room, each named; the
    // controller's file is as it was and nothing was opened.
    presenter.texts.clear();
    presenter.answers = {MbAnswer::No};
    ASSERT_TRUE(platform::FilePaths::writeWhole(dir.filePath(QStringLiteral("C.CSV")), QByteArray(10, 'z')));
    frame->ChooseFiles = [this](const QString &) {
        return QStringList {dir.filePath(QStringLiteral("C.CSV")), dir.filePath(QStringLiteral("GRANDE.BIN"))};
    };
    frame->acSendFile->trigger();
    EXPECT_EQ(pty.device.file(QStringLiteral("C.CSV")), QByteArray(300, 'd'));
    EXPECT_TRUE(opened().isEmpty());
    ASSERT_EQ(presenter.texts.size(), 2) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(presenter.texts.last(), LoadText(62325).arg(2) + QLatin1Char('\n') + LoadText(62326).arg(QStringLiteral("C.CSV"))
                                          + QStringLiteral("\n- GRANDE.BIN: ") + tooLarge(2250));

    // Alone: the refusal as the send says it, on a few frames, and no listing after it.
    presenter.texts.clear();
    frame->ChooseFiles = [this](const QString &) { return QStringList {dir.filePath(QStringLiteral("GRANDE.BIN"))}; };
    const int frames = pty.dbl.framesReceived();
    frame->acSendFile->trigger();
    EXPECT_EQ(presenter.texts, QStringList {tooLarge(2250)});
    EXPECT_LT(pty.dbl.framesReceived() - frames, 8);
    EXPECT_EQ(column(frame->sgrid, 0), QStringList({"A.CSV", "B.CSV", "C.CSV", "D.CSV"}));
}

// A file replaced whose temporary copy the controller refused to delete is sent, and what
// it left in the controller is said: alone, and among several files sent.
TEST_F(FileExplorerFrameDouble, ASentFileThatLeftItsTemporaryCopyIsSaid)
{
    ASSERT_TRUE(listed());
    ASSERT_TRUE(platform::FilePaths::writeWhole(dir.filePath(QStringLiteral("E.CSV")), QByteArray(50, 'n')));
    ASSERT_TRUE(platform::FilePaths::writeWhole(dir.filePath(QStringLiteral("F.CSV")), QByteArray(20, 'f')));
    // Every try of the delete answered with a refusal (the double's reply is replaced; the
    // file system under it goes on).
    const auto refuseTemporaryDelete = [this] {
        for (int i = 0; i < 20; ++i)
            pty.dbl.queueFaultOn(
            [](const testdouble::ScpRequest &r) {
                    return r.command == 135 && r.data.size() > 2 && r.data.at(0) == 1 && uint8_t(r.data.at(1)) == 17
                           && r.data.contains("~E.CSV");
                },
                testdouble::Fault::status(51));
    };
    const QString left = LoadText(59788).arg(QStringLiteral("E.CSV"), QStringLiteral("~E.CSV"), QString()).section(QLatin1Char(':'), 0, 0);
    for (const QStringList &chosen : {QStringList {"E.CSV"}, QStringList {"E.CSV", "F.CSV"}}) {
        SCOPED_TRACE(chosen.join(QLatin1Char(' ')).toStdString());
        pty.device.putFile(QStringLiteral("E.CSV"), QByteArray(40, 'o'), 64);
        refuseTemporaryDelete();
        presenter.texts.clear();
        frame->ChooseFiles = [&](const QString &) {
            QStringList paths;
            for (const QString &name : chosen)
                paths << dir.filePath(name);
            return paths;
        };
        frame->acSendFile->trigger();
        EXPECT_EQ(pty.device.file(QStringLiteral("E.CSV")), QByteArray(50, 'n'));
        ASSERT_EQ(presenter.texts.size(), 2) << presenter.texts.join(QLatin1Char('|')).toStdString(); // the replace question, then
        const QString said = presenter.texts.last();
        if (chosen.size() == 1) {
            EXPECT_TRUE(said.startsWith(left)) << said.toStdString();
        } else {
            EXPECT_TRUE(said.startsWith(LoadText(62321).arg(2).arg(2).arg(QStringLiteral("E.CSV, F.CSV")) + QLatin1Char('\n') + left))
                << said.toStdString();
        }
        pty.device.dropFileSystem();
    }
}

// Files picked in the chooser as a user picks them: the folder typed into the name field
// and entered with Return (the field's completion selects the folder as it is typed),
// Ctrl+click on each file, then Return in the list or the chooser's Open button. The chooser closes with those files and each is sent; the folder
// entered stays out of the choice.
TEST_F(FileExplorerFrameDouble, FilesPickedWithCtrlClickAreSentOnReturnOrOpen)
{
    ASSERT_TRUE(listed());
    const QStringList names {"UM.CSV", "DOIS.CSV", "TRES.CSV"};
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("dados")));
    for (const QString &name : names)
        ASSERT_TRUE(platform::FilePaths::writeWhole(dir.filePath(QStringLiteral("dados/") + name), name.toLatin1()));
    for (const bool viaOpenButton : {false, true}) {
        SCOPED_TRACE(viaOpenButton ? "Open button" : "Return");
        pty.device.dropFileSystem();
        QString left;
        whenModal<QFileDialog>([&](QFileDialog *d) {
            d->setDirectory(dir.path());
            auto *list = d->findChild<QListView *>(QStringLiteral("listView"));
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(list && edit);
            // A row of the folder shown, once the chooser has read it.
            const auto row = [&](const QString &name) {
                const QModelIndexList found = list->model()->match(list->model()->index(0, 0, list->rootIndex()),
                                                                   Qt::DisplayRole, name, 1, Qt::MatchExactly);
                return found.isEmpty() ? QModelIndex() : found.first();
            };
            ASSERT_TRUE(ProcessEventsUntil([&] { return row(QStringLiteral("dados")).isValid(); }, 20000));
            edit->setFocus();
            QTest::keyClicks(edit, QStringLiteral("dados"));
            QTest::keyClick(edit, Qt::Key_Return);
            ASSERT_TRUE(ProcessEventsUntil([&] { return row(names.last()).isValid(); }, 20000)) << d->directory().path().toStdString();
            for (int i = 0; i < names.size(); ++i) {
                const QModelIndex at = row(names[i]);
                list->scrollTo(at);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualRect(at).center());
            }
            shot(d, QStringLiteral("file_explorer_send_ctrl_click"));
            if (viaOpenButton) {
                auto *box = d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
                ASSERT_TRUE(box);
                QPushButton *open = box->button(QDialogButtonBox::Open);
                ASSERT_TRUE(open && open->isEnabled());
                QTest::mouseClick(open, Qt::LeftButton);
            } else {
                QTest::keyClick(list, Qt::Key_Return);
            }
            if (d->isVisible()) {
                left = QStringLiteral("the chooser stayed open in %1, its name field reading \"%2\"")
                           .arg(d->directory().path(), edit->text());
                d->reject();
            }
        });
        frame->acSendFile->trigger();
        EXPECT_TRUE(left.isEmpty()) << left.toStdString();
        for (const QString &name : names)
            EXPECT_EQ(pty.device.file(name), name.toLatin1()) << name.toStdString();
        EXPECT_FALSE(pty.device.file(QStringLiteral("dados")).has_value());
    }
}

// The file system window open and idle while its controller stops answering: its link
// watch finds the station lost (the port's state, which the main window shows) and the
// title says so, and the window itself, whole, above the list (a title is cut on a narrow
// window); once the controller answers again the title is back, the notice gone and the
// files are listed again.
TEST_F(FileExplorerFrameDouble, TheWindowSaysWhenItsControllerStopsAnswering)
{
    frame.reset();
    pty.device.putFile(QStringLiteral("NOTA.TXT"), QByteArray("nota"), 64);
    TfmFileExplorer w(nullptr, accesstest::kStation, pty.port.get());
    w.show();
    const QString title = w.windowTitle();
    EXPECT_FALSE(w.LbOffline->isVisible());
    w.Watch->Timer()->setInterval(200);
    pty.dbl.queueFault(testdouble::Fault::drop(), 1000000);
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return pty.port->GetStationState(accesstest::kStation) == TMplComPort::StationFailed; }, 30000));
    EXPECT_EQ(w.windowTitle(), title + QStringLiteral(" - ") + LoadText(59155).arg(accesstest::kStation));
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("não responde")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return w.LbOffline->isVisible(); }, 30000));
    // The station and the port it is reached on, as the window's failed actions name them.
    EXPECT_TRUE(w.LbOffline->text().startsWith(QStringLiteral("O controlador da estação 1 não responde (porta COM")))
        << w.LbOffline->text().toStdString();
    EXPECT_TRUE(w.LbOffline->text().contains(QStringLiteral("dispositivo ") + pty.dbl.devicePath()))
        << w.LbOffline->text().toStdString();
    w.resize(360, w.height());
    QCoreApplication::processEvents();
    shot(&w, QStringLiteral("file_explorer_controller_not_answering"));
    pty.device.putFile(QStringLiteral("NOVO.TXT"), QByteArray("novo"), 64);
    pty.dbl.clearFaults();
    EXPECT_TRUE(ProcessEventsUntil([&] { return w.Frame()->sgrid->rowCount() == 2; }, 30000))
        << w.Frame()->sgrid->rowCount();
    EXPECT_EQ(w.windowTitle(), title);
    EXPECT_FALSE(w.LbOffline->isVisible());
    EXPECT_EQ(pty.port->GetStationState(accesstest::kStation), int(TMplComPort::StationOk));
}

// The controller stops answering: opening the window, a copy to the PC and the refresh
// leave the window thread handling its events while their requests are on the line (it
// turns its event loop meanwhile, and no request holds it), the refresh returns before its answer, and each failure is
// said: the title says that the controller does not answer, a message names the line's
// failure.
TEST_F(FileExplorerFrameDouble, ASilentControllerLeavesTheWindowResponsive)
{
    frame.reset();
    pty.device.putFile(QStringLiteral("NOTA.TXT"), QByteArray("nota"), 64);
    TMplComPort *port = pty.port.get();
    SilentLineProbe probe(port);
    const auto leftFree = [&](const char *what) {
        probe.stop();
        EXPECT_TRUE(probe.turnedOnTheLine) << what << ": the window thread was held";
        EXPECT_EQ(probe.heldRequests(), 0) << what << ": a request held the window thread";
    };
    const QString offline = LoadText(59155).arg(accesstest::kStation);
    pty.dbl.queueFault(testdouble::Fault::drop(), 1000000);
    probe.start();

    TfmFileExplorer w(nullptr, accesstest::kStation, port);
    // The link watch is not what is measured here.
    w.Watch->Timer()->stop();
    w.show();
    TfrFileExplorer *f = w.Frame();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !f->Busy(); }, 60000));
    leftFree("opening");
    EXPECT_TRUE(w.windowTitle().endsWith(offline)) << w.windowTitle().toStdString();
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(SilentLineProbe::SaysLineFailure(presenter.texts[0])) << presenter.texts[0].toStdString();

    // The controller back: the refresh lists its file.
    pty.dbl.clearFaults();
    f->acRefreshDir->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !f->Busy(); }, 60000));
    ASSERT_EQ(f->sgrid->item(0, 0)->text(), QStringLiteral("NOTA.TXT"));

    // Silent again: a copy to the PC.
    pty.dbl.queueFault(testdouble::Fault::drop(), 1000000);
    presenter.texts.clear();
    f->sgrid->selectRow(0);
    f->ChooseFolder = [this](const QString &) { return dir.path(); };
    f->UpdatePopup();
    probe.start();
    f->acCopyFile->trigger();
    leftFree("copy");
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("NOTA.TXT"))));
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(SilentLineProbe::SaysLineFailure(presenter.texts[0])) << presenter.texts[0].toStdString();
    EXPECT_TRUE(w.windowTitle().endsWith(offline)) << w.windowTitle().toStdString();
    EXPECT_TRUE(f->acCopyFile->isEnabled()) << "the commands are back after the copy";

    // The refresh returns at once and says the failure when its answer comes.
    presenter.texts.clear();
    probe.start();
    f->acRefreshDir->trigger();
    EXPECT_TRUE(f->Busy());
    EXPECT_TRUE(presenter.texts.isEmpty());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !f->Busy(); }, 60000));
    leftFree("refresh");
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(SilentLineProbe::SaysLineFailure(presenter.texts[0])) << presenter.texts[0].toStdString();
    std::printf("file explorer, controller silent: longest gap between 5-ms ticks %lld ms\n",
                static_cast<long long>(probe.longestStall));
    shot(&w, QStringLiteral("file_explorer_silent_controller"));
    pty.dbl.clearFaults();
}

// A delete the controller freezes on: it went out, so the window says that it was sent and
// not confirmed and that the controller may still delete the file; once the controller
// answers (and deletes it) the listing and the free bytes in the title are read again.
TEST_F(FileExplorerFrameDouble, ADeleteTheControllerFreezesOnIsSaidSentAndReadAgain)
{
    frame.reset();
    pty.device.putFile(QStringLiteral("NOTA.TXT"), QByteArray(1000, 'n'), 64);
    TfmFileExplorer w(nullptr, accesstest::kStation, pty.port.get());
    w.Watch->Timer()->setInterval(200);
    w.show();
    TfrFileExplorer *f = w.Frame();
    QString freeTitle = LoadText(22120);
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return !f->Busy() && w.windowTitle() == QString(freeTitle).replace(QLatin1String("%d"), QStringLiteral("64536")); },
        30000))
        << w.windowTitle().toStdString();

    auto freeze = std::make_shared<testdouble::RequestGate>();
    const auto thawAtEnd = qScopeGuard([freeze] { freeze->open(); });
    constexpr int kDelete = 17;
    pty.dbl.setHandler(testdouble::RequestGate::hold(freeze, [](const testdouble::ScpRequest &r) {
        return r.command == 135 && r.data.size() >= 2 && r.data.at(0) == 1 && uint8_t(r.data.at(1)) == kDelete;
    }, pty.device.handler()));
    f->sgrid->selectRow(0);
    f->UpdatePopup();
    presenter.texts.clear();
    f->acDeleteFile->trigger();
    ASSERT_EQ(presenter.texts.size(), 2) << presenter.texts.join(QLatin1Char('|')).toStdString();
    const QString said = presenter.texts[1];
    QString unconfirmed = LoadText(TfrFileExplorer::DeleteUnconfirmed);
    StripMessageKind(unconfirmed);
    EXPECT_TRUE(said.startsWith(unconfirmed.left(unconfirmed.indexOf(QLatin1String("%3")))
                                    .arg(QStringLiteral("NOTA.TXT"), QString::number(accesstest::kStation))))
        << said.toStdString();
    EXPECT_TRUE(SilentLineProbe::SaysLineFailure(said)) << said.toStdString();
    // The delete's step: its outcome is not known, so it carries no mark (no cross).
    const auto steps = [f] {
        QCoreApplication::sendPostedEvents();
        QStringList out;
        for (const auto &step : f->InfoFrame()->Steps().Steps())
            out << step.mark + QLatin1Char(' ') + step.text;
        return out;
    };
    const QString deleting = LoadText(26338);
    EXPECT_EQ(steps(), QStringList{QStringLiteral(" ") + deleting});

    freeze->open();
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            return !f->Busy() && pty.device.fileNames().isEmpty()
                   && w.windowTitle() == QString(freeTitle).replace(QLatin1String("%d"), QStringLiteral("65536"))
                   && f->Explorer().Rows().isEmpty();
        },
        120000))
        << w.windowTitle().toStdString();
    // The listing read again shows the file gone: the delete's step says it was done.
    EXPECT_TRUE(ProcessEventsUntil([&] { return steps().value(0).startsWith(QLatin1Char('v')); }, 30000))
        << steps().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(steps(), (QStringList{QStringLiteral("v ") + deleting, QStringLiteral("v ") + LoadText(26333)}));
    shot(&w, QStringLiteral("file_explorer_delete_unconfirmed_read_again"));
}

// A file the listing showed and the controller no longer holds (another program deleted
// it): the delete and the copy to the PC name it in their "not found".
TEST_F(FileExplorerFrameDouble, AFileTheControllerNoLongerHoldsIsNamed)
{
    pty.device.putFile(QStringLiteral("DADOS.DAT"), QByteArray(40, 'd'), 64);
    ASSERT_TRUE(listed());
    ASSERT_EQ(frame->Explorer().Controller().DeleteRemoteFile(accesstest::kStation, QStringLiteral("DADOS.DAT")), 0);
    frame->sgrid->selectRow(0);
    frame->UpdatePopup();
    const QString named = LoadText(ControllerFileExplorer::NotFoundInController).arg(QStringLiteral("DADOS.DAT"));

    frame->acDeleteFile->trigger();
    ASSERT_EQ(presenter.texts.size(), 2) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts[1].contains(named)) << presenter.texts[1].toStdString();

    presenter.texts.clear();
    pty.device.putFile(QStringLiteral("DADOS.DAT"), QByteArray(40, 'd'), 64);
    ASSERT_TRUE(listed());
    ASSERT_EQ(frame->Explorer().Controller().DeleteRemoteFile(accesstest::kStation, QStringLiteral("DADOS.DAT")), 0);
    frame->sgrid->selectRow(0);
    frame->UpdatePopup();
    frame->ChooseFolder = [this](const QString &) { return dir.path(); };
    frame->acCopyFile->trigger();
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts[0].contains(named)) << presenter.texts[0].toStdString();
}

// A listing the controller refuses says that the listing of the station's files failed,
// and why, rather than the controller's bare status.
TEST_F(FileExplorerFrameDouble, AFailedListingSaysWhatFailed)
{
    pty.dbl.queueFault(testdouble::Fault::status(6));
    ASSERT_TRUE(listed());
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(
        LoadText(TfrFileExplorer::ListingFailed).arg(accesstest::kStation).arg(AsClause(LoadText(6)))))
        << presenter.texts[0].toStdString();
}

// A listing that fails while the controller does not answer (a refresh, or the listing
// after a send) leaves the files of the last reading in the list, as the window's notice
// says, rather than an empty list that reads as a controller holding nothing.
TEST_F(FileExplorerFrameDouble, AFailedListingKeepsTheFilesOfTheLastReading)
{
    frame.reset();
    pty.device.putFile(QStringLiteral("NOTA.TXT"), QByteArray("nota"), 64);
    TfmFileExplorer w(nullptr, accesstest::kStation, pty.port.get());
    w.show();
    TfrFileExplorer *f = w.Frame();
    const auto firstName = [f] { return f->sgrid->item(0, 0) ? f->sgrid->item(0, 0)->text() : QString(); };
    ASSERT_TRUE(ProcessEventsUntil([&] { return !f->Busy() && firstName() == QStringLiteral("NOTA.TXT"); }, 30000));
    w.Watch->Timer()->setInterval(200);
    pty.dbl.queueFault(testdouble::Fault::drop(), 1000000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return w.LbOffline->isVisible(); }, 30000));

    f->acRefreshDir->trigger();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !presenter.texts.isEmpty() && !f->Busy(); }, 60000));
    EXPECT_TRUE(w.LbOffline->isVisible());
    EXPECT_EQ(f->sgrid->rowCount(), 1);
    EXPECT_EQ(firstName(), QStringLiteral("NOTA.TXT"));
    shot(&w, QStringLiteral("file_explorer_failed_listing_keeps_the_last_reading"));
}
