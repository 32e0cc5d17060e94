/*
 * Checks how the parser splits postfix text into tokens, finds numbers and operands in it and goes
 * back to an earlier position. Most tests read literals through parserOf; the PfxParserFile tests
 * read files from the work folder, up to a round trip in which records written by TLadPosfix are
 * put together again from their tokens. NextToken is the base step, while NextNumber, NextOperand
 * and NextOperandType read on past other tokens until they find what they want. Errors arrive as
 * EParser, whose TextId the tests compare.
 */
#include "TLadNodeFixture.h"

#include "korvel/compiler/TLadPosfix.h"
#include "korvel/compiler/TPfxParser.h"
#include "support/TFileMannager.h"

#include <random>

using FrontendTest::WorkFolderTest;
using LadderPicture::draw;

namespace {

using K = TPfxParser::Kind;

// A number keeps its digits in text and has value 0; value carries the code of an element or
// operand type, such as 4 for RLY. The defaulted comparison covers all three members.
struct Token {
    int kind;
    QString text;
    int value;
    bool operator==(const Token &) const = default;
};

// max ends the loop should the end of text never come. value is kept between calls, so the 0
// expected behind an element also shows that NextToken clears it. The end token is part of the
// result.
std::vector<Token> tokensOf(TPfxParser &p, int max = 100)
{
    std::vector<Token> out;
    int value = 0;
    for (int i = 0; i < max; ++i) {
        const int kind = p.NextToken(value);
        out.push_back({kind, p.CurrentText(), value});
        if (kind == K::KindEndOfText)
            break;
    }
    return out;
}

int parserErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EParser &e) {
        return e.TextId();
    }
    return 0;
}

// The extra byte takes in the literal's own NUL, which serves as the end byte of the text.
TPfxParser parserOf(const char *text)
{
    return TPfxParser(nullptr, QByteArray(text, qstrlen(text) + 1));
}

} // namespace

TEST(PfxParser, RecordTokens)
{
    TPfxParser p = parserOf(":0001,0000,=RLY(O0000);");
    const std::vector<Token> expected = {
        {K::KindOperator, ":", 0},  {K::KindNumber, "0001", 0},   {K::KindDelimiter, ",", 0},
        {K::KindNumber, "0000", 0}, {K::KindDelimiter, ",", 0},   {K::KindOperator, "=", 0},
        {K::KindElement, "RLY", 4}, {K::KindDelimiter, "(", 0},   {K::KindOperandType, "O", 16},
        {K::KindNumber, "0000", 0}, {K::KindDelimiter, ")", 0},   {K::KindEndOfLogic, "", 0},
        {K::KindEndOfText, "", 0},
    };
    EXPECT_EQ(tokensOf(p), expected);
    EXPECT_EQ(p.LogicCount(), 1);
    EXPECT_EQ(p.PreviousKind(), K::KindEndOfLogic);
    int value = 0;
    // The end byte keeps answering end of text.
    EXPECT_EQ(p.NextToken(value), K::KindEndOfText);
    EXPECT_EQ(p.NextToken(value), K::KindEndOfText);
}

// Words are turned to upper case, blanks and tabs are skipped, and a run of semicolons ends just
// one logic. Mab is no mnemonic, so its leading M makes the whole word an operand type, whereas
// Q12 splits into the type Q and the number 12.
TEST(PfxParser, WordsAndSeparators)
{
    TPfxParser p = parserOf("mov(M0001,Mab) ;;; Q12\t^");
    const std::vector<Token> expected = {
        {K::KindElement, "MOV", 21},  {K::KindDelimiter, "(", 0},     {K::KindOperandType, "M", 2},
        {K::KindNumber, "0001", 0},   {K::KindDelimiter, ",", 0},     {K::KindOperandType, "MAB", 2},
        {K::KindDelimiter, ")", 0},   {K::KindEndOfLogic, "", 0},     {K::KindOperandType, "Q", 512},
        {K::KindNumber, "12", 0},     {K::KindOperator, "^", 0},      {K::KindEndOfText, "", 0},
    };
    EXPECT_EQ(tokensOf(p), expected);
    EXPECT_EQ(p.LogicCount(), 1);
    // Words starting with M that are mnemonics are elements.
    TPfxParser q = parserOf("MXX(MUL(MVX(MRL(");
    int value = 0;
    for (int code : {52, 14, 32, 35}) {
        EXPECT_EQ(q.NextToken(value), K::KindElement);
        EXPECT_EQ(value, code);
        q.NextToken(value);
    }
}

TEST(PfxParser, EndOfBufferIsEndOfText)
{
    // No end byte: the data ends the text.
    TPfxParser p(nullptr, QByteArray(":0001,0000,NOC(R0001"));
    std::vector<Token> tokens = tokensOf(p);
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.back().kind, K::KindEndOfText);
    // The extra parentheses keep the macro from taking the commas inside the braces as argument
    // separators.
    EXPECT_EQ(tokens[tokens.size() - 2], (Token{K::KindNumber, "0001", 0}));
    TPfxParser empty(nullptr, QByteArray());
    int value = 0;
    EXPECT_EQ(empty.NextToken(value), K::KindEndOfText);
}

// The texts cover an unknown character, an unknown word, a bad character behind a number, a run of
// 33 letters and one of 32 digits.
TEST(PfxParser, Errors)
{
    for (const char *text : {"?", "ZAP(", "NOC(R00#", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG(",
                             "12345678901234567890123456789012,"}) {
        SCOPED_TRACE(text);
        TPfxParser p = parserOf(text);
        EXPECT_EQ(parserErrorOf([&] { tokensOf(p); }), 31103);
    }
    TPfxParser p = parserOf(":0003,0012,NOC(R0001);ADD(M1,-K5)");
    int value = 0;
    p.NextToken(value);
    EXPECT_EQ(p.NextNumber(value), 3);
    EXPECT_EQ(p.NextNumber(value), 12);
    int type = 0, number = 0;
    p.NextOperand(type, number);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(number, 1);
    // Only a closing parenthesis is left in this logic, so the search meets the semicolon and
    // fails rather than take M1 from the next logic. The semicolon is consumed and counted by
    // then, so the NextOperand that follows starts in the second logic.
    try {
        p.NextOperandType(type);
        FAIL() << "no error";
    } catch (const EParser &e) {
        EXPECT_EQ(e.TextId(), 31104);
        EXPECT_EQ(e.LogicCount(), 1);
    }
    p.NextOperand(type, number);
    EXPECT_EQ(number, 1);
    // An operator before the number makes it negative.
    EXPECT_EQ(p.NextNumber(value), -5);
    EXPECT_EQ(parserErrorOf([&] { p.NextNumber(value); }), 31104);
}

TEST(PfxParser, RewindAndPosition)
{
    TPfxParser p = parserOf(":0001,0000,=RLY(O0000);:0002,0001,=ENP();");
    int value = 0;
    while (p.NextToken(value) != K::KindEndOfLogic) {
    }
    // The position lies behind the semicolon just read, so the next token from here is the colon
    // of the second record.
    const int second = p.Position();
    EXPECT_EQ(p.NextToken(value), K::KindOperator);
    EXPECT_EQ(p.NextNumber(value), 2);
    p.SetPosition(second);
    EXPECT_TRUE(p.CurrentText().isEmpty());
    p.NextToken(value);
    EXPECT_EQ(p.NextNumber(value), 2);
    p.Rewind();
    EXPECT_EQ(p.LogicCount(), 0);
    p.NextToken(value);
    EXPECT_EQ(p.NextNumber(value), 1);
}

TEST(PfxParser, KeptTokensReadAsFreshOnes)
{
    // Every pass after the first takes the kept tokens; a position between kept tokens
    // (inside a word, in blanks) is read afresh; an error is raised each time it is reached.
    const QByteArray text = ":0001,0000,NOC(R0001) ^ nCc(M0012)*mov(K0003,M0004)=RLY(O0000);;\t:0002,0001,=ENP();";
    TPfxParser p = parserOf(text);
    const std::vector<Token> first = tokensOf(p);
    p.Rewind();
    EXPECT_EQ(tokensOf(p), first);
    // Rewind set the count back to 0, so two passes give 2 and not 4; the doubled semicolon counts
    // once.
    EXPECT_EQ(p.LogicCount(), 2);
    // The tokens up to the end or the error (as a last token of kind -1).
    const auto read = [](TPfxParser &parser) {
        std::vector<Token> out;
        int value = 0;
        for (int i = 0; i < 100; ++i) {
            int kind = -1;
            const int error = parserErrorOf([&] { kind = parser.NextToken(value); });
            out.push_back({kind, parser.CurrentText(), error ? error : value});
            if (error || kind == K::KindEndOfText)
                break;
        }
        return out;
    };
    // Runs up to and including the index of the end byte. Position 12, for instance, lies inside
    // NOC, where no kept token starts, and the used parser must still read what a new one reads.
    for (int position = 0; position <= int(text.size()); ++position) {
        TPfxParser fresh = parserOf(text);
        fresh.SetPosition(position);
        p.SetPosition(position);
        EXPECT_EQ(read(p), read(fresh)) << position;
    }
    TPfxParser bad = parserOf(":0001,0000,NOC(R0001)?=RLY(O0000);");
    for (int pass = 0; pass < 2; ++pass) {
        bad.Rewind();
        EXPECT_EQ(parserErrorOf([&] { tokensOf(bad); }), 31103) << pass;
    }
}

class PfxParserFile : public WorkFolderTest
{
};

TEST_F(PfxParserFile, FileFailures)
{
    auto statusOf = [this](const QString &path) {
        try {
            TPfxParser p(nullptr, path, env->FileHeaderTexts);
        } catch (const EParser &e) {
            return e.TextId();
        }
        return 0;
    };
    EXPECT_EQ(statusOf(workFile("NONE.PFS")), 15202);
    {
        TFileMannager f;
        ASSERT_EQ(f.CreateFile(workFile("OTHER.PFS"), "x", true, 106), 0);
        // The content is a valid record of 23 characters with its end byte, so the file type 106
        // is the only reason for the refusal.
        f.Write(QByteArray(":0001,0000,=RLY(O0000);", 24));
        ASSERT_EQ(f.Close(), 0);
    }
    EXPECT_EQ(statusOf(workFile("OTHER.PFS")), 15207);
    {
        TFileMannager f;
        ASSERT_EQ(f.CreateFile(workFile("EMPTY.PFS"), "x", true, 101), 0);
        ASSERT_EQ(f.Close(), 0);
    }
    TPfxParser empty(nullptr, workFile("EMPTY.PFS"), env->FileHeaderTexts);
    int value = 0;
    EXPECT_EQ(empty.NextToken(value), K::KindEndOfText);
}

// Ladders of random logics (parallel lines of contacts in series, parallel outputs,
// a timer now and then) are written by the postfix builder and read back by the
// parser token by token: the tokens give back every record and every logic.
TEST_F(PfxParserFile, ReadsBackWhatTheBuilderWrites)
{
    // A fixed seed repeats the same ladders in every run, so the round number in a message is
    // enough to find a failing one.
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char *const outputs[] = {"RLY", "EFS", "EFR", "CFP", "SEF"};
    for (int round = 0; round < 40; ++round) {
        TLadPosfix posfix(*env);
        int line = 0;
        int logics = 0;
        const int count = 1 + pick(6);
        for (int l = 0; l < count; ++l) {
            const int rows = 1 + pick(3);
            for (int r = 0; r < rows; ++r) {
                QStringList tokens;
                const int contacts = 1 + pick(3);
                for (int c = 0; c < contacts; ++c)
                    tokens << QStringLiteral("%1=%2%3")
                                  .arg(pick(2) ? "NOC" : "NCC")
                                  .arg(QChar("RIOM"[pick(3)]))
                                  .arg(pick(2000));
                // A timer takes a second line for its reset input, so it is drawn only in logics
                // of one row.
                const bool timer = rows == 1 && pick(3) == 0;
                if (timer)
                    tokens << QStringLiteral("TMR=M%1").arg(pick(100));
                while (tokens.size() < 9)
                    tokens << QStringLiteral("-");
                if (r + 1 < rows)
                    tokens[8] += QLatin1Char('|');
                if (r == 0 || pick(2))
                    tokens << QStringLiteral("%1=R%2").arg(outputs[pick(5)]).arg(pick(3000));
                draw(posfix, line + r, {tokens.join(QLatin1Char(' '))});
                if (timer) {
                    // The timer's reset input, fed by a contact through links.
                    QStringList below{QStringLiteral("NOC=R7")};
                    while (below.size() < contacts)
                        below << QStringLiteral("-");
                    // The timer stands in the column behind its contacts; one contact and contacts
                    // - 1 links bring this operand to the same column, right below it.
                    below << QStringLiteral(":=K%1").arg(pick(500));
                    draw(posfix, line + 1, {below.join(QLatin1Char(' '))});
                    // Counts the timer's extra line; with rows at 1 the next logic then starts two
                    // lines down.
                    ++line;
                }
            }
            line += rows;
            ++logics;
        }
        ASSERT_EQ(posfix.ProcessProgram(), 0) << round;

        TFileMannager file;
        QByteArray data;
        ASSERT_EQ(file.OpenFile(posfix.PostfixFileName(), 101), 0);
        ASSERT_EQ(file.ReadAll(data), 0);
        file.Close();
        ASSERT_TRUE(data.endsWith('\0'));

        TPfxParser parser(nullptr, posfix.PostfixFileName(), env->FileHeaderTexts);
        QString text;
        int value = 0;
        int records = 0;
        for (;;) {
            const int kind = parser.NextToken(value);
            if (kind == K::KindEndOfText)
                break;
            // This token has empty text, so the semicolon is added by hand.
            if (kind == K::KindEndOfLogic) {
                text += QLatin1Char(';');
                continue;
            }
            if (kind == K::KindOperator && parser.CurrentText() == ":") {
                // The record head: logic number and first line.
                int number = 0;
                int first = 0;
                // NextNumber passes over the comma between the two numbers, and the format writes
                // it back; the comma behind the second number comes as a token of its own.
                parser.NextNumber(number);
                parser.NextNumber(first);
                EXPECT_EQ(number, ++records);
                text += QString::asprintf(":%04d,%04d", number, first);
                continue;
            }
            text += parser.CurrentText();
        }
        EXPECT_EQ(text.toLatin1(), data.chopped(1)) << round;
        EXPECT_EQ(parser.LogicCount(), logics);
        EXPECT_EQ(records, logics);
    }
}

TEST(PfxParser, CountsOperatorsToTheEndOfTheLogic)
{
    TPfxParser p = parserOf(":0001,0000,NOC(R0001)=RLY(O0000)=EFS(R0002);:0002,0001,=ENP();");
    int value = 0;
    p.NextToken(value);
    p.NextNumber(value);
    const int position = p.Position();
    // Counted are the = before RLY and the one before EFS, but not the one before ENP, which
    // belongs to the second logic.
    EXPECT_EQ(p.CountOperatorsToEndOfLogic('='), 2);
    // The head of the next logic lies behind the end of this one.
    EXPECT_EQ(p.CountOperatorsToEndOfLogic(':'), 0);
    // Nothing was read: the position, the current token and the logic count stay.
    EXPECT_EQ(p.Position(), position);
    EXPECT_EQ(p.CurrentKind(), K::KindNumber);
    EXPECT_EQ(p.LogicCount(), 0);
    EXPECT_EQ(p.NextNumber(value), 0);
    // From a position that is no token's start, read as the generator reads it.
    p.SetPosition(position + 2);
    EXPECT_EQ(p.CountOperatorsToEndOfLogic('='), 2);
    EXPECT_EQ(p.Position(), position + 2);
    // A token in error before the end of the logic is raised.
    TPfxParser bad = parserOf(":0001,0000,NOC(R0001)=RLY(O0000)?=EFS(R0002);");
    // The bad character stands between the two = operators, so the count fails instead of stopping
    // at 1.
    bad.NextToken(value);
    EXPECT_EQ(parserErrorOf([&] { bad.CountOperatorsToEndOfLogic('='); }), 31103);
}
