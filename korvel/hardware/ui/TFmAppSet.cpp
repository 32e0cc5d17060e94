/*
 * Edits the program setup on m_copy, a copy of the project's descriptor, and on m_fifo, which is
 * built from the FIFO part of that copy. The text count and the FIFO settings go into these two as
 * soon as they are changed, while the other controls are read when OK is pressed. OK runs through
 * done, FormClose and ConsistData, and the project is written after all of their checks have
 * passed. The generation found in the constructor decides which pages are shown, which edits are
 * enabled and which Flash limits apply.
 */
#include "korvel/hardware/ui/TFmAppSet.h"

#include "korvel/project/TAppProgram.h"
#include "korvel/hardware/ui/TFifoCfg.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/HelpIcon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// FormClose posts this message with the part number as its parameter to tell the main window that
// the descriptor was replaced.
constexpr int MsgProjectChanged = 51262;
constexpr qint64 PartDescriptor = 8;

// Made without a parent; the tab widget takes ownership when the constructor adds the page.
QWidget *page(const char *name)
{
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// Sets no validator, so any text can be typed. The numbers are checked when they are read, in
// ConvertValue, ConsistData or edStringsChange.
QLineEdit *TFmAppSet::numberEdit(const char *name)
{
    auto *e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(90);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// m_fifo is initialised from m_copy, so m_copy has to stay declared before m_fifo in the class.
// The handlers are connected after the controls are filled and are then run once by hand.
TFmAppSet::TFmAppSet(QWidget *mainWindow, TAppProgram *program)
    : QDialog(mainWindow)
    , m_main(mainWindow)
    , m_program(program)
    , m_copy(program->Descriptor())
    , m_fifo(m_copy.ctrl.fifoConfig)
{
    setObjectName(QStringLiteral("FmAppSet"));
    setWindowTitle(LoadText(60490));
    setProperty("helpContext", HelpContext);
    // The newest generation is tested first and the first match wins. Without a match m_generation
    // stays 0: the string and FIFO pages are hidden and the edits of the later generations are
    // disabled.
    if (program->IsG3Model())
        m_generation = 3;
    else if (program->IsGIIModel() || program->IsGIIFctModel())
        m_generation = 2;
    else if (m_copy.ctrl.modelCode != 0 && program->IsFirstGenerationModel())
        m_generation = 1;
    m_limits = AppSetupRules::LimitsOf(m_generation);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    buildGeneralPage();
    buildNvramPage();
    buildFlashPage();
    buildStringPage();
    buildFifoPage();

    PageControl1->addTab(tsGeral, LoadText(60491));
    PageControl1->addTab(tsNvram, QStringLiteral("NVRAM"));
    PageControl1->addTab(tsFlash, LoadText(60442));
    PageControl1->addTab(tsString, LoadText(60492));
    PageControl1->addTab(tsFifos, QStringLiteral("FIFOs"));
    const bool later = m_generation >= 2;
    // The two pages are hidden rather than left out, so fill and ConsistData can use their
    // controls on any generation.
    PageControl1->setTabVisible(PageControl1->indexOf(tsString), later);
    PageControl1->setTabVisible(PageControl1->indexOf(tsFifos), later);
    if (later) {
        const bool registers = m_generation == 3;
        if (registers) {
            PageControl1->setTabText(PageControl1->indexOf(tsFifos), LoadText(60493));
            lbFifosNo->setText(LoadText(60494));
            // On the third generation the records are registers, and their sizes are set to 0 in
            // the working area before the frames show them.
            for (int i = 0; i < FifoArea::Records; ++i)
                m_fifo.TrySetSizeKb(i, 0);
        }
        // The five pages added above make the count 5, so record 0 gets tab 5 and record 2 gets
        // tab 7. Hidden tabs keep their index, which is why this holds whatever is visible. On
        // earlier generations the value stays -1 and marks that there are no record tabs.
        m_firstFifoPage = PageControl1->count();
        for (int i = 0; i < FifoArea::Records; ++i) {
            // The frames share the one m_fifo, so a size changed in one of them alters the total
            // that the others show. addTab becomes the owner of the frame.
            Frames[size_t(i)] = new TFifoCfg(nullptr, registers, i, &m_fifo);
            Frames[size_t(i)]->setObjectName((registers ? QStringLiteral("Registro") : QStringLiteral("Fifo")) +
                                             QString::number(i));
            PageControl1->addTab(Frames[size_t(i)],
                                 (registers ? QStringLiteral("REC-") : QStringLiteral("FIFO ")) + QString::number(i));
        }
    }

    auto *buttons = new QDialogButtonBox;
    BtOk = buttons->addButton(QDialogButtonBox::Ok);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtCancel = buttons->addButton(QDialogButtonBox::Cancel);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    BtHelp = buttons->addButton(QDialogButtonBox::Help);
    BtHelp->setObjectName(QStringLiteral("BtHelp"));
    UseHelpIcon(BtHelp);
    // accept and reject both end in done, which is overridden here and can refuse to close.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *main = new QVBoxLayout(this);
    main->addWidget(PageControl1, 1);
    main->addWidget(buttons);
    resize(720, 440);

    if (const int status = TranslateComponentTree(this))
        ShowMessageId(status);
    PageControl1->setCurrentWidget(tsNvram);
    // Must run before the connections below, or filling the controls would already call the change
    // handlers.
    fill();
    enableByGeneration();
    connect(edStrings, &QLineEdit::textChanged, this, &TFmAppSet::edStringsChange);
    connect(cbFifosNo, &QComboBox::currentIndexChanged, this, &TFmAppSet::cbFifosNoChange);
    // clicked is not emitted by setChecked, so filling the box does not count as an edit.
    connect(cbDataCo, &QCheckBox::clicked, this, &TFmAppSet::cbDataCoClick);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TFmAppSet::PageControl1Change);
    // Brings the derived state in line with the loaded values: the last free memory, the visible
    // record tabs and the cleared records beyond the count.
    edStringsChange();
    cbFifosNoChange(cbFifosNo->currentIndex());
}

// The timer resolution, the analog scan and the PID scan.
void TFmAppSet::buildGeneralPage()
{
    tsGeral = page("tsGeral");
    CbTmr = new QComboBox;
    CbTmr->setObjectName(QStringLiteral("CbTmr"));
    // The index in this list is what gets stored as timerResolution: 0 for 100 ms up to 4 for 20
    // ms. Reordering the entries would change the meaning of saved projects.
    CbTmr->addItems({QStringLiteral("100 ms"), QStringLiteral("80 ms"), QStringLiteral("60 ms"), QStringLiteral("40 ms"),
                     QStringLiteral("20 ms")});
    CbAqu = new QComboBox;
    CbAqu->setObjectName(QStringLiteral("CbAqu"));
    // Stored by index like the timer, with 6 for the continuous scan. A stored -1 leaves the list
    // without a selection, and enableByGeneration then hides it.
    CbAqu->addItems({QStringLiteral("200 ms"), QStringLiteral("100 ms"), QStringLiteral("80 ms"),
                     QStringLiteral("60 ms"), QStringLiteral("40 ms"), QStringLiteral("20 ms"),
                     QStringLiteral("Continuous")});
    LbAnalog = new QLabel(LoadText(60495));
    LbAnalog->setObjectName(QStringLiteral("LbAnalog"));
    edPidScan = numberEdit("edPidScan");
    {
        auto *f = new QFormLayout(tsGeral);
        f->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        f->addRow(LoadText(60496), CbTmr);
        f->addRow(LbAnalog, CbAqu);
        f->addRow(LoadText(60497), edPidScan);
    }
}

// NVRAM: quantity and first index of each kind.
void TFmAppSet::buildNvramPage()
{
    tsNvram = page("tsNvram");
    EdNvR = numberEdit("EdNvR"), EdNvM = numberEdit("EdNvM"), EdNvD = numberEdit("EdNvD"), edNvX = numberEdit("edNvX"),
    EdNvL = numberEdit("EdNvL");
    EdOfR = numberEdit("EdOfR"), EdOfM = numberEdit("EdOfM"), EdOfD = numberEdit("EdOfD"), edOfX = numberEdit("edOfX"),
    EdOfL = numberEdit("EdOfL");
    {
        auto *g = new QGridLayout(tsNvram);
        g->addWidget(new QLabel(LoadText(60498)), 0, 1);
        g->addWidget(new QLabel(LoadText(60499)), 0, 2);
        const std::pair<const char *, std::pair<QLineEdit *, QLineEdit *>> rows[] = {
            {"R", {EdNvR, EdOfR}}, {"M", {EdNvM, EdOfM}}, {"L", {EdNvL, EdOfL}}, {"D", {EdNvD, EdOfD}},
            {"X", {edNvX, edOfX}}};
        int r = 1;
        for (const auto &[kind, edits] : rows) {
            g->addWidget(new QLabel(QString::fromLatin1(kind)), r, 0);
            g->addWidget(edits.first, r, 1);
            g->addWidget(edits.second, r, 2);
            ++r;
        }
        // r now points past the last kind, so this empty row takes the spare height and keeps the
        // edits together at the top.
        g->setRowStretch(r, 1);
        g->setColumnStretch(3, 1);
    }
}

// The data base sizes in flash.
void TFmAppSet::buildFlashPage()
{
    tsFlash = page("tsFlash");
    EdBdR = numberEdit("EdBdR"), EdBdM = numberEdit("EdBdM"), EdBdD = numberEdit("EdBdD"), EdBdL = numberEdit("EdBdL");
    {
        auto *f = new QFormLayout(tsFlash);
        f->addRow(QStringLiteral("R:"), EdBdR);
        f->addRow(QStringLiteral("M:"), EdBdM);
        f->addRow(QStringLiteral("L:"), EdBdL);
        f->addRow(QStringLiteral("D:"), EdBdD);
    }
}

// The number of texts and the last memory they leave.
void TFmAppSet::buildStringPage()
{
    tsString = page("tsString");
    edStrings = numberEdit("edStrings");
    stLastM = new QLabel;
    stLastM->setObjectName(QStringLiteral("stLastM"));
    {
        auto *f = new QFormLayout(tsString);
        f->addRow(LoadText(60500), edStrings);
        f->addRow(LoadText(60501), stLastM);
    }
}

// The number of FIFOs and the data collector support.
void TFmAppSet::buildFifoPage()
{
    tsFifos = page("tsFifos");
    cbFifosNo = new QComboBox;
    cbFifosNo->setObjectName(QStringLiteral("cbFifosNo"));
    // The index is the number of FIFOs, starting with none at 0; fill and cbFifosNoChange use it
    // directly as the count.
    for (int id = 60502; id <= 60506; ++id)
        cbFifosNo->addItem(LoadText(id));
    cbDataCo = new QCheckBox(LoadText(60508));
    cbDataCo->setObjectName(QStringLiteral("cbDataCo"));
    lbFifosNo = new QLabel(LoadText(60509));
    {
        auto *f = new QFormLayout(tsFifos);
        f->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        f->addRow(lbFifosNo, cbFifosNo);
        f->addRow(cbDataCo);
    }
}

void TFmAppSet::fill()
{
    const AppConfigStruct &d = m_copy;
    CbTmr->setCurrentIndex(d.ctrl.timerResolution);
    CbAqu->setCurrentIndex(d.ctrl.analogScan);
    edPidScan->setText(QString::number(d.pidScanMs));
    const std::pair<QLineEdit *, uint16_t> values[] = {
        {EdNvR, d.nvCountR}, {EdNvM, d.nvCountM}, {EdNvD, d.nvCountD}, {edNvX, d.nvCountX}, {EdNvL, d.nvCountL},
        {EdOfR, d.nvOffR},   {EdOfM, d.nvOffM},   {EdOfD, d.nvOffD},   {edOfX, d.nvOffX},   {EdOfL, d.nvOffL},
        {EdBdR, d.flCountR}, {EdBdM, d.flCountM}, {EdBdD, d.flCountD}, {EdBdL, d.flCountL}};
    for (const auto &[edit, value] : values)
        edit->setText(QString::number(value));
    edStrings->setText(QString::number(d.ctrl.textCount));
    // The stored count is forced into the range of the records before it is used as a list index.
    cbFifosNo->setCurrentIndex(std::clamp(m_fifo.Count(), 0, FifoArea::Records));
    cbDataCo->setChecked(m_fifo.Collector());
}

// Edits that are disabled here are skipped by ConvertValue, so the stored values of fields a
// generation does not use pass through OK untouched. The R, M and D quantities and their Flash
// sizes are not touched here and stay enabled.
void TFmAppSet::enableByGeneration()
{
    const bool first = m_generation == 1, second = m_generation == 2, third = m_generation == 3;
    // A first-generation project whose analog scan is -1 does not get the choice; ConsistData then
    // leaves the -1 in place.
    const bool analog = first && m_copy.ctrl.analogScan != -1;
    LbAnalog->setVisible(analog);
    CbAqu->setVisible(analog);
    edPidScan->setEnabled(third);
    for (QLineEdit *e : {EdOfM, EdOfD, edOfX, edNvX})
        e->setEnabled(second || third);
    EdOfR->setEnabled(third);
    for (QLineEdit *e : {EdOfL, EdNvL, EdBdL})
        e->setEnabled(third);
    edStrings->setEnabled(second || third);
}

// On a bad entry the edit gets the focus with its text selected and the field keeps its old value.
// With a maximum of 8192, 8192 is stored, while 8193, -1 and an empty edit are refused.
bool TFmAppSet::ConvertValue(QLineEdit *edit, uint16_t &field, int maximum)
{
    if (!edit->isEnabled())
        return true;
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    if (!ok || value < 0 || value > maximum) {
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    // m_changed is set when the number really differs, so retyping the same value does not count
    // as a change.
    if (field != value) {
        field = uint16_t(value);
        m_changed = true;
    }
    return true;
}

// Writes the count straight into m_copy, which is why ConsistData takes it from there and does not
// read the edit. Anything but a whole number from 1 to MaxTexts sets the count to 0 and empties
// the edit, so typing a letter after 12 clears both digits.
void TFmAppSet::edStringsChange()
{
    bool ok = false;
    const int value = edStrings->text().trimmed().toInt(&ok);
    if (ok && value >= 1 && value <= AppSetupRules::MaxTexts) {
        m_copy.ctrl.textCount = value;
        stLastM->setText(QString::number(AppSetupRules::LastFreeM(value)));
        return;
    }
    m_copy.ctrl.textCount = 0;
    stLastM->setText(QString::number(AppSetupRules::LastFreeM(0)));
    if (!edStrings->text().isEmpty()) {
        // clear would raise textChanged and enter this handler again.
        const QSignalBlocker quiet(edStrings);
        edStrings->clear();
    }
}

// Lowering the count discards data: going from 3 to 1 clears records 1 and 2, and raising it again
// brings them back cleared. An index of -1 counts as 0.
void TFmAppSet::cbFifosNoChange(int index)
{
    const int count = std::clamp(index, 0, FifoArea::Records);
    m_fifo.SetCount(count);
    for (int i = 0; i < FifoArea::Records; ++i) {
        if (i >= count)
            m_fifo.ClearRecord(i);
        if (m_firstFifoPage >= 0)
            PageControl1->setTabVisible(m_firstFifoPage + i, i < count);
    }
}

// The frames are not told here; each one reads the collector flag when its tab is opened and
// Refresh runs.
void TFmAppSet::cbDataCoClick()
{
    m_fifo.SetCollector(cbDataCo->isChecked());
}

// Changes made on other pages, such as another record's size or the collector flag, show up in a
// frame through this call.
void TFmAppSet::PageControl1Change(int index)
{
    if (m_firstFifoPage >= 0 && index >= m_firstFifoPage && index < m_firstFifoPage + FifoArea::Records)
        Frames[size_t(index - m_firstFifoPage)]->Refresh();
}

// Stops at the first bad entry, so m_copy may already hold some of the new values when an error is
// returned. The project's descriptor is only read here.
int TFmAppSet::ConsistData()
{
    AppConfigStruct &c = m_copy;
    const AppConfigStruct &p = m_program->Descriptor();
    const bool third = m_generation == 3;
    auto take = [this](int32_t &field, int value) {
        if (field != value) {
            field = value;
            m_changed = true;
        }
    };
    // Taken before the PID check below, which compares with the newly chosen timer resolution.
    take(c.ctrl.timerResolution, CbTmr->currentIndex());
    // isHidden tells whether the list itself was hidden for this generation. isVisible would not
    // do, since it is also false while another tab is in front.
    if (!CbAqu->isHidden())
        take(c.ctrl.analogScan, CbAqu->currentIndex());
    // edStringsChange has already stored the count in the copy, so a change can be seen only
    // against the project.
    if (c.ctrl.textCount != p.ctrl.textCount)
        m_changed = true;
    const int texts = c.ctrl.textCount;

    if (edPidScan->isEnabled()) {
        bool ok = false;
        const qint64 pid = edPidScan->text().trimmed().toLongLong(&ok);
        // The PID scan is either 0 or at least one timer period, up to 65535. If the timer period
        // is 100 ms, 50 is refused while 0 and 100 are accepted.
        if (!ok || pid < 0 || pid > 65535 || (pid != 0 && pid < AppSetupRules::TimerMs(c.ctrl.timerResolution))) {
            edPidScan->setFocus();
            edPidScan->selectAll();
            return ErrValue;
        }
        take(c.pidScanMs, int(pid));
    }

    const int cap = 8192;
    struct Step {
        QLineEdit *edit;
        uint16_t *field;
        int maximum;
        bool thirdOnly;
    };
    // The order of the table is the order of checking and so decides which bad edit gets the focus
    // first. The X entries are limited by the number of texts instead of the common cap.
    const Step steps[] = {
        {EdOfR, &c.nvOffR, cap, false},   {EdOfM, &c.nvOffM, cap, false},   {EdOfL, &c.nvOffL, cap, true},
        {EdOfD, &c.nvOffD, cap, false},   {edOfX, &c.nvOffX, texts, false}, {EdNvR, &c.nvCountR, cap, false},
        {EdNvM, &c.nvCountM, cap, false}, {EdNvL, &c.nvCountL, cap, true},  {EdNvD, &c.nvCountD, cap, false},
        {edNvX, &c.nvCountX, texts, false},
    };
    for (const Step &s : steps)
        if ((!s.thirdOnly || third) && !ConvertValue(s.edit, *s.field, s.maximum))
            return ErrValue;
    // Both values passed their own limit, but the range they form must also end within the texts.
    // With 100 texts, first index 90 and quantity 10 pass; quantity 11 gives 101 and is refused.
    // The sum is computed as int and cannot wrap at 16 bits.
    if (edNvX->isEnabled() && c.nvOffX + c.nvCountX > texts) {
        edNvX->setFocus();
        return ErrValue;
    }
    // The Flash maxima come from the limits of the generation and are not the same for all kinds.
    const Step flash[] = {{EdBdR, &c.flCountR, m_limits.r, false},
                          {EdBdM, &c.flCountM, m_limits.m, false},
                          {EdBdL, &c.flCountL, m_limits.l, true},
                          {EdBdD, &c.flCountD, m_limits.d, false}};
    for (const Step &s : flash)
        if ((!s.thirdOnly || third) && !ConvertValue(s.edit, *s.field, s.maximum))
            return ErrValue;

    // Any difference to the project's descriptor counts as a change.
    QByteArray mine = c.toBytes(), theirs = p.toBytes();
    if (mine.mid(AppConfigStruct::OffAllocation) != theirs.mid(AppConfigStruct::OffAllocation))
        m_changed = true;

    // The stored area is passed through a FifoArea as well, so both sides of the comparison have
    // the same form.
    const QByteArray fifoBefore = FifoArea(p.ctrl.fifoConfig).Bytes().left(FifoArea::ComparedSize);
    c.ctrl.fifoConfig = m_fifo.toArray();
    // An unedited area ends here without a look at its text indexes. For an edited one with the
    // collector, an index must be below the count: with 10 texts, 9 is the highest that passes.
    if (m_fifo.Bytes().left(FifoArea::ComparedSize) == fifoBefore)
        return 0;
    // The parameter strings the edited FIFOs name must exist.
    if (m_fifo.Collector())
        for (int r = 0; r < std::min(m_fifo.Count(), FifoArea::Records); ++r)
            if (m_fifo.TextIndex(r) >= texts)
                return ErrFifoText;
    m_changed = true;
    return 0;
}

int TFmAppSet::FormClose()
{
    // An earlier OK that was refused may have left the flag set.
    m_changed = false;
    if (ConsistData() != 0) {
        ShowMessageId(30752);
        return -1;
    }
    if (!m_changed)
        return 1;
    const int32_t model = m_copy.ctrl.modelCode;
    // The project's descriptor still holds the old FIFOs at this point, since it is overwritten
    // further down.
    const bool fifoChanged = FifoArea(m_program->Descriptor().ctrl.fifoConfig).Bytes().left(FifoArea::ComparedSize)
                             != m_fifo.Bytes().left(FifoArea::ComparedSize);
    // For models outside the budget group a FIFO change needs a yes; any other answer keeps the
    // dialog open with the edits.
    if (!AppSetupRules::InBudgetGroup(model) && fifoChanged && ShowMessageId(30757) != MrYes)
        return -1;
    // Using the budget up exactly is allowed; a single unit more is refused.
    if (AppSetupRules::FlashSize(m_copy) > AppSetupRules::FlashBudget(model)) {
        ShowMessageId(30751);
        return -1;
    }
    // The one place where the dialog writes to the project. It must come before the message, so
    // that the receiver finds the new values.
    m_program->Descriptor() = m_copy;
    if (m_main)
        platform::postMessage(m_main, MsgProjectChanged, PartDescriptor);
    return 0;
}

// Leaving without calling the base class is what keeps the dialog open. An OK that changed nothing
// is turned into Rejected, so the caller sees it as a cancel.
void TFmAppSet::done(int result)
{
    if (result == QDialog::Accepted) {
        const int close = FormClose();
        if (close < 0)
            return;
        if (close == 1)
            result = QDialog::Rejected;
    }
    QDialog::done(result);
}
