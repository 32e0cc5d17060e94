/*
 * Shows and edits the R, M and D values of the project and of the linked controller side by side,
 * for NVRAM or Flash. The constructor reads both allocations and ends in SelectMode; from then on
 * a change of mode or list goes through display(), which refills the project grid and reads the
 * controller again. Project edits go into m_base at once and reach the file in done(). Controller
 * edits stay in the grid until SendController writes the whole list and reads it back. m_filling
 * tells the edit handlers to ignore changes made by code.
 */
#include "korvel/app/ui/TFmEdNVR.h"

#include "comm/ProgramHeaderGI.h"
#include "comm/RecordsGI.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "korvel/app/ControllerFailure.h"
#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TDbRamFlash.h"
#include "support/Texts.h"
#include "support/ui/CommandHold.h"
#include "support/ui/FormTranslation.h"

#include <QAction>
#include <QActionGroup>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace {

using namespace NvramValueCells;

// Reads and writes both pass this page, so they address the same Flash.
constexpr int FlashPage = 1;
// The ReadFlash status that ReadController, in Flash mode, answers with its own message and by
// switching off Clear and Send, instead of reporting a failed transfer.
constexpr int FlashUnsupported = 6;
constexpr int FlashUnsupportedText = 30360;
// Indexed by m_list, 0 to 2, in the order R, M, D. TypeBits, ElementSize and the count and offset
// arrays follow the same order, so a change of order has to be made in all of them.
const char kLetters[] = "RMD";
constexpr int TypeBits[3] = {OperandTypeBit::R, OperandTypeBit::M, OperandTypeBit::D};

// The text a value cell held when last shown or accepted, put back when an edit is refused.
constexpr int AcceptedText = Qt::UserRole;
// The real a D cell holds (the text shows 5 significant digits): what is sent or copied
// while the cell is not edited. Empty once the text was typed.
constexpr int HeldValue = Qt::UserRole + 1;
// A controller contact holding neither 0 nor 1 (left empty) until a value is typed in.
constexpr int InvalidContact = Qt::UserRole + 2;
// A project value the file holds out of its operand's range, until a value is typed in.
constexpr int OutOfRangeValue = Qt::UserRole + 3;
// Background of a cell flagged InvalidContact or OutOfRangeValue. Typing a value clears flag and
// colour together, so the two must be set together as well.
const QColor MarkedCell(0xff, 0xd6, 0xd6);
constexpr int InvalidContactsText = 64104;
constexpr int NoProjectRowsText = 64105;  // + 1 in Flash mode
constexpr int NoControllerRowsText = 64107;
constexpr int OutOfRangeText = 65402;
constexpr int SyncLeftOutText = 65403;
constexpr int SyncDecimalsText = 65404;

// Read-only cells are enabled but neither selectable nor editable. The item belongs to no grid
// yet, so these settings raise no itemChanged. The first text is stored as accepted, which gives
// refuseEdit something to restore even before any edit was taken.
QTableWidgetItem *cell(const QString &text, bool editable)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::ItemIsEnabled);
    item->setData(AcceptedText, text);
    return item;
}

} // namespace

TFmEdNVR::TFmEdNVR(QWidget *owner, int mode, TAppProgram *program, const Link &link)
    : QDialog(owner), m_program(program), m_link(link)
{
    setObjectName(QStringLiteral("FmEdNVR"));
    setProperty("helpContext", 41340);
    GbDsk = new QGroupBox(LoadText(46388), this);
    GbDsk->setObjectName(QStringLiteral("GbDsk"));
    GbCtr = new QGroupBox(LoadText(46389), this);
    GbCtr->setObjectName(QStringLiteral("GbCtr"));
    SgDsk = new QTableWidget(GbDsk);
    SgDsk->setObjectName(QStringLiteral("SgDsk"));
    SgCtr = new QTableWidget(GbCtr);
    SgCtr->setObjectName(QStringLiteral("SgCtr"));
    LbDsk = new QLabel(GbDsk);
    LbDsk->setObjectName(QStringLiteral("LbDsk"));
    LbCtr = new QLabel(GbCtr);
    LbCtr->setObjectName(QStringLiteral("LbCtr"));
    for (QLabel *l : {LbDsk, LbCtr}) {
        l->setWordWrap(true);
        l->hide();
    }
    for (QTableWidget *g : {SgDsk, SgCtr}) {
        g->verticalHeader()->hide();
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->horizontalHeader()->setStretchLastSection(true);
        g->setEditTriggers(QAbstractItemView::AllEditTriggers);
        g->setMinimumWidth(260);
        g->setMinimumHeight(300);
    }
    // The toolbars and SelectMode below look the actions up by name and use the result without a
    // null test, so the actions must exist first.
    buildActions();
    TranslateForm(this);

    // The controller: its status and allocation, read the way its generation keeps them
    // before the window shows; the waits leave the window thread free.
    const int g = link.generation;
    const int station = link.station;
    {
        // The two branches follow the link's generation: 1 goes through plc, 2 to 4 through gii,
        // and with any other value, or without a port, nothing is read. m_ctrlAnswered needs a
        // good status and a program in the controller. m_ctrlAllocation needs the header or
        // program base as well; while it is unset controllerRows() gives 0, so display() leaves
        // the controller's commands off even if the controller answered.
        TMplComPort::AwaitScope awaited(link.port);
        if (link.port && g == 1 && link.plc) {
            StatusGI status;
            ProgramHeaderGI header;
            m_openStatus = link.plc->ReadStatus(station, status);
            m_ctrlAnswered = m_openStatus == 0 && TPlcAccess::HasProgram(status);
            if (m_ctrlAnswered && link.plc->ReadProgramHeader(station, header) == 0)
                m_ctrlAllocation = FromHeaderGI(header.nvCounts, header.flashLayout, &m_controller);
        } else if (link.port && g >= 2 && g <= 4 && link.gii) {
            QByteArray status, base;
            const ControllerFamily &family = LaterFamily(g);
            m_openStatus = link.gii->ReadStatus(family, station, status, TGIIPlcAccess::RefreshDirectory);
            m_ctrlAnswered = m_openStatus == 0 && TGIIPlcAccess::HasProgram(status);
            if (m_ctrlAnswered && link.gii->ReadProgramBase(family, station, base, TGIIPlcAccess::PreviousDirectory) == 0)
                m_ctrlAllocation = g == 4 ? FromProgramBaseGIII(base, &m_controller) : FromProgramBaseGII(base, &m_controller);
        }
    }
    // A controller that answers without holding a program has status 0 but is not counted as
    // answered, so its pane goes grey without a tooltip.
    if (m_ctrlAnswered)
        GbCtr->setTitle(LoadText(40171));
    else if (m_openStatus != 0)
        GbCtr->setToolTip(ControllerFailure::Text(m_link.port, m_link.station, m_openStatus)); // why the pane is inactive
    GbCtr->setEnabled(m_ctrlAnswered);

    // m_base and m_descriptions are created together, and only for an open project. A null m_base
    // is what the rest of the class takes as having no project side.
    if (program && program->IsProjectOpen()) {
        GbDsk->setTitle(LoadText(40172));
        m_base = std::make_unique<TDbRamFlash>(program->NotifyReceiver());
        m_base->SetWebSite(program->Env()->WebSite);
        m_base->Load(program->GetWorkFilePath(QStringLiteral("RFB")));
        m_descriptions = std::make_unique<TOperandDescription>();
        m_descriptions->Load(program->GetWorkFilePath(QStringLiteral("ODF")));
        TAppProgram::NvRamAllocation nv;
        TAppProgram::FlashAllocation flash;
        program->GetNvRamAllocation(nv);
        program->GetFlashAllocation(flash);
        m_project = FromProject(nv, flash);
        // Sync copies row i of one grid to row i of the other, which is right only when both sides
        // have the same layout. An edit that changes either allocation later would have to compute
        // this again.
        m_equal = m_ctrlAllocation && Equal(m_project, m_controller);
        // Needs m_project filled, because it turns item indexes into operand numbers with the
        // project's offsets. Its message box comes up before the dialog itself is shown.
        nameOutOfRange();
    }
    GbDsk->setEnabled(m_base != nullptr);

    auto *panes = new QHBoxLayout;
    for (auto [box, grid, names] :
         {std::tuple{GbDsk, SgDsk, QStringList{QStringLiteral("AcDskClear"), QStringLiteral("AcDskSinc")}},
          std::tuple{GbCtr, SgCtr, QStringList{QStringLiteral("AcCtrClear"), QStringLiteral("AcEnvia"), QStringLiteral("AcCtrSinc")}}}) {
        auto *bar = new QToolBar(box);
        for (const QString &n : names)
            bar->addAction(action(n));
        auto *l = new QVBoxLayout(box);
        l->addWidget(bar);
        l->addWidget(box == GbDsk ? LbDsk : LbCtr);
        l->addWidget(grid);
        panes->addWidget(box, box == GbDsk ? 3 : 2);
    }
    auto *top = new QToolBar(this);
    for (const char *n : {"AcNvRAM", "AcFlash"})
        top->addAction(action(QString::fromLatin1(n)));
    top->addSeparator();
    for (const char *n : {"AcR", "AcM", "AcD"})
        top->addAction(action(QString::fromLatin1(n)));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The suite's own word for closing a window ("Fecha"), not the toolkit's.
    buttons->button(QDialogButtonBox::Close)->setText(LoadText(45597));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The widgets given to CommandHold while a port answer is awaited, Close among them, since the
    // event loop runs during the wait. The list must be set before SelectMode below, whose
    // display() already reads the controller.
    m_commandControls = {top, GbDsk, GbCtr, buttons};
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addLayout(panes);
    layout->addWidget(buttons);

    connect(SgDsk, &QTableWidget::itemChanged, this, &TFmEdNVR::projectEdited);
    connect(SgCtr, &QTableWidget::itemChanged, this, &TFmEdNVR::controllerEdited);
    // Any value other than Flash opens the window in NVRAM mode.
    m_mode = mode == Flash ? Flash : Nvram;
    // setChecked does not emit triggered, so this ticks the button without running SelectList. The
    // grids are filled once, by SelectMode.
    action(QStringLiteral("AcR"))->setChecked(true);
    SelectMode(m_mode);
}

TFmEdNVR::~TFmEdNVR() = default;

// Searches the dialog's children by object name, so the strings used across this class must match
// those set in buildActions. An unknown name gives null.
QAction *TFmEdNVR::action(const QString &name) const { return findChild<QAction *>(name); }

// Clear and sync exist once per pane, and each pair shares one text id (46386, 46387). The ids of
// R, M and D are consecutive from 46380, which display() relies on when it adds m_list to the
// first.
void TFmEdNVR::buildActions()
{
    const std::pair<const char *, int> rows[] = {
        {"AcR", 46380},      {"AcM", 46381},     {"AcD", 46382},        {"AcNvRAM", 46383},   {"AcFlash", 46384},
        {"AcEnvia", 46385},  {"AcDskClear", 46386}, {"AcCtrClear", 46386}, {"AcDskSinc", 46387}, {"AcCtrSinc", 46387},
    };
    for (const auto &[name, text] : rows) {
        auto *a = new QAction(LoadText(text), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setProperty("tag", text);
        addAction(a);
    }
    // Action groups are exclusive by default, so ticking one mode or list unticks the others and
    // SelectMode and SelectList need to set only the new one.
    auto *modes = new QActionGroup(this);
    auto *lists = new QActionGroup(this);
    for (const char *n : {"AcNvRAM", "AcFlash"}) {
        action(QString::fromLatin1(n))->setCheckable(true);
        modes->addAction(action(QString::fromLatin1(n)));
    }
    for (const char *n : {"AcR", "AcM", "AcD"}) {
        action(QString::fromLatin1(n))->setCheckable(true);
        lists->addAction(action(QString::fromLatin1(n)));
    }
    // These handlers hang on triggered, not toggled. SelectMode and SelectList tick their action
    // themselves, and toggled would call them again from inside.
    connect(action(QStringLiteral("AcNvRAM")), &QAction::triggered, this, [this] { SelectMode(Nvram); });
    connect(action(QStringLiteral("AcFlash")), &QAction::triggered, this, [this] { SelectMode(Flash); });
    connect(action(QStringLiteral("AcR")), &QAction::triggered, this, [this] { SelectList(R); });
    connect(action(QStringLiteral("AcM")), &QAction::triggered, this, [this] { SelectList(M); });
    connect(action(QStringLiteral("AcD")), &QAction::triggered, this, [this] { SelectList(D); });
    connect(action(QStringLiteral("AcDskClear")), &QAction::triggered, this, &TFmEdNVR::dskClear);
    connect(action(QStringLiteral("AcDskSinc")), &QAction::triggered, this, &TFmEdNVR::dskSync);
    connect(action(QStringLiteral("AcCtrClear")), &QAction::triggered, this, &TFmEdNVR::ctrClear);
    connect(action(QStringLiteral("AcCtrSinc")), &QAction::triggered, this, &TFmEdNVR::ctrSync);
    connect(action(QStringLiteral("AcEnvia")), &QAction::triggered, this, [this] { SendController(); });
}

int TFmEdNVR::projectRows() const
{
    if (!m_base)
        return 0;
    return m_mode == Nvram ? m_project.nvCounts[size_t(m_list)] : m_project.flashCounts[size_t(m_list)];
}

int TFmEdNVR::controllerRows() const
{
    if (!m_ctrlAllocation)
        return 0;
    return m_mode == Nvram ? m_controller.nvCounts[size_t(m_list)] : m_controller.flashCounts[size_t(m_list)];
}

// In NVRAM a list starts at its area's offset, in Flash at operand 0. The offset serves the
// operand number only: with an M offset of 200, row 5 is shown as M0205, while m_base knows it as
// item 5.
int TFmEdNVR::projectFirst() const { return m_mode == Nvram ? m_project.nvOffsets[size_t(m_list)] : 0; }
int TFmEdNVR::controllerFirst() const { return m_mode == Nvram ? m_controller.nvOffsets[size_t(m_list)] : 0; }

// The lists lie one after another in Flash, so a list starts where those before it end. With 10 R
// and 20 M, D starts at 10 * ElementSize[R] + 20 * ElementSize[M], and R starts at 0.
int TFmEdNVR::flashAddress(const Allocation &a) const
{
    int address = 0;
    for (int l = 0; l < m_list; ++l)
        address += a.flashCounts[size_t(l)] * ElementSize[l];
    return address;
}

void TFmEdNVR::SelectMode(int mode)
{
    m_mode = mode == Flash ? Flash : Nvram;
    action(m_mode == Flash ? QStringLiteral("AcFlash") : QStringLiteral("AcNvRAM"))->setChecked(true);
    setWindowTitle(LoadText(m_mode == Flash ? 40173 : 40174));
    display();
}

void TFmEdNVR::SelectList(int list)
{
    // Keeps m_list inside the three-element tables it indexes: 5 becomes D, -1 becomes R.
    m_list = std::clamp(list, 0, 2);
    const char *names[] = {"AcR", "AcM", "AcD"};
    action(QString::fromLatin1(names[m_list]))->setChecked(true);
    display();
}

// Rebuilds the project grid from m_base. A row whose item has no value gets an empty cell that can
// be edited. The loop needs no test of m_base, since projectRows() is 0 without it.
void TFmEdNVR::fillProject()
{
    m_filling = true;
    const bool descriptions = m_mode == Nvram;
    // clear() drops the header items too, so the labels are set again on each fill. The column
    // count changes with the mode, because only NVRAM has the description column.
    SgDsk->clear();
    SgDsk->setColumnCount(descriptions ? 3 : 2);
    QStringList headers{LoadText(40175), LoadText(40176)};
    if (descriptions)
        headers << LoadText(40177);
    SgDsk->setHorizontalHeaderLabels(headers);
    const int rows = projectRows();
    SgDsk->setRowCount(rows);
    for (int i = 0; i < rows; ++i) {
        const int operand = projectFirst() + i;
        SgDsk->setItem(i, 0, cell(QString::asprintf("%c%04d", kLetters[m_list], operand), false));
        bool hex = false;
        float value = 0;
        const bool has = m_base->GetValue(key(), i, &hex, &value) == 0;
        QTableWidgetItem *valueCell = cell(has ? ProjectText(m_list, value, hex) : QString(), true);
        if (has && m_list == D)
            valueCell->setData(HeldValue, value);
        // The value is tested as it was read and is only marked: m_base keeps it until the user
        // types another or clears the list.
        if (has && !TDbRamFlash::FitsOperand(key(), TDbRamFlash::Item{hex ? TDbRamFlash::HexFlag : 0, i, value})) {
            valueCell->setData(OutOfRangeValue, true);
            valueCell->setBackground(MarkedCell);
        }
        SgDsk->setItem(i, 1, valueCell);
        if (descriptions)
            SgDsk->setItem(i, 2, cell(m_descriptions->DescriptionText(TypeBits[m_list], operand), false));
    }
    SgDsk->setColumnWidth(0, 60);
    SgDsk->setColumnWidth(1, 80);
    m_filling = false;
}

// Brings both panes to the current mode and list. Clearing or sending needs rows on that side, and
// either sync also needs m_equal.
void TFmEdNVR::display()
{
    fillProject();
    const bool dsk = projectRows() > 0, ctr = controllerRows() > 0;
    // A pane without rows says why, rather than only turning grey.
    const QString list = QStringLiteral("%1 (%2)").arg(QString(QLatin1Char(kLetters[m_list])), LoadText(46380 + m_list));
    LbDsk->setText(m_base && !dsk ? LoadText(NoProjectRowsText + (m_mode == Flash ? 1 : 0)).arg(list) : QString());
    LbDsk->setVisible(!LbDsk->text().isEmpty());
    LbCtr->setText(m_ctrlAllocation && !ctr ? LoadText(NoControllerRowsText).arg(list) : QString());
    LbCtr->setVisible(!LbCtr->text().isEmpty());
    SgDsk->setEnabled(dsk);
    action(QStringLiteral("AcDskClear"))->setEnabled(dsk);
    action(QStringLiteral("AcDskSinc"))->setEnabled(dsk && m_equal);
    action(QStringLiteral("AcCtrClear"))->setEnabled(ctr && m_ctrlAnswered);
    action(QStringLiteral("AcEnvia"))->setEnabled(ctr && m_ctrlAnswered);
    action(QStringLiteral("AcCtrSinc"))->setEnabled(ctr && m_equal);
    // Set anew on each display, since the answer to a Flash read under another mode or list may
    // differ. ReadController comes last because it can switch off Clear and Send, which the lines
    // above have just enabled.
    m_flashReadable = true;
    ReadController();
}

// Replaces the controller pane with fresh values and drops whatever was typed there. Returns 0
// when done, and also when there are no rows or no port, else the status of the read. The grid is
// emptied before the transfer, so a failed read leaves rows without items; code that calls
// SgCtr->item() has to allow for null.
int TFmEdNVR::ReadController()
{
    m_filling = true;
    SgCtr->clear();
    SgCtr->setColumnCount(2);
    SgCtr->setHorizontalHeaderLabels({LoadText(40175), LoadText(40176)});
    const int rows = controllerRows();
    SgCtr->setRowCount(rows);
    SgCtr->setEnabled(rows > 0);
    m_filling = false;
    if (rows == 0 || !m_link.port)
        return 0;
    const int size = ElementSize[m_list];
    m_buffer = QByteArray(rows * size, '\0');
    auto *buffer = reinterpret_cast<uint8_t *>(m_buffer.data());
    int rc = 0;
    {
        // Each read waits for its answer with the window thread free, the window's
        // commands held meanwhile.
        CommandHold hold(this, m_commandControls);
        TMplComPort::AwaitScope awaited(m_link.port);
        if (m_mode == Nvram) {
            const int first = controllerFirst();
            rc = m_list == R   ? m_link.port->ReadROperands(m_link.station, first, false, buffer, rows)
                 : m_list == M ? m_link.port->ReadMOperands(m_link.station, first, false, buffer, rows)
                               : m_link.port->ReadDOperands(m_link.station, first, false, buffer, rows);
        } else {
            TControllerAccess flash(m_link.port);
            const int start = flashAddress(m_controller);
            // Reads in pieces of FlashChunk bytes and stops at the first failure. For a list of
            // FlashChunk + 10 bytes the second pass asks for 10 bytes at start + FlashChunk. Each
            // reply is copied out before the next read.
            for (int done = 0; done < m_buffer.size() && rc == 0; done += TControllerAccess::FlashChunk) {
                const int n = std::min<int>(TControllerAccess::FlashChunk, int(m_buffer.size()) - done);
                rc = flash.ReadFlash(m_link.station, FlashPage, n, uint16_t(start + done));
                if (rc == 0)
                    std::memcpy(buffer + done, flash.ReplyBuffer.constData(), size_t(n));
            }
        }
    }
    if (m_mode == Flash && rc == FlashUnsupported) {
        m_flashReadable = false;
        action(QStringLiteral("AcCtrClear"))->setEnabled(false);
        action(QStringLiteral("AcEnvia"))->setEnabled(false);
        ShowMessageId(FlashUnsupportedText);
        return rc;
    }
    if (rc) {
        ControllerFailure::Show(m_link.port, m_link.station, rc);
        return rc;
    }
    m_filling = true;
    QList<int> invalidOperands;
    for (int i = 0; i < rows; ++i) {
        const int operand = controllerFirst() + i;
        SgCtr->setItem(i, 0, cell(QString::asprintf("%c%04d", kLetters[m_list], operand), false));
        bool invalid = false;
        QTableWidgetItem *value = cell(ControllerText(m_list, m_buffer, i, &invalid), true);
        // The cell's text is shortened for display, so the real itself is kept beside it. Without
        // it, sending an untouched list would write rounded values back.
        if (m_list == D) {
            float f = 0;
            std::memcpy(&f, m_buffer.constData() + 4 * i, 4);
            value->setData(HeldValue, f);
        }
        if (invalid) {
            // The cell stays empty (it is sent only with a value typed into it), marked,
            // and says what the controller holds.
            value->setData(InvalidContact, true);
            value->setBackground(MarkedCell);
            value->setToolTip(QString::asprintf("%c%04d = %u", kLetters[m_list], operand, unsigned(buffer[i])));
            invalidOperands << operand;
        }
        SgCtr->setItem(i, 1, value);
    }
    m_filling = false;
    // One box for the whole list, naming the side and the operands.
    if (!invalidOperands.isEmpty())
        ShowMessageString(FormatMessageId(InvalidContactsText).arg(OperandRanges(kLetters[m_list], invalidOperands)));
    return 0;
}

// Puts back the last accepted text and then reports the refusal. The typed text is taken first
// because the message quotes it: with 12 accepted and abc typed, the cell shows 12 again and the
// message names abc. The restore runs as a fill, or it would come back into projectEdited.
void TFmEdNVR::refuseEdit(QTableWidgetItem *item, int refusal)
{
    const QString typed = item->text();
    const QTableWidgetItem *id = SgDsk->item(item->row(), 0);
    m_filling = true;
    item->setText(item->data(AcceptedText).toString());
    m_filling = false;
    SgDsk->setCurrentItem(item);
    ShowMessageString(RefusalText(refusal, id ? id->text() : QString(), typed));
}

// Stores an edited value in m_base at once; the work file is written later, in done(). Only column
// 1 holds values, and the row is the item index the base uses, not the operand number shown.
void TFmEdNVR::projectEdited(QTableWidgetItem *item)
{
    if (m_filling || item->column() != 1 || !m_base)
        return;
    const int row = item->row();
    // The item's own data changes raise this signal again: they are made as a fill.
    const auto accept = [this, item](const QString &text, const QVariant &held) {
        m_filling = true;
        item->setData(AcceptedText, text);
        item->setData(HeldValue, held);
        if (item->data(OutOfRangeValue).toBool()) {
            item->setData(OutOfRangeValue, QVariant());
            item->setBackground(QBrush());
        }
        m_filling = false;
    };
    // An emptied cell means that the project has no value for the operand, which differs from
    // storing 0.
    if (item->text().trimmed().isEmpty()) {
        m_base->Remove(key(), row);
        accept(QString(), QVariant());
        return;
    }
    bool hex = false;
    float value = 0;
    // A value the operand cannot hold is refused here, never stored as another number.
    if (const int refusal = CheckProjectValue(m_list, item->text(), &hex, &value)) {
        refuseEdit(item, refusal);
        return;
    }
    m_base->SetValue(key(), row, hex, value);
    accept(item->text(), m_list == D ? QVariant(value) : QVariant());
}

// Checks nothing and sends nothing; the text is parsed in SendController. HeldValue has to go
// here, because sending prefers it to the text: with 3.14159 held and 2.5 typed, the old real
// would go out.
void TFmEdNVR::controllerEdited(QTableWidgetItem *item)
{
    if (m_filling || item->column() != 1)
        return;
    // A typed cell holds what its text says.
    m_filling = true;
    item->setData(HeldValue, QVariant());
    if (item->data(InvalidContact).toBool()) {
        item->setData(InvalidContact, QVariant());
        item->setBackground(QBrush());
    }
    // What the controller cannot take is counted and asked about when it is sent.
    if (item->text().trimmed().isEmpty())
        item->setText(ClearedText(m_mode == Flash));
    m_filling = false;
}

// Writes all rows of the current list, not just the edited ones. Returns 0 when written or when
// there is nothing to send, 1 when the user declined over invalid cells, else the status of the
// failed write.
int TFmEdNVR::SendController()
{
    const int rows = controllerRows();
    if (rows == 0 || !m_link.port)
        return 0;
    QByteArray bytes(rows * ElementSize[m_list], '\0');
    int invalid = 0;
    const QChar separator = QLocale().decimalPoint().at(0);
    m_filling = true;
    for (int i = 0; i < rows; ++i) {
        QTableWidgetItem *item = SgCtr->item(i, 1);
        QString shown;
        const QVariant held = item ? item->data(HeldValue) : QVariant();
        // A real that is not finite falls through to the text parser, so it can be counted as
        // invalid instead of being sent unasked.
        if (m_list == D && held.isValid() && std::isfinite(held.toFloat())) {
            // The real the cell holds, not the digits it shows.
            const float f = held.toFloat();
            uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            // Lowest byte first, whatever the byte order of the host: 1.0 has the bits 3F800000
            // and goes out as 00 00 80 3F.
            for (int b = 0; b < 4; ++b)
                bytes[i * 4 + b] = char((bits >> (8 * b)) & 0xFF);
            continue;
        }
        if (!ParseControllerCell(m_list, item ? item->text() : QString(), bytes, i, separator, &shown))
            ++invalid;
        else if (m_list == D && item)
            item->setText(shown);
    }
    m_filling = false;
    // The text carries a literal %d, which is replaced by the count. Declining reads the
    // controller again, so all unsent edits in the pane are lost, valid ones included.
    if (invalid) {
        QString text = FormatMessageId(40181);
        text.replace(QLatin1String("%d"), QString::number(invalid));
        if (ShowMessageString(text) != MrYes) {
            ReadController();
            return 1;
        }
    }
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    int rc = 0;
    {
        // Each write waits for its answer with the window thread free, the window's
        // commands held meanwhile.
        CommandHold hold(this, m_commandControls);
        TMplComPort::AwaitScope awaited(m_link.port);
        if (m_mode == Nvram) {
            const int first = controllerFirst();
            rc = m_list == R   ? m_link.port->WriteROperands(m_link.station, first, false, data, rows)
                 : m_list == M ? m_link.port->WriteMOperands(m_link.station, first, false, data, rows)
                               : m_link.port->WriteDOperands(m_link.station, first, false, data, rows);
        } else {
            TControllerAccess flash(m_link.port);
            const int start = flashAddress(m_controller);
            // Same pieces and start address as the read in ReadController; a change to one must be
            // made in the other. After a failure the earlier pieces are already written.
            for (int done = 0; done < bytes.size() && rc == 0; done += TControllerAccess::FlashChunk) {
                const int n = std::min<int>(TControllerAccess::FlashChunk, int(bytes.size()) - done);
                rc = flash.WriteFlashChunk(m_link.station, FlashPage, data + done, n, uint16_t(start + done));
            }
        }
    }
    // The pane is not read again here, so what was typed remains and can be sent once more.
    if (rc) {
        ControllerFailure::Show(m_link.port, m_link.station, rc);
        return rc;
    }
    // The pane shows what the controller now holds, not what was typed (a cell sent as 0
    // reads back 0).
    ReadController();
    return 0;
}

void TFmEdNVR::dskClear()
{
    if (!m_base || ShowMessageId(40178) != MrYes)
        return;
    // Covers only the current mode and list. The loop runs over a separate vector, so removing
    // items does not disturb it.
    const std::vector<TDbRamFlash::Item> items = m_base->List(key());
    for (const TDbRamFlash::Item &item : items)
        m_base->Remove(key(), item.operand);
    display();
}

void TFmEdNVR::dskSync()
{
    if (!m_equal || ShowMessageId(40183) != MrYes)
        return;
    // HeldValue is copied along with the text, so a D value reaches the controller in full and not
    // as displayed. A project row without a value copies as empty text, which SendController
    // leaves to ParseControllerCell.
    fillAndSend([this] {
        for (int i = 0; i < std::min(SgDsk->rowCount(), SgCtr->rowCount()); ++i)
            if (QTableWidgetItem *c = SgCtr->item(i, 1)) {
                const QTableWidgetItem *p = SgDsk->item(i, 1);
                c->setText(p ? p->text() : QString());
                c->setData(HeldValue, p ? p->data(HeldValue) : QVariant());
                c->setData(InvalidContact, QVariant());
            }
    });
}

void TFmEdNVR::ctrClear()
{
    if (ShowMessageId(40179) != MrYes)
        return;
    // HeldValue must be emptied together with the text, or a D cell showing 0 would still send the
    // real it held.
    fillAndSend([this] {
        for (int i = 0; i < SgCtr->rowCount(); ++i)
            if (QTableWidgetItem *c = SgCtr->item(i, 1)) {
                c->setText(QStringLiteral("0"));
                c->setData(HeldValue, QVariant());
            }
    });
}

// Lets `fill` overwrite the controller column, sends it, and undoes the fill if the write fails.
// The clones carry text, colour and data roles, so typed values and invalid marks come back as
// they were.
void TFmEdNVR::fillAndSend(const std::function<void()> &fill)
{
    std::vector<std::unique_ptr<QTableWidgetItem>> shown;
    for (int i = 0; i < SgCtr->rowCount(); ++i) {
        const QTableWidgetItem *c = SgCtr->item(i, 1);
        shown.emplace_back(c ? c->clone() : nullptr);
    }
    m_filling = true;
    fill();
    m_filling = false;
    const int rc = SendController();
    // 1: the user declined, and the pane was read again.
    if (rc == 0 || rc == 1 || SgCtr->rowCount() != int(shown.size()))
        return;
    m_filling = true;
    // setItem takes ownership, hence the release; clones that are not put back are freed with the
    // vector.
    for (int i = 0; i < int(shown.size()); ++i)
        if (shown[size_t(i)])
            SgCtr->setItem(i, 1, shown[size_t(i)].release());
    m_filling = false;
}

// Copies the controller's column into m_base row by row. An error ends the loop but not the
// method: rows copied before it stay, the project grid is refilled to show them, and the left-out
// and rounded operands are still reported.
void TFmEdNVR::ctrSync()
{
    if (!m_equal || !m_base || ShowMessageId(40182) != MrYes)
        return;
    QList<int> leftOut;
    QStringList rounded;
    for (int i = 0; i < std::min(SgDsk->rowCount(), SgCtr->rowCount()); ++i) {
        const QTableWidgetItem *c = SgCtr->item(i, 1);
        const QString text = c ? c->text() : QString();
        // A contact the controller holds as neither 0 nor 1 has no value to copy: the
        // project keeps its own.
        if (c && c->data(InvalidContact).toBool()) {
            leftOut << projectFirst() + i;
            continue;
        }
        bool hex = false;
        float value = 0;
        const QVariant held = c ? c->data(HeldValue) : QVariant();
        if (m_list == D && held.isValid() && std::isfinite(held.toFloat())) {
            value = held.toFloat(); // the controller's real, not the digits shown
        } else if (TDbRamFlash::ParseValue(key(), text, &hex, &value) != 0) {
            const QTableWidgetItem *id = SgDsk->item(i, 0);
            ShowMessageString(RefusedText(m_list, id ? id->text() : QString(), text));
            break;
        }
        // The project keeps what its file keeps, and says so when that differs.
        const float kept = TDbRamFlash::FileValue(key(), value);
        if (kept != value)
            rounded << QStringLiteral("%1 = %2").arg(QString::asprintf("%c%04d", kLetters[m_list], projectFirst() + i),
                                                   QString::asprintf("%f", double(value)));
        if (const int rc = m_base->SetValue(key(), i, hex, kept)) {
            ShowMessageId(rc);
            break;
        }
    }
    fillProject();
    if (!leftOut.isEmpty())
        ShowMessageString(FormatMessageId(SyncLeftOutText).arg(OperandRanges(kLetters[m_list], leftOut)));
    if (!rounded.isEmpty())
        ShowMessageString(FormatMessageId(SyncDecimalsText).arg(rounded.join(QStringLiteral(", "))));
}

void TFmEdNVR::nameOutOfRange()
{
    if (!m_base || m_base->OutOfRange().isEmpty())
        return;
    // Named as the project pane shows them: an NVRAM item's index counts from its area's
    // offset.
    QStringList items;
    for (const TDbRamFlash::ReadItem &r : m_base->OutOfRange()) {
        // Keys 0 to 2 are the NVRAM lists and higher ones the Flash lists, each in the order R, M,
        // D. Key 4 gives 4 % 3 = 1, an M operand in Flash whose index is already its number; key 1
        // is M in NVRAM and gets the offset added.
        const int list = r.key % 3;
        const int operand = r.key < 3 ? m_project.nvOffsets[size_t(list)] + r.operand : r.operand;
        items << QStringLiteral("%1 = %2 (%3)")
                     .arg(QString::asprintf("%c%04d", kLetters[list], operand), r.text,
                          LoadText(r.key < 3 ? 46383 : 46384));
    }
    ShowMessageString(FormatMessageId(OutOfRangeText).arg(QFileInfo(m_base->FileName()).fileName(), items.join(QStringLiteral(", "))));
}

// Close, Escape and the title bar's button all end here through reject(), so each way out saves.
// Saving comes before QDialog::done, which hides the window and emits finished, so whoever reacts
// to that finds the file written.
void TFmEdNVR::done(int result)
{
    // A changed base goes back to the work file and the main window hears of it.
    if (m_base)
        m_base->SaveIfModified();
    QDialog::done(result);
}
