/*
 * Lets the user pick a file of operand values and writes its records through the given port, one
 * at a time. The constructor builds the widgets and connects them; choosing a file only stores its
 * path and folder, and the file is first opened when the transfer button is pressed. That handler
 * reads the whole file, asks for confirmation and then sends record after record, stopping at the
 * first non-zero status. The path, the folder and the records last read stay in members, so the
 * caller can still query them after the dialog closes.
 */
#include "korvel/app/ui/TFmLdFileMAC.h"

#include "comm/TMplComPort.h"
#include "korvel/app/ControllerFailure.h"
#include "support/Texts.h"
#include "support/ui/CommandHold.h"
#include "support/ui/FormTranslation.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Used both as the dialog's property and as the argument of HelpRequested, so the two stay equal.
constexpr int HelpContext = 16090;
}

TFmLdFileMAC::TFmLdFileMAC(QWidget *owner, const QString &startFolder, TMplComPort *port)
    : QDialog(owner), m_folder(startFolder), m_port(port)
{
    setObjectName(QStringLiteral("FmLdFileMAC"));
    setWindowTitle(LoadText(19622));
    setProperty("helpContext", HelpContext);
    Firmw = new QGroupBox(LoadText(19623), this);
    Firmw->setObjectName(QStringLiteral("Firmw"));
    Ed_FileName = new QLineEdit(Firmw);
    Ed_FileName->setObjectName(QStringLiteral("Ed_FileName"));
    Ed_FileName->setReadOnly(true);
    Ed_FileName->setMinimumWidth(320);
    sbSel = new QToolButton(Firmw);
    sbSel->setObjectName(QStringLiteral("sbSel"));
    sbSel->setText(QStringLiteral("..."));
    BtLoadFile = new QPushButton(LoadText(19625), Firmw);
    BtLoadFile->setObjectName(QStringLiteral("BtLoadFile"));
    PBar = new QProgressBar(Firmw);
    PBar->setObjectName(QStringLiteral("PBar"));
    // The bar and the message label start hidden; BtLoadFileClick shows them only while it is
    // sending.
    PBar->hide();
    LbMsg = new QLabel(LoadText(19624), Firmw);
    LbMsg->setObjectName(QStringLiteral("LbMsg"));
    LbMsg->hide();
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(Ed_FileName, 1);
    fileRow->addWidget(sbSel);
    auto *group = new QVBoxLayout(Firmw);
    group->addLayout(fileRow);
    group->addWidget(BtLoadFile);
    group->addWidget(LbMsg);
    group->addWidget(PBar);

    BtCpOk = new QPushButton(LoadText(19627), this);
    BtCpOk->setObjectName(QStringLiteral("BtCpOk"));
    BtCpHelp = new QPushButton(LoadText(19626), this);
    BtCpHelp->setObjectName(QStringLiteral("BtCpHelp"));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(BtCpOk, QDialogButtonBox::AcceptRole);
    buttons->addButton(BtCpHelp, QDialogButtonBox::HelpRole);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Firmw);
    layout->addWidget(buttons);

    connect(sbSel, &QToolButton::clicked, this, &TFmLdFileMAC::Cbox_FileNameClick);
    connect(BtLoadFile, &QPushButton::clicked, this, [this] { BtLoadFileClick(); });
    connect(BtCpOk, &QPushButton::clicked, this, &QDialog::accept);
    // The dialog opens no help itself: whoever creates it must connect HelpRequested.
    connect(BtCpHelp, &QPushButton::clicked, this, [this] { emit HelpRequested(HelpContext); });
    // Runs last, when all the child widgets and their object names exist; a non-zero result is
    // itself the id of the message shown.
    const int rc = TranslateForm(this);
    if (rc)
        ShowMessageId(rc);
}

// The edit shows a path shortened in the middle to fit its width, so it must not be read back as a
// file name; m_file keeps the full path and the tip shows it.
void TFmLdFileMAC::SetFileName(const QString &path)
{
    m_file = path;
    m_folder = QFileInfo(path).absolutePath();
    Ed_FileName->setText(Ed_FileName->fontMetrics().elidedText(path, Qt::ElideMiddle, Ed_FileName->width()));
    Ed_FileName->setToolTip(path);
}

void TFmLdFileMAC::Cbox_FileNameClick()
{
    // "Description|pattern|..." pairs of the stored filter, as the file dialog takes them.
    const QStringList parts = LoadText(19700).split(QLatin1Char('|'));
    QStringList filters;
    // Each pair becomes one Qt filter, and a pattern already written in the description is cut at
    // its bracket first: "Values (*.MAC)|*.MAC" gives "Values (*.MAC)", not the pattern twice. A
    // last part without a partner is skipped by the i + 1 test.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i].section(QLatin1Char('('), 0, 0).trimmed() + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    QFileDialog dialog(this, LoadText(19701), m_folder);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("MAC"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SetFileName(dialog.selectedFiles().first());
}

// The checks run from cheap to costly: file chosen, port present, file readable, records found,
// user agrees. Each one that fails returns -1 before anything is sent.
int TFmLdFileMAC::BtLoadFileClick()
{
    if (m_file.isEmpty()) {
        ShowMessageId(19709);
        return -1;
    }
    if (!m_port) {
        ShowMessageId(19710);
        return -1;
    }
    const MacValueFile::ReadResult read = MacValueFile::ReadFile(m_file, QLocale().decimalPoint().at(0));
    // Stored before the status is tested, so Records() reflects the latest read even if that read
    // failed.
    m_records = read.records;
    if (read.status) {
        // A positive status comes with a ready message text; a negative one is the id of the text
        // to load.
        if (read.status > 0)
            ShowMessageString(read.message);
        else
            ShowMessageId(read.status);
        return -1;
    }
    if (m_records.isEmpty()) {
        ShowMessageId(19711);
        return -1;
    }
    if (ShowMessageId(19712) != MrYes)
        return -1;

    // Hiding the button also keeps a second transfer from being clicked while this one waits,
    // which is why it is not in the hold's list below.
    BtLoadFile->hide();
    PBar->show();
    LbMsg->setText(LoadText(19713));
    LbMsg->show();
    PBar->setRange(0, int(m_records.size()));
    PBar->setValue(0);
    int status = 0;
    int station = 0;
    {
        // Each write waits for its answer with the window thread free (the bar repaints
        // meanwhile); the window stays until the last has answered.
        CommandHold hold(this, {sbSel, BtCpOk, BtCpHelp});
        TMplComPort::AwaitScope awaited(m_port);
        for (int i = 0; i < m_records.size(); ++i) {
            const MacValueFile::Record &r = m_records[i];
            const QByteArray bytes = MacValueFile::OperandBytes(r);
            // Points into bytes, which lives only until the end of this loop pass.
            const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
            station = r.ctrlId;
            switch (r.varType) {
            case 0: status = m_port->WriteROperands(r.ctrlId, r.varNumber, false, data, r.varQuant); break;
            case 1: status = m_port->WriteMOperands(r.ctrlId, r.varNumber, false, data, r.varQuant); break;
            // Type 0 goes to the R operands, type 1 to the M operands, and every other value to
            // the D operands.
            default: status = m_port->WriteDOperands(r.ctrlId, r.varNumber, false, data, r.varQuant); break;
            }
            if (status)
                break; // the records written so far stay; nothing more is sent
            // Counts finished records: if the third of four fails, the bar has stopped at 2.
            PBar->setValue(i + 1);
        }
    }
    // Shown after the block has ended, so the hold and the await scope are already released;
    // station is that of the record that failed.
    if (status)
        ControllerFailure::Show(m_port, station, status);
    LbMsg->setText(LoadText(19714));
    LbMsg->hide();
    PBar->hide();
    BtLoadFile->show();
    if (status == 0)
        ShowMessageId(19715);
    return status;
}
