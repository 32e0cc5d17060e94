#include "korvel/app/ui/TfmNvRAM.h"

#include "comm/PortFailureText.h"
#include "comm/ProgramHeaderGI.h"
#include "comm/RecordsGI.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/UnconfirmedWrite.h"
#include "korvel/app/ControllerFailure.h"
#include "support/Texts.h"
#include "support/ui/CommandHold.h"
#include "support/ui/FormTranslation.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int NoLink = 19710; // "Driver de comunicação com o controlador não está operacional."
constexpr int TxDoneTitle = 62310, TxCleared = 62311, TxArea = 62312, TxNothing = 62313, TxStopped = 62314,
              TxStoppedTitle = 62315, TxNotStarted = 62316, TxClose = 19627;
// A stop on a write that went out unanswered, and what its bytes hold once read back.
constexpr int TxStoppedUnconfirmed = 65209, TxBlockCleared = 65210, TxBlockNotCleared = 65211;
}

TfmNvRAM::TfmNvRAM(QWidget *owner, const Link &link) : QDialog(owner), m_link(link)
{
    setObjectName(QStringLiteral("fmNvRAM"));
    setWindowTitle(LoadText(58716));
    setProperty("helpContext", 41350);
    LbMsg = new QLabel(this);
    LbMsg->setObjectName(QStringLiteral("LbMsg"));
    LbMsg->setWordWrap(true);
    LbMsg->setMinimumWidth(320);
    PBar = new QProgressBar(this);
    PBar->setObjectName(QStringLiteral("PBar"));
    PBar->hide();
    BtStart = new QPushButton(LoadText(46610), this);
    BtStart->setObjectName(QStringLiteral("BtStart"));
    BtCancel = new QPushButton(LoadText(45599), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(BtStart, QDialogButtonBox::ActionRole);
    buttons->addButton(BtCancel, QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LbMsg);
    layout->addWidget(PBar);
    layout->addWidget(buttons);
    connect(BtStart, &QPushButton::clicked, this, [this] { BtStartClick(); });
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateForm(this);

    // The controller's status, read the way its generation keeps it before the window
    // shows; the wait leaves the window thread free.
    const int g = link.generation;
    if (!link.port || (g == 1 && !link.plc) || (g >= 2 && !link.gii) || g < 1 || g > 4) {
        m_openStatus = NoLink;
    } else if (g == 1) {
        TMplComPort::AwaitScope awaited(link.port);
        StatusGI status;
        m_openStatus = link.plc->ReadStatus(link.station, status);
        m_hasProgram = m_openStatus == 0 && TPlcAccess::HasProgram(status);
    } else {
        TMplComPort::AwaitScope awaited(link.port);
        QByteArray status;
        m_openStatus = link.gii->ReadStatus(LaterFamily(g), link.station, status, TGIIPlcAccess::RefreshDirectory);
        m_hasProgram = m_openStatus == 0 && TGIIPlcAccess::HasProgram(status);
    }
    if (m_openStatus) {
        BtStart->setEnabled(false);
        LbMsg->setText(ControllerFailure::Text(m_link.port, m_link.station, m_openStatus));
        ControllerFailure::Show(m_link.port, m_link.station, m_openStatus);
    } else {
        LbMsg->setText(LoadText(m_hasProgram ? 40590 : 40591));
    }
}

int TfmNvRAM::computeAreas()
{
    m_areas.clear();
    const int g = m_link.generation;
    const int station = m_link.station;
    if (g == 1) {
        ProgramInfoGI info;
        int rc = m_link.plc->ReadProgramInfo(station, info);
        if (rc)
            return rc;
        if (m_hasProgram) {
            ProgramHeaderGI header;
            if ((rc = m_link.plc->ReadProgramHeader(station, header)) != 0)
                return rc;
            m_areas = NvramClearPlan::AreasGI(info.nvStart, info.nvSize, header.nvCounts.data());
        } else {
            m_areas = NvramClearPlan::AreasGI(info.nvStart, info.nvSize, nullptr);
        }
        return 0;
    }
    // The base addresses of the areas always come from the device description base; the
    // program base gives the application's part of them.
    QByteArray spec, program;
    const bool third = g == 4;
    int rc = m_link.gii->ReadSpecBase(LaterFamily(g), station, spec, TGIIPlcAccess::RefreshDirectory);
    if (rc)
        return rc;
    if (m_hasProgram) {
        rc = m_link.gii->ReadProgramBase(LaterFamily(g), station, program, TGIIPlcAccess::PreviousDirectory);
        if (rc)
            return rc;
    }
    m_areas = third ? NvramClearPlan::AreasGIII(spec, m_hasProgram ? &program : nullptr)
                    : NvramClearPlan::AreasGII(spec, m_hasProgram ? &program : nullptr);
    return m_areas.isEmpty() ? 19101 : 0;
}

int TfmNvRAM::clear()
{
    m_cleared = 0;
    m_failed = {};
    m_started = false;
    int rc = computeAreas();
    if (rc)
        return rc;
    m_started = true;
    if (m_link.generation >= 2)
        setWindowTitle(LoadText(60870));
    const int total = NvramClearPlan::TotalBytes(m_areas);
    LbMsg->hide();
    PBar->setRange(0, std::max(1, total));
    PBar->setValue(0);
    PBar->show();
    static const QByteArray zeros(NvramClearPlan::BlockSize, '\0');
    int done = 0;
    for (const NvramClearPlan::Span &block : NvramClearPlan::Blocks(m_areas)) {
        done += block.length;
        PBar->setValue(done);
        rc = m_link.port->WriteMemory(m_link.station, uint16_t(block.address), false, block.length,
                                      reinterpret_cast<const uint8_t *>(zeros.constData()));
        if (rc) {
            m_failed = block;
            return rc; // the areas after it stay as they were
        }
        m_cleared += block.length;
    }
    return 0;
}

void TfmNvRAM::sayDone(int rc)
{
    const int total = NvramClearPlan::TotalBytes(m_areas);
    QString said;
    if (rc && !m_started) {
        // After the colon, as a clause ending its sentence.
        said = LoadText(TxNotStarted).arg(PortFailureText::causeOnPortEnded(m_link.port, rc, m_link.station));
    } else if (rc && UnconfirmedWrite::MayStillApply(rc)) {
        // The write it stopped on went out: the controller may still carry it out.
        const uint16_t from = uint16_t(m_failed.address);
        const uint16_t to = uint16_t(m_failed.address + std::max(m_failed.length, 1) - 1);
        said = LoadText(TxStoppedUnconfirmed)
                   .arg(QString::asprintf("%04X", unsigned(from)), QString::asprintf("%04X", unsigned(to)),
                        PortFailureText::causeOnPort(m_link.port, rc, m_link.station))
                   .arg(m_cleared)
                   .arg(total)
                   .arg(m_failed.length);
    } else if (rc) {
        said = LoadText(TxStopped)
                   .arg(QString::asprintf("%04X", unsigned(m_failed.address)),
                        PortFailureText::causeOnPort(m_link.port, rc, m_link.station))
                   .arg(m_cleared)
                   .arg(total);
    } else if (total == 0) {
        said = LoadText(TxNothing);
    } else {
        // Each area cleared, by its operand letter (the first generation has one NVRAM area).
        static const char *const names[] = {"R", "M", "D", "L"};
        QStringList parts;
        for (qsizetype a = 0; a < m_areas.size(); ++a) {
            const NvramClearPlan::Span &area = m_areas.at(a);
            if (area.length == 0)
                continue;
            const QString name = m_link.generation == 1 ? QStringLiteral("NVRAM") : QString::fromLatin1(names[a % 4]);
            parts << LoadText(TxArea).arg(name).arg(area.length).arg(QString::asprintf("%04X", unsigned(area.address)));
        }
        said = LoadText(TxCleared).arg(total).arg(parts.join(QStringLiteral("; ")));
    }
    setWindowTitle(LoadText(rc ? TxStoppedTitle : TxDoneTitle));
    LbMsg->setText(said);
    LbMsg->show();
    // A clearing that wrote nothing has no bar to show.
    PBar->setVisible(m_started && total > 0);
    // The window grows to the whole text.
    layout()->activate();
    adjustSize();
}

int TfmNvRAM::BtStartClick()
{
    BtStart->setEnabled(false);
    int rc = 0;
    {
        // Each request waits for its answer with the window thread free (the window
        // repaints its bar meanwhile); the window stays until the last has answered.
        CommandHold hold(this, {BtCancel});
        TMplComPort::AwaitScope awaited(m_link.port);
        rc = clear();
    }
    sayDone(rc);
    if (rc && m_started && UnconfirmedWrite::MayStillApply(rc)) {
        // Said as the window says it, and the write in doubt read back once the
        // controller answers: the window then says what its bytes hold.
        const QString said = LbMsg->text();
        QPointer<TfmNvRAM> self(this);
        ShowMessageBox(said, MkErw, MbFlags::DefButton1);
        if (!self)
            return rc;
        watchUnconfirmed();
    } else if (rc) {
        ControllerFailure::Show(m_link.port, m_link.station, rc);
    }
    // The window is closed by the user: the one button left is its close.
    BtCancel->setText(LoadText(TxClose));
    BtCancel->setDefault(true);
    BtCancel->setFocus();
    return rc;
}

void TfmNvRAM::watchUnconfirmed()
{
    const NvramClearPlan::Span block = m_failed;
    if (block.length <= 0)
        return;
    const uint16_t from = uint16_t(block.address);
    const QString what = QString::asprintf("%04Xh-%04Xh", unsigned(from), unsigned(uint16_t(from + block.length - 1)));
    TMplComPort *port = m_link.port;
    const int station = m_link.station;
    UnconfirmedWrite *watch = UnconfirmedWrite::Watch(
        this, port, station, what,
        [port, station, from, block](TMplComPort::AsyncDone done) {
            return port->ReadMemoryAsync(station, from, block.length, std::move(done));
        },
        [](const QByteArray &reply) {
            if (!reply.isEmpty() && reply.count('\0') == reply.size())
                return LoadText(TxBlockCleared).arg(reply.size());
            return LoadText(TxBlockNotCleared).arg(QString::fromLatin1(reply.toHex(' ').toUpper()));
        });
    if (!watch)
        return;
    QPointer<TfmNvRAM> self(this);
    connect(watch, &UnconfirmedWrite::answered, this, [self](const QString &text) {
        if (!self)
            return;
        self->LbMsg->setText(self->LbMsg->text() + QLatin1Char('\n') + text);
        self->layout()->activate();
        self->adjustSize();
    });
}
