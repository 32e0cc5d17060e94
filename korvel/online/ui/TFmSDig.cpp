#include "korvel/online/ui/TFmSDig.h"

#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/TTrafficLight.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QTimer>

namespace {

QLabel *blackBox(QWidget *parent, const QString &text, Qt::Alignment align)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, QColor(0, 255, 0));
    l->setPalette(pal);
    return l;
}

} // namespace

TDigPanelBase::TDigPanelBase(QWidget *owner, const char *name, int tag, int closeMessage, ProfileConfigStruct &profile,
                             DigPanelStruct &block, int station, TMplComPort *port)
    : TProfilePanel(owner, {name, tag, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint, "MS Sans Serif", closeMessage},
                    profile, block.Left, block.Top, station, port)
    , m_block(block)
{
    m_entry.fill(-1);
}

bool TDigPanelBase::buildRows(int defaultLeft, int defaultTop, bool clickable)
{
    const int count = std::clamp(m_block.Count, 0, kDigChannels);
    for (int s = 0; s < count; ++s)
        m_used += m_block.Channels[size_t(s)].Src != 0;
    if (m_block.Left <= 0)
        m_block.Left = defaultLeft;
    if (m_block.Top <= 0)
        m_block.Top = defaultTop;
    move(m_block.Left, m_block.Top);
    if (m_used == 0) {
        platform::postMessage(parentWidget(), m_closeMessage);
        return false;
    }
    const int height = fontMetrics().height() + 6;
    int r = 0;
    for (int s = 0; s < count; ++s) {
        const DigChannelStruct &c = m_block.Channels[size_t(s)];
        if (c.Src == 0)
            continue;
        const int top = (height + 2) * r + 5;
        QLabel *value = blackBox(this, QStringLiteral(" [?] "), Qt::AlignHCenter);
        value->setGeometry(5, top, 30, height);
        auto *light = new TTrafficLight(this);
        light->SetTrafficLight(st1Cinza);
        light->move(40, top + 3);
        // The operand the channel is, before its descriptor: a contact, or a bit of an
        // integer memory word.
        const QString operand = c.Src == 1 ? QString::asprintf("R%04d", int(c.Id))
                                           : QString::asprintf("M%04d.%d", int(c.Id), int(c.Bit));
        QLabel *desc = blackBox(this, c.Desc.isEmpty() ? operand : operand + QLatin1Char(' ') + c.Desc, Qt::AlignLeft);
        desc->setToolTip(operand);
        desc->setGeometry(60, top, 200, height);
        if (clickable) {
            light->setCursor(Qt::PointingHandCursor);
            connect(light, &TTrafficLight::clicked, this, [this, s] {
                if (auto *cdig = qobject_cast<TFmCDig *>(this))
                    cdig->ToggleChannel(s);
            });
        }
        m_value[size_t(s)] = value;
        m_light[size_t(s)] = light;
        m_desc[size_t(s)] = desc;
        m_bottom = top + height;
        ++r;
        m_entry[size_t(s)] = m_table.Add(c.Src - 1, c.Id);
    }
    return true;
}

int TDigPanelBase::entryOf(int slot) const
{
    return slot >= 0 && slot < kDigChannels ? m_entry[size_t(slot)] : -1;
}

void TDigPanelBase::forEachChannel(const std::function<void(TTrafficLight *, QLabel *, int)> &show)
{
    for (int s = 0; s < kDigChannels; ++s) {
        const int e = entryOf(s);
        if (e < 0 || !m_light[size_t(s)])
            continue;
        const ReadRequest &entry = m_table.Entry(e);
        show(m_light[size_t(s)], m_value[size_t(s)],
             entry.Status == 0 ? DigitalChannelState(entry, m_block.Channels[size_t(s)].Bit) : -1);
    }
}

int TDigPanelBase::ReadAll()
{
    return m_table.ReadAll(m_port, m_station);
}

// ---- digital input panel ----

TFmSDig::TFmSDig(QWidget *owner, ProfileConfigStruct &profile, int station, TMplComPort *port)
    : TDigPanelBase(owner, "FmSDig", 45511, ProfilePanelMsg::CloseDi, profile, profile.Di, station, port)
{
    CbEnable = new QCheckBox(QStringLiteral("Habilita aquisição"), this);
    CbEnable->setObjectName(QStringLiteral("CbEnable"));
    setComponentTag(CbEnable, 47047);
    CbInterval = new QComboBox(this);
    CbInterval->setObjectName(QStringLiteral("CbInterval"));
    CbInterval->addItems({QStringLiteral("2 seg"), QStringLiteral("1 seg"), QStringLiteral("500 ms"),
                          QStringLiteral("200 ms")});
    TmAquis = new QTimer(this);
    TmAquis->setObjectName(QStringLiteral("TmAquis"));
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);

    if (!buildRows(600, 0, false)) {
        CbEnable->hide();
        CbInterval->hide();
        m_creating = false;
        return;
    }
    for (int s = 0; s < kDigChannels; ++s) {
        if (!m_value[size_t(s)])
            continue;
        m_value[size_t(s)]->setToolTip(QStringLiteral("Estado Não Definido"));
        m_light[size_t(s)]->setToolTip(QStringLiteral("Estado Não Definido"));
        m_light[size_t(s)]->setProperty("tag", -1);
    }
    const int b = m_bottom;
    const int ch = CbInterval->sizeHint().height();
    CbInterval->setGeometry(265 - 5 - 100, b + 7, 100, ch);
    CbEnable->adjustSize();
    CbEnable->move(5, b + 7 + (ch - CbEnable->height()) / 2);
    setFixedSize(265, ch + b + 12);

    connect(CbEnable, &QCheckBox::clicked, this, &TFmSDig::CbEnableClick);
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
    if (i >= 0 && i < 4)
        TmAquis->setInterval(periods[i]);
}

void TFmSDig::CbEnableClick()
{
    if (CbEnable->isChecked())
        TmAquis->start();
    else
        TmAquis->stop();
}

void TFmSDig::TmAquisTimer()
{
    if (m_busy)
        return;
    m_busy = true;
    ReadAll();
    m_busy = false;
    RefreshView();
}

void TFmSDig::RefreshView()
{
    forEachChannel([](TTrafficLight *light, QLabel *value, int state) {
        if (state >= 0) {
            if (light->trafficLight() != state) {
                value->setText(state == 1 ? QStringLiteral(" [1] ") : QStringLiteral(" [0] "));
                value->setToolTip(QStringLiteral("[0]:Desligado, [1]:Ligado"));
                light->SetTrafficLight(state == 1 ? st1Verde : st1Vermelho);
                light->setToolTip(state == 1 ? QStringLiteral("Ligado") : QStringLiteral("Desligado"));
            }
        } else if (light->trafficLight() != st1Cinza) {
            value->setText(QStringLiteral(" [?] "));
            value->setToolTip(QStringLiteral("Estado Não Definido"));
            light->SetTrafficLight(st1Cinza);
            light->setToolTip(QStringLiteral("Estado Não Definido"));
        }
    });
}

// ---- digital output panel ----

TFmCDig::TFmCDig(QWidget *owner, ProfileConfigStruct &profile, int station, TMplComPort *port)
    : TDigPanelBase(owner, "FmCDig", 45513, ProfilePanelMsg::CloseDo, profile, profile.Do, station, port)
{
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
    if (!buildRows(0, 350, true)) {
        m_creating = false;
        return;
    }
    for (int s = 0; s < kDigChannels; ++s) {
        if (!m_value[size_t(s)])
            continue;
        m_value[size_t(s)]->setToolTip(LoadText(58701));
        m_light[size_t(s)]->setProperty("tag", s);
        m_light[size_t(s)]->setToolTip(LoadText(58702));
    }
    setFixedSize(265, m_bottom + 2);
    ReadAll();
    RefreshView();
    m_creating = false;
}

void TFmCDig::RefreshView()
{
    forEachChannel([](TTrafficLight *light, QLabel *value, int state) {
        if (state >= 0) {
            value->setText(state == 1 ? QStringLiteral(" [1] ") : QStringLiteral(" [0] "));
            value->setToolTip(LoadText(58703));
            light->SetTrafficLight(state == 1 ? st1Verde : st1Vermelho);
            light->setToolTip(LoadText(58702));
        } else {
            value->setText(QStringLiteral(" [?] "));
            value->setToolTip(LoadText(58701));
            light->SetTrafficLight(st1Cinza);
            light->setToolTip(LoadText(58701));
        }
    });
}

void TFmCDig::ToggleChannel(int slot)
{
    const int read = ReadAll();
    const int e = entryOf(slot);
    if (read == 0 && e >= 0) {
        ReadRequest &entry = m_table.Entry(e);
        const DigChannelStruct &c = m_block.Channels[size_t(slot)];
        int rc = 0;
        if (entry.Type == ProfileOperand::M) {
            // A bit outside 0..15 names nothing in the word: nothing is written.
            if (c.Bit >= 0 && c.Bit <= 15) {
                const int16_t word = ToggleBit(entry.M, c.Bit);
                rc = ProfileReadTable::WriteM(m_port, m_station, entry.Index, word);
                if (rc == 0)
                    entry.M = word;
            }
        } else {
            const uint8_t byte = entry.R == 0 ? 255 : 0;
            rc = ProfileReadTable::WriteR(m_port, m_station, entry.Index, byte);
            if (rc == 0)
                entry.R = byte;
        }
        if (rc != 0) {
            ShowMessageId(rc);
            return;
        }
    }
    RefreshView();
}
