#include "korvel/online/ui/TfrControllerDump.h"

#include "comm/ControllerSession.h"
#include "comm/DeviceRecords.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "korvel/ladder/TOperandDescription.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <QTimer>
#include <QVBoxLayout>

using OperandValues::Kind;

namespace {

QPlainTextEdit *memo(QWidget *parent, const char *name)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(13);
    m->setFont(f);
    m->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #fff8dc; color: black; }"
                                    "QPlainTextEdit:disabled { color: #8a8a8a; }"));
    return m;
}

} // namespace

TfrControllerDump::TfrControllerDump(QWidget *parent, const QString &descriptionPath, const ControllerSession &session,
                                     int station)
    : QFrame(parent), m_port(session.Port()), m_station(station)
{
    setObjectName(QStringLiteral("frControllerDump"));
    pnDump = new QWidget(this);
    pnDump->setObjectName(QStringLiteral("pnDump"));
    auto *dumpBox = new QHBoxLayout(pnDump);
    dumpBox->setContentsMargins(0, 0, 0, 0);
    dumpBox->setSpacing(0);
    meDump = memo(pnDump, "meDump");
    meDump->viewport()->installEventFilter(this);
    meDump->setPlainText(QStringLiteral("\n"));
    sbDump = new QScrollBar(Qt::Vertical, pnDump);
    sbDump->setObjectName(QStringLiteral("sbDump"));
    sbDump->setPageStep(20);
    dumpBox->addWidget(meDump);
    dumpBox->addWidget(sbDump);
    meDesc = memo(this, "meDesc");
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(pnDump);
    Splitter1->addWidget(meDesc);
    Splitter1->setStretchFactor(1, 1);
    edBox = new QLineEdit(meDump);
    edBox->setObjectName(QStringLiteral("edBox"));
    edBox->setFrame(false);
    edBox->setFont(meDump->font());
    edBox->setStyleSheet(QStringLiteral("background: yellow; color: black;"));
    edBox->setMaxLength(TfrControllerDump::MaxLines + 20);
    edBox->installEventFilter(this);
    edBox->hide();

    TabControl1 = new QTabBar(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setShape(QTabBar::RoundedSouth);
    TabControl1->setExpanding(false);
    cbList = new QComboBox(this);
    cbList->setObjectName(QStringLiteral("cbList"));
    cbList->setEditable(true);
    cbList->setInsertPolicy(QComboBox::NoInsert);
    cbList->setMinimumWidth(70);
    cbList->lineEdit()->installEventFilter(this);
    CbPrec = new QComboBox(this);
    CbPrec->setObjectName(QStringLiteral("CbPrec"));
    for (int i = 0; i <= 6; ++i)
        CbPrec->addItem(i == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(i, QLatin1Char('0')));
    CbPrec->addItem(QString());
    cbHexa = new QCheckBox(LoadText(19727), this);
    cbHexa->setObjectName(QStringLiteral("cbHexa"));
    btClose = new QPushButton(QStringLiteral("Fecha"), this);
    btClose->setObjectName(QStringLiteral("btClose"));

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral("Memória inicial:"), this));
    bottom->addWidget(cbList);
    bottom->addWidget(new QLabel(QStringLiteral("Precisão:"), this));
    bottom->addWidget(CbPrec);
    bottom->addWidget(cbHexa);
    bottom->addWidget(btClose);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    v->addWidget(Splitter1, 1);
    v->addWidget(TabControl1);
    v->addLayout(bottom);

    tmScan = new QTimer(this);
    tmScan->setInterval(1000);

    // 1. Translation.
    const int rc = TranslateComponentTree(this);
    if (rc != 0)
        ShowMessageId(rc);
    // 2. Pages of the generation.
    PlcIdentStruct ident;
    if (m_port && m_port->ReadDeviceGeneration(m_station, ident) == 0 && ident.generation >= 1 && ident.generation <= 4)
        m_generation = ident.generation;
    QList<Kind> kinds {Kind::R, Kind::M};
    if (m_generation == 4)
        kinds << Kind::L;
    kinds << Kind::D;
    if (m_generation >= 2)
        kinds << Kind::X;
    const int tabText[5] = {22090, 22091, 22093, 22092, 22094};
    for (int i = 0; i < kinds.size(); ++i) {
        Page &p = m_pages[size_t(i)];
        const Kind k = kinds.at(i);
        p.kind = k;
        p.letter = OperandValues::Letter(k);
        p.size = OperandValues::ValueSize(k);
        p.hexAllowed = k != Kind::R;
        p.precision = k == Kind::D ? 3 : -1;
        TabControl1->addTab(LoadText(tabText[int(k)]));
    }
    // 3. The M page first.
    m_tab = 1;
    TabControl1->setCurrentIndex(1);
    // 4. Descriptions.
    if (!descriptionPath.isEmpty()) {
        m_desc = std::make_unique<TOperandDescription>();
        if (m_desc->Load(descriptionPath) != 0)
            m_desc.reset();
    }
    // 5. Text access.
    if (m_generation != 1 && m_port)
        m_gii = session.GIIPlcAccess();
    // 6. Panel widths.
    pnDump->setMinimumWidth(120);
    m_normalWidth = 185;
    m_textWidth = m_normalWidth + 380;

    connect(TabControl1, &QTabBar::currentChanged, this, &TfrControllerDump::TabChanged);
    connect(sbDump, &QScrollBar::valueChanged, this, [this](int v) {
        page().first = v;
        cbList->setEditText(QString::number(v));
        WriteDescriptions();
    });
    connect(cbHexa, &QCheckBox::toggled, this, [this](bool on) { page().hexOn = on; });
    connect(CbPrec, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (page().precision >= 0 && i >= 0 && i <= 6)
            page().precision = i;
    });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        HideEdit();
        (page().kind == Kind::X ? m_textWidth : m_normalWidth) = pnDump->width();
    });
    connect(btClose, &QPushButton::clicked, this, [this] {
        if (OnClose)
            OnClose();
    });
    connect(tmScan, &QTimer::timeout, this, &TfrControllerDump::tmScanTimer);
    tmScan->start();
    m_ready = true;
}

TfrControllerDump::~TfrControllerDump() = default;

bool TfrControllerDump::SelectKind(Kind kind)
{
    for (int i = 0; i < TabControl1->count(); ++i)
        if (m_pages[size_t(i)].kind == int(kind)) {
            TabControl1->setCurrentIndex(i);
            return true;
        }
    return false;
}

int TfrControllerDump::ReadOne(const Page &p, int index)
{
    if (p.kind == Kind::X)
        return index >= OperandValues::TextCount ? OperandValues::OutOfRange : 0;
    uint8_t one[4];
    return OperandValues::ReadOperands(m_port, m_station, Kind(p.kind), index, 1, one);
}

void TfrControllerDump::Probe(Page &p)
{
    const OperandValues::ProbeResult r = OperandValues::ProbeHighest([&](int i) { return ReadOne(p, i); }, 8000);
    p.highest = r.highest;
    p.probed = true;
    if (r.status != 0)
        ShowMessageId(r.status);
}

void TfrControllerDump::Layout()
{
    HideEdit();
    // The height of one line as the memo lays it out: the distance of its first two lines.
    const QTextDocument *doc = meDump->document();
    int line = QFontMetrics(meDump->font()).lineSpacing();
    if (doc->blockCount() >= 2)
        line = std::max(1, meDump->cursorRect(QTextCursor(doc->findBlockByNumber(1))).top()
                               - meDump->cursorRect(QTextCursor(doc->firstBlock())).top());
    const int usable = meDump->viewport()->height() - 2 * int(meDump->document()->documentMargin());
    m_lines = std::clamp(usable / std::max(1, line), 1, MaxLines);
    if (m_ready && isVisible())
        ShowPage();
}

void TfrControllerDump::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    Layout();
}

void TfrControllerDump::ShowPage()
{
    Page &p = page();
    if (p.kind < 0)
        return;
    m_busy = true;
    if (!p.probed)
        Probe(p);
    m_busy = false;
    cbHexa->blockSignals(true);
    cbHexa->setChecked(p.hexOn);
    cbHexa->blockSignals(false);
    cbHexa->setEnabled(p.hexAllowed);
    CbPrec->setEnabled(p.precision >= 0);
    CbPrec->setCurrentIndex(p.precision >= 0 ? p.precision : 7);
    const int n = m_lines;
    if (p.highest >= 0) {
        const int h = p.highest;
        sbDump->blockSignals(true);
        sbDump->setPageStep(std::max(1, std::min(n, h)));
        // Never past the highest index: the last page ends at it.
        sbDump->setRange(0, std::max(0, h + 1 - n));
        p.first = std::clamp(p.first, 0, sbDump->maximum());
        sbDump->setValue(p.first);
        sbDump->blockSignals(false);
        sbDump->setEnabled(true);
        cbList->setEditText(QString::number(p.first));
    } else {
        sbDump->setRange(0, 0);
        sbDump->setEnabled(false);
        cbList->setEditText(QString());
    }
    const QString empty(n - 1, QLatin1Char('\n'));
    meDump->setPlainText(empty);
    meDesc->setPlainText(empty);
    if (p.highest >= 0)
        WriteDescriptions();
    sbDump->setFocus();
}

void TfrControllerDump::WriteDescriptions()
{
    const Page &p = m_pages[size_t(m_tab)];
    if (!m_desc || p.kind < 0 || p.highest < 0)
        return;
    QStringList lines;
    for (int i = 0; i < m_lines; ++i)
        lines << m_desc->DescriptionText(OperandValues::DescriptionType(Kind(p.kind)), p.first + i);
    meDesc->setPlainText(lines.join(QLatin1Char('\n')));
}

QString TfrControllerDump::ValueLine(const Page &p, int line, bool failed) const
{
    OperandValues::TextStyle style;
    style.hex = p.hexOn;
    style.precision = std::max(0, p.precision);
    style.invalid = QStringLiteral("Valor inválido");
    style.longHex8 = false;
    QString value;
    if ((line + 1) * p.size <= p.buffer.size())
        value = OperandValues::ValueText(Kind(p.kind), reinterpret_cast<const uint8_t *>(p.buffer.constData()) + line * p.size,
                                         style);
    return (failed ? QStringLiteral("?") : QString()) + p.letter
        + QStringLiteral("%1\t").arg(p.first + line, 4, 10, QLatin1Char('0')) + value;
}

void TfrControllerDump::tmScanTimer()
{
    if (m_editing || m_busy || !isVisible())
        return;
    Page &p = page();
    if (p.kind < 0 || p.highest < 0 || !m_port)
        return;
    m_busy = true;
    QStringList lines;
    bool ok = true;
    if (p.kind == Kind::X) {
        const int count = std::min(m_lines - 1, p.highest - p.first + 1);
        if (p.buffer.size() < qsizetype(count) * p.size)
            p.buffer.append(QByteArray(count * p.size - p.buffer.size(), '\0'));
        for (int i = 0; i < count; ++i) {
            QByteArray record;
            const int st = m_gii ? m_gii->ReadTextOperand(m_station, p.first + i, OperandValues::TextRecordSize, record) : -1;
            ok = st == 0;
            if (ok)
                p.buffer.replace(i * p.size, p.size, record.leftJustified(p.size, '\0', true));
            const QByteArray shown = p.buffer.mid(i * p.size, p.size);
            lines << OperandValues::TextLine(p.first + i, shown, ok ? QLatin1Char('.') : QLatin1Char('?'));
            if (p.hexOn) {
                lines << QString();
                lines << OperandValues::TextHexRows(shown);
                break;
            }
        }
    } else {
        // Never past the highest index found.
        const int count = std::min(m_lines, p.highest - p.first + 1);
        QByteArray values(count * p.size, '\0');
        ok = OperandValues::ReadOperands(m_port, m_station, Kind(p.kind), p.first, count,
                                         reinterpret_cast<uint8_t *>(values.data()))
             == 0;
        if (ok)
            p.buffer = values;
        for (int i = 0; i < count; ++i)
            lines << ValueLine(p, i, !ok);
    }
    meDump->setEnabled(ok);
    const QString text = lines.join(QLatin1Char('\n'));
    if (meDump->toPlainText() != text)
        meDump->setPlainText(text);
    m_busy = false;
}

void TfrControllerDump::EditLine(int line)
{
    Page &p = page();
    const int shown = p.kind == Kind::X ? m_lines - 1 : m_lines;
    if (p.kind < 0 || p.highest < 0 || line < 0 || line >= shown || p.first + line > p.highest)
        return;
    QString text;
    if ((line + 1) * p.size <= p.buffer.size()) {
        const auto *v = reinterpret_cast<const uint8_t *>(p.buffer.constData()) + line * p.size;
        text = p.kind == Kind::X ? OperandValues::RecordText(p.buffer.mid(line * p.size, p.size))
                                 : OperandValues::EditText(Kind(p.kind), v, p.precision, false);
    }
    m_editLine = line;
    edBox->setText(text);
    const QRect r = meDump->cursorRect(QTextCursor(meDump->document()->findBlockByNumber(line)));
    const int left = meDump->fontMetrics().horizontalAdvance(QStringLiteral("R0000  "));
    edBox->setGeometry(left, r.top() + meDump->viewport()->y(), std::max(40, meDump->width() - left - 2), r.height() + 2);
    m_editing = true;
    edBox->show();
    edBox->setFocus();
    edBox->selectAll();
}

void TfrControllerDump::HideEdit()
{
    if (edBox)
        edBox->hide();
    m_editing = false;
}

void TfrControllerDump::EdBoxEnter()
{
    if (!m_editing)
        return;
    Page &p = page();
    const int index = p.first + m_editLine;
    const QString typed = edBox->text();
    HideEdit();
    QByteArray value;
    if (!OperandValues::Parse(Kind(p.kind), typed, value)) {
        ShowMessageId(UnspecifiedFailure);
        return;
    }
    int st = -1;
    if (m_port && p.kind == Kind::X)
        st = m_gii ? m_gii->WriteTextOperand(m_station, index, OperandValues::TextRecordSize, value) : -1;
    else
        st = OperandValues::WriteOperand(m_port, m_station, Kind(p.kind), index,
                                         reinterpret_cast<const uint8_t *>(value.constData()));
    if (st != 0)
        ShowMessageId(st);
}

void TfrControllerDump::CbListEnter()
{
    Page &p = page();
    const QString text = cbList->currentText().trimmed();
    bool ok = false;
    int v = text.toInt(&ok);
    if (!ok || v < 0 || p.highest < 0) {
        cbList->setEditText(QString::number(p.first));
        return;
    }
    v = std::min(v, p.highest);
    sbDump->setValue(v);
    cbList->setEditText(QString::number(sbDump->value()));
    if (cbList->findText(text) < 0) {
        cbList->addItem(text);
        cbList->model()->sort(0);
    }
    cbList->setEditText(QString::number(sbDump->value()));
}

void TfrControllerDump::TabChanged(int tab)
{
    HideEdit();
    if (tab < 0 || tab >= int(m_pages.size()))
        return;
    m_tab = tab;
    const bool text = page().kind == Kind::X;
    const int width = text ? m_textWidth : m_normalWidth;
    Splitter1->setSizes({width, std::max(50, Splitter1->width() - width)});
    Layout();
    if (!isVisible())
        ShowPage();
}

bool TfrControllerDump::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_ready)
        return QFrame::eventFilter(watched, event);
    if (watched == meDump->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto *me = static_cast<QMouseEvent *>(event);
        EditLine(meDump->cursorForPosition(me->position().toPoint()).blockNumber());
        return true;
    }
    if (watched == edBox) {
        if (event->type() == QEvent::KeyPress) {
            const auto *ke = static_cast<QKeyEvent *>(event);
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
                EdBoxEnter();
                return true;
            }
            if (ke->key() == Qt::Key_Escape) {
                HideEdit();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && edBox->isVisible()) {
            HideEdit();
        }
    }
    if (watched == cbList->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            CbListEnter();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
