// The main window's status dispatcher and panels: the action states, the controller
// and project panels, the screen mode and the modified-parts bookkeeping.

#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmKorvelMainParts.h"

#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/app/TCtrlCom.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "support/ui/Controls.h"
#include "support/ui/ModelPicture.h"
#include "support/ui/TTrafficLight.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QStatusBar>
#include <QToolButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QToolBar>

#include <climits>

using namespace KorvelMainWindow;

namespace {
constexpr int TxControllerBeingRead = 62288; // "Lendo o controlador..."
} // namespace

void TFmKorvelMain::RefreshStatus(int code, qint64)
{
    switch (code) {
    case 1:
    case 2: {
        const bool open = m_program && m_program->IsProjectOpen();
        // A closed project's change marks (given up with "No") do not pass to the next one.
        if (code == 2 && !open) {
            m_state.UnflushedMask = 0;
            m_state.UnsavedMask = 0;
        }
        HcPrj->setVisible(open);
        SgPjt->setVisible(open);
        ImArdun->setVisible(!open);
        UpdateActionStates();
        platform::postMessage(this, MsgStatus, 7);
        break;
    }
    case 3:
    case 4:
    case 6:
        ShowControllerStatus();
        UpdateActionStates();
        break;
    case 5:
        ShowControllerStatus();
        UpdateActionStates();
        ShowProjectInfo();
        break;
    case 7: {
        ShowProjectInfo();
        // Another project (opened, made or closed) or another model: offline, the
        // picture follows the project's.
        MainWindowStatus::ActionFacts f;
        GatherLinkFacts(f);
        if (!(f.linked && m_commEnabled))
            ShowOfflinePicture();
        break;
    }
    case 8:
        ApplyPanelColours();
        break;
    case 9:
        platform::postMessage(this, MsgStatus, 6);
        break;
    default:
        break;
    }
}

namespace {
// A disabled command's status tip: why it is grey (empty while enabled or without a reason).
QString reasonTip(const MainWindowStatus::ActionState &s)
{
    return !s.enabled && s.reasonId != 0 ? LoadText(s.reasonId) : QString();
}
} // namespace

void TFmKorvelMain::UpdateActionStates()
{
    MainWindowStatus::ActionFacts f;
    f.open = m_program && m_program->IsProjectOpen();
    f.hasController = m_program && m_program->HasController();
    f.named = m_program && !m_program->IsUnnamed();
    f.generation = m_env->Generation;
    f.firstGenFirmwareWindow = Hooks().FirstGenFirmwareWindow;
    f.profileNamed = !m_env->ProfileFile.isEmpty();
    f.panelEditorKnown = !m_env->PanelEditorPath.isEmpty();
    f.printerAvailable = Hooks().PrinterAvailable;
    const AppContext &ctx = m_app;
    f.editorOpen = ctx.LadderEditorWindow != nullptr;
    f.debuggerOpen = ctx.DebuggerWindow != nullptr;
    if (m_program && f.open) {
        const int type = m_program->Mmi().modelType;
        f.terminalTypeExportable = type == 1 || type == 2;
        const TControllerSpec *spec =
            m_env->PlcDb ? m_env->PlcDb->FindControllerByModel(m_program->Descriptor().ctrl.modelCode) : nullptr;
        f.integratedTerminalAbsent = !spec || spec->IntegratedMmi == -1;
    }
    GatherLinkFacts(f);
    f.linked = f.linked && m_commEnabled;
    StId->setText(MainWindowStatus::StationText(f.supervisorExists, m_scpPort ? m_scpPort->Station() : m_env->Station));

    for (const MainWindowStatus::ActionState &s : MainWindowStatus::ComputeActionStates(f)) {
        if (QAction *a = action(s.name)) {
            const bool available = a->property("available").toBool();
            if (s.setEnabled) {
                // An action held while a command waits for the controller takes its state
                // once the wait is over.
                if (const auto held = m_heldActions.find(a); held != m_heldActions.end())
                    *held = s.enabled && available;
                else
                    a->setEnabled(s.enabled && available);
            }
            // A disabled command says why in its status tip (the footer while hovered).
            if (s.setEnabled && available)
                a->setStatusTip(reasonTip(s));
            if (s.setVisible)
                a->setVisible(s.visible);
            if (s.setChecked)
                a->setChecked(s.checked);
        } else if (QMenu *m = menu(s.name)) {
            if (s.setEnabled) {
                m->menuAction()->setEnabled(s.enabled);
                m->menuAction()->setStatusTip(reasonTip(s));
            }
            if (s.setVisible)
                m->menuAction()->setVisible(s.visible);
        }
    }
    RefreshSaveReason();
    QMenu *op = menu(QStringLiteral("mnOperMode"));
    op->menuAction()->setVisible(action(QStringLiteral("AcDevelMode"))->isVisible()
                                 || action(QStringLiteral("AcAppMode"))->isVisible());
    RefreshHoveredTip();
}

void TFmKorvelMain::RefreshHoveredTip()
{
    // The footer shows a button's tip from when the pointer came onto it; the tip the
    // button's command has now replaces it (a reason that no longer holds is not left).
    if (!SbFooter || SbFooter->currentMessage().isEmpty())
        return;
    auto *button = qobject_cast<QToolButton *>(QApplication::widgetAt(QCursor::pos()));
    if (!button || !isAncestorOf(button) || !button->defaultAction())
        return;
    const QString tip = button->defaultAction()->statusTip();
    if (tip.isEmpty())
        SbFooter->clearMessage();
    else if (tip != SbFooter->currentMessage())
        SbFooter->showMessage(tip);
}

void TFmKorvelMain::ApplyControllerActions(const MainWindowStatus::ControllerFacts &facts)
{
    for (const MainWindowStatus::ActionState &s : MainWindowStatus::ControllerActionStates(facts)) {
        QAction *a = action(s.name);
        if (s.setEnabled) {
            a->setEnabled(s.enabled);
            a->setStatusTip(reasonTip(s));
        }
        if (s.setVisible)
            a->setVisible(s.visible);
        if (s.setChecked)
            a->setChecked(s.checked);
    }
}

void TFmKorvelMain::ShowControllerLamp(const MainWindowStatus::ControllerLamp &lamp)
{
    static const LIGHT_TYPES kColours[] = {st1Cinza, st3Verde, st3Amarelo, st3Vermelho};
    CtrlLight->SetTrafficLight(kColours[lamp.colour]);
    if (lamp.tipTextId != 0)
        CtrlLight->setToolTip(LoadText(lamp.tipTextId));
}

void TFmKorvelMain::ShowControllerStatus(bool readStatus)
{
    MainWindowStatus::ActionFacts f;
    GatherLinkFacts(f);
    const bool linked = f.linked && m_commEnabled;
    // Between a line's (re)opening or a new connection state and the controller's
    // identification the controller is being read: said so, not shown as absent.
    const bool reading = !linked && ControllerBeingRead();
    if (!linked) {
        HcCtrl->setText(LoadText(reading ? TxControllerBeingRead : 40158));
        // The cable is not what is missing while the controller answers.
        LbNoCtrl->setVisible(!reading);
        TbCtrl->hide();
        SbDetail->setChecked(false);
        SbDetail->setEnabled(false);
        ImCtrl->show();
        ShowOfflinePicture();
        SgDetail->hide();
        StCtrProg->hide();
        LbProg->hide();
        ApplyControllerActions(MainWindowStatus::ControllerFacts{});
        StCtrFirm->setText(LoadText(reading ? TxControllerBeingRead : 40159));
        sbInfoPanel->setPanelText(0, LoadText(reading ? TxControllerBeingRead : 40160));
        sbInfoPanel->panel(0)->setToolTip(QString());
        StCtrProg->setToolTip(QString());
        ShowControllerLamp(MainWindowStatus::ControllerLampState(MainWindowStatus::ControllerFacts{}));
    } else if (m_ctrlCom) {
        TCtrlCom &com = *m_ctrlCom;
        const int station = m_scpPort ? m_scpPort->Station() : m_env->Station;
        const bool program = com.IsProgramLoaded() != 0;
        if (readStatus && !com.StatusReadPending()) {
            // The window never waits for the line: the answer shows the status read.
            QPointer<TFmKorvelMain> self(this);
            com.ReadStatusAsync([self](int) {
                if (!self)
                    return;
                self->ShowControllerStatus(false);
                self->UpdateActionStates();
            });
        }
        StCtrFirm->setText(com.DeviceModelText());
        StCtrProg->show();
        LbProg->show();
        StCtrProg->setText(com.ProgramText(0, false));
        HcCtrl->setText(LoadText(40154));
        SbDetail->setEnabled(true);
        if (SbDetail->isChecked()) {
            // The clock rows show the last clock read; a new one is asked on the worker.
            fillColumn(SgDetail, 1, ControllerDetailTexts(com, station, true));
            if (readStatus) {
                QPointer<TFmKorvelMain> self(this);
                com.ReadClockAsync(station, [self, station] {
                    if (self && self->m_ctrlCom && self->SbDetail->isChecked() && self->SbDetail->isEnabled())
                        fillColumn(self->SgDetail, 1, ControllerDetailTexts(*self->m_ctrlCom, station, true));
                });
            }
        }
        MainWindowStatus::ControllerFacts facts;
        facts.linked = true;
        facts.programLoaded = program;
        facts.running = program && com.IsRunning() != 0;
        facts.firstGeneration = com.Generation() == 1;
        facts.developMode = facts.firstGeneration && com.IsDevelopMode() != 0;
        facts.failureCodes = com.FailureCodes();
        facts.haltedAfterRun = facts.firstGeneration && m_runAsked && program && !facts.running;
        ApplyControllerActions(facts);
        ShowControllerLamp(MainWindowStatus::ControllerLampState(facts));
        // A program the controller halted on a failure: the lamp's tip and the footer name it.
        const QString halted = MainWindowStatus::HaltedProgramText(facts);
        if (!halted.isEmpty())
            CtrlLight->setToolTip(halted);
        // The mode buttons follow the mode actions; widgets of a tool bar show and hide
        // through their tool-bar actions.
        const bool modes = action(QStringLiteral("AcDevelMode"))->isVisible();
        for (QAction *a : TbCtrl->actions()) {
            QWidget *w = TbCtrl->widgetForAction(a);
            if (w == TbApplic || w == TbDevelop)
                a->setVisible(modes);
        }
        LbNoCtrl->hide();
        TbCtrl->show();

        const QString firmwareType = com.FirmwareTypeText(); // the texts share one buffer
        sbInfoPanel->setPanelText(0, !halted.isEmpty() ? halted
                                                       : QStringLiteral("%1 [ %2 ]").arg(firmwareType, com.FirmwareVersionText()));
        // The footer's panel cuts a long cause at the window's edge: its tip and the
        // program's line in the controller pane give it whole.
        sbInfoPanel->panel(0)->setToolTip(halted);
        StCtrProg->setToolTip(halted);
        int model = 0;
        if (com.ModelNumber(model) == 0 && model > 0) {
            ShowControllerPicture(model, com.DeviceModelText());
            m_linkedPictureShown = true;
            update();
        }
    }
    menu(QStringLiteral("mnOperMode"))
        ->menuAction()
        ->setVisible(action(QStringLiteral("AcDevelMode"))->isVisible() || action(QStringLiteral("AcAppMode"))->isVisible());
    RefreshHoveredTip();
    // The debugger reads the state with each refresh, and at once when the pane shows
    // another one (no program, stopped, running), so that it never says less than here.
    int shown = 0;
    if (linked && m_ctrlCom)
        shown = 1 | (m_ctrlCom->IsProgramLoaded() != 0 ? 2 : 0) | (m_ctrlCom->IsRunning() != 0 ? 4 : 0);
    const bool changed = shown != m_shownControllerState;
    m_shownControllerState = shown;
    if (QObject *debugger = m_app.DebuggerWindow; debugger && (readStatus || changed))
        platform::postMessage(debugger, 51289);
}

bool TFmKorvelMain::ControllerBeingRead() const
{
    if (!m_commEnabled || !m_comPort || !m_scpPort || !m_ctrlCom || m_ctrlCom->Identified)
        return false;
    const int station = m_scpPort->Station();
    if (station < 0 || m_comPort->PortState() != TMplComPort::PortReady)
        return false;
    // The station answered (its identification follows), or a request to it is on its
    // way: its generation, its identification, or a command waiting for the line.
    return m_comPort->GetStationState(station) == TMplComPort::StationOk || m_generationPending
           || m_ctrlCom->IdentifyPending() || m_comPort->Awaiting();
}

void TFmKorvelMain::ShowOfflinePicture()
{
    // Offline the picture is the project's controller, or none: never the controller
    // linked last nor the project's before (a slide show keeps its slide).
    if (m_slidePicture.isEmpty() || m_linkedPictureShown) {
        const bool project = m_program && m_program->IsProjectOpen();
        ShowControllerPicture(project ? m_program->Descriptor().ctrl.modelCode : 0,
                              project ? m_program->GetControllerName() : QString());
        m_slidePicture.clear();
        m_linkedPictureShown = false;
    }
}

void TFmKorvelMain::ShowControllerPicture(int model, const QString &name)
{
    m_controllerPictureName = model > 0 ? name : QString();
    // The picture may write a long name small: the tip gives it whole.
    ImCtrl->setToolTip(m_controllerPictureName);
    if (model <= 0) {
        ModelPicture::ModelFacts generic;
        generic.slotCount = 2;
        ImCtrl->setPixmap(ModelPicture::Controller(generic, QSize(200, 130), devicePixelRatioF()));
        return;
    }
    m_slidePicture = m_env->ProgramFolder() + WithSeparator(m_env->ImagesDir) + QStringLiteral("CT%1.JPG").arg(model);
    const QString found =
        platform::FilePaths::findNoCase(QFileInfo(m_slidePicture).path(), QFileInfo(m_slidePicture).fileName());
    const QPixmap file = found.isEmpty() ? QPixmap() : QPixmap(found);
    if (!file.isNull()) {
        ImCtrl->setPixmap(file.scaled(QSize(200, 130), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return;
    }
    // No picture delivered for the model: it is drawn from its facts.
    ModelPicture::ModelFacts facts;
    facts.name = name;
    facts.modelNumber = model;
    if (m_env->PlcDb) {
        if (const TControllerSpec *spec = m_env->PlcDb->FindControllerByModel(model))
            facts.slotCount = spec->MaxSlots;
    }
    ImCtrl->setPixmap(ModelPicture::Controller(facts, QSize(200, 130), devicePixelRatioF()));
}

void TFmKorvelMain::ShowCommSummary()
{
    // The station of the link (the port supervisor's), as the tool bar shows it.
    const int station = m_scpPort ? m_scpPort->Station() : m_env->Station;
    const MainWindowStatus::CommSummary s = MainWindowStatus::ReadCommSummary(m_env->ScpConfigFile, station);
    sbInfoPanel->setPanelText(1, s.kind);
    sbInfoPanel->setPanelText(2, s.address);
    sbInfoPanel->setPanelText(3, s.protocol);
}

void TFmKorvelMain::ShowProjectInfo()
{
    const QString product = LoadText(29966);
    if (!m_program || !m_program->IsProjectOpen()) {
        setWindowTitle(product);
        fillColumn(SgPjt, 1, {});
        return;
    }
    const AppConfigStruct &d = m_program->Descriptor();
    // The code file the project holds may have been compiled after its last load (a load
    // that failed or was cut, the work of such a run recovered): its own time is shown.
    const double compiled = m_program->CodeCompileTime();
    const QString compiledText = compiled > d.lastLoad ? dateTimeText(compiled) : d.lastLoadText(dateTimeText);
    const QString path = QDir::toNativeSeparators(m_program->GetProjectDir() + m_program->GetProjectName());
    setWindowTitle(QStringLiteral("%1 - %2").arg(product, fontMetrics().elidedText(path, Qt::ElideMiddle,
                                                                                  std::max(80, width() - 200))));
    const QStringList values = {
        d.nameText(),
        m_program->GetControllerName(),
        m_program->GetTerminalText(),
        QString::asprintf("%d.%03d", d.version, d.revision),
        d.descriptionText(),
        d.responsibleText(),
        d.companyText(),
        MainWindowStatus::CreatorText(d.createdWith),
        dateTimeText(d.created),
        compiledText,
        MainWindowStatus::RunningProgramText(),
        dateTimeText(d.lastChange),
    };
    fillColumn(SgPjt, 1, values);
    RefreshHeaderImages();
}

void TFmKorvelMain::ApplyPanelColours()
{
    const AppPreferences &p = *m_app.Preferences;
    const QColor back = windowsColour(p.Colours[PcMaBack]);
    const QColor line = windowsColour(p.Colours[PcMaLine]);
    const QString sheet = QStringLiteral("background: %1; color: %2;").arg(back.name(), line.name());
    for (QWidget *w : {static_cast<QWidget *>(SgPjt), static_cast<QWidget *>(SgDetail)})
        w->setStyleSheet(QStringLiteral("QTableWidget { %1 gridline-color: %2; }").arg(sheet, line.name()));
    for (QLabel *l : {StCtrProg, StCtrFirm})
        l->setStyleSheet(QStringLiteral("QLabel { %1 }").arg(sheet));
}

void TFmKorvelMain::SetScreenMode(int mode)
{
    if (mode != 1 && mode != 2 && mode != 4)
        return;
    m_screenMode = mode;
    AppPreferences &prefs = *m_app.Preferences;
    prefs.Colours[PcScrMode] = (prefs.Colours[PcScrMode] & ~7u) | uint32_t(mode);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    PnCt->setVisible(mode != 4);
    PnId->setVisible(mode != 4);
    SgPjt->setVerticalScrollBarPolicy(mode == 2 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    action(QStringLiteral("MNFullScr"))->setChecked(mode == 1);
    action(QStringLiteral("MNStsScr"))->setChecked(mode == 2);
    action(QStringLiteral("MNButScr"))->setChecked(mode == 4);
    centralWidget()->layout()->activate();
    int height = 0;
    if (mode == 1) {
        height = std::max(kFullClientHeight, sizeHint().height());
    } else if (mode == 2) {
        height = menuBar()->sizeHint().height() + ToolBar1->sizeHint().height() + PnCt->minimumSizeHint().height()
                 + PnId->sizeHint().height() + sbInfoPanel->sizeHint().height() + SbFooter->height();
    } else {
        height = menuBar()->sizeHint().height() + ToolBar1->sizeHint().height() + sbInfoPanel->sizeHint().height()
                 + SbFooter->height();
    }
    const QSize size(kClientWidth, height);
    resize(size);
    setFixedSize(size);
    FormResize();
}

bool TFmKorvelMain::HasProjectChanges() const
{
    // With no project open there is nothing to save, whatever marks a closed one left.
    if (!m_program || !m_program->IsProjectOpen())
        return false;
    const MainWindowState &s = m_state;
    return s.UnflushedMask != 0 || s.UnsavedMask != 0;
}

void TFmKorvelMain::TimerAppTimer()
{
    MainWindowStatus::ActionFacts f;
    GatherLinkFacts(f);
    if (!m_commEnabled || !f.supervisorExists || f.linked)
        return;
    const auto &slides = m_env->SlidePictures;
    SelectSlidePicture(m_slideIndex);
    ++m_slideIndex;
    if (m_slideIndex >= int(slides.size()) || slides[m_slideIndex].isEmpty())
        m_slideIndex = 0;
}

void TFmKorvelMain::RefreshHeaderImages()
{
    // Every project modification message comes here; the style's icons are decoded from
    // their pictures on each request, so they are asked for only when a picture changes.
    const bool saveEnabled = action(QStringLiteral("AcSave"))->isEnabled();
    const bool codeCurrent = IsCodeCurrent();
    const int state = (saveEnabled ? 1 : 0) | (codeCurrent ? 2 : 0);
    if (state == m_headerImageState)
        return;
    m_headerImageState = state;
    QStyle *st = style();
    m_prjHeaderModel->setHeaderData(2, Qt::Horizontal,
                                    saveEnabled ? st->standardIcon(QStyle::SP_DialogSaveButton) : QIcon(),
                                    Qt::DecorationRole);
    m_prjHeaderModel->setHeaderData(0, Qt::Horizontal,
                                    codeCurrent ? st->standardIcon(QStyle::SP_DialogApplyButton)
                                                : st->standardIcon(QStyle::SP_MessageBoxWarning),
                                    Qt::DecorationRole);
}

void TFmKorvelMain::RefreshSaveReason()
{
    // Save follows the project's changes rather than the facts the other commands
    // need: grey, it says whether there is no project or nothing to save.
    QAction *save = action(QStringLiteral("AcSave"));
    const bool open = m_program && m_program->IsProjectOpen();
    save->setStatusTip(save->isEnabled() ? QString() : LoadText(MainWindowStatus::SaveDisabledReason(open)));
}

void TFmKorvelMain::HandlePartMask(uint32_t wParam, qint64 lParam)
{
    const bool changed = !(wParam & 0x80000000u);
    // What the tool windows hold in memory (the editor's program, comments and operand
    // descriptions, the debugger's inspect list) reaches it shortly after.
    constexpr uint32_t heldByWindows = TAppProgram::PartLdf | TAppProgram::PartLbf | TAppProgram::PartOdf | TAppProgram::PartDgs;
    if (changed && (wParam & heldByWindows))
        m_keeper.Changed();
    const bool wasCurrent = IsCodeCurrent();
    const MainWindowStatus::PartMaskEffect e = MainWindowStatus::ApplyPartMask(m_state, wParam);
    if (e.codeCurrent >= 0)
        SetCodeCurrent(e.codeCurrent == 1);
    // The descriptor lives in memory: a change reaches its work file at once, so that a
    // run that ends abnormally leaves it for recovery (a new project's is nowhere else).
    // It is written once the change has set the code-current flag, and also when a
    // compile or a terminal change alone turned the flag: a recovered project says of its
    // code what the run last knew. (A ladder edit is told by the work files themselves,
    // and an abandoned one leaves the descriptor as it was.)
    constexpr uint32_t turningTheFlag = TAppProgram::PartMmi | TAppProgram::PartBlc;
    if (changed && m_program
        && ((wParam & TAppProgram::PartPjw) || ((wParam & turningTheFlag) && IsCodeCurrent() != wasCurrent)))
        SayDescriptorNotKept(m_program->KeepDescriptorInWork());
    // A descriptor saved (the save writes its work file first), or the project closed or
    // opened anew, leaves no change of it for the work folder to take.
    if (!changed && (wParam & TAppProgram::PartPjw))
        SayDescriptorNotKept(0);
    // A compile changes the code file's time the project pane shows.
    if (changed && (wParam & TAppProgram::PartBlc))
        ShowProjectInfo();
    if (e.preferencesModified)
        m_preferencesModified = true;
    QAction *save = action(QStringLiteral("AcSave"));
    save->setEnabled(e.saveEnabled && save->property("available").toBool());
    RefreshSaveReason();
    RefreshHeaderImages();
    const AppContext &ctx = m_app;
    for (QObject *w : {ctx.LadderEditorWindow, ctx.DebuggerWindow, ctx.TerminalDisplayWindow})
        if (w)
            platform::postMessage(w, MsgPartMask, wParam, lParam);
}
