#pragma once

// Shared set-up of the hardware window tests: the delivered data in the program folder,
// a new project of the program's project object, the recording presenter, and helpers
// that pick entries of the hardware configuration window as a user does.

#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/hardware/ui/TEqpTreeView.h"
#include "korvel/hardware/ui/TFmEqpCfg.h"
#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QDir>

#include <algorithm>
#include <memory>

class HardwareWindowTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        copyDeliveredData();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(platform::FilePaths::writeWhole(programFile(QStringLiteral("DOCBASE0416.TXT")), "documentação"));
        SetTextLanguage(0x0416);
        previous = SetMessagePresenter(&presenter);
        db = std::make_unique<TPlcDb>(programFile(QStringLiteral("KORVELDB0416.hsf")));
        ASSERT_EQ(db->Status(), 0);
        ASSERT_TRUE(QDir().mkpath(folder("Projetos")));
    }
    void TearDown() override
    {
        program.reset();
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }

    QString folder(const char *name) const { return data.filePath(QString::fromLatin1(name)) + QLatin1Char('/'); }

    // A new project without a controller.
    void newProject()
    {
        program = std::make_unique<TAppProgram>(*env, GetAppContext());
        ASSERT_EQ(program->NewProject(folder("Projetos"), QStringLiteral("HW"), QString()), 0);
    }
    // A new project whose controller is `model` with the processor `processor`.
    TAppProgram *projectOf(int32_t model, int32_t processor)
    {
        newProject();
        setOneProcessor(program->Descriptor().ctrl, model, processor);
        return program.get();
    }

    // Chooses an entry of a combo as the user does (also the entry already shown).
    static void pick(QComboBox *combo, int index)
    {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // Chooses the controller of `model` in the window's combo.
    static void chooseController(TFmEqpCfg &w, int32_t model)
    {
        const auto &models = w.ControllerEntries();
        const auto it = std::find(models.begin(), models.end(), model);
        ASSERT_NE(it, models.end()) << model;
        pick(w.CbCtrl, int(it - models.begin()));
    }

    // Selects the tree node of (type, rack, slot, channel).
    static void select(TFmEqpCfg &w, int type, int rack, int slot = -1, int channel = -1)
    {
        for (const TEqpTreeMan &m : w.TreeView1->Records())
            if (m.NodeType == type && m.Rack == rack && m.Slot == slot && m.Channel == channel) {
                w.TreeView1->setCurrentItem(m.Node);
                return;
            }
        ADD_FAILURE() << "no node " << type << " " << rack << " " << slot << " " << channel;
    }

    // Places the module of `code` in the selected slot through the module combo.
    static void chooseModule(TFmEqpCfg &w, int32_t code)
    {
        const auto &codes = w.ModuleEntries();
        const auto it = std::find(codes.begin(), codes.end(), code);
        ASSERT_NE(it, codes.end()) << code;
        pick(w.CbMod, int(it - codes.begin()));
    }

    // The action texts PmMenu offers for the selected node.
    static QStringList popupActions(TFmEqpCfg &w)
    {
        w.PmMenuPopup();
        QStringList names;
        for (QAction *a : w.PmMenu->actions())
            names << a->objectName();
        return names;
    }

    QueuePresenter presenter{MbAnswer::Yes};
    MessagePresenter *previous = nullptr;
    std::unique_ptr<TPlcDb> db;
    std::unique_ptr<TAppProgram> program;
};

// A stand-in owner that counts the project-changed messages (51262) posted to it.
class ChangeCounter : public QWidget
{
public:
    int changes = 0;
    qint64 lastMask = 0;
    int count()
    {
        QCoreApplication::sendPostedEvents(this);
        return changes;
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::Type(51262)) {
            ++changes;
            lastMask = static_cast<platform::MessageEvent *>(e)->wParam();
            return true;
        }
        return QWidget::event(e);
    }
};
