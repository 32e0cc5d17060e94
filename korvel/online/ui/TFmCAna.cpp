/*
 * Shows analog output channels as rows of a light, an edit field and a description, and sends
 * typed values to the controller. A read fills the fields through RefreshView, typing marks a row
 * as pending, and a click on its light parses, scales and writes the value. After a write SigTimer
 * reads the rows back once. The field's colours double as its state: EditChanged looks at the text
 * colour to tell a pending row from a shown one.
 */
#include "korvel/online/ui/TFmCAna.h"

#include "korvel/app/ControllerFailure.h"
#include "support/NumberText.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/TTrafficLight.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

// Light, typed value, then descriptor with its unit.
constexpr TProfilePanel::RowForm kRow{8, 29, 60, 7, 5, 96, 170, 2};

} // namespace

TFmCAna::TFmCAna(QWidget *owner, ProfileConfigStruct &profile, int station, TMplComPort *port)
    : TProfilePanel(owner,
                    {"FmCAna", 45514, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint, "Arial", ProfilePanelMsg::CloseAo,
                     kAnaChannels},
                    profile, profile.Ao.Left, profile.Ao.Top, station, port)
    , m_block(profile.Ao)
{
    SigTimer = new QTimer(this);
    SigTimer->setObjectName(QStringLiteral("SigTimer"));
    SigTimer->setInterval(1000);
    connect(SigTimer, &QTimer::timeout, this, &TFmCAna::SigTimerTimer);
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);

    // When the window does not open no rows are built, so the slot arrays keep their null
    // pointers, which EditChanged and TransferChannel check for.
    if (!openAt(m_block, 270, 350))
        return;

    int r = 0, bottom = 0;
    // The slot s indexes the profile's channels and the three arrays, while r counts the rows
    // placed, so the two differ once a channel is skipped.
    addChannels(m_block, [&](int s, const AnaOutChannelStruct &c) {
        const QString range = QString::asprintf("[%.0f..%.0f]", c.UeMin, c.UeMax);
        auto *edit = new QLineEdit(this);
        edit->setProperty("tag", s);
        edit->setToolTip(range);
        TTrafficLight *light = rowLight(s, LoadText(60769), true);
        QLabel *desc = blackBox(c.Unit.isEmpty() ? QStringLiteral(" ") + c.Desc
                                                 : QStringLiteral("[%1] ").arg(c.Unit) + c.Desc,
                                Qt::AlignLeft);
        desc->setProperty("tag", s);
        desc->setToolTip(range);
        bottom = placeRow(kRow, r++, edit, light, desc);
        m_edit[size_t(s)] = edit;
        m_light[size_t(s)] = light;
        m_desc[size_t(s)] = desc;
        // Grey until the first read shows the value.
        setEditColours(s, false);
        // Replaces only the black base; the text colour stays green, so EditChanged still takes
        // the first typed character as a change.
        QPalette ep = edit->palette();
        ep.setColor(QPalette::Base, QColor(0xc0, 0xc0, 0xc0));
        edit->setPalette(ep);
        connect(edit, &QLineEdit::textChanged, this, [this, s] { EditChanged(s); });
        connect(light, &TTrafficLight::clicked, this, [this, s] { TransferChannel(s); });
    });
    setFixedSize(273, bottom + 2);
    // Must be known before readAndShow, because RefreshView uses it to write the decimal sign.
    m_comma = QLocale().decimalPoint() == QStringLiteral(",");
    readAndShow();
    m_creating = false;
}

// White on red marks a typed value not yet sent, green on black a value read. EditChanged compares
// with this exact white, so the two must change together.
void TFmCAna::setEditColours(int slot, bool pending)
{
    QLineEdit *edit = m_edit[size_t(slot)];
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, pending ? QColor(255, 0, 0) : QColor(0, 0, 0));
    pal.setColor(QPalette::Text, pending ? QColor(255, 255, 255) : QColor(0, 255, 0));
    edit->setPalette(pal);
}

void TFmCAna::RefreshView()
{
    forEachEntry([this](int s, const ReadRequest &entry) {
        if (entry.Status != 0) {
            m_light[size_t(s)]->SetTrafficLight(st1Cinza);
        } else {
            const float value = presentedValue(entry, m_block.Channels[size_t(s)]);
            // A D operand keeps two decimals and the others none: 12.7 shows as 12.70 or as 13.
            QString text = QString::asprintf(entry.Type == ProfileOperand::D ? "%.2f" : "%.0f", double(value));
            if (m_comma) {
                const int dot = text.indexOf(QLatin1Char('.'));
                if (dot >= 0)
                    text[dot] = QLatin1Char(',');
            }
            // Setting a different text fires textChanged, and EditChanged then turns the row red
            // and its light grey. The green light and the colours must therefore be set after the
            // text.
            m_edit[size_t(s)]->setText(text);
            m_light[size_t(s)]->SetTrafficLight(st1Verde);
        }
        setEditColours(s, false);
    });
}

void TFmCAna::EditChanged(int slot)
{
    QLineEdit *edit = m_edit[size_t(slot)];
    if (!edit || edit->palette().color(QPalette::Text) == QColor(255, 255, 255))
        return;
    setEditColours(slot, true);
    m_light[size_t(slot)]->SetTrafficLight(st1Cinza);
}

void TFmCAna::TransferChannel(int slot)
{
    if (slot < 0 || slot >= kAnaChannels || !m_edit[size_t(slot)])
        return;
    const AnaOutChannelStruct &c = m_block.Channels[size_t(slot)];
    if (c.Src == 0)
        return;
    QString text = m_edit[size_t(slot)]->text();
    float x = 0;
    try {
        x = ParseFloatText(text);
    } catch (const EConvertError &) {
        // A text that is no number writes nothing.
        ShowMessageId(ProfileOperand::InvalidId);
        return;
    }
    const float raw = ProfileScale(x, float(c.UeMin), float(c.UeMax), float(c.IrMin), float(c.IrMax));
    const ReadRequest &entry = m_table.Entry(entryOf(slot));
    // Copied out of the table entry because the write function captures it by value.
    const int index = entry.Index;
    std::function<int(ProfileReadTable::Done)> write;
    if (entry.Type == ProfileOperand::D) {
        write = [this, index, raw](ProfileReadTable::Done done) {
            return ProfileReadTable::WriteDAsync(m_port, m_station, index, raw, std::move(done));
        };
    } else {
        // An M word holds -32768..32767; a value outside is refused, not cut.
        const float whole = std::trunc(raw);
        // The fraction is dropped first, so 32767.9 is sent as 32767 and 32768 is refused. The
        // negated test also refuses NaN, for which both comparisons are false.
        if (!(whole >= -32768.0f && whole <= 32767.0f)) {
            ShowMessageId(ProfileOperand::InvalidId);
            return;
        }
        write = [this, index, whole](ProfileReadTable::Done done) {
            return ProfileReadTable::WriteMAsync(m_port, m_station, index, int16_t(whole), std::move(done));
        };
    }
    // The write waits without holding the window; the rows take no input meanwhile, and a
    // panel closed during the wait is left alone.
    QPointer<TFmCAna> self(this);
    holdCommands(true);
    const int rc = awaitRequest(write);
    if (!self)
        return;
    holdCommands(false);
    if (rc != 0) {
        // The field keeps its typed text and pending colours, so another click on the light tries
        // the same value again.
        m_light[size_t(slot)]->SetTrafficLight(st1Cinza);
        ControllerFailure::Show(m_port, m_station, rc);
        return;
    }
    // Red stands until the read-back. Starting a running timer begins its second anew, so writes
    // in quick succession share one read.
    m_light[size_t(slot)]->SetTrafficLight(st1Vermelho);
    SigTimer->start();
}

void TFmCAna::SigTimerTimer()
{
    // The timer repeats by nature; stopping it here makes one read-back for a transfer.
    readAndShow();
    SigTimer->stop();
}
