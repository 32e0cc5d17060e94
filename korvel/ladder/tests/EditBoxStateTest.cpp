/*
 * Drives the edit box logic without a window: characters go in through CharMessage and keys
 * through KeyDownMessage, and the tests read back text and selection. A test opens a cell, types,
 * then calls Apply, which writes the cell if the entry is acceptable and changed, while a new tag
 * goes to the description table. Messages end up in AnswerRecorder, whose empty queue answers Yes.
 */
#include "LadderPicture.h"
#include "korvel/ladder/TLadderDocument.h"
#include "AnswerRecorder.h"

#include "korvel/ladder/LadderEditBoxState.h"
#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/TOperandDescription.h"

#include <gtest/gtest.h>

using namespace OperandTypeBit;
using Key = LadderEditBoxState::Key;

namespace {

struct EditFixture : ::testing::Test {
    TLadderDocument prog;
    TOperandDescription desc;
    AnswerRecorder messages;
    std::unique_ptr<LadderEditBoxState> box;

    void SetUp() override
    {
        LadderEditBoxState::Services s;
        s.descriptions = &desc;
        // Channels go up to 7 and number 3 is reported absent, so I3 and I39 are refused for
        // different reasons in MissingChannelIsRefused.
        s.lastChannelIndex = [](int) { return 7; };
        s.ioPresent = [](int, int number) { return number != 3; };
        s.xCount = 4;
        box = std::make_unique<LadderEditBoxState>(s);
        LadderPicture::draw(prog, 0, {"ADD=M12 NOC=I2 TMR=T5", ". . :"});
    }
    LadderCell &cell(int line, int column) { return *prog.CellAt(line, column); }
    void type(const QString &text)
    {
        for (QChar c : text)
            box->CharMessage(c);
    }
    QString selected() const { return box->Text().mid(box->SelectionStart(), box->SelectionLength()); }
};

} // namespace

TEST_F(EditFixture, TypingReplacesTheNumberAndSwitchesTheType)
{
    ASSERT_TRUE(box->Open(cell(0, 0)));
    EXPECT_EQ(box->Text(), QStringLiteral("M12"));
    // Only the number is selected on opening, so the first digit typed replaces 12 and the M
    // stays.
    EXPECT_EQ(selected(), QStringLiteral("12"));
    type("5");
    EXPECT_EQ(box->Text(), QStringLiteral("M5"));
    type("d"); // D is a type the cell allows: switch, keep 5, number selected
    EXPECT_EQ(box->Text(), QStringLiteral("D5"));
    EXPECT_EQ(selected(), QStringLiteral("5"));
    // The 8 replaces the selected 5, and the 1 and the 9 follow it.
    type("819");
    EXPECT_EQ(box->Text(), QStringLiteral("D819"));
    type("2"); // 8192 is beyond D's range: kept as typed, refused on validation
    EXPECT_EQ(box->Text(), QStringLiteral("D8192"));
    EXPECT_EQ(box->Validate(), LadderStatus::OperandOutOfRange);
    box->KeyDownMessage(Key::Backspace);
    EXPECT_EQ(box->Text(), QStringLiteral("D819"));
    type("I"); // not allowed in an ADD cell
    EXPECT_EQ(box->Text(), QStringLiteral("D819"));
    // True means that the key has ended the entry; writing the cell is left to Apply.
    EXPECT_TRUE(box->KeyDownMessage(Key::Enter));
    ASSERT_EQ(box->Apply(cell(0, 0)), 0);
    EXPECT_EQ(TBaseLadElement::OperandType(cell(0, 0)), D);
    EXPECT_EQ(TBaseLadElement::OperandNumber(cell(0, 0)), 819);
    EXPECT_TRUE(box->IsCommitted());
}

TEST_F(EditFixture, BackspaceNeverDeletesTheLetter)
{
    ASSERT_TRUE(box->Open(cell(0, 0)));
    // Home drops the selection, so the Backspace after it must not take the 12.
    box->KeyDownMessage(Key::Home);
    box->KeyDownMessage(Key::Backspace);
    EXPECT_EQ(box->Text(), QStringLiteral("M12"));
    box->KeyDownMessage(Key::End);
    box->KeyDownMessage(Key::Backspace);
    box->KeyDownMessage(Key::Backspace);
    EXPECT_EQ(box->Text(), QStringLiteral("M"));
    EXPECT_FALSE(box->IsNumberDefined());
    box->KeyDownMessage(Key::Backspace);
    EXPECT_EQ(box->Text(), QStringLiteral("M"));
    // An undefined number is written as such.
    ASSERT_EQ(box->Apply(cell(0, 0)), 0);
    EXPECT_FALSE(TBaseLadElement::IsOperandDefined(cell(0, 0)));
}

TEST_F(EditFixture, EscAndUnchangedEntriesWriteNothing)
{
    // A copy, not a reference, so that it still holds the old operand after Apply.
    const LadderCell before = cell(0, 0);
    ASSERT_TRUE(box->Open(cell(0, 0)));
    type("7");
    EXPECT_TRUE(box->KeyDownMessage(Key::Esc));
    EXPECT_EQ(box->Apply(cell(0, 0)), LadderStatus::EntryCancelled);
    EXPECT_EQ(cell(0, 0), before);

    ASSERT_TRUE(box->Open(cell(0, 0)));
    EXPECT_EQ(box->Apply(cell(0, 0)), LadderStatus::EntryCancelled);
    EXPECT_EQ(cell(0, 0), before);
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(EditFixture, MissingChannelIsRefused)
{
    ASSERT_TRUE(box->Open(cell(0, 1)));
    box->KeyDownMessage(Key::End);
    box->KeyDownMessage(Key::Backspace);
    type("3");
    EXPECT_EQ(box->Apply(cell(0, 1)), LadderStatus::ChannelNotAvailable);
    EXPECT_EQ(TBaseLadElement::OperandNumber(cell(0, 1)), 2);
    EXPECT_EQ(box->Text(), QStringLiteral("I3")); // the typed text stays for correction
    type("9"); // I39 is above the highest channel (7): kept and refused, never cut to I3
    EXPECT_EQ(box->Text(), QStringLiteral("I39"));
    EXPECT_EQ(box->Apply(cell(0, 1)), LadderStatus::ChannelNotAvailable);
    EXPECT_EQ(TBaseLadElement::OperandNumber(cell(0, 1)), 2);
    // The two keys take off the 9 and the 3, so that 5 makes I5, which is within 7 and present.
    box->KeyDownMessage(Key::Backspace);
    box->KeyDownMessage(Key::Backspace);
    type("5");
    EXPECT_EQ(box->Apply(cell(0, 1)), 0);
    EXPECT_EQ(TBaseLadElement::OperandNumber(cell(0, 1)), 5);
}

TEST_F(EditFixture, TagModeAndQuestions)
{
    desc.SetDescription(M, 12, QStringLiteral("Liga"), QStringLiteral("LIGA"));
    desc.SetDescription(D, 20, QString(), QStringLiteral("PARA"));
    desc.SetDescription(R, 1, QString(), QStringLiteral("RELE"));

    ASSERT_TRUE(box->Open(cell(0, 0)));
    // An operand that has a tag opens in tag mode with the whole tag selected; Ctrl switches
    // between the tag and M12.
    EXPECT_TRUE(box->IsTagMode());
    EXPECT_EQ(selected(), QStringLiteral("LIGA"));
    box->KeyDownMessage(Key::Ctrl);
    EXPECT_EQ(box->Text(), QStringLiteral("M12"));
    box->KeyDownMessage(Key::Ctrl);
    EXPECT_EQ(box->Text(), QStringLiteral("LIGA"));

    // A tag of another operand of an allowed type selects that operand.
    type("para");
    // Typed letters are turned to upper case, and PARA belongs to D20, a type the ADD takes.
    EXPECT_EQ(box->Text(), QStringLiteral("PARA"));
    ASSERT_EQ(box->Apply(cell(0, 0)), 0);
    EXPECT_EQ(TBaseLadElement::OperandType(cell(0, 0)), D);
    EXPECT_EQ(TBaseLadElement::OperandNumber(cell(0, 0)), 20);

    // A tag whose operand the cell does not take: information, nothing written.
    ASSERT_TRUE(box->Open(cell(0, 0)));
    type("RELE");
    // RELE belongs to R1, and an ADD cell takes no R.
    EXPECT_EQ(box->Apply(cell(0, 0)), LadderStatus::EntryCancelled);
    EXPECT_EQ(TBaseLadElement::OperandNumber(cell(0, 0)), 20);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts.last().contains(QStringLiteral("RELE")));

    // A new tag replaces the operand's own after a Yes; the question names the operand,
    // the old tag and the new one in either language, with Yes and No (Yes the default).
    ASSERT_TRUE(box->Open(cell(0, 0)));
    type("NOVO");
    // No answer is queued, so the question gets a Yes. The operand stays D20; only its tag in desc
    // changes.
    EXPECT_EQ(box->Apply(cell(0, 0)), 0);
    EXPECT_EQ(desc.GetTag(D, 20), QStringLiteral("NOVO"));
    EXPECT_EQ(messages.texts.last(),
              QStringLiteral("O operando D0020 já esta associado ao Tag [ PARA ].\nDeseja substituir PARA por NOVO ?"));
    // The masks leave just the button bits, so other bits in the flags do not matter here.
    EXPECT_EQ(messages.flags.last() & (MbFlags::ButtonMask | MbFlags::DefButtonMask), MbFlags::YesNo | MbFlags::DefButton1);
    SetTextLanguage(1);
    ASSERT_TRUE(box->Open(cell(0, 0)));
    type("OUTRO");
    EXPECT_EQ(box->Apply(cell(0, 0)), 0);
    // The language is not part of the fixture, so it has to be put back for the tests that follow.
    SetTextLanguage(0);
    EXPECT_EQ(messages.texts.last(),
              QStringLiteral("Operand D0020 is already assigned to Tag [ NOVO ].\nReplace NOVO with OUTRO?"));

    // An operand name is no tag.
    ASSERT_TRUE(box->Open(cell(0, 0)));
    type("M0010");
    EXPECT_EQ(box->Apply(cell(0, 0)), LadderStatus::TagIsOperandName);
}

TEST_F(EditFixture, IdentifiersHaveNoTagMode)
{
    ASSERT_TRUE(box->Open(cell(0, 2)));
    EXPECT_EQ(box->Text(), QStringLiteral("T5"));
    box->KeyDownMessage(Key::Ctrl);
    EXPECT_FALSE(box->IsTagMode());
    EXPECT_FALSE(box->Open(cell(0, 5))); // a free cell has no operand
}

TEST_F(EditFixture, NewTagOnACellWithoutNumberIsRefused)
{
    LadderCell &c = cell(1, 0);
    // A NOC drawn without an operand has no number and shows a question mark in tag mode. A tag
    // would have no operand to belong to, so ABC is refused.
    LadderPicture::draw(prog, 1, {"NOC"});
    ASSERT_TRUE(box->Open(c));
    box->KeyDownMessage(Key::Ctrl);
    ASSERT_TRUE(box->IsTagMode());
    EXPECT_EQ(box->Text(), QStringLiteral("?"));
    type("ABC");
    EXPECT_EQ(box->Apply(c), LadderStatus::EntryCancelled);
    EXPECT_TRUE(messages.texts.last().contains(QStringLiteral("Operando não definido")));
}

TEST_F(EditFixture, SpacePicksFromTheDescriptionTable)
{
    int shownType = 0;
    LadderEditBoxState::Services s;
    s.descriptions = &desc;
    // Returning 1 reports a choice. The first call comes from M12 and answers D44; the second
    // comes from D44 and answers I44. The function writes to shownType by reference, so that
    // variable has to outlive the box.
    s.pick = [&shownType](int type, int, int, int &chosenType, int &chosenNumber) {
        shownType = type;
        chosenType = type == M ? D : I; // the second pick offers a type the cell refuses
        chosenNumber = 44;
        return 1;
    };
    // The fixture's box has no pick service, so this test builds its own. The channel services
    // stay unset, as only the ADD cell is opened.
    LadderEditBoxState picking(s);
    ASSERT_TRUE(picking.Open(cell(0, 0)));
    EXPECT_TRUE(picking.KeyDownMessage(Key::Space)); // picked: the entry ends as with Enter
    EXPECT_EQ(shownType, M);
    EXPECT_EQ(picking.Text(), QStringLiteral("D44"));
    ASSERT_EQ(picking.Apply(cell(0, 0)), 0);
    EXPECT_EQ(TBaseLadElement::OperandNumber(cell(0, 0)), 44);

    ASSERT_TRUE(picking.Open(cell(0, 0)));
    EXPECT_FALSE(picking.KeyDownMessage(Key::Space)); // refused: the entry goes on
    EXPECT_TRUE(messages.texts.last().contains(QStringLiteral("Tipo de dado inválido")));
    // The refused I44 has left the text alone.
    EXPECT_EQ(picking.Text(), QStringLiteral("D44"));
}
