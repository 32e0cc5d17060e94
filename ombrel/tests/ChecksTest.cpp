#include "OmbrelTestSupport.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

class Checks : public OmbrelFixture
{
protected:
    void SetUp() override
    {
        OmbrelFixture::SetUp();
        sample.build(base);
    }
    CheckReport run()
    {
        CheckReport report;
        base->CheckProject(report);
        return report;
    }
    // The lines that contain `text`.
    static QStringList linesWith(const CheckReport &r, const QString &text)
    {
        return r.lines.filter(text);
    }
    TOPCommand *command(int code) { return sample.command(base, code); }
    SampleProject sample;
};

TEST_F(Checks, TheBuiltProjectIsClean)
{
    const CheckReport r = run();
    EXPECT_EQ(r.errors, 0) << r.lines.join('\n').toStdString();
    EXPECT_EQ(r.warnings, 0);
}

TEST_F(Checks, ProjectWithoutNamesGivesOneErrorAndTwoWarnings)
{
    base->Project()->SetProjectName({});
    base->Project()->SetResponsible({});
    base->Project()->SetCompany({});
    const CheckReport r = run();
    const QStringList lines = linesWith(r, ":Projeto - ");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QString::fromUtf8(":Projeto - E: Nome do projeto não foi definido"));
    EXPECT_EQ(r.warnings, 2);
    EXPECT_EQ(r.errors, 1);
}

// Names a project read from a file may hold although no rename gives them: an item with
// no name is an error named by its list and place; fields of one screen sharing a name
// are told once per name.
TEST_F(Checks, UnnamedItemsAndRepeatedFieldNamesAreNamed)
{
    struct Case {
        const char *what;
        std::function<void()> make;
        const char *line;
        int errors, warnings;
    };
    const Case cases[] = {
        {"unnamed screen", [&] { sample.screen1->Name.clear(); }, ":Telas - E:Tela nº 1 sem nome", 1, 0},
        {"blank field", [&] { sample.screen0->ItemAt(2)->Name = "  "; }, ":Telas:Principal - E:Campo nº 3 sem nome",
         1, 0},
        {"unnamed tag", [&] { sample.realTag->Name.clear(); }, ":Tags:Remoto - E:Tag nº 2 sem nome", 1, 0},
        {"repeated field names",
         [&] {
             sample.screen0->ItemAt(1)->Name = "F0";
             sample.screen0->ItemAt(2)->Name = "F0";
         },
         ":Telas:Principal - W:Nome de campo F0 repetido na tela", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        renewWorkspace();
        sample = SampleProject();
        sample.build(base);
        c.make();
        const CheckReport r = run();
        const QStringList lines = linesWith(r, QString::fromUtf8(c.line));
        EXPECT_EQ(lines.size(), 1) << r.lines.join('\n').toStdString();
        EXPECT_EQ(r.errors, c.errors) << r.lines.join('\n').toStdString();
        EXPECT_EQ(r.warnings, c.warnings);
    }
}

TEST_F(Checks, FieldsOutsideTheDisplayAndWithWrongTags)
{
    base->Model()->SetCode(50); // 2 x 16
    base->Model()->CopyResources();
    TOPScreen *s = sample.screen1;
    auto *f = dynamic_cast<TOPField *>(s->NewNamedItem("Borda"));
    f->Set(TOPField::TagOffset, sample.intTag->Id);
    struct Case {
        int line, column, width;
        bool out;
    } cases[] = {{1, 10, 6, false}, {1, 10, 7, true}, {2, 0, 1, true}, {0, -1, 1, true}};
    for (const Case &c : cases) {
        f->Set(TOPField::LineOffset, c.line);
        f->Set(TOPField::ColumnOffset, c.column);
        f->Set(TOPField::WidthOffset, c.width);
        CheckReport r;
        QString path;
        f->Check(r, path);
        EXPECT_EQ(r.lines.filter("fora dos limites").size(), c.out ? 1 : 0) << c.line << c.column << c.width;
    }
    f->Set(TOPField::LineOffset, 0);
    f->Set(TOPField::ColumnOffset, 0);
    f->Set(TOPField::WidthOffset, 1);
    // A String48 field needs a string tag and a string tag a String48 field; both are errors.
    f->Set(TOPField::TypeOffset, FieldTypes::String48);
    CheckReport r;
    QString path;
    f->Check(r, path);
    EXPECT_EQ(r.lines.filter(" - F:Tag associado a campo String48").size(), 1);
    EXPECT_EQ(r.errors, 1);
    f->Set(TOPField::TypeOffset, FieldTypes::Integer);
    f->Set(TOPField::TagOffset, sample.localString->Id);
    r = {};
    f->Check(r, path);
    EXPECT_EQ(r.errors, 1);
    f->Set(TOPField::TagOffset, 0);
    r = {};
    f->Check(r, path);
    EXPECT_EQ(r.lines.filter("Sem Tag associado").size(), 1);
    f->Set(TOPField::TagOffset, 4242);
    r = {};
    f->Check(r, path);
    EXPECT_EQ(r.lines.filter("Tag associado ao campo inv").size(), 1);
}

// What the compiled panel would show otherwise than the project says is a warning that
// names the item: two shown fields with a cell in common (a hidden one draws nothing,
// fields side by side share none), a real tag in an integer field, an OpenScreen command
// whose field is past its screen's fields.
TEST_F(Checks, WhatThePanelCannotShowIsAWarningNamingTheItem)
{
    struct Case {
        const char *what;
        std::function<void()> make;
        const char *line; // empty: no finding
    };
    const auto field = [this](int i) { return dynamic_cast<TOPField *>(sample.screen0->ItemAt(i)); };
    const Case cases[] = {
        {"fields sharing a cell", [&] { field(5)->Set(TOPField::ColumnOffset, 5); },
         ":Telas:Principal - W:Os campos F1 e F5 ocupam a mesma célula (coluna 5, linha 1)"},
        {"fields side by side", [&] { field(5)->Set(TOPField::ColumnOffset, 8); }, ""},
        {"a field over a hidden one", [&] { field(3)->Set(TOPField::LineOffset, 2); }, ""},
        {"a field two lines high over another",
         [&] {
             field(4)->Set(TOPField::MoreLinesOffset, 1);
             field(5)->Set(TOPField::ColumnOffset, 17);
             field(5)->Set(TOPField::WidthOffset, 3);
         },
         ":Telas:Principal - W:Os campos F4 e F5 ocupam a mesma célula (coluna 17, linha 1)"},
        {"a real tag in an integer field", [&] { field(0)->Set(TOPField::TagOffset, sample.realTag->Id); },
         ":F0 - W:O tag Vazao é real e o tipo do campo é Inteiro: o painel não mostra o valor real do tag; "
         "escolha o tipo Real"},
        {"the field after the last one", [&] {
             command(16)->SetParam(0, sample.screen0->Id);
             command(16)->SetParam(1, 7);
         },
         ":C016 - W:A tela Principal não tem o campo 7 (seus campos vão de 1 a 6)"},
        {"the last field", [&] {
             command(16)->SetParam(0, sample.screen0->Id);
             command(16)->SetParam(1, 6);
         },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        renewWorkspace();
        sample = SampleProject();
        sample.build(base);
        c.make();
        const CheckReport r = run();
        EXPECT_EQ(r.errors, 0) << r.lines.join('\n').toStdString();
        if (*c.line == 0) {
            EXPECT_EQ(r.warnings, 0) << r.lines.join('\n').toStdString();
            continue;
        }
        EXPECT_EQ(r.warnings, 1) << r.lines.join('\n').toStdString();
        EXPECT_EQ(linesWith(r, QString::fromUtf8(c.line)).size(), 1) << r.lines.join('\n').toStdString();
    }
}

TEST_F(Checks, MacroEntriesAndRecursiveCalls)
{
    TOPCommand *call = command(48); // calls macro1 when its test tag is set
    sample.macro1->InsertEntry(0);
    sample.macro1->SetEntry(1, call->Id); // macro1 -> call -> macro1
    sample.macro0->InsertEntry(1);        // entry 2 left empty
    const CheckReport r = run();
    EXPECT_EQ(linesWith(r, ":C048 - E:Ação [Verdadeiro] possui chamada recursiva").size(), 1);
    EXPECT_EQ(linesWith(r, ":Final - E:Comandos da macro possuem chamada recursiva").size(), 1);
    EXPECT_EQ(linesWith(r, ":Inicio - E:Comando não especificado na Macro").size(), 1);
    EXPECT_EQ(base->FindActionCycle(sample.macro1->Id), sample.macro1->Id);
    // The walk names the reference through which it came back.
    EXPECT_EQ(base->FindActionCycle(ActionRef::Command(call->Id)), sample.macro1->Id);

    sample.macro1->SetEntry(1, 9999);
    EXPECT_EQ(base->FindActionCycle(sample.macro1->Id), TOPBase::ActionMissing);
    EXPECT_EQ(linesWith(run(), ":Final - E:Comando inválido na Macro").size(), 1);
}

// A macro whose command is gone (deleted, or a paste left it unbound) is named for the
// missing command only: neither the macro nor the command calling it is recursive. A
// cycle behind the missing command is still found.
TEST_F(Checks, AMissingCommandOfAMacroIsNoRecursiveCall)
{
    TOPCommand *call = command(48); // calls macro1 when its test tag is set
    sample.macro1->SetEntry(0, 9999);
    CheckReport r = run();
    EXPECT_EQ(linesWith(r, ":Final - E:Comando inválido na Macro").size(), 1);
    EXPECT_TRUE(linesWith(r, "recursiva").isEmpty()) << r.lines.join('\n').toStdString();
    EXPECT_FALSE(base->HasActionCycle(sample.macro1->Id));
    EXPECT_FALSE(base->HasActionCycle(ActionRef::Command(call->Id)));
    EXPECT_EQ(base->FindActionCycle(sample.macro1->Id), TOPBase::ActionMissing);

    sample.macro1->InsertEntry(0);
    sample.macro1->SetEntry(1, call->Id); // macro1 -> missing, call -> macro1
    r = run();
    EXPECT_EQ(linesWith(r, ":Final - E:Comandos da macro possuem chamada recursiva").size(), 1);
    EXPECT_EQ(linesWith(r, ":C048 - E:Ação [Verdadeiro] possui chamada recursiva").size(), 1);
    EXPECT_EQ(linesWith(r, ":Final - E:Comando inválido na Macro").size(), 1);
}

TEST_F(Checks, TwoBranchesCallingOneMacroAreNoCycle)
{
    TOPCommand *call = command(48);
    TOPCommand *go = command(49);
    call->SetParam(0, sample.macro1->Id); // true and false both reach macro1
    call->SetParam(2, ActionRef::Command(go->Id));
    go->SetParam(0, sample.macro1->Id);
    go->SetParam(1, sample.intTag->Id);
    go->SetParam(2, ActionRef::NoCommand);
    EXPECT_EQ(base->FindActionCycle(ActionRef::Command(call->Id)), 0);
    const CheckReport r = run();
    EXPECT_TRUE(linesWith(r, "recursiva").isEmpty()) << r.lines.join('\n').toStdString();
}

TEST_F(Checks, GapsAndRepeatsInNumbersAreErrors)
{
    sample.macro1->SetNumber(0);
    sample.screen1->SetIdentifier(7);
    const CheckReport r = run();
    EXPECT_EQ(linesWith(r, "com número 0 repetido").size(), 1);
    EXPECT_EQ(linesWith(r, "Tela Ajustes com identificador 7").size(), 1);
}

TEST_F(Checks, TextListsTagsAndCommands)
{
    TOPTextList *list = sample.list;
    list->SetEntry(2, 0, {}); // value of entry 1, and no text
    CheckReport r = run();
    EXPECT_EQ(linesWith(r, "Texto nro. 3 não definido").size(), 1);
    EXPECT_EQ(linesWith(r, "Textos nro. 1 e 3 com valores iguais").size(), 1);
    auto *empty = dynamic_cast<TOPTextList *>(base->TextLists()->NewNamedItem("Vazia"));
    r = run();
    EXPECT_EQ(linesWith(r, ":Vazia - E:Lista de texto vazia necessita").size(), 1);
    empty->SetDefaultText("x");
    r = run();
    EXPECT_EQ(linesWith(r, ":Vazia - W:Lista de texto vazia").size(), 1);

    base->Model()->SetProtocolMode(0);
    sample.localString->SetVariable(20); // 1000 local integers: string addresses 0..19
    r = run();
    EXPECT_EQ(linesWith(r, "modo escravo").size(), 2); // the two remote tags
    EXPECT_EQ(linesWith(r, "String48 inválida").size(), 1);

    struct Case {
        int code;
        int32_t p0, p1, p2;
        const char *finding;
    } cases[] = {
        {16, 0, 1, 0, "Especificação da tela inválida"},
        {19, 0, 0x3FFFFFF, 0, "Especificação da tela inválida"}, // a screen no longer there
        {24, 0, 0, 0, "Especificação do campo inválida"},
        {32, sample.localString->Id, 0, 0, "não suporta escrita"},
        {34, sample.localString->Id, sample.intTag->Id, 0, "não suportada"},
        {36, 9, sample.intTag->Id, sample.intTag->Id, "Tipo de comparação inválida"},
        {48, ActionRef::NoCommand, 0, ActionRef::NoCommand, "no mínima uma ação"},
        {49, ActionRef::NoCommand, 0, sample.macro0->Id, "[verdadeira] deve ser especificada"},
        {64, 5, 0, 0, "Especificação do timer inválida"},
        {78, sample.realTag->Id, 0, 0, "incompativel com a função"},
        {86, 12, 0, 0, "Especificação do Led inválida"},
        {88, 994, 0, 0, "memória local inválido"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        TOPCommand *cmd = command(c.code);
        cmd->SetParam(0, c.p0);
        cmd->SetParam(1, c.p1);
        cmd->SetParam(2, c.p2);
        cmd->SetFlags(2, 0);
        CheckReport one;
        QString path;
        cmd->Check(one, path);
        ASSERT_EQ(one.lines.size(), 1) << one.lines.join('\n').toStdString();
        EXPECT_TRUE(one.lines[0].contains(QString::fromUtf8(c.finding))) << one.lines[0].toStdString();
        EXPECT_TRUE(one.lines[0].startsWith(QString(":C%1 - E:").arg(c.code, 3, 10, QLatin1Char('0'))));
    }
    // A direct operand is not looked up as a tag.
    TOPCommand *add = command(37);
    CheckReport one;
    QString path;
    add->Check(one, path);
    EXPECT_TRUE(one.lines.isEmpty());
}

} // namespace
