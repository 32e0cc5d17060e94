/*
 * Gives the tests a fresh workspace on temporary storage, with message boxes answered by script,
 * and a ready-made project to fill it. The fixture installs its presenter before it builds the
 * environment and the workspace, so boxes raised from then on are recorded instead of shown. A
 * test then passes the fixture's workspace to the sample's build, which creates the items and
 * links them by Id. The file helpers read, write and patch raw bytes, so a test can compare or
 * alter what was saved.
 */
#pragma once

#include "ombrel/ActionRef.h"
#include "ombrel/CommandTable.h"
#include "ombrel/OPActions.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPField.h"
#include "ombrel/OPKeyboard.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPPreferences.h"
#include "ombrel/OPProject.h"
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/OPTextLists.h"
#include "ombrel/TGlobEnv.h"
#include "support/ByteBuffer.h"
#include "support/TScriptFile.h"
#include "support/Texts.h"
#include "tests/GTestQt.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>

#include <gtest/gtest.h>

// Answers message boxes from a queue (Yes when empty) and records their texts.
struct ScriptedPresenter : MessagePresenter {
    // Used front first, one per box; an answer left over goes to the next box, so a test that
    // wants anything but Yes must queue one for each earlier box too.
    std::deque<int> answers;
    QStringList shown;
    int present(const QString &, const QString &text, unsigned) override
    {
        // Recorded before the answer is chosen, so boxes answered by the default are listed too.
        shown << text;
        if (answers.empty())
            return MbAnswer::Yes;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};

// An empty result means either an empty file or one that could not be opened.
inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held; false if it does not open or takes fewer bytes than given.
inline bool writeBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline int writeScript(const QString &path, const QStringList &lines)
{
    TScriptFile script;
    script.append(lines);
    return script.Save(path);
}

// Sets the header's file type and its checksum.
inline void setFileType(QByteArray &file, int type)
{
    LeWriter w(file);
    // Written before the sum is taken, because bytes 188 to 191 lie inside the 268 that are
    // summed.
    w.setI32(188, type);
    uint32_t sum = 0;
    // The array must already hold these 268 bytes, as nothing checks its size. The cast makes a
    // byte of 0xFF add 255 where a signed char would add -1.
    for (int i = 0; i < 268; ++i)
        sum += uint8_t(file[i]);
    w.setU32(268, sum);
}

// Null when the list makes items of a type other than T.
template <class T>
T *addNamed(TCustomDList *list, const QString &name)
{
    return dynamic_cast<T *>(list->NewNamedItem(name));
}

// A project built in code: a VOJ440 with two tag groups, a text list, every command of
// the command table, two macros, two screens with fields of every type and programmed
// keys. Names of the commands follow their codes ("C016").
struct SampleProject {
    TOPTag *intTag = nullptr, *localInt = nullptr, *localString = nullptr, *realTag = nullptr;
    TOPTextList *list = nullptr;
    TOPMacro *macro0 = nullptr, *macro1 = nullptr;
    TOPScreen *screen0 = nullptr, *screen1 = nullptr;
    // Finds the command by the name that build gives it, so it works only after build's command
    // loop has run.
    TOPCommand *command(TOPBase *base, int code) const
    {
        return dynamic_cast<TOPCommand *>(base->Commands()->FindByName(QString::asprintf("C%03d", code)));
    }

    // Items are created before anything that stores their Id: tags before commands, commands and
    // macros before the references at the end. The member pointers are of use only while the base
    // keeps those items.
    void build(TOPBase *base)
    {
        TOPProject *p = base->Project();
        p->SetProjectName("DEMO");
        p->SetResponsible("Ana");
        p->SetCompany("Oficina");
        TOPModel *m = base->Model();
        m->SetCode(49);
        m->CopyResources();

        auto *g1 = addNamed<TOPTagGroup>(base->Tags(), "Remoto");
        auto *g2 = addNamed<TOPTagGroup>(base->Tags(), "Local");
        intTag = addNamed<TOPTag>(g1, "Contador");
        intTag->SetTagType(1);
        intTag->SetVariable(10);
        realTag = addNamed<TOPTag>(g1, "Vazao");
        realTag->SetTagType(2);
        realTag->SetScale(true, 0, 4000, 0, 100);
        localInt = addNamed<TOPTag>(g2, "Hora");
        localInt->SetTagType(TagTypes::LocalInteger16);
        localInt->SetVariable(5);
        localString = addNamed<TOPTag>(g2, "Mensagem");
        localString->SetTagType(TagTypes::LocalString48);
        localString->SetDescription("texto livre");
        // Comes after the last tag is added and before any tag Id is read, so the Ids stored below
        // are the ones left by the renumbering.
        base->Tags()->RenumberTags();

        list = addNamed<TOPTextList>(base->TextLists(), "Estados");
        list->SetDefaultText("???");
        for (int k = 0; k < 3; ++k) {
            // The position before the new entry: -1 for the empty list, then 0 and 1. The entries
            // become 0, 10 and 20, with the texts "Estado 0" to "Estado 2".
            int at = k - 1;
            list->InsertEntry(at);
            list->SetEntry(k, k * 10, QString("Estado %1").arg(k));
        }

        for (int row = 1;; ++row) { // every command but "no command"
            // The 49 is the model code set above; change both together, or the commands no longer
            // match the model.
            const int code = CommandTypes::NthAvailable(49, row);
            if (code == CommandTypes::EndCode)
                break;
            auto *c = addNamed<TOPCommand>(base->Commands(), QString::asprintf("C%03d", code));
            c->SetCode(code);
            // Operands that pass the checks: the integer tag wherever a tag goes.
            const int tagged = code == 33 || code == 34 || code == 35 || (code >= 36 && code <= 43) ? 4
                               : code == 78 || code == 79 || code == 96 || code == 100 || code == 17 ? 1
                               : code == 87 ? 2
                                            : 0;
            // Fills the leading parameters only: code 37 gets the tag in 0 to 3, code 87 in 0 and
            // 1, code 16 in none.
            for (int i = 0; i < tagged; ++i)
                c->SetParam(i, intTag->Id);
            // Undoes the loop for the first parameter alone; 1 to 3 keep the tag.
            if (code == 36)
                c->SetParam(0, 0);
            if (code == 19 || code == 24)
                c->SetParam(0, 1);
        }
        macro0 = addNamed<TOPMacro>(base->Macros(), "Inicio");
        macro1 = addNamed<TOPMacro>(base->Macros(), "Final");

        screen0 = addNamed<TOPScreen>(base->Screens(), "Principal");
        screen1 = addNamed<TOPScreen>(base->Screens(), "Ajustes");
        screen0->SetDescription("tela inicial");
        screen0->SetText(QByteArray("Vazao:              Contador:       ").leftJustified(80, ' '));
        const int types[] = {FieldTypes::Integer, FieldTypes::Real, FieldTypes::Hidden, FieldTypes::DateTime,
                             FieldTypes::String48, FieldTypes::Integer};
        // Paired by index with the types above: F1 is Real on the real tag, F4 String48 on the
        // string tag. Both arrays need an entry for each of the six fields.
        const int32_t tagsOf[] = {intTag->Id, realTag->Id, intTag->Id, localInt->Id, localString->Id, intTag->Id};
        for (int i = 0; i < 6; ++i) {
            auto *f = addNamed<TOPField>(screen0, QString("F%1").arg(i));
            f->Set(TOPField::TypeOffset, types[i]);
            f->Set(TOPField::TagOffset, tagsOf[i]);
            // Four lines of fields, the next four beside them: no two share a cell.
            f->Set(TOPField::ColumnOffset, (i / 4) * 10);
            f->Set(TOPField::LineOffset, i % 4);
            // Less than the column step of 10: F0 covers columns 0 to 7 and F4, on the same line,
            // starts at 10.
            f->Set(TOPField::WidthOffset, 8);
        }
        // F5, the second Integer field, found by its place in the creation order; it alone is tied
        // to the text list.
        auto *listField = dynamic_cast<TOPField *>(screen0->ItemAt(5));
        listField->Set(TOPField::SourceOffset, 1);
        listField->Set(TOPField::TextListOffset, list->Id);

        // References: the macros call plain commands, the screens and keys run them.
        macro0->InsertEntry(-1);
        macro0->SetEntry(0, command(base, 16)->Id);
        macro0->InsertEntry(0);
        macro0->SetEntry(1, command(base, 18)->Id);
        macro1->InsertEntry(-1);
        macro1->SetEntry(0, command(base, 97)->Id);
        screen0->SetActionAt(TOPScreen::OpenAction, macro0->Id);
        // An action slot takes a macro's Id as it is but a command's Id through
        // ActionRef::Command, while the macro entries above hold plain command Ids.
        screen0->SetActionAt(TOPScreen::CloseAction, ActionRef::Command(command(base, 18)->Id));
        base->Keyboard()->SetKey(0, 1, macro1->Id, ActionRef::Command(command(base, 97)->Id));
        m->SetInitialAction(macro0->Id);

        TOPCommand *open = command(base, 16);
        open->SetParam(0, screen1->Id);
        open->SetParam(1, 1);
        TOPCommand *call = command(base, 48);
        call->SetParam(0, macro1->Id);
        call->SetParam(1, intTag->Id);
        call->SetParam(2, ActionRef::NoCommand);
        TOPCommand *add = command(base, 37);
        add->SetParam(0, intTag->Id);
        // Replaces the tag Id that the command loop put here; the flag on the next line marks this
        // parameter as direct, while 0, 2 and 3 still hold the tag.
        add->SetParam(1, 5);
        add->SetFlags(1, TOPCommand::DirectFlag);
        add->SetParam(2, intTag->Id);
        command(base, 32)->SetParam(0, intTag->Id);
        TOPCommand *go = command(base, 49); // unconditional
        go->SetParam(0, macro0->Id);
        go->SetParam(2, ActionRef::NoCommand);
        command(base, 32)->SetValue(2.5);
    }
};

// A fresh workspace and environment for each test, texts in Portuguese, message boxes
// answered by the presenter.
class OmbrelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetTextLanguage(0);
        SetTextLanguageFallback(true);
        old = SetMessagePresenter(&presenter);
        // Drops what an earlier test left, so the Station set next belongs to the environment that
        // the new workspace receives.
        ombrel::FreeGlobEnv();
        ombrel::GetGlobEnv()->Station = 10;
        renewWorkspace();
    }
    void TearDown() override
    {
        // The workspace goes before the environment it was built on, and the presenter is replaced
        // last, so a box raised during the teardown still reaches it.
        workspace.reset();
        base = nullptr;
        ombrel::FreeGlobEnv();
        SetMessagePresenter(old);
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    ScriptedPresenter presenter;
    MessagePresenter *old = nullptr;
    // Frees the workspace and builds a fresh one.
    void renewWorkspace()
    {
        // Without this the new workspace would be built while the old one still lived on the same
        // environment. Item pointers taken from the old one, such as a SampleProject's, are
        // invalid afterwards.
        workspace.reset();
        workspace = std::make_unique<TOPBase>(ombrel::GetGlobEnv());
        base = workspace.get();
    }

    std::unique_ptr<TOPBase> workspace;
    // Does not own the workspace; renewWorkspace changes it, so a copy kept by a test goes stale.
    TOPBase *base = nullptr;
};
