/*
 * Lets the user choose ranges of controller operands and writes one reading of them to a log file.
 * The constructor builds three operand rows, or four for the log window, and SetHighest() later
 * limits them to what the controller offers. BbGenLogVarClick() checks the ranges, disables the
 * frame and calls Generate(), which awaits the reads one type after another and writes the file
 * only when they have all succeeded. Events can run during the wait and the frame may be
 * destroyed, so both methods hold a QPointer and test it before touching members again.
 */
#include "korvel/online/ui/TfrVariableLog.h"

#include "comm/TMplComPort.h"
#include "korvel/app/ControllerFailure.h"
#include "support/Texts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using OperandValues::Kind;

namespace {

// The order matches the index of the control arrays; the letters end up in the object names, and
// index 3 is used only by the log window.
const char *const kNames[4] = {"R", "M", "D", "L"};

} // namespace

// Turns text and pattern pairs into a Qt name filter. For example "Log (*.csv)|*.csv|All|*.*"
// becomes "Log (*.csv);;All (*)".
QString TfrVariableLog::DialogFilter(const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('|'));
    QStringList filters;
    // Steps by pairs; a last text without a pattern is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts.at(i);
        const qsizetype paren = text.lastIndexOf(QLatin1Char('('));
        // Cuts a pattern already written in the text, since the pattern is appended again below. A
        // text that starts with its only parenthesis is kept whole, as cutting it would leave
        // nothing.
        if (paren > 0)
            text = text.left(paren).trimmed();
        QString pattern = parts.at(i + 1);
        // In Qt "*.*" matches only names that contain a dot, while "*" also matches names without
        // an extension.
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
        filters << QStringLiteral("%1 (%2)").arg(text, pattern);
    }
    return filters.join(QStringLiteral(";;"));
}

TfrVariableLog::TfrVariableLog(QWidget *parent, VariableLog::Form form, TMplComPort *port, int station)
    : QFrame(parent), m_form(form), m_port(port), m_station(station)
{
    setObjectName(QStringLiteral("TsLogVarFrame"));
    const bool window = form == VariableLog::Form::LogWindow;
    auto *grid = new QGridLayout;
    const int boxTexts[4] = {60700, 60701, 60702, 19719};
    grid->addWidget(new QLabel(LoadText(60703), this), 0, 1);
    grid->addWidget(new QLabel(LoadText(60704), this), 0, 2);
    // With three types, index 3 of the control arrays stays null, which is what hasType() tests.
    const int types = window ? 4 : 3;
    for (int k = 0; k < types; ++k) {
        const QString n = QString::fromLatin1(kNames[k]);
        CxB[k] = new QCheckBox(LoadText(boxTexts[k]), this);
        CxB[k]->setObjectName(QStringLiteral("CxB%12").arg(n));
        EdAdd[k] = new QLineEdit(this);
        EdAdd[k]->setObjectName(QStringLiteral("EdAdd%12").arg(n));
        EdTot[k] = new QLineEdit(this);
        EdTot[k]->setObjectName(QStringLiteral("EdTot%12").arg(n));
        LbRng[k] = new QLabel(window ? LoadText(60705) : QString(), this);
        LbRng[k]->setObjectName(QStringLiteral("LbRng%1").arg(n));
        grid->addWidget(CxB[k], k + 1, 0);
        grid->addWidget(EdAdd[k], k + 1, 1);
        grid->addWidget(EdTot[k], k + 1, 2);
        grid->addWidget(LbRng[k], k + 1, 3);
        // The first type gets no hexadecimal box, so CbHexa[0] stays null and users of the array
        // must test for it.
        if (k > 0) {
            CbHexa[k] = new QCheckBox(LoadText(19727), this);
            CbHexa[k]->setObjectName(QStringLiteral("CbHexa%12").arg(n));
            grid->addWidget(CbHexa[k], k + 1, 4);
        }
        // k is captured by value because the loop variable is gone by the time the box is toggled.
        connect(CxB[k], &QCheckBox::toggled, this, [this, k] { CxBClick(k); });
    }
    auto *form2 = new QGridLayout;
    form2->addWidget(new QLabel(LoadText(60067), this), 0, 0);
    CbPrec2 = new QComboBox(this);
    CbPrec2->setObjectName(QStringLiteral("CbPrec2"));
    // The index equals the number of decimals: 0 gives "0", 2 gives "0.00". Generate() passes the
    // index on as the precision, so the items must keep this order.
    for (int i = 0; i <= 6; ++i)
        CbPrec2->addItem(i == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(i, QLatin1Char('0')));
    CbPrec2->setCurrentIndex(2);
    form2->addWidget(CbPrec2, 0, 1);
    int row = 1;
    if (window) {
        form2->addWidget(new QLabel(LoadText(19718), this), row, 0);
        // Where the locale writes 1.5 as "1,5" the list separator starts as ";", so that it
        // differs from the decimal comma.
        edListSeparator = new QLineEdit(QLocale().toString(1.5).contains(QLatin1Char(',')) ? QStringLiteral(";")
                                                                                            : QStringLiteral(","),
                                        this);
        edListSeparator->setObjectName(QStringLiteral("edListSeparator"));
        edListSeparator->setMaxLength(4);
        form2->addWidget(edListSeparator, row++, 1);
    }
    form2->addWidget(new QLabel(window ? LoadText(19743) : LoadText(60706), this), row, 0);
    EdSepLog = new QLineEdit(QString(QLocale().decimalPoint()), this);
    EdSepLog->setObjectName(QStringLiteral("EdSepLog"));
    EdSepLog->setMaxLength(4);
    form2->addWidget(EdSepLog, row++, 1);

    StFileLog = new QPushButton(QStringLiteral("..."), this);
    StFileLog->setObjectName(QStringLiteral("StFileLog"));
    StFileLog->setFlat(true);
    StFileLog->setStyleSheet(QStringLiteral("text-align: left; border: 1px solid palette(mid); padding: 3px;"));
    connect(StFileLog, &QPushButton::clicked, this, &TfrVariableLog::StFileLogClick);

    auto *rg = new QGroupBox(this);
    rg->setObjectName(QStringLiteral("RgOpcFile"));
    auto *rgl = new QVBoxLayout(rg);
    RgOpcNew = new QRadioButton(LoadText(60707), rg);
    RgOpcAppend = new QRadioButton(LoadText(60708), rg);
    rgl->addWidget(RgOpcNew);
    rgl->addWidget(RgOpcAppend);
    auto *group = new QButtonGroup(rg);
    group->addButton(RgOpcNew);
    group->addButton(RgOpcAppend);
    // In the log window neither button starts checked.
    if (!window)
        RgOpcNew->setChecked(true);

    BbOPenLogFile = new QPushButton(LoadText(60709), this);
    BbOPenLogFile->setObjectName(QStringLiteral("BbOPenLogFile"));
    connect(BbOPenLogFile, &QPushButton::clicked, this, &TfrVariableLog::BbOPenLogFileClick);
    BbGenLogVar = new QPushButton(LoadText(60710), this);
    BbGenLogVar->setObjectName(QStringLiteral("BbGenLogVar"));
    connect(BbGenLogVar, &QPushButton::clicked, this, &TfrVariableLog::BbGenLogVarClick);
    StMsgProcLog = new QLabel(LoadText(60711), this);
    StMsgProcLog->setObjectName(QStringLiteral("StMsgProcLog"));
    StMsgProcLog->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
    StMsgProcLog->hide();

    auto *v = new QVBoxLayout(this);
    v->addLayout(grid);
    auto *h = new QHBoxLayout;
    h->addLayout(form2);
    h->addWidget(rg);
    v->addLayout(h);
    v->addWidget(StFileLog);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BbOPenLogFile);
    buttons->addStretch();
    buttons->addWidget(StMsgProcLog);
    buttons->addWidget(BbGenLogVar);
    v->addLayout(buttons);
    v->addStretch();

    StartViewer = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    // The boxes are already unchecked, so setChecked(false) emits no toggled signal and CxBClick()
    // is called directly to disable the edits. This must follow the creation of CbPrec2, which
    // CxBClick() uses.
    for (int k = 0; k < types; ++k) {
        CxB[k]->setChecked(false);
        CxBClick(k);
    }
}

// The range test comes first so that the array is not indexed out of bounds; the pointer test then
// tells whether this form has a row for the type.
bool TfrVariableLog::hasType(int kind) const
{
    return kind >= 0 && kind < 4 && CxB[size_t(kind)];
}

void TfrVariableLog::SetHighest(const VariableLog::Highest &highest, bool probed)
{
    // The limits are stored even when the probe failed, because BbGenLogVarClick() checks the
    // ranges against them; only the controls are left as they were.
    m_highest = highest;
    if (!probed)
        return;
    for (int k = 0; k < 4; ++k) {
        if (!hasType(k))
            continue;
        if (highest[k] < 0) {
            // Unchecking a checked box emits toggled, so CxBClick() also disables its two edits.
            CxB[k]->setChecked(false);
            CxB[k]->setEnabled(false);
            LbRng[k]->setText(LoadText(19801));
        } else {
            CxB[k]->setEnabled(true);
            // The value is the highest index, not a count: 99 shows "[0..99]", and 0 still leaves
            // one operand available.
            LbRng[k]->setText(QStringLiteral("[0..%1]").arg(highest[k]));
        }
    }
}

// Makes the controls of one row follow its check box. It runs from the toggled signal and once per
// row from the constructor.
void TfrVariableLog::CxBClick(int k)
{
    if (!hasType(k))
        return;
    const bool on = CxB[k]->isChecked();
    for (QLineEdit *e : {EdAdd[k], EdTot[k]}) {
        e->setEnabled(on);
        e->setStyleSheet(on ? QString() : QStringLiteral("background: silver;"));
    }
    if (CbHexa[k])
        CbHexa[k]->setEnabled(on);
    if (k == Kind::D || k == Kind::L)
        CbPrec2->setEnabled(on);
}

// Chooses the file that Generate() writes. Cancelling keeps the earlier choice.
void TfrVariableLog::StFileLogClick()
{
    QFileDialog dialog(this, LoadText(19819));
    dialog.setObjectName(QStringLiteral("SaveLogDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("CSV"));
    dialog.setNameFilter(DialogFilter(LoadText(19817)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    if (file.isEmpty())
        return;
    m_file = file;
    StFileLog->setToolTip(file);
    // The button shows a shortened path, while m_file and the tooltip keep the full one. A button
    // 300 wide gives the text 288 pixels, and the limit never drops below 80.
    StFileLog->setText(StFileLog->fontMetrics().elidedText(file, Qt::ElideMiddle, std::max(80, StFileLog->width() - 12)));
}

// Opens an existing log in the viewer; the file picked here does not change m_file.
void TfrVariableLog::BbOPenLogFileClick()
{
    QFileDialog dialog(this, LoadText(19816));
    dialog.setObjectName(QStringLiteral("OpenLogDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("CSV"));
    dialog.setNameFilter(DialogFilter(LoadText(19817)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The file is the viewer's only argument: never a command line to interpret.
    if (!StartViewer || !StartViewer(QStringLiteral("xdg-open"), {dialog.selectedFiles().constFirst()})) {
        // Over this window: the file dialog has just gone and no window may be active yet.
        const MessageBoxOwner owner(window());
        ShowMessageId(VariableLog::MsgOpenFailed);
    }
}

void TfrVariableLog::BbGenLogVarClick()
{
    VariableLog::Ranges ranges;
    for (int k = 0; k < 4; ++k)
        if (hasType(k))
            ranges[k] = {CxB[k]->isChecked(), EdAdd[k]->text(), EdTot[k]->text()};
    // The fourth type is checked only in the log window, the one form with a row for it.
    QList<Kind> order {Kind::R, Kind::M, Kind::D};
    if (m_form == VariableLog::Form::LogWindow)
        order << Kind::L;
    const VariableLog::Check check = VariableLog::CheckRanges(ranges, m_highest, order, m_file);
    // A rejected range ends the command before any read starts, with the frame still enabled and
    // OnCommandEnd not called.
    if (check.id != 0) {
        ShowMessageString(VariableLog::CheckText(check));
        return;
    }
    // The reads are waited for without holding the window; the frame takes no input
    // meanwhile, its message saying why.
    QPointer<TfrVariableLog> self(this);
    StMsgProcLog->show();
    BbGenLogVar->setEnabled(false);
    // CommandRunning() reports this flag, so it must stay set for as long as Generate() is
    // waiting.
    m_command = true;
    // Controls disabled one by one stay so when the frame is enabled again.
    setEnabled(false);
    const int r = Generate();
    // The frame was destroyed during the wait, so no member or control may be touched from here
    // on.
    if (!self)
        return;
    setEnabled(true);
    m_command = false;
    StMsgProcLog->hide();
    // The button was disabled on its own, so enabling the frame does not bring it back.
    BbGenLogVar->setEnabled(true);
    if (r != 0) {
        ControllerFailure::Show(m_port, m_station, r);
        // Events may also run while the message is shown, so the frame is tested once more.
        if (!self)
            return;
    }
    // Called last, with m_command already false, so a callback that asks CommandRunning() sees the
    // command as ended.
    if (OnCommandEnd)
        OnCommandEnd();
}

// Returns the first non-zero read status, -1 without a port, the non-zero result of the write, or
// MsgDone once the file is written.
int TfrVariableLog::Generate()
{
    VariableLog::Ranges ranges;
    for (int k = 0; k < 4; ++k)
        if (hasType(k))
            ranges[k] = {CxB[k]->isChecked(), EdAdd[k]->text(), EdTot[k]->text()};
    const bool window = m_form == VariableLog::Form::LogWindow;
    const QList<Kind> reads = window ? QList<Kind> {Kind::R, Kind::M, Kind::L, Kind::D}
                                     : QList<Kind> {Kind::R, Kind::M, Kind::D};
    VariableLog::Values values;
    for (Kind k : reads) {
        const VariableLog::Range &r = ranges[k];
        if (!r.selected)
            continue;
        QPointer<TfrVariableLog> self(this);
        // Await() returns only when the read has ended, so the lambda may capture locals by
        // reference and the result may go straight into the local values.
        const int st = !m_port ? -1
                               : m_port->Await(
                                     [&](TMplComPort::AsyncDone done) {
                                         return OperandValues::ReadOperandsAsync(m_port, m_station, k, r.start(),
                                                                                 r.count(), std::move(done));
                                     },
                                     &values[k]);
        // The -1 is not shown to the user: the caller makes the same test and returns first.
        if (!self)
            return -1;
        // One failed type ends the whole log before Write(), so the file is not touched by a
        // partial reading.
        if (st != 0)
            return st;
    }
    VariableLog::Options o;
    o.form = m_form;
    // The null tests cover the types without a box, which then count as not hexadecimal.
    o.hexM = CbHexa[Kind::M] && CbHexa[Kind::M]->isChecked();
    o.hexD = CbHexa[Kind::D] && CbHexa[Kind::D]->isChecked();
    o.hexL = CbHexa[Kind::L] && CbHexa[Kind::L]->isChecked();
    o.precision = CbPrec2->currentIndex();
    // Without a list separator edit, the text of EdSepLog serves as both separators.
    o.separator = window ? edListSeparator->text() : EdSepLog->text();
    o.decimalSeparator = EdSepLog->text();
    const QStringList lines = VariableLog::Lines(ranges, values, o);
    const int w = VariableLog::Write(m_file, !RgOpcNew->isChecked(), lines);
    // Success gives MsgDone instead of 0, so the caller can announce it through the same call that
    // reports a failure.
    return w != 0 ? w : VariableLog::MsgDone;
}
