#include "korvel/online/ui/TFmCAna.h"

#include "korvel/online/ui/TFmSDig.h"
#include "platform/MessageEvent.h"
#include "support/NumberText.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/TTrafficLight.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

#include <cmath>

TFmCAna::TFmCAna(QWidget *owner, ProfileConfigStruct &profile, int station, TMplComPort *port)
    : TProfilePanel(owner,
                    {"FmCAna", 45514, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint, "Arial", ProfilePanelMsg::CloseAo},
                    profile, profile.Ao.Left, profile.Ao.Top, station, port)
    , m_block(profile.Ao)
{
    m_entry.fill(-1);
    SigTimer = new QTimer(this);
    SigTimer->setObjectName(QStringLiteral("SigTimer"));
    SigTimer->setInterval(1000);
    connect(SigTimer, &QTimer::timeout, this, &TFmCAna::SigTimerTimer);
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);

    const int count = std::clamp(m_block.Count, 0, kAnaChannels);
    const int used = usedChannels(m_block, count);
    if (m_block.Left <= 0)
        m_block.Left = 270;
    if (m_block.Top <= 0)
        m_block.Top = 350;
    move(m_block.Left, m_block.Top);
    if (closeWhenEmpty(used))
        return;

    const int eh = fontMetrics().height() + 8;
    int r = 0, bottom = 0;
    for (int s = 0; s < count; ++s) {
        const AnaOutChannelStruct &c = m_block.Channels[size_t(s)];
        if (c.Src == 0)
            continue;
        const QString h = QString::asprintf("[%.0f..%.0f]", c.UeMin, c.UeMax);
        auto *edit = new QLineEdit(this);
        edit->setGeometry(29, (eh + 2) * r + 5, 60, eh);
        edit->setProperty("tag", s);
        edit->setToolTip(h);
        auto *light = new TTrafficLight(this);
        light->SetTrafficLight(st1Cinza);
        light->move(7, (eh + 2) * r + 10);
        light->setProperty("tag", s);
        light->setToolTip(QStringLiteral("Click para transferir o valor para o canal"));
        light->setCursor(Qt::PointingHandCursor);
        auto *desc = new QLabel(c.Unit.isEmpty() ? QStringLiteral(" ") + c.Desc
                                                 : QStringLiteral("[%1] ").arg(c.Unit) + c.Desc,
                                this);
        desc->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        desc->setGeometry(96, (eh + 2) * r + 7, 170, eh - 4);
        desc->setProperty("tag", s);
        desc->setAutoFillBackground(true);
        QPalette pal = desc->palette();
        pal.setColor(QPalette::Window, Qt::black);
        pal.setColor(QPalette::WindowText, QColor(0, 255, 0));
        desc->setPalette(pal);
        desc->setToolTip(h);
        m_edit[size_t(s)] = edit;
        m_light[size_t(s)] = light;
        m_desc[size_t(s)] = desc;
        setEditColours(s, false);
        QPalette ep = edit->palette();
        ep.setColor(QPalette::Base, QColor(0xc0, 0xc0, 0xc0));
        edit->setPalette(ep);
        connect(edit, &QLineEdit::textChanged, this, [this, s] { EditChanged(s); });
        connect(light, &TTrafficLight::clicked, this, [this, s] { TransferChannel(s); });
        bottom = edit->geometry().bottom() + 1;
        m_entry[size_t(s)] = m_table.Add(c.Src, c.Id);
        ++r;
    }
    setFixedSize(273, bottom + 2);
    m_comma = QLocale().decimalPoint() == QStringLiteral(",");
    ReadAll();
    RefreshView();
    m_creating = false;
}

void TFmCAna::setEditColours(int slot, bool pending)
{
    QLineEdit *edit = m_edit[size_t(slot)];
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, pending ? QColor(255, 0, 0) : QColor(0, 0, 0));
    pal.setColor(QPalette::Text, pending ? QColor(255, 255, 255) : QColor(0, 255, 0));
    edit->setPalette(pal);
}

int TFmCAna::ReadAll()
{
    return m_table.ReadAll(m_port, m_station);
}

void TFmCAna::RefreshView()
{
    for (int s = 0; s < kAnaChannels; ++s) {
        const int e = m_entry[size_t(s)];
        if (e < 0 || !m_edit[size_t(s)])
            continue;
        const ReadRequest &entry = m_table.Entry(e);
        const AnaOutChannelStruct &c = m_block.Channels[size_t(s)];
        if (entry.Status != 0) {
            m_light[size_t(s)]->SetTrafficLight(st1Cinza);
        } else {
            const float raw = entry.Type == ProfileOperand::D ? entry.D : float(entry.M);
            const float value = ProfileScale(raw, float(c.IrMin), float(c.IrMax), float(c.UeMin), float(c.UeMax));
            QString text = QString::asprintf(entry.Type == ProfileOperand::D ? "%.2f" : "%.0f", double(value));
            if (m_comma) {
                const int dot = text.indexOf(QLatin1Char('.'));
                if (dot >= 0)
                    text[dot] = QLatin1Char(',');
            }
            m_edit[size_t(s)]->setText(text);
            m_light[size_t(s)]->SetTrafficLight(st1Verde);
        }
        setEditColours(s, false);
    }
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
    const ReadRequest &entry = m_table.Entry(m_entry[size_t(slot)]);
    int rc = 0;
    if (entry.Type == ProfileOperand::D) {
        rc = ProfileReadTable::WriteD(m_port, m_station, entry.Index, raw);
    } else {
        // An M word holds -32768..32767; a value outside is refused, not cut.
        const float whole = std::trunc(raw);
        if (!(whole >= -32768.0f && whole <= 32767.0f)) {
            ShowMessageId(ProfileOperand::InvalidId);
            return;
        }
        rc = ProfileReadTable::WriteM(m_port, m_station, entry.Index, int16_t(whole));
    }
    if (rc != 0) {
        m_light[size_t(slot)]->SetTrafficLight(st1Cinza);
        ShowMessageId(rc);
        return;
    }
    m_light[size_t(slot)]->SetTrafficLight(st1Vermelho);
    SigTimer->start();
}

void TFmCAna::SigTimerTimer()
{
    ReadAll();
    RefreshView();
    SigTimer->stop();
}

