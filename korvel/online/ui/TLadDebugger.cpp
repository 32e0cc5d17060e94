#include "korvel/online/ui/TLadDebugger.h"

#include "korvel/project/AppContext.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/project/ProjectPreferences.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/project/LadderProjectQueries.h"
#include "korvel/ladder/ui/TFmAvail.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"
#include "korvel/online/DebuggerPreferences.h"
#include "korvel/online/TerminalDisplayLink.h"
#include "korvel/online/OperandValues.h"
#include "comm/UnconfirmedWrite.h"
#include "korvel/online/OperandWatch.h"
#include "comm/TVelmScpPort.h"
#include "korvel/online/ui/TDebugEditBox.h"
#include "comm/PortFailureText.h"
#include "comm/TMplComPort.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QPointer>
#include <QTimer>

#include <algorithm>

using T = TDebuggerCom;
using namespace DebuggerControl;

namespace {

constexpr int kMovCode = 21;
constexpr int kDebuggerHelp = 41400;
constexpr int kRestartQuestion = 40279;

QColor winColour(uint32_t v)
{
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

bool isValueLabelType(int type)
{
    switch (type) {
    case T::TypeR: case T::TypeM: case T::TypeD: case T::TypeI: case T::TypeO: case T::TypeL: return true;
    default: return false;
    }
}

} // namespace

TLadDebugger::TLadDebugger(QWidget *ownerWindow, const DebuggerViewContext &context)
    : TLadderViewer(ownerWindow, context.Viewer), m_context(context)
{
    setObjectName(QStringLiteral("LadDebugger"));

    // Status bar: panel 4 shows the polling state, panel 5 the program state.
    // Each as wide as the longest of its texts in the language shown, so that none is cut.
    const auto fitted = [](QLabel *panel, int least, std::initializer_list<int> texts) {
        int widest = 0;
        for (int id : texts)
            widest = std::max(widest, panel->fontMetrics().horizontalAdvance(LoadText(id)));
        const int frame = 2 * panel->frameWidth() + 2 * panel->margin() + 8;
        panel->setAlignment(Qt::AlignCenter);
        panel->setFixedWidth(std::max(least, widest + frame));
    };
    fitted(m_panels1[4], 120, {40280, 40281});
    fitted(m_panels1[5], 80, {40282, 40283, 40284, 30663});
    // The cursor's panels give way first where the view is narrow (beside the inspect
    // panel at the window's delivered width): the states at the bar's end stay whole.
    for (int i = 0; i < 4; ++i) {
        QLabel *panel = m_panels1[size_t(i)];
        // Its fixed width is its most; it may narrow to a few characters' room.
        const int width = panel->maximumWidth();
        panel->setMinimumWidth(std::min(width, 16));
        panel->setMaximumWidth(width);
    }
    static_cast<QHBoxLayout *>(m_statusBar1->layout())->addStretch(1);

    m_descParams.OperandType = T::TypeR;
    m_descParams.Numbers.fill(0);
    m_descParams.Columns.fill(1);

    // The inspect list: from the list file when there is one or the stored list was taken
    // over, else the stored list, which the list file receives at close.
    if (DebuggerListRecord *stored = m_context.StoredList) {
        TakeOverDebuggerList(*stored, m_list, ListFilePath());
        // Only stored entries taken over are a change of the project's list.
        if (m_list.Modified())
            SetListModified(true);
    }

    DebuggerLinks links = m_context.Links;
    links.mainWindow = m_context.MainWindow;
    links.operands = Descriptions();
    m_com = std::make_shared<TDebuggerCom>(links);

    BuildPopup();
    SetReadOnly(true);

    m_editBox = new TDebugEditBox(this);
    m_editBox->SetNotifyWindow(this);
    {
        AppPreferences defaults;
        const AppPreferences &s = m_ctx.Settings ? *m_ctx.Settings : defaults;
        QPalette pal = m_editBox->palette();
        pal.setColor(QPalette::Base, winColour(s.Colours[PcOpBack]));
        pal.setColor(QPalette::Text, winColour(s.Colours[PcOpChar]));
        m_editBox->setPalette(pal);
    }

    if (const DebuggerPlacement *d = m_context.Debugger)
        ApplyDebuggerPlacement(*d, *m_com);

    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(StatusMs);
    connect(m_statusTimer, &QTimer::timeout, this, &TLadDebugger::StatusTick);
    m_statusTimer->start();
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(RefreshMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &TLadDebugger::RefreshTimeout);
}

TLadDebugger::~TLadDebugger()
{
    m_statusTimer->stop();
    m_refreshTimer->stop();
    m_com->EnablePolling(false);
    SaveListIfModified();
    m_com.reset();
}

void TLadDebugger::SaveListIfModified()
{
    // Saved or not, the list is not asked about again.
    if (const int status = KeepList()) {
        m_list.SetModified(false);
        ShowMessageId(status);
    }
}

int TLadDebugger::KeepList()
{
    if (!m_list.Modified())
        return 0;
    const int status = SaveListFile(ListFilePath());
    if (status == 0) {
        m_list.SetModified(false);
        platform::postMessage(m_context.MainWindow, MsgProjectParts, qint64(ListSavedBits), 0);
    }
    return status;
}

// ---------------------------------------------------------------- popup

void TLadDebugger::BuildPopup()
{
    QAction *first = m_popup->actions().value(0);
    const auto item = [this, first](int textId, int tag, const char *shortcut) {
        auto *a = new QAction(LoadText(textId), this);
        a->setData(tag);
        if (shortcut) {
            a->setShortcut(QKeySequence(QLatin1String(shortcut)));
            a->setShortcutVisibleInContextMenu(true);
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        m_popup->insertAction(first, a);
        m_debuggerItems.push_back(a);
        return a;
    };
    const auto separator = [this, first] {
        auto *a = new QAction(this);
        a->setSeparator(true);
        m_popup->insertAction(first, a);
    };
    for (const auto &[textId, tag] : {std::pair{40275, int(TagToggle)}, {40276, TagChange}, {40277, TagInspect}})
        connect(item(textId, tag, nullptr), &QAction::triggered, this, [this, t = tag] { RunTag(t); });
    separator();
    m_forceMenu = new QMenu(LoadText(57004), this);
    m_forceMenu->setObjectName(QStringLiteral("ForceMenu"));
    m_popup->insertMenu(first, m_forceMenu);
    for (const auto &[textId, tag] :
         {std::pair{40271, int(TagForceOn)}, {40272, TagForceOff}, {40273, TagRelease}, {40274, TagReleaseAll}}) {
        auto *a = m_forceMenu->addAction(LoadText(textId));
        a->setData(tag);
        m_debuggerItems.push_back(a);
        const int t = tag;
        connect(a, &QAction::triggered, this, [this, t] { RunTag(t); });
    }
    separator();
    connect(item(40278, TagIdentifiers, "F7"), &QAction::triggered, this, [this] { IdentifyOperand(); });
    connect(item(40308, TagPresentation, "F4"), &QAction::triggered, this, [this] { RunTag(TagPresentation); });
}

QAction *TLadDebugger::DebuggerItem(int tag) const
{
    for (QAction *a : m_debuggerItems)
        if (a->data().toInt() == tag)
            return a;
    return nullptr;
}

void TLadDebugger::UpdatePopupMenu()
{
    if (m_com) {
        const LadderCell *cell = CursorCell();
        const int type = cell ? TBaseLadElement::OperandType(*cell) : 0;
        const int number = cell ? TBaseLadElement::OperandNumber(*cell) : 0;
        const PopupState s = PopupFor(type, type == T::TypeI || type == T::TypeO ? m_com->ForceState(type, number) : 0);
        m_forceMenu->menuAction()->setEnabled(s.forceEnabled);
        DebuggerItem(TagForceOn)->setEnabled(s.forceOnEnabled);
        DebuggerItem(TagForceOff)->setEnabled(s.forceOffEnabled);
        DebuggerItem(TagRelease)->setEnabled(s.releaseEnabled);
        DebuggerItem(TagInspect)->setVisible(s.inspectVisible);
        DebuggerItem(TagChange)->setVisible(s.changeVisible);
        DebuggerItem(TagToggle)->setVisible(s.toggleVisible);
    }
    TLadderViewer::UpdatePopupMenu();
}

int TLadDebugger::RunTag(int tag)
{
    const LadderCell *cell = CursorCell();
    const int type = cell ? TBaseLadElement::OperandType(*cell) : 0;
    const int number = cell ? TBaseLadElement::OperandNumber(*cell) : 0;
    int status = 0;
    switch (tag) {
    case TagPresentation:
        SetPresentationMode(m_mode == 0 ? 1 : 0);
        return 0;
    case TagChange:
        EditAtCursor();
        return 0;
    case TagInspect:
        status = AddInspect(type, number);
        break;
    default: {
        // The view may be freed while the command waits (its window closed).
        QPointer<TLadDebugger> self(this);
        status = RunEngineTag(*m_com, tag, type, number);
        if (!self)
            return status;
        if (status == 0)
            RefreshView();
        else if (m_com && AnnounceUnconfirmed(status, type, number, m_com->LastWriteSent(), tag == TagReleaseAll))
            return status;
        break;
    }
    }
    return showStatus(status);
}

void TLadDebugger::SetPresentationMode(int mode)
{
    m_mode = mode;
    RefreshView();
}

// ---------------------------------------------------------------- slots

void TLadDebugger::ShowCursorInfo()
{
    if (m_context.ValueLabel && m_com) {
        const LadderCell *cell = CursorCell();
        const int type = cell ? TBaseLadElement::OperandType(*cell) : 0;
        m_context.ValueLabel->setText(isValueLabelType(type)
                                          ? m_com->ValueText(type, TBaseLadElement::OperandNumber(*cell), 0)
                                          : QString());
    }
    TLadderViewer::ShowCursorInfo();
    // Panel 4 belongs to the polling state here, not to the cursor operand's tag.
    m_panels1[4]->setText(m_pollingText);
}

int TLadDebugger::LayoutCells(int width, int height)
{
    const int status = TLadderViewer::LayoutCells(width, height);
    QRect r;
    if (status == 0 && m_editBox && CellRect(CursorLine(), CursorColumn(), r) == 0) {
        QFont f = m_editBox->font();
        f.setPixelSize(std::max(r.height(), 6));
        m_editBox->setFont(f);
    }
    return status;
}

QString TLadDebugger::OperandDescriptionText(int line, int column)
{
    const LadderCell *cell = CellAt(line, column);
    if (!cell || TBaseLadElement::OperandType(*cell) == 0)
        return QString();
    return Descriptions()->DescriptionText(TBaseLadElement::OperandType(*cell), TBaseLadElement::OperandNumber(*cell));
}

QString TLadDebugger::OperandTagText(int line, int column)
{
    const LadderCell *cell = CellAt(line, column);
    if (!cell || TBaseLadElement::OperandType(*cell) == 0)
        return QString();
    return Descriptions()->GetTag(TBaseLadElement::OperandType(*cell), TBaseLadElement::OperandNumber(*cell));
}

QString TLadDebugger::CellOperandText(int line, int column, int displayMode)
{
    const LadderCell *cell = CellAt(line, column);
    if (m_mode == 1 || !cell || !m_com)
        return TLadderViewer::CellOperandText(line, column, displayMode);
    const int type = TBaseLadElement::OperandType(*cell);
    const int number = TBaseLadElement::OperandNumber(*cell);
    if (ShowsValueText(type))
        return m_com->ValueText(type, number, displayMode);
    if ((type == T::TypeI || type == T::TypeO) && TBaseLadElement::ElementCode(*cell) == kMovCode)
        return m_com->ValueText(type == T::TypeI ? T::TypeInWord : T::TypeOutWord, number, 1);
    return TLadderViewer::CellOperandText(line, column, displayMode);
}

int TLadDebugger::CellDrawState(int line, int column)
{
    const LadderCell *cell = CellAt(line, column);
    return cell && m_com ? DebuggerControl::CellDrawState(*m_com, *cell) : TLadderViewer::CellDrawState(line, column);
}

int TLadDebugger::RetentiveMark(int line, int column)
{
    const LadderCell *cell = CellAt(line, column);
    return cell ? LadderProjectQueries::MemoryArea(TBaseLadElement::OperandType(*cell),
                                                   TBaseLadElement::OperandNumber(*cell), m_ctx.Project)
                : 0;
}

void TLadDebugger::IdentifyOperand()
{
    ShowOperandDescriptions(1, true);
}

int TLadDebugger::SelectCell(int line, int column)
{
    if (const LadderCell *cell = CellAt(std::clamp(line, 0, TLdProgAcs::Lines - 1),
                                        std::clamp(column, 0, TLdProgAcs::Columns - 1)))
        TerminalDisplayLink::PostOperand(m_ctx.App, *cell);
    return TLadderViewer::SelectCell(line, column);
}

void TLadDebugger::Scrolled()
{
    if (!m_com)
        return;
    PausePolling(PauseScrolling, true);
    m_refreshTimer->start();
}

void TLadDebugger::resizeEvent(QResizeEvent *event)
{
    const int top = TopLine(), rows = ProgramRows();
    TLadderViewer::resizeEvent(event);
    // Lines that come into view with a larger window are watched as scrolled-in ones are.
    if (TopLine() != top || ProgramRows() != rows)
        Scrolled();
}

void TLadDebugger::RefreshTimeout()
{
    PausePolling(PauseScrolling, false);
    m_refreshTimer->stop();
    RebuildWatch(TopLine(), ProgramRows());
    // The cells that came into view are read at once, not at the poll's next tick.
    m_com->PollNow();
}

// ---------------------------------------------------------------- watch, status, reload

int TLadDebugger::RebuildWatch(int firstLine, int rows)
{
    ++m_rebuildCount;
    return DebuggerControl::RebuildWatch(*m_com, Program(), firstLine, rows, m_list);
}

int TLadDebugger::ReadStatus()
{
    // One read at a time; the window shows the status read before until it answers.
    if (m_statusPending)
        return 0;
    QPointer<TLadDebugger> self(this);
    // Not between the steps of a command: after it.
    if (m_com->CommandRunning()) {
        m_statusPending = true;
        m_com->WhenIdle([self] {
            if (!self)
                return;
            self->m_statusPending = false;
            self->ReadStatus();
        });
        return 0;
    }
    const int generation = m_com->Generation();
    const int r = DebuggerStatus::ReadAsync(m_com->Links(), [self, generation](int r, const QByteArray &record) {
        if (!self)
            return;
        self->m_statusPending = false;
        self->m_status.Take(generation, r, record);
        if (r == 0 && (generation == 1 || !record.isEmpty())) {
            const bool present = self->m_status.Flags(generation) & 1;
            self->m_com->SetProgramPresent(present);
            self->m_com->SetProgramRunning(present && (self->m_status.Flags(generation) & 2));
            // A program there again (loaded after the controller restarted empty, or the
            // controller answering again after it was lost): its bases and force table
            // are read once the answer's delivery has ended.
            if (present && !self->m_com->BasesRead())
                QTimer::singleShot(0, self.data(), [self] {
                    if (self)
                        self->m_com->WhenIdle([self] {
                            if (self && self->m_com->ProgramPresent() && !self->m_com->BasesRead())
                                self->ReadControllerBases();
                        });
                });
        }
        platform::postMessage(self->m_owner, MsgStatusFlags, self->m_status.Flags(generation), 0);
        self->RefreshView();
    });
    m_statusPending = r == 0;
    if (r != 0) {
        platform::postMessage(m_owner, MsgStatusFlags, m_status.Flags(generation), 0);
        RefreshView();
    }
    return r;
}

void TLadDebugger::StatusTick()
{
    if (m_rebuild) {
        RebuildWatch(TopLine(), ProgramRows());
        PausePolling(PauseStarting, false);
        m_rebuild = false;
    }
    m_blink = !m_blink;
    // "Updating" only while the reads answer: a controller that does not answer leaves
    // the view's values unknown, and the panel says they are not being updated.
    const bool silent = TMplComPort::StationUnreachable(m_com->LastPollResult());
    m_pollingText = DebuggerStatus::PollingText(m_com->IsPolling() && !silent, m_blink);
    m_panels1[4]->setText(m_pollingText);
    // The state last read is not the controller's while it does not answer: unknown and
    // greyed, as the values are.
    const bool unknown = silent || !m_com->StateKnown();
    m_panels1[5]->setText(unknown ? QStringLiteral("?") : m_status.ProgramText(m_com->Generation(), m_blink));
    m_panels1[5]->setEnabled(!unknown);
}

QString TLadDebugger::RunStateText() const
{
    return m_panels1[5]->text();
}

int TLadDebugger::ReadControllerBases()
{
    return m_com->ReadControllerBases();
}

int TLadDebugger::ReloadProgram(QString *failedFile)
{
    const QString work = workFolder();
    QString file = work + QStringLiteral("KORVEL_WP.ODG");
    int status = Descriptions()->Load(file);
    if (status == 0 && Program()) {
        file = work + QStringLiteral("KORVEL_WP.LBG");
        status = Program()->LoadFromFile(file);
    }
    if (status != 0 && failedFile)
        *failedFile = file;
    QPointer<TLadDebugger> self(this);
    if (status == 0)
        status = m_com->ReadControllerBases();
    if (!self)
        return status;
    m_rebuild = true;
    RefreshView();
    return status;
}

// ---------------------------------------------------------------- value editing

int TLadDebugger::EditAtCursor()
{
    return EditCell(CursorLine(), CursorColumn());
}

int TLadDebugger::EditCell(int line, int column)
{
    const LadderCell *cell = CellAt(line, column);
    if (!cell || !TBaseLadElement::IsOperandDefined(*cell))
        return 0;
    const int type = TBaseLadElement::OperandType(*cell);
    const int number = TBaseLadElement::OperandNumber(*cell);
    int status = 0;
    if (type == T::TypeR) {
        QPointer<TLadDebugger> self(this);
        status = m_com->ToggleContact(number);
        if (!self)
            return status;
    } else if (type == T::TypeM || type == T::TypeD || type == T::TypeL) {
        QRect rect;
        status = CellRect(line, column, rect);
        if (status == 0) {
            PausePolling(PauseCellEdit, true);
            m_editLine = line;
            m_editColumn = column;
            m_editRect = rect;
            m_editBox->StartEdit(ScrollBar(), rect, m_com->ValueText(type, number, type == T::TypeD ? 3 : 0), *cell);
        }
    }
    return showStatus(status);
}

void TLadDebugger::ValueEdited()
{
    double value = 0;
    int status = m_editBox->GetValue(value);
    if (status == 0) {
        const LadderCell *cell = CellAt(m_editLine, m_editColumn);
        const int type = cell ? TBaseLadElement::OperandType(*cell) : 0;
        const int number = cell ? TBaseLadElement::OperandNumber(*cell) : 0;
        QPointer<TLadDebugger> self(this);
        status = cell ? m_com->RunCommand([com = m_com.get(), type, number, value] {
            return WriteEditedValue(com->Links(), type, number, value);
        })
                      : 0;
        if (!self)
            return;
        if (status == InvalidEditedValue && cell) {
            // A value the operand cannot take: named with the operand and what it takes,
            // as the inspect list names it.
            InspectList::Entry entry;
            entry.type = type;
            entry.number = int16_t(number);
            ShowMessageBox(DebuggerControl::InspectNotWrittenText(entry, m_editBox->text(), LinkedStation(), InvalidInspectValue), MkErw,
                           MbFlags::DefButton1);
        } else if (!AnnounceUnconfirmed(status, type, number)) {
            showStatus(status);
        }
    }
    PausePolling(PauseCellEdit, false);
}

void TLadDebugger::PausePolling(unsigned reason, bool on)
{
    m_pollPause = on ? (m_pollPause | reason) : (m_pollPause & ~reason);
    if (m_com)
        m_com->EnablePolling(m_pollPause == 0);
}

void TLadDebugger::mouseDoubleClickEvent(QMouseEvent *)
{
    EditAtCursor();
}

bool TLadDebugger::event(QEvent *event)
{
    if (platform::MessageEvent::isMessage(event, MsgEditDone)) {
        ValueEdited();
        return true;
    }
    if (platform::MessageEvent::isMessage(event, MsgReadStatus)) {
        ReadStatus();
        return true;
    }
    return TLadderViewer::event(event);
}

// ---------------------------------------------------------------- inspect list

void TLadDebugger::SetListModified(bool modified)
{
    m_list.SetModified(modified);
    if (modified)
        platform::postMessage(m_context.MainWindow, MsgProjectParts, ListModifiedBit, 0);
}

int TLadDebugger::AddInspect(int type, int number)
{
    const int status = m_list.Add(type, number);
    if (status == 0)
        SetListModified(true);
    return status;
}

void TLadDebugger::ClearInspect()
{
    m_list.Clear();
    SetListModified(true);
}

void TLadDebugger::DeleteInspect(int position)
{
    if (position < 0 || position >= InspectList::Capacity)
        return;
    m_list.Delete(position);
    SetListModified(true);
}

void TLadDebugger::MoveInspect(int position, int direction)
{
    // Only a move that took place modifies the list.
    const bool wasModified = m_list.Modified();
    m_list.SetModified(false);
    m_list.Move(position, direction);
    if (m_list.Modified())
        SetListModified(true);
    else
        m_list.SetModified(wasModified);
}

QString TLadDebugger::InspectHint(int position) const
{
    return DebuggerControl::InspectHint(m_list, position, Descriptions());
}

QString TLadDebugger::InspectValue(int position, int &type)
{
    return InspectValueText(*m_com, m_list, position, type);
}

TMplComPort *TLadDebugger::LinkedPort() const
{
    return m_com ? m_com->Links().port : nullptr;
}

int TLadDebugger::LinkedStation() const
{
    if (!m_com)
        return 0;
    const DebuggerLinks &links = m_com->Links();
    return links.scp ? links.scp->Station() : 0;
}

bool TLadDebugger::AnnounceUnconfirmed(int status, int type, int number, bool writeSent, bool allPoints)
{
    if (!PortFailureText::isLinkFailure(status) || !m_com)
        return false;
    // The link layer may have held the write back (the line out of step): then it was not
    // sent either.
    writeSent = writeSent && UnconfirmedWrite::MayStillApply(status);
    const DebuggerLinks &links = m_com->Links();
    const int station = links.scp ? links.scp->Station() : 0;
    const QString what =
        allPoints ? LoadText(TxAllForcedPoints) : TBaseLadElement::OperandLetter(type) + QString::asprintf("%04d", number);
    // A command not sent has its cause as a sentence of its own; an unconfirmed one after a
    // colon, as a clause. Either ends as a sentence; a line that went away names the port.
    const QString cause = writeSent ? PortFailureText::causeOnPortEnded(links.port, status, station)
                                    : PortFailureText::causeSentenceOnPort(links.port, status, station);
    QString text = LoadText(writeSent ? TxCommandUnconfirmed : TxCommandNotSent);
    StripMessageKind(text);
    text = text.arg(station).arg(what, cause);
    if (!writeSent) {
        ShowMessageBox(text, MkErw, MbFlags::DefButton1);
        return true;
    }
    text += QLatin1Char('\n') + UnconfirmedWrite::MayStillApplyText();
    QPointer<TLadDebugger> self(this);
    ShowMessageBox(text, MkErw, MbFlags::DefButton1);
    if (self)
        WatchUnconfirmed(type, number, allPoints);
    return true;
}

void TLadDebugger::WatchUnconfirmed(int type, int number, bool allPoints)
{
    if (!m_com)
        return;
    const DebuggerLinks &links = m_com->Links();
    TMplComPort *port = links.port;
    const int station = links.scp ? links.scp->Station() : 0;
    using namespace OperandValues;
    const int kind = type == T::TypeR ? R : type == T::TypeM ? M : type == T::TypeD ? D : type == T::TypeL ? L : -1;
    if (kind >= 0) {
        OperandWatch::Watch(this, port, links.gii, station, kind, number);
        return;
    }
    if (type != T::TypeI && type != T::TypeO)
        return;
    // A force: once the controller answers, its bases are read again (the force-active
    // bit with the table) and the point's state said as the controller then applies it.
    const QString what =
        allPoints ? LoadText(TxAllForcedPoints) : TBaseLadElement::OperandLetter(type) + QString::asprintf("%04d", number);
    const std::weak_ptr<TDebuggerCom> com = m_com;
    UnconfirmedWrite::WatchThen(
        this, port, station, what,
        [port, station](TMplComPort::AsyncDone done) {
            return port->CheckStationAsync(station, [done](int status) { done(status, {}); });
        },
        [com, type, number, station, what, allPoints](const QByteArray &, const std::function<void(const QString &)> &show) {
            const std::shared_ptr<TDebuggerCom> engine = com.lock();
            if (!engine)
                return;
            // A read the line failed again leaves the watch going.
            if (engine->ReadControllerBases() != 0) {
                show(QString());
                return;
            }
            if (!allPoints) {
                show(ForceReadBackText(station, what, engine->ForceState(type, number)));
                return;
            }
            show(ReleaseAllReadBackText(station, engine->ForcedPoints()));
        },
        true);
}

QString TLadDebugger::ReleaseAllReadBackText(int station, int forced)
{
    QString text = LoadText(forced == 0 ? TxNowNoneForced : TxNowSomeForced);
    StripMessageKind(text);
    return forced == 0 ? text.arg(station) : text.arg(station).arg(forced);
}

QString TLadDebugger::ForceReadBackText(int station, const QString &what, int state)
{
    // An inconsistent entry (both bits set) forces nothing.
    QString text = LoadText(state == 2 ? TxNowForcedOn : state == 1 ? TxNowForcedOff : TxNowNotForced);
    StripMessageKind(text);
    return text.arg(station).arg(what);
}

int TLadDebugger::WriteInspectValue(int position, const QString &text)
{
    // The list is read before the write is sent; nothing of the view after it.
    return m_com->RunCommand(
        [this, position, &text] { return DebuggerControl::WriteInspectValue(m_com->Links(), m_list, position, text); });
}

void TLadDebugger::RefreshInspectMemo(QPlainTextEdit *memo, QScrollBar *bar)
{
    if (!memo)
        return;
    const int fontHeight = std::max(memo->fontMetrics().height(), 1);
    const int fits = std::max(memo->viewport()->height() / fontHeight - 1, 0);
    const int entries = m_list.Count();
    if (bar) {
        if (entries > fits) {
            bar->setRange(0, entries - fits);
            bar->setPageStep(std::max(fits, 1));
            if (bar->isHidden()) {
                bar->setValue(0);
                bar->show();
            }
        } else if (!bar->isHidden()) {
            bar->setValue(0);
            bar->hide();
        }
    }
    const int first = bar && !bar->isHidden() ? bar->value() : 0;
    QStringList lines;
    for (int p = first; p < entries && int(lines.size()) < fits; ++p)
        lines.append(InspectLine(*m_com, m_list.At(p)));

    // Lines are replaced in place, so that the caret keeps its line.
    QTextDocument *doc = memo->document();
    const int existing = doc->isEmpty() ? 0 : doc->blockCount();
    QTextCursor cursor(doc);
    for (int i = 0; i < int(lines.size()); ++i) {
        if (i < existing) {
            const QTextBlock block = doc->findBlockByNumber(i);
            if (block.text() == lines[i])
                continue;
            cursor.setPosition(block.position());
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            cursor.insertText(lines[i]);
        } else {
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(i == 0 ? lines[i] : QStringLiteral("\n") + lines[i]);
        }
    }
    if (existing > int(lines.size())) {
        if (lines.isEmpty()) {
            cursor.select(QTextCursor::Document);
        } else {
            const QTextBlock last = doc->findBlockByNumber(int(lines.size()) - 1);
            cursor.setPosition(last.position() + last.length() - 1);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
    }
}

QString TLadDebugger::workFolder() const
{
    if (m_ctx.Project)
        return m_ctx.Project->GetWorkDir();
    return m_ctx.Env ? WithSeparator(m_ctx.Env->WorkDir) : QString();
}

QString TLadDebugger::ListFilePath() const
{
    return workFolder() + QStringLiteral("KORVEL_WP.DGS");
}

int TLadDebugger::SaveListFile(const QString &path)
{
    return m_list.SaveListFile(path);
}

int TLadDebugger::LoadListFile(const QString &path)
{
    return m_list.LoadListFile(path);
}

// ---------------------------------------------------------------- window commands

int TLadDebugger::RunCommand(int id)
{
    switch (id) {
    case 300: return ShowFindDialog();
    case 301: return FindNext();
    case 303: return AvailableOperands();
    case 308: return RestartWithConfirmation();
    case 309: return ElementHelp();
    case 310: return Help(kDebuggerHelp);
    case 311: return ShowTerminalDisplay();
    case 316: return m_com->RunCommand([com = m_com.get()] { return StepOneCycle(com->Links()); });
    default: return -1;
    }
}

int TLadDebugger::AvailableOperands()
{
    TFmAvail dialog(window(), Program(), m_ctx.Project, m_ctx.Hardware);
    dialog.exec();
    return 0;
}

int TLadDebugger::RestartWithConfirmation()
{
    return ShowMessageId(kRestartQuestion) == MrYes ? m_com->RestartProgram() : 0;
}

int TLadDebugger::ElementHelp()
{
    const LadderCell *cell = CursorCell();
    return Help(TBaseLadElement::InstructionHelpContext(cell ? TBaseLadElement::ElementCode(*cell) : 0));
}

int TLadDebugger::Help(int context)
{
    if (m_context.ShowHelp)
        m_context.ShowHelp(context);
    return 0;
}

int TLadDebugger::ShowTerminalDisplay()
{
    TerminalDisplayLink::OpenFor(m_context.MainWindow, m_ctx.App, CursorCell());
    return 0;
}
