/*
 * Builds and drives two panels of digital channels, one that polls the controller on a timer and
 * one whose lights invert a channel when clicked. Both run on the shared base: the constructor
 * calls buildRows, which fills the per-slot arrays of value box, light and descriptor, and
 * RefreshView later paints the read table's entries into them. A click goes through ToggleChannel,
 * which reads, writes the inverted value, copies it into the table and refreshes. Rows must exist
 * before the window gets its size, because m_bottom comes out of building them.
 */
#include "korvel/online/ui/TFmSDig.h"

#include "comm/PortFailureText.h"
#include "comm/TMplComPort.h"
#include "korvel/app/ControllerFailure.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/TTrafficLight.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {

// Value box, light, then the operand and its descriptor.
constexpr TProfilePanel::RowForm kRow{6, 5, 30, 40, 3, 60, 200, 0};
constexpr int kWidth = 265;
// The station does not answer (%1 the station, %2 its port or channel).
constexpr int TxStationSilent = 65212;

} // namespace

// The panels' hints come from the string table; the output panel's lights always invite
// a click.
const TDigPanelBase::DigForm TDigPanelBase::kInputs{
    {"FmSDig", 45511, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint, "MS Sans Serif", ProfilePanelMsg::CloseDi,
     kDigChannels},
    600, 0, false,
    {60765, nullptr}, {58703, nullptr}, {60767, nullptr}, {60768, nullptr}, {60765, nullptr}};

const TDigPanelBase::DigForm TDigPanelBase::kOutputs{
    {"FmCDig", 45513, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint, "MS Sans Serif", ProfilePanelMsg::CloseDo,
     kDigChannels},
    0, 350, true,
    {58701, nullptr}, {58703, nullptr}, {58702, nullptr}, {58702, nullptr}, {58702, nullptr}};

// A non-zero id wins over the literal; with id 0 the text member is taken as UTF-8.
QString TDigPanelBase::textOf(const Text &t)
{
    return t.id ? LoadText(t.id) : QString::fromUtf8(t.text);
}

// The form and the block are kept by reference, so both must outlive the panel; the two forms are
// static and the blocks are members of the profile.
TDigPanelBase::TDigPanelBase(QWidget *owner, const DigForm &form, ProfileConfigStruct &profile,
                             DigPanelStruct &block, int station, TMplComPort *port)
    : TProfilePanel(owner, form.form, profile, block.Left, block.Top, station, port), m_form(form), m_block(block)
{
}

bool TDigPanelBase::buildRows()
{
    // Counted before the early return, so UsedCount() is right even for a panel that gets no rows.
    m_used = usedChannels(m_block);
    if (!openAt(m_block, m_form.defaultLeft, m_form.defaultTop))
        return false;
    int r = 0;
    addChannels(m_block, [&](int s, const DigChannelStruct &c) {
        QLabel *value = blackBox(QStringLiteral(" [?] "), Qt::AlignHCenter);
        value->setToolTip(textOf(m_form.unknown));
        // A light that takes no clicks is given slot -1 instead of its own.
        TTrafficLight *light = rowLight(m_form.clickable ? s : -1, textOf(m_form.idle), m_form.clickable);
        // The operand the channel is, before its descriptor: a contact, or a bit of an
        // integer memory word.
        const QString operand = c.Src == 1 ? QString::asprintf("R%04d", int(c.Id))
                                           : QString::asprintf("M%04d.%d", int(c.Id), int(c.Bit));
        // Src 1 with Id 12 gives "R0012"; another source with Id 12 and Bit 3 gives "M0012.3". A
        // channel without descriptor shows the operand alone.
        QLabel *desc = blackBox(c.Desc.isEmpty() ? operand : operand + QLatin1Char(' ') + c.Desc, Qt::AlignLeft);
        desc->setToolTip(operand);
        // Ends up holding the last row's result, from which the constructors place what comes
        // below and size the window.
        m_bottom = placeRow(kRow, r++, value, light, desc);
        if (m_form.clickable)
            connect(light, &TTrafficLight::clicked, this, [this, s] { ToggleChannel(s); });
        // Stored by slot, not by row: with slots 0 and 3 in use the rows are 0 and 1, but the
        // controls sit at 0 and 3 and the entries between stay null.
        m_value[size_t(s)] = value;
        m_light[size_t(s)] = light;
        m_desc[size_t(s)] = desc;
    });
    return true;
}

void TDigPanelBase::RefreshView()
{
    // A value unknown because the controller did not answer is said in words, with the
    // station and its port or channel.
    bool silent = false;
    // An entry that failed for another reason, while the port holds the station as OK, shows as
    // unknown without raising the line.
    forEachEntry([this, &silent](int, const ReadRequest &entry) {
        if (entry.Status != 0
            && (PortFailureText::isLinkFailure(entry.Status)
                || (m_port && m_port->GetStationState(m_station) != TMplComPort::StationOk)))
            silent = true;
    });
    sayLine(silent ? PortFailureText::silentStation(m_port, m_station, TxStationSilent) : QString());
    forEachEntry([this](int s, const ReadRequest &entry) {
        TTrafficLight *light = m_light[size_t(s)];
        QLabel *value = m_value[size_t(s)];
        // 1 is on, 0 is off and a negative state is unknown. The status is tested first because
        // the value of an entry that was not read means nothing.
        const int state = entry.Status == 0 ? DigitalChannelState(entry, m_block.Channels[size_t(s)].Bit) : -1;
        if (state >= 0) {
            value->setText(state == 1 ? QStringLiteral(" [1] ") : QStringLiteral(" [0] "));
            value->setToolTip(textOf(m_form.known));
            light->SetTrafficLight(state == 1 ? st1Verde : st1Vermelho);
            light->setToolTip(textOf(state == 1 ? m_form.on : m_form.off));
        } else {
            value->setText(QStringLiteral(" [?] "));
            value->setToolTip(textOf(m_form.unknown));
            light->SetTrafficLight(st1Cinza);
            light->setToolTip(textOf(m_form.unknown));
        }
    });
}

void TDigPanelBase::sayLine(const QString &text)
{
    if (text.isEmpty()) {
        if (m_line && m_line->isVisible()) {
            m_line->hide();
            setFixedSize(width(), m_heightWithoutLine);
        }
        return;
    }
    if (!m_line) {
        m_line = new QLabel(this);
        m_line->setObjectName(QStringLiteral("LbLine"));
        m_line->setWordWrap(true);
    }
    if (!m_line->isVisible())
        m_heightWithoutLine = height();
    m_line->setText(text);
    // In a window 265 wide the line gets 255. If the text wraps to a height of 26 under rows that
    // end at 200, the window becomes 230 high.
    const int width = this->width() - 10;
    const int height = m_line->heightForWidth(width);
    m_line->setGeometry(5, m_heightWithoutLine, width, height);
    m_line->show();
    setFixedSize(this->width(), m_heightWithoutLine + height + 4);
}

void TDigPanelBase::ToggleChannel(int slot)
{
    // The reads and the write wait without holding the window; the lights take no click
    // meanwhile, and a panel closed during the wait is left alone.
    QPointer<TDigPanelBase> self(this);
    holdCommands(true);
    // Read afresh so that the inversion starts from what the controller holds now, not from what
    // the lights last showed.
    const int read = awaitReadAll();
    if (!self)
        return;
    const int e = entryOf(slot);
    int rc = 0;
    // After a failed read, or for a slot without entry, nothing is written and rc stays 0, so the
    // code goes on to RefreshView, which shows unread channels as unknown.
    if (read == 0 && e >= 0) {
        ReadRequest &entry = m_table.Entry(e);
        const DigChannelStruct &c = m_block.Channels[size_t(slot)];
        const int index = entry.Index;
        if (entry.Type == ProfileOperand::M) {
            // A bit outside 0..15 names nothing in the word: nothing is written.
            if (c.Bit >= 0 && c.Bit <= 15) {
                // The write carries the whole word, so the other bits go back as just read: 5 with
                // bit 1 inverted is written as 7.
                const int16_t word = ToggleBit(entry.M, c.Bit);
                rc = awaitRequest([&](ProfileReadTable::Done done) {
                    return ProfileReadTable::WriteMAsync(m_port, m_station, index, word, std::move(done));
                });
                if (!self)
                    return;
                // The table takes the new value once the write has succeeded, which lets
                // RefreshView show it without another read.
                if (rc == 0)
                    m_table.Entry(e).M = word;
            }
        } else {
            // Any non-zero contact counts as on and goes to 0; just 0 goes to 255.
            const uint8_t byte = entry.R == 0 ? 255 : 0;
            rc = awaitRequest([&](ProfileReadTable::Done done) {
                return ProfileReadTable::WriteRAsync(m_port, m_station, index, byte, std::move(done));
            });
            if (!self)
                return;
            if (rc == 0)
                m_table.Entry(e).R = byte;
        }
    }
    holdCommands(false);
    if (rc != 0) {
        ControllerFailure::Show(m_port, m_station, rc);
        return;
    }
    RefreshView();
}

// ---- digital input panel ----

TFmSDig::TFmSDig(QWidget *owner, ProfileConfigStruct &profile, int station, TMplComPort *port)
    : TDigPanelBase(owner, kInputs, profile, profile.Di, station, port)
{
    CbEnable = new QCheckBox(LoadText(47047), this);
    CbEnable->setObjectName(QStringLiteral("CbEnable"));
    setComponentTag(CbEnable, 47047);
    CbInterval = new QComboBox(this);
    CbInterval->setObjectName(QStringLiteral("CbInterval"));
    const QString seconds = LoadText(60758);
    CbInterval->addItems({seconds.arg(2), seconds.arg(1), QStringLiteral("500 ms"), QStringLiteral("200 ms")});
    TmAquis = new QTimer(this);
    TmAquis->setObjectName(QStringLiteral("TmAquis"));
    // Runs before the rows are built and before the size hints below are taken, so the controls
    // are measured with their translated captions.
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);

    if (!buildRows()) {
        CbEnable->hide();
        CbInterval->hide();
        return;
    }
    const int ch = CbInterval->sizeHint().height();
    CbInterval->setGeometry(kWidth - 5 - 100, m_bottom + 7, 100, ch);
    CbEnable->adjustSize();
    // Centres the check box on the combo box: heights of 18 and 24 put it 3 pixels lower.
    CbEnable->move(5, m_bottom + 7 + (ch - CbEnable->height()) / 2);
    setFixedSize(kWidth, ch + m_bottom + 12);

    connect(CbEnable, &QCheckBox::clicked, this, &TFmSDig::CbEnableClick);
    // activated is emitted for a choice by the user and not for setCurrentIndex, hence the direct
    // CbIntervalClick() call below.
    connect(CbInterval, &QComboBox::activated, this, &TFmSDig::CbIntervalClick);
    connect(TmAquis, &QTimer::timeout, this, &TFmSDig::TmAquisTimer);
    CbInterval->setCurrentIndex(1);
    CbIntervalClick();
    m_creating = false;
}

void TFmSDig::CbIntervalClick()
{
    static const int periods[] = {2000, 1000, 500, 300};
    const int i = CbInterval->currentIndex();
    // Without a selection the index is -1 and the period stays. On a running timer the new
    // interval takes effect at once, and a stopped one stays stopped.
    if (i >= 0 && i < 4)
        TmAquis->setInterval(periods[i]);
}

void TFmSDig::CbEnableClick()
{
    // The first read comes one period after the box is ticked; unticking leaves the last values on
    // show.
    if (CbEnable->isChecked())
        TmAquis->start();
    else
        TmAquis->stop();
}

void TFmSDig::TmAquisTimer()
{
    acquire();
}

// ---- digital output panel ----

TFmCDig::TFmCDig(QWidget *owner, ProfileConfigStruct &profile, int station, TMplComPort *port)
    : TDigPanelBase(owner, kOutputs, profile, profile.Do, station, port)
{
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
    if (!buildRows())
        return;
    setFixedSize(kWidth, m_bottom + 2);
    // This panel has no timer, so the opening read fills the rows and later ones come from clicks.
    readAndShow();
    m_creating = false;
}
