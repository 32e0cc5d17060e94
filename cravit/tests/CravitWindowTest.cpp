#include "cravit/tests/ConverterTestSupport.h"
#include "cravit/ui/TFmMain.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "platform/FilePaths.h"
#include "support/TFileMannager.h"
#include "support/ui/TTrafficLight.h"
#include "tests/DamagedFile.h"
#include "tests/FolderContent.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("cravit_tests"));

struct HandBack {
    QString channel;
    int message = 0;
    QByteArray payload;
    int count = 0;
};

// The converter's window over a program folder holding what the build delivers.
class CravitWindowTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        for (const char *name : {"CRAVIT.INI", "DEFAULT.PFC", "KORVELDB0416.hsf"})
            ASSERT_TRUE(QFile::copy(deliveredFile(name), programFile(QString::fromLatin1(name)))) << name;
        SetTextLanguage(0);
        previous = SetMessagePresenter(&presenter);
        ASSERT_TRUE(input.isValid() && output.isValid());
    }
    void TearDown() override
    {
        window.reset();
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }
    void start(const QStringList &args)
    {
        window = std::make_unique<TFmMain>(args);
        window->SendToCaller = [this](const QString &channel, int message, const QByteArray &payload) {
            handBack = {channel, message, payload, handBack.count + 1};
            return true;
        };
        QObject::connect(window.get(), &TFmMain::closed, [this] { closed = true; });
        // The window stands for one on a user's screen unless a case says otherwise.
        window->WindowCanBeSeen = [this] { return screenSeen; };
        if (!window->AutoMode())
            window->show();
    }
    QString pjt() const { return input.filePath(QStringLiteral("Antigo.PJT")); }
    QString pjw() const { return output.filePath(QStringLiteral("Novo.PJW")); }
    QStringList log() const { return window->Me->toPlainText().split(QLatin1Char('\n')); }
    QStringList outputFiles() const { return QDir(output.path()).entryList(QDir::Files | QDir::Hidden); }

    QueuePresenter presenter;
    MessagePresenter *previous = nullptr;
    QTemporaryDir input, output;
    std::unique_ptr<TFmMain> window;
    HandBack handBack;
    bool closed = false;
    bool screenSeen = true;
};

TEST_F(CravitWindowTest, ManualConversionFromTheWindow)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("Antigo")));
    const QByteArray deliveredSettings = fileBytes(programFile(QStringLiteral("CRAVIT.INI")));
    start({});
    ASSERT_EQ(window->FormCreate(), 0);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("CRAVIT - Conversor de projetos"));
    EXPECT_EQ(log().mid(1, 2), (QStringList{"Filtro de conversão ARDUN6/7", "Versão: 1.22,  Liberação: Ago/2004"}));
    EXPECT_EQ(window->ImConnect->trafficLight(), st1Amarelo);
    // A disabled "Converte" says what it still needs.
    EXPECT_FALSE(window->AcConvert->isEnabled());
    EXPECT_EQ(window->AcConvert->statusTip(), QStringLiteral("Escolha o projeto ARDUN a converter"));

    chooseFile(pjt());
    window->AcOpen->trigger();
    EXPECT_EQ(window->StIName->text(), pjt());
    EXPECT_FALSE(window->AcConvert->isEnabled());
    EXPECT_EQ(window->AcConvert->statusTip(), QStringLiteral("Escolha o nome do projeto KORVEL a ser gerado"));
    chooseFile(pjw());
    window->AcSelOFile->trigger();
    EXPECT_EQ(window->StOName->text(), pjw());
    ASSERT_TRUE(window->AcConvert->isEnabled());
    EXPECT_FALSE(window->AcConvert->statusTip().startsWith(QStringLiteral("Escolha"))) << "the reason goes once enabled";

    window->AcConvert->trigger();
    EXPECT_EQ(log().last(), QStringLiteral("...Conversão efetuada com sucesso"));
    EXPECT_EQ(window->ImConnect->trafficLight(), st1Verde);
    EXPECT_EQ(outputFiles().size(), 7);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->AcConvert->isEnabled());
    shot(window.get(), QStringLiteral("cravit_manual_success"));

    // Converting onto the project just made asks before the output is taken.
    presenter.answers = {MbAnswer::No};
    chooseFile(pjw());
    window->AcSelOFile->trigger();
    EXPECT_TRUE(presenter.texts.last().contains(QStringLiteral("já existe")));

    window->resize(300, 200);
    EXPECT_EQ(window->Panels[0]->width(), 137);
    EXPECT_FALSE(window->Panels[1]->isVisible());
    window->close();
    EXPECT_TRUE(closed);
    EXPECT_EQ(handBack.count, 0);   // no caller named
    // The settings go back to the data root, the delivered file stays as it was.
    EXPECT_TRUE(fileBytes(dataFile(QStringLiteral("CRAVIT.INI"))).contains("M_WIN_WIDTH=300"));
    EXPECT_EQ(fileBytes(programFile(QStringLiteral("CRAVIT.INI"))), deliveredSettings);
}

TEST_F(CravitWindowTest, AutoModeFailureShowsTheLogAndHandsBackNothing)
{
    ArdunProject p = sampleProject();
    p.setWord(Legacy::Hdr::Family, 1);
    ASSERT_TRUE(p.writeTo(input.path(), QStringLiteral("Antigo")));
    start({QStringLiteral("-I"), pjt(), QStringLiteral("-O"), pjw(), QStringLiteral("-W"), QStringLiteral("korvel-x")});
    ASSERT_TRUE(window->AutoMode());
    ASSERT_EQ(window->FormCreate(), 0);
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(WaitFor([&] { return window->isVisible(); }));
    EXPECT_EQ(log().last(), QStringLiteral(">>> Falha: Controlador não suportado para conversão de projeto"));
    EXPECT_EQ(window->ImConnect->trafficLight(), st2Vermelho);
    EXPECT_TRUE(outputFiles().isEmpty());
    shot(window.get(), QStringLiteral("cravit_auto_failure"));
    // The window waits for the user; closing it hands back empty text.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed);
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    window->close();
    EXPECT_EQ(handBack.count, 1);
    EXPECT_EQ(handBack.channel, QStringLiteral("korvel-x"));
    EXPECT_EQ(handBack.message, 51326);
    EXPECT_TRUE(handBack.payload.isEmpty());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

// Where no window can be seen (a script's run on a platform without a screen), a failed
// run from the command line ends once its log is written, handing back nothing, with the
// exit status of a failure; the window is never shown. So does a start that names only
// its input (the output to be asked for) when that input is refused.
TEST_F(CravitWindowTest, ACommandLineFailureWhereNoWindowCanBeSeenEndsTheRun)
{
    screenSeen = false;
    struct Case {
        const char *what;
        QString input, output; // no output: -I alone
    };
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("Antigo")));
    ArdunProject model300 = sampleProject();
    model300.setWord(Legacy::Hdr::Family, 1);
    ASSERT_TRUE(model300.writeTo(input.path(), QStringLiteral("Modelo300")));
    const QString loop = input.filePath(QStringLiteral("laco.PJT"));
    ASSERT_EQ(::symlink(QFile::encodeName(loop).constData(), QFile::encodeName(loop).constData()), 0);
    const Case cases[] = {
        {"missing input", input.filePath(QStringLiteral("falta.PJT")), pjw()},
        {"missing output folder", pjt(), output.filePath(QStringLiteral("falta/Novo.PJW"))},
        {"refused project", input.filePath(QStringLiteral("Modelo300.PJT")), pjw()},
        {"missing input, no output named", input.filePath(QStringLiteral("falta.PJT")), {}},
        {"input linked to itself, no output named", loop, {}},
        // Nobody can answer the question for the output's name: the run names -O.
        {"sound input, no output named", pjt(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        closed = false;
        handBack = {};
        QStringList args{QStringLiteral("-I"), c.input, QStringLiteral("-W"), QStringLiteral("korvel-x")};
        if (!c.output.isEmpty())
            args << QStringLiteral("-O") << c.output;
        start(args);
        ASSERT_EQ(window->FormCreate(), 0);
        ASSERT_TRUE(WaitFor([&] { return closed; }));
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(log().last().startsWith(QStringLiteral(">>> Falha: "))) << log().join('\n').toStdString();
        EXPECT_EQ(window->ExitCode(), 1);
        EXPECT_EQ(handBack.count, 1);
        EXPECT_TRUE(handBack.payload.isEmpty());
        EXPECT_TRUE(outputFiles().isEmpty());
    }
}

// The user's settings that cannot be written back at the close stay as they were, and
// the user is told which file and why: in a box where the window can be seen, else on
// the standard error (no box waits for a user who is not there).
TEST_F(CravitWindowTest, SettingsThatCannotBeWrittenBackAreNamed)
{
    const QString user = dataFile(QStringLiteral("CRAVIT.INI"));
    for (const bool seen : {true, false}) {
        SCOPED_TRACE(seen ? "seen" : "not seen");
        screenSeen = seen;
        closed = false;
        QFile::remove(user);
        QDir(user).removeRecursively();
        start({});
        ASSERT_EQ(window->FormCreate(), 0);
        ASSERT_TRUE(QFile::remove(user));
        ASSERT_TRUE(QDir().mkdir(user));
        presenter.texts.clear();
        window->close();
        EXPECT_TRUE(closed);
        EXPECT_TRUE(QFileInfo(user).isDir());
        if (seen) {
            ASSERT_EQ(presenter.texts.size(), 1);
            EXPECT_TRUE(presenter.texts[0].startsWith(
                QStringLiteral("As configurações desta sessão (a posição da janela) não puderam ser gravadas: %1: ")
                    .arg(QDir::toNativeSeparators(user))))
                << presenter.texts[0].toStdString();
        } else {
            EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
        }
        window.reset();
    }
}

TEST_F(CravitWindowTest, AutoModeSuccessClosesAndHandsBackThePathAsTyped)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("Antigo")));
    start({QStringLiteral("-I"), pjt(), QStringLiteral("-O"), pjw(), QStringLiteral("-W"), QStringLiteral("korvel-x")});
    ASSERT_EQ(window->FormCreate(), 0);
    ASSERT_TRUE(WaitFor([&] { return closed; }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(QString::fromUtf8(handBack.payload), pjw());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), pjw());
    EXPECT_EQ(outputFiles().size(), 7);
}

TEST_F(CravitWindowTest, AskModeCancelledHandsBackNothing)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("Antigo")));
    start({QStringLiteral("-I"), pjt(), QStringLiteral("-W"), QStringLiteral("korvel-x")});
    ASSERT_TRUE(window->AskMode());
    whenModal<QFileDialog>([](QFileDialog *d) { d->reject(); });
    ASSERT_EQ(window->FormCreate(), 0);
    ASSERT_TRUE(WaitFor([&] { return closed; }));
    EXPECT_EQ(handBack.count, 1);
    EXPECT_TRUE(handBack.payload.isEmpty());
    EXPECT_TRUE(outputFiles().isEmpty());
    // Nothing was written: the program ends as a failed run does, saying why.
    EXPECT_EQ(window->ExitCode(), 1);
    EXPECT_EQ(log().last(), QStringLiteral("Nenhum projeto foi gerado: o nome do projeto a ser gerado não foi dado"));
}

// A project chosen with Ctrl+O that is a link leading back to itself is named as the
// command line names it (the file, the loop of links, the failure); the dialog takes the
// name instead of calling it a missing file.
TEST_F(CravitWindowTest, AProjectLinkedToItselfIsNamedWhenChosen)
{
    const QString loop = input.filePath(QStringLiteral("Laco.PJT"));
    ASSERT_EQ(::symlink(QFile::encodeName(loop).constData(), QFile::encodeName(loop).constData()), 0);
    start({});
    ASSERT_EQ(window->FormCreate(), 0);
    QString box;
    chooseFileClosingItsBox(loop, box);
    window->AcOpen->trigger();
    EXPECT_TRUE(box.isEmpty()) << box.toStdString();
    EXPECT_EQ(log().mid(4), (QStringList{QStringLiteral("Arquivo: %1 - O nome é um atalho que leva de volta a si mesmo "
                                                        "(um laço de atalhos): não foi lido")
                                             .arg(loop),
                                         QStringLiteral(">>> Falha: Erro no acesso ao arquivo de projeto PJT do "
                                                        "ARDUN5/6/7")}))
        << log().join('\n').toStdString();
    EXPECT_EQ(window->StIName->text(), loop);
    EXPECT_FALSE(window->AcConvert->isEnabled());
    EXPECT_EQ(window->ImConnect->trafficLight(), st2Vermelho);
    shot(window.get(), QStringLiteral("cravit_open_link_loop"));
}

// A start whose input cannot be read logs its failure once: the run the command line asks
// for ends with it (asking for an output project first would only forget it), the window
// stays with the red light, and the program ends with the exit status of a failure. An
// input that is no file to read (a FIFO, a link that leads back to itself) is named so.
TEST_F(CravitWindowTest, AStartUpFailureIsLoggedOnce)
{
    const QString missing = input.filePath(QStringLiteral("falta.PJT"));
    const QString fifo = input.filePath(QStringLiteral("fila.PJT"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString loop = input.filePath(QStringLiteral("laco.PJT"));
    ASSERT_EQ(::symlink(QFile::encodeName(loop).constData(), QFile::encodeName(loop).constData()), 0);
    const struct {
        const char *what;
        QStringList args;
        QString detail;
    } cases[] = {
        {"asking for the output", {QStringLiteral("-I"), missing}, QStringLiteral("Arquivo especificado não encontrado")},
        {"with the output named", {QStringLiteral("-I"), missing, QStringLiteral("-O"), pjw()},
         QStringLiteral("Arquivo especificado não encontrado")},
        {"a FIFO, asking for the output", {QStringLiteral("-I"), fifo},
         QStringLiteral("Não é um arquivo comum, mas um FIFO (pipe com nome): não foi lido")},
        {"a link to itself, asking for the output", {QStringLiteral("-I"), loop},
         QStringLiteral("O nome é um atalho que leva de volta a si mesmo (um laço de atalhos): não foi lido")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        closed = false;
        start(c.args);
        // No output is asked for; a dialog that opened anyway is cancelled, which closes.
        bool asked = false;
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&asked] {
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                asked = true;
                d->reject();
            }
        });
        cancel.start(5);
        ASSERT_EQ(window->FormCreate(), 0);
        ASSERT_TRUE(WaitFor([&] { return window->ExitCode() == 1 || closed; }));
        EXPECT_FALSE(asked);
        EXPECT_FALSE(closed);
        EXPECT_TRUE(window->isVisible());
        const QStringList failure{QStringLiteral("Arquivo: %1 - %2").arg(c.args[1], c.detail),
                                  QStringLiteral(">>> Falha: Erro no acesso ao arquivo de projeto PJT do ARDUN5/6/7")};
        EXPECT_EQ(log().mid(4), failure) << log().join('\n').toStdString();
        EXPECT_EQ(window->ImConnect->trafficLight(), st2Vermelho);
        EXPECT_FALSE(window->AcConvert->isEnabled());
        EXPECT_TRUE(outputFiles().isEmpty());
        shot(window.get(), QStringLiteral("cravit_startup_failure_once"));
    }
}

// Converting again over a project that Korvel saved (its program now of Korvel's own
// type): the choice of that output says at once, in plain words, what stands in the way
// and what to do, and asks for another name; a run that meets it anyway (the command
// line) names the program with the same advice and leaves the project whole.
TEST_F(CravitWindowTest, AProjectKorvelSavedIsRefusedWithWhatToDo)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("Antigo")));
    start({QStringLiteral("-I"), pjt(), QStringLiteral("-O"), pjw()});
    ASSERT_EQ(window->FormCreate(), 0);
    ASSERT_TRUE(WaitFor([&] { return closed; }));
    // Korvel saves the project: its program is written as Korvel writes one.
    const QString lbf = output.filePath(QStringLiteral("Novo.LBF"));
    {
        TBaseLadderProg program;
        ASSERT_EQ(program.LoadFromFile(lbf), 0);
        ASSERT_EQ(program.Save(lbf), 0);
    }
    std::map<QString, QByteArray> before;
    for (const QString &name : outputFiles())
        before[name] = fileBytes(output.filePath(name));

    const QString other = output.filePath(QStringLiteral("Outro.PJW"));
    closed = false;
    start({});
    ASSERT_EQ(window->FormCreate(), 0);
    presenter.texts.clear();
    presenter.answers = {MbAnswer::Yes};
    // The save dialog, shown twice: the saved project, then another name.
    QStringList names{pjw(), other};
    QTimer answers;
    QObject::connect(&answers, &QTimer::timeout, [&] {
        auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || names.isEmpty())
            return;
        d->selectFile(names.takeFirst());
        static_cast<QDialog *>(d)->accept();
    });
    answers.start(5);
    window->AcSelOFile->trigger();
    answers.stop();
    EXPECT_TRUE(names.isEmpty());
    ASSERT_EQ(presenter.texts.size(), 2) << presenter.texts.join('|').toStdString();
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("já existe")));
    EXPECT_EQ(presenter.texts[1], QStringLiteral("O projeto %1 não pode ser substituído pela conversão: seu programa (.LBF) "
                                                 "é do tipo 106 (o KORVEL grava o tipo 106 ao salvar um projeto) e a "
                                                 "conversão só substitui um programa que ela mesma escreveu.\nEscolha "
                                                 "outro nome para o projeto de saída, ou apague ou renomeie antes os "
                                                 "arquivos deste projeto.")
                                      .arg(pjw()));
    EXPECT_EQ(window->StOName->text(), other);
    window->close();

    // The command line meets it in the run.
    closed = false;
    start({QStringLiteral("-I"), pjt(), QStringLiteral("-O"), pjw()});
    ASSERT_EQ(window->FormCreate(), 0);
    ASSERT_TRUE(WaitFor([&] { return window->isVisible(); }));
    const QStringList lines = log();
    EXPECT_EQ(lines.last(), QStringLiteral(">>> Falha: Classe de arquivo incorreta"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Arquivo: %1 - programa do tipo 106 (o KORVEL grava o tipo 106 ao salvar um "
                                              "projeto); a conversão só substitui um programa do tipo 103, que ela mesma "
                                              "escreveu. Escolha outro projeto de saída, ou apague ou renomeie antes os "
                                              "arquivos deste projeto")
                                  .arg(lbf)))
        << lines.join('\n').toStdString();
    EXPECT_EQ(window->ExitCode(), 1);
    for (const auto &[name, bytes] : before)
        EXPECT_EQ(fileBytes(output.filePath(name)), bytes) << name.toStdString();
    EXPECT_EQ(outputFiles().size(), int(before.size()));
    shot(window.get(), QStringLiteral("cravit_over_a_saved_project"));
}

// A run whose output project another converter is writing (its lock held) is refused,
// naming the project and what to do, and writes nothing.
TEST_F(CravitWindowTest, ARunWhileAnotherConverterWritesTheProjectIsRefused)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("Antigo")));
    QLockFile other(TFmMain::RunLockPath(pjw()));
    ASSERT_TRUE(other.tryLock(0));
    start({QStringLiteral("-I"), pjt(), QStringLiteral("-O"), output.filePath(QStringLiteral("novo.pjw"))});
    ASSERT_EQ(window->FormCreate(), 0);
    ASSERT_TRUE(WaitFor([&] { return window->isVisible(); }));
    const QStringList lines = log();
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{QStringLiteral("Arquivo: %1").arg(output.filePath(QStringLiteral("novo.PJW"))),
                           QStringLiteral(">>> Falha: outra conversão está gravando este projeto neste momento; "
                                          "converta de novo quando ela terminar")}))
        << lines.join('\n').toStdString();
    EXPECT_EQ(window->ImConnect->trafficLight(), st2Vermelho);
    EXPECT_EQ(window->ExitCode(), 1);
    EXPECT_TRUE(outputFiles().isEmpty());

    // Once the other run ended, the same window converts.
    other.unlock();
    window->AcConvert->trigger();
    EXPECT_EQ(log().last(), QStringLiteral("...Conversão efetuada com sucesso"));
    EXPECT_EQ(outputFiles().size(), 7);
}

// The user's settings: an emptied or cut file only loses keys, which take their defaults;
// random bytes in its place or a folder are named and set aside as "<name>.damaged", and
// the window starts from the delivered file, saying so.
TEST_F(CravitWindowTest, ADamagedSettingsFileIsSetAsideAndTheDeliveredOneTakesOver)
{
    const QString user = dataFile(QStringLiteral("CRAVIT.INI"));
    const QString aside = user + QStringLiteral(".damaged");
    const QByteArray delivered = fileBytes(programFile(QStringLiteral("CRAVIT.INI")));
    for (const DamageKind &kind : kDamageKinds) {
        SCOPED_TRACE(kind.name);
        const bool damaged = kind.damage == Damage::Random || kind.damage == Damage::Folder;
        removeFileOrFolder(aside);
        ASSERT_TRUE(makeDamagedFile(user, delivered, kind.damage));
        const QByteArray before = kind.damage == Damage::Folder ? QByteArray() : fileBytes(user);
        presenter.texts.clear();
        start({});
        ASSERT_EQ(window->FormCreate(), 0) << presenter.texts.join('|').toStdString();
        EXPECT_EQ(window->SettingsStatus(), 0);
        if (damaged) {
            ASSERT_EQ(presenter.texts.size(), 1);
            EXPECT_TRUE(presenter.texts[0].startsWith(QStringLiteral("O arquivo de configurações ") + user))
                << presenter.texts[0].toStdString();
            EXPECT_TRUE(presenter.texts[0].contains(aside)) << presenter.texts[0].toStdString();
            EXPECT_EQ(fileBytes(user), delivered);
            EXPECT_EQ(QFileInfo(aside).isDir(), kind.damage == Damage::Folder);
        } else {
            EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
            EXPECT_EQ(fileBytes(user), before);
        }
        EXPECT_EQ(QFileInfo::exists(aside), damaged);
        window->close();
        EXPECT_TRUE(closed);
        closed = false;
        window.reset();
    }
}

// User's folders that can take no file (a read-only ~/.config; here, as root may write
// anywhere, a file where the folders should be): Cravit starts from the delivered
// settings, names the folder and its cause, and leaves the program folder, which it could
// write, as it was after its close.
TEST_F(CravitWindowTest, UserFoldersThatTakeNoFileLeaveTheProgramFolderAsItWas)
{
    const QString blocked = dataFile(QStringLiteral("config"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(blocked, "a file, not a folder"));
    platform::FilePaths::setDataRootOverride(blocked + QStringLiteral("/CRAVIT"));
    const QMap<QString, QByteArray> before = folderContent(program.path());
    start({});
    ASSERT_EQ(window->FormCreate(), 0) << presenter.texts.join('|').toStdString();
    const QStringList told = presenter.texts.filter(QStringLiteral("não pôde ser criado em ") + blocked + QStringLiteral(": "));
    ASSERT_EQ(told.size(), 1) << presenter.texts.join('|').toStdString();
    EXPECT_TRUE(told[0].contains(programFile(QStringLiteral("CRAVIT.INI")))) << told[0].toStdString();
    // The cause is the file that holds the folder's name, not a folder said to be missing.
    EXPECT_TRUE(told[0].contains(blocked + QStringLiteral(": o nome da pasta pertence a um arquivo, não a uma pasta")))
        << told[0].toStdString();
    // A place of its own, which the close would write.
    window->move(window->pos() + QPoint(40, 30));
    window->close();
    EXPECT_TRUE(closed);
    window.reset();
    EXPECT_EQ(folderContent(program.path()), before);
}

TEST_F(CravitWindowTest, MissingSettingsEndTheProgram)
{
    QFile::remove(programFile(QStringLiteral("CRAVIT.INI")));
    start({});
    EXPECT_EQ(window->FormCreate(), 17002);
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("Arquivo especificado não encontrado")));
    window->close();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(QFileInfo::exists(dataFile(QStringLiteral("CRAVIT.INI"))));

    // A command-line start where no window can be seen shows no box (no one would answer
    // it): the text goes to the standard error and the start ends the same way.
    screenSeen = false;
    presenter.texts.clear();
    start({QStringLiteral("-I"), pjt(), QStringLiteral("-O"), pjw()});
    EXPECT_EQ(window->FormCreate(), 17002);
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
    EXPECT_EQ(window->ExitCode(), 1);
}

} // namespace

// LINHA7 has no .DSI and no .BSI: the conversion writes everything else (the constant its
// ladder moves, the Q and I/O sections), names the two missing files and what the project
// lacks for them, copies the ladder as it stands (nothing said of it) and ends "com
// ressalvas" as a success: without a window it closes by itself and hands the project
// back, as any successful run.
TEST_F(CravitWindowTest, MissingDescriptionFilesAreNamedAndTheRunEndsAsASuccess)
{
    for (const char *ext : {"PJT", "LAD", "LDD", "RSI", "MSI"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEL_SOURCE_DIR "/tests/fixtures/legacy-linha/LINHA7.") + QLatin1String(ext),
                                input.filePath(QStringLiteral("Antigo.") + QLatin1String(ext))));
    start({QStringLiteral("-I"), pjt(), QStringLiteral("-O"), pjw(), QStringLiteral("-W"), QStringLiteral("korvel-x")});
    ASSERT_EQ(window->FormCreate(), 0);
    ASSERT_TRUE(WaitFor([&] { return closed; }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->ExitCode(), 0);
    EXPECT_EQ(handBack.count, 1);
    EXPECT_EQ(QString::fromUtf8(handBack.payload), pjw());
    const QStringList lines = log();
    const auto lineNaming = [&](const QString &file) {
        for (const QString &l : lines)
            if (l.contains(QDir::toNativeSeparators(input.filePath(file))))
                return l;
        return QString();
    };
    EXPECT_TRUE(lineNaming(QStringLiteral("Antigo.DSI")).contains(QStringLiteral("as descrições dos operandos D")))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lineNaming(QStringLiteral("Antigo.BSI")).contains(QStringLiteral("canais de entrada e saída")));
    EXPECT_TRUE(lineNaming(QStringLiteral("Antigo.DSI")).contains(QStringLiteral("não encontrado")));
    EXPECT_TRUE(lines.filter(QStringLiteral("ligações")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("...Conversão efetuada com ressalvas: 2 ressalva(s) acima"));
    EXPECT_EQ(window->ImConnect->trafficLight(), st2Amarelo);
    EXPECT_EQ(outputFiles().size(), 7);
    const QByteArray odf = fileBytes(output.filePath(QStringLiteral("Novo.ODF")));
    for (const char *section : {"[R_OPERAND]", "[M_OPERAND]", "K0000=,,100", "[Q_OPERAND]", "[I_OPERAND]", "[S_OPERAND]"})
        EXPECT_TRUE(odf.contains(section)) << section;
    EXPECT_FALSE(odf.contains("[D_OPERAND]"));
    // The cells are LINHA7's own: no node bit, no link the legacy file does not hold.
    const QByteArray lbf = fileBytes(output.filePath(QStringLiteral("Novo.LBF")));
    const QByteArray lad = fileBytes(input.filePath(QStringLiteral("Antigo.LAD")));
    ASSERT_EQ(lad.size(), 105 + 5 * 40);
    ASSERT_GE(lbf.size(), 5 * 80);
    for (int l = 0; l < 5; ++l)
        for (int c = 0; c < 8; ++c) {
            const int column = c == 7 ? 9 : c;
            const uint8_t legacy = uint8_t(lad[105 + l * 40 + c * 5]);
            const uint8_t code = uint8_t(lbf[lbf.size() - 5 * 80 + l * 80 + column * 8]);
            const uint8_t bits = uint8_t(lbf[lbf.size() - 5 * 80 + l * 80 + column * 8 + 1]) & 0xC0;
            EXPECT_EQ(code, legacy & 0x3F) << l << "," << c;
            EXPECT_EQ(bits, legacy & 0xC0) << l << "," << c;
        }
    // The MOV's lower row (line 3, cell 1) carries the element's height with its row, as
    // the editor needs to draw it as that row (with a height of 1 it drew a second MOV
    // head over the operand M0010).
    EXPECT_EQ(uint8_t(lbf[lbf.size() - 5 * 80 + 3 * 80 + 1 * 8 + 2]), 0x11);
    EXPECT_EQ(uint8_t(lbf[lbf.size() - 5 * 80 + 2 * 80 + 1 * 8 + 2]), 0x01);
}

// LINHA9 without its .LDD, converted in the window: the log names the file and what the
// project lacks, the light is yellow and the window stays with the log.
TEST_F(CravitWindowTest, AMissingDocumentationFileIsNamedInTheWindow)
{
    for (const char *ext : {"PJT", "LAD", "RSI", "MSI", "DSI", "BSI"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEL_SOURCE_DIR "/tests/fixtures/legacy-linha/LINHA9.") + QLatin1String(ext),
                                input.filePath(QStringLiteral("Antigo.") + QLatin1String(ext))));
    start({});
    ASSERT_EQ(window->FormCreate(), 0);
    chooseFile(pjt());
    window->AcOpen->trigger();
    chooseFile(pjw());
    window->AcSelOFile->trigger();
    ASSERT_TRUE(window->AcConvert->isEnabled());
    window->AcConvert->trigger();
    const QStringList lines = log();
    const QString ldd = QDir::toNativeSeparators(input.filePath(QStringLiteral("Antigo.LDD")));
    EXPECT_EQ(lines.filter(QStringLiteral("Arquivo de documentação não convertido: ") + ldd).size(), 1)
        << lines.join(QLatin1Char('\n')).toStdString();
    // Its channel descriptions have no slot to go to on the controller with fixed modules.
    EXPECT_EQ(lines.filter(QStringLiteral("32 descrição(ões) de canais de entrada e saída não convertida(s)")).size(), 1);
    EXPECT_EQ(lines.last(), QStringLiteral("...Conversão efetuada com ressalvas: 2 ressalva(s) acima"));
    EXPECT_EQ(window->ImConnect->trafficLight(), st2Amarelo);
    EXPECT_EQ(outputFiles().size(), 7);
    EXPECT_TRUE(window->isVisible());
    shot(window.get(), QStringLiteral("cravit_missing_documentation"));
    window->close();
    EXPECT_TRUE(closed);
}

namespace {

// "Saída:" shows the output project as the run names its files: the extension in
// capitals whatever case it was chosen or given in.
TEST_F(CravitWindowTest, TheOutputIsShownAsItsFilesAreNamed)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("Antigo")));
    start({});
    ASSERT_EQ(window->FormCreate(), 0);
    chooseFile(pjt());
    window->AcOpen->trigger();
    chooseFile(output.filePath(QStringLiteral("NOVO.Pjw")));
    window->AcSelOFile->trigger();
    EXPECT_EQ(window->StOName->text(), output.filePath(QStringLiteral("NOVO.PJW")));
    window->AcConvert->trigger();
    EXPECT_EQ(outputFiles().filter(QStringLiteral("NOVO.PJW")), QStringList{QStringLiteral("NOVO.PJW")});
    EXPECT_EQ(window->StOName->text(), output.filePath(QStringLiteral("NOVO.PJW")));
}

} // namespace
