/*
 * Lets the user check a project's terminal program and export it, with a log and a progress bar.
 * The work is done by m_export, which reports back through callbacks set in the constructor and
 * asks through another for the target file. Showing the dialog for the first time posts a check,
 * and only its success enables the process button. Each click then reads the start numbers and
 * runs the export. However the dialog ends, done() tells the main window that the open project has
 * no changes from it.
 */
#include "korvel/terminal/ui/TfmMmiExportPrg.h"

#include "korvel/project/TAppProgram.h"
#include "korvel/project/TMmiApi.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int TextProductName = 29966;

QString lang(const char *text)
{
    return SelectLanguageText(QString::fromUtf8(text));
}

// A start number as typed: a decimal number, else 0.
int startNumber(QLineEdit *edit)
{
    // Text that is not a plain decimal number counts as 0, and the value used is written back so
    // the user sees it: " 12 " becomes 12, while "abc" and "0x10" become 0.
    bool ok = false;
    int n = edit->text().trimmed().toInt(&ok, 10);
    if (!ok)
        n = 0;
    edit->setText(QString::number(n));
    return n;
}

} // namespace

TfmMmiExportPrg::TfmMmiExportPrg(QWidget *main, TAppProgram *project)
    : QDialog(main), m_main(main), m_project(project)
{
    setObjectName(QStringLiteral("fmMmiExportPrg"));
    setWindowTitle(lang("Exportar programa da IHM||Export HMI program"));
    setProperty("helpContext", 41590);
    // Without a project the interface is created over a null block.
    m_mmi = std::make_unique<TMmiApi>(project ? &project->Mmi() : nullptr);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tsInfo = new QWidget;
    tsInfo->setObjectName(QStringLiteral("tsInfo"));
    Memo1 = new QPlainTextEdit(tsInfo);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    (new QVBoxLayout(tsInfo))->addWidget(Memo1);
    PageControl1->addTab(tsInfo, QStringLiteral("Info"));

    tbAdvanced = new QWidget;
    tbAdvanced->setObjectName(QStringLiteral("tbAdvanced"));
    Label4 = new QLabel(lang("  Mémórias iniciais para alocação ||  Start operands for allocation "), tbAdvanced);
    edIniM = new QLineEdit(QStringLiteral("0"), tbAdvanced);
    edIniM->setObjectName(QStringLiteral("edIniM"));
    edIniK = new QLineEdit(QStringLiteral("0"), tbAdvanced);
    edIniK->setObjectName(QStringLiteral("edIniK"));
    edIniR = new QLineEdit(QStringLiteral("0"), tbAdvanced);
    edIniR->setObjectName(QStringLiteral("edIniR"));
    cbRealocO = new QCheckBox(lang("Realoca saidas digitais do controlador KYV550||Move the digital outputs of the KYV550 controller"),
                              tbAdvanced);
    cbRealocO->setObjectName(QStringLiteral("cbRealocO"));
    auto *form = new QFormLayout;
    form->addRow(lang("Memórias Interias||Integer memories"), edIniM);
    form->addRow(lang("Constantes Inteiras||Integer constants"), edIniK);
    form->addRow(lang("Contatos auxiliares||Auxiliary contacts"), edIniR);
    auto *advanced = new QVBoxLayout(tbAdvanced);
    advanced->addWidget(Label4);
    advanced->addLayout(form);
    advanced->addWidget(cbRealocO);
    advanced->addStretch();
    PageControl1->addTab(tbAdvanced, lang("Avançado||Advanced"));

    pBar1 = new QProgressBar(this);
    pBar1->setObjectName(QStringLiteral("pBar1"));
    pBar1->setRange(0, 100);
    pBar1->setValue(0);
    btProccess = new QPushButton(lang("&Processa||&Process"), this);
    btProccess->setObjectName(QStringLiteral("btProccess"));
    // Stays disabled until CheckProject() has found the project fit for export.
    btProccess->setEnabled(false);
    // Without this the button would take over as default when focused; now Enter keeps pressing OK
    // and cannot start an export by accident.
    btProccess->setAutoDefault(false);
    btOk = new QPushButton(LoadText(45597), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    connect(btProccess, &QPushButton::clicked, this, &TfmMmiExportPrg::btProccessClick);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pBar1, 1);
    buttons->addWidget(btProccess);
    buttons->addWidget(btOk);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    resize(660, 420);

    // Start numbers: past the non-volatile contacts and memories.
    if (project) {
        // The count itself is the first number past the range: 100 non-volatile memories numbered
        // from 0 fill 0 to 99, so allocation starts at 100. The user may change it on the advanced
        // page.
        edIniM->setText(QString::number(project->Descriptor().nvCountM));
        edIniR->setText(QString::number(project->Descriptor().nvCountR));
    }
    edIniK->setText(QStringLiteral("0"));
    PageControl1->setCurrentWidget(tsInfo);
    // Only model 3 offers moving the outputs, and there it starts ticked. For other models the box
    // is unticked and locked, so the run gets false.
    const bool ledTerminal = project && project->Mmi().modelId == 3;
    cbRealocO->setEnabled(ledTerminal);
    cbRealocO->setChecked(ledTerminal);

    m_export.SetProject(project);
    // The callbacks capture this dialog, which owns m_export, so they must not be called once it
    // is gone. They are set before the check runs, since that may already write to the log.
    m_export.SetLogSink([this](const QString &text) { Memo1->appendPlainText(text); });
    m_export.SetProgressSink([this](int value) { pBar1->setValue(value); });
    m_export.SetTargetHook([this](const QString &title, QString &path, bool &exists) { return askTarget(title, path, exists); });
}

// Defined here, where TMmiApi is a complete type, as deleting the object held by m_mmi requires.
TfmMmiExportPrg::~TfmMmiExportPrg() = default;

void TfmMmiExportPrg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The check is posted rather than called, so the window can appear before log lines arrive.
    // The flag keeps a later hide and show from checking again.
    if (m_firstShow) {
        m_firstShow = false;
        platform::postMessage(this, MsgCheck);
    }
}

bool TfmMmiExportPrg::event(QEvent *event)
{
    if (platform::MessageEvent::isMessage(event, MsgCheck)) {
        CheckProject();
        return true;
    }
    return QDialog::event(event);
}

void TfmMmiExportPrg::CheckProject()
{
    // The check returns 0 for success; any other result leaves the button disabled.
    btProccess->setEnabled(m_export.CheckProject() == 0);
}

void TfmMmiExportPrg::btProccessClick()
{
    pBar1->setValue(0);
    // The log is brought to the front because the user may have clicked from the advanced page,
    // where the messages would not be seen.
    PageControl1->setCurrentWidget(tsInfo);
    // Read at each click, so a second run takes numbers changed since the first. These must be set
    // before Run().
    m_export.StartM = startNumber(edIniM);
    m_export.StartR = startNumber(edIniR);
    m_export.StartK = startNumber(edIniK);
    m_export.RelocateOutputs = cbRealocO->isChecked();
    m_export.Run();
}

void TfmMmiExportPrg::Log(const QString &text)
{
    m_export.Log(text);
}

void TfmMmiExportPrg::LogText(int textId)
{
    m_export.LogText(textId);
}

// Returns 0 with path and exists filled in, or -1 when the user cancels, in which case both keep
// the caller's values.
int TfmMmiExportPrg::askTarget(const QString &title, QString &path, bool &exists)
{
    QFileDialog dialog(this, title, path);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets this one: "panel" becomes "panel.PJW".
    dialog.setDefaultSuffix(QStringLiteral("PJW"));
    dialog.setNameFilter(QStringLiteral("%1 1.xx (*.PJW)").arg(LoadText(TextProductName)));
    // The export asks about an existing project itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(QFileInfo(path).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return -1;
    path = dialog.selectedFiles().first();
    // Tested on the final path, suffix included, so that the export can decide whether to ask
    // about overwriting.
    exists = QFileInfo::exists(path);
    return 0;
}

// OK, Escape and the window's close button all end here, so the message goes out on every way of
// closing, even when nothing was exported.
void TfmMmiExportPrg::done(int result)
{
    // The run's objects announced changes of their copies; the open project has none.
    platform::postMessage(m_main, MsgProjectParts, AllPartsSaved, 0);
    QDialog::done(result);
}
