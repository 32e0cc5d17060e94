/*
 * Drives the message functions through a presenter that records the text and flags it is given and
 * returns a scripted answer. The texts come from an overlay table, each entry being an optional
 * kind prefix followed by language variants parted by "||". A test picks a language, shows or
 * loads an id, and compares what reached the presenter or came back. Presenter, overlay and
 * language are global state: the fixture sets them before each test and resets them afterwards.
 * The clause cases at the end need none of it.
 */
#include "platform/SystemError.h"
#include "support/TextTable.h"
#include "support/FilledText.h"
#include "support/Texts.h"
#include "tests/GTestQt.h"

#include <gtest/gtest.h>

namespace {

// Records what would be shown and answers with a scripted button.
struct RecordingPresenter : MessagePresenter {
    // Each call overwrites these, so a test that shows several messages sees only the last one.
    QString text;
    unsigned flags = 0;
    int answer = MbAnswer::Ok;
    int calls = 0;
    // The first string is not recorded, so nothing here checks it. The answer is returned whatever
    // buttons the flags ask for.
    int present(const QString &, const QString &t, unsigned f) override
    {
        text = t;
        flags = f;
        ++calls;
        return answer;
    }
};

// The ids cover the shapes a stored text can have: a kind in capitals or small letters, an
// undefined kind code, one variant only, an empty first variant, and places to fill.
class Texts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Variants stand in language order 0, 1, 2. Only 16256 has all three, so language 2 is
        // tested with it.
        TextTable::setOverlay({
            {16256, QStringLiteral("YN2:Deseja realmente continuar?||Do you really want to continue?||¿Deseas realmente continuar?")},
            {16937, QStringLiteral("YN1:Sobrescrever?||Overwrite?")},
            {16001, QStringLiteral("YC3:Salvar?||Save?")},
            {16002, QStringLiteral("OC1:Continuar?||Continue?")},
            {16003, QStringLiteral("erw:Falhou||Failed")},
            {16004, QStringLiteral("OC4:texto")},
            {16005, QStringLiteral("Somente um idioma")},
            {16006, QStringLiteral("||Product Information")},
            {16007, QStringLiteral("RC2:Repetir?||Retry?")},
            {16008, QStringLiteral("YN2:Apagar %s de %s ?||Delete %s from %s?")},
            {16009, QStringLiteral("Apagar %s ?||Delete %s?")},
        });
        // The presenter is a member of the fixture, so TearDown must put the old one back before
        // the fixture is destroyed, or the global pointer would dangle.
        old = SetMessagePresenter(&presenter);
        SetTextLanguage(0);
        SetTextLanguageFallback(true);
        SetTextSingleLanguage(false);
    }
    void TearDown() override
    {
        SetMessagePresenter(old);
        TextTable::setOverlay({});
        SetTextLanguage(0);
        SetTextLanguageFallback(true);
    }
    RecordingPresenter presenter;
    MessagePresenter *old = nullptr;
};

} // namespace

TEST_F(Texts, QuestionUnderEnglishWithSecondButtonDefault)
{
    SetTextLanguage(1);
    presenter.answer = MbAnswer::Yes;
    EXPECT_EQ(ShowMessageId(16256), MrYes);
    EXPECT_EQ(presenter.text, QStringLiteral("Do you really want to continue?"));
    // "YN2" splits into YN, the question icon with Yes and No, and 2, the default button.
    // TaskModal is added to every kind.
    EXPECT_EQ(presenter.flags, MbFlags::IconQuestion | MbFlags::YesNo | MbFlags::DefButton2 | MbFlags::TaskModal);
    presenter.answer = MbAnswer::No;
    EXPECT_EQ(ShowMessageId(16256), MrNo);
}

TEST_F(Texts, KindSelectsIconButtonsAndDefault)
{
    // 16003 has its prefix in small letters and must still count as an error. Messages with a lone
    // OK carry no default button flag.
    struct Case {
        int id;
        unsigned flags;
    } cases[] = {
        {16937, MbFlags::IconQuestion | MbFlags::YesNo | MbFlags::DefButton1},
        {16001, MbFlags::IconQuestion | MbFlags::YesNoCancel | MbFlags::DefButton3},
        {16002, MbFlags::IconQuestion | MbFlags::OkCancel | MbFlags::DefButton1},
        {16003, MbFlags::IconError | MbFlags::Ok},
        {16004, MbFlags::IconInformation | MbFlags::Ok},
        {16007, MbFlags::IconQuestion | MbFlags::RetryCancel | MbFlags::DefButton2},
    };
    for (const Case &c : cases) {
        ShowMessageId(c.id);
        EXPECT_EQ(presenter.flags, c.flags | MbFlags::TaskModal) << c.id;
    }
    // An undefined code is no kind: the whole text shows, code included.
    EXPECT_EQ(presenter.text, QStringLiteral("Repetir?"));
    // Its code was not recognised, so the table above expects the information icon and a lone OK,
    // as for a text without a kind.
    ShowMessageId(16004);
    EXPECT_EQ(presenter.text, QStringLiteral("OC4:texto"));
}

// A text with places shown after filling them keeps the buttons and the default of its
// stored kind; a text stored without one takes the kind the caller asks for.
TEST_F(Texts, FilledTextKeepsTheButtonsOfItsKind)
{
    // The second value is itself "%s" and must come out literally: "Apagar %s de %s ?" becomes
    // "Apagar A.APP de %s ?", so inserted text is not filled again. A text with one place, 16009,
    // leaves the second value unused.
    const auto names = [](const QString &t) { return FillTextPlaces(t, {QStringLiteral("A.APP"), QStringLiteral("%s")}); };
    struct Case {
        // `kindIfNone` counts only where the id has no kind: 16008 stays YN2 even when MkErw is
        // passed, while 16009 follows the argument in each of its rows.
        int id, language, kindIfNone;
        QString text;
        unsigned flags;
    } cases[] = {
        {16008, 0, MkInw, "Apagar A.APP de %s ?", MbFlags::IconQuestion | MbFlags::YesNo | MbFlags::DefButton2},
        {16008, 1, MkInw, "Delete A.APP from %s?", MbFlags::IconQuestion | MbFlags::YesNo | MbFlags::DefButton2},
        {16008, 0, MkErw, "Apagar A.APP de %s ?", MbFlags::IconQuestion | MbFlags::YesNo | MbFlags::DefButton2},
        {16009, 1, MkYn2, "Delete A.APP?", MbFlags::IconQuestion | MbFlags::YesNo | MbFlags::DefButton2},
        {16009, 0, MkYn1, "Apagar A.APP ?", MbFlags::IconQuestion | MbFlags::YesNo | MbFlags::DefButton1},
        {16009, 0, MkInw, "Apagar A.APP ?", MbFlags::IconInformation | MbFlags::Ok},
    };
    for (const Case &c : cases) {
        SetTextLanguage(c.language);
        presenter.answer = MbAnswer::No;
        const int result = ShowMessageIdFilled(c.id, names, c.kindIfNone);
        EXPECT_EQ(presenter.text, c.text) << c.id;
        EXPECT_EQ(presenter.flags, c.flags | MbFlags::TaskModal) << c.id << " " << c.kindIfNone;
        // The result comes from the answer alone, so No gives MrNo even for the row whose box has
        // just OK.
        EXPECT_EQ(result, MrNo);
    }
}

TEST_F(Texts, AnswersMapToResults)
{
    // Ignore has no result of its own and passes through unchanged. The mapping does not depend on
    // the buttons of 16001, which offers only Yes, No and Cancel.
    const std::pair<int, int> cases[] = {
        {MbAnswer::Ok, MrOk}, {MbAnswer::Yes, MrYes}, {MbAnswer::No, MrNo},
        {MbAnswer::Cancel, MrCancel}, {MbAnswer::Retry, MrRetry}, {MbAnswer::Ignore, MbAnswer::Ignore},
    };
    for (auto [answer, result] : cases) {
        presenter.answer = answer;
        EXPECT_EQ(ShowMessageId(16001), result) << answer;
    }
}

TEST_F(Texts, BoxThatCannotBeShownNeverReadsAsYes)
{
    // None stands for a box that failed. A question then counts as cancelled, so no caller goes on
    // as if the user had agreed; a plain notice counts as acknowledged.
    presenter.answer = MbAnswer::None;
    EXPECT_EQ(ShowMessageId(16256), MrCancel);
    EXPECT_EQ(ShowMessageId(16003), MrOk);
    // Having no presenter at all gives a question the same result as a failed box.
    SetMessagePresenter(nullptr);
    EXPECT_EQ(ShowMessageId(16937), MrCancel);
}

TEST_F(Texts, VariantsAndFallback)
{
    SetTextLanguage(1);
    // There is no variant 1 here, so fallback returns the only one stored.
    EXPECT_EQ(LoadText(16005), QStringLiteral("Somente um idioma"));
    EXPECT_EQ(LoadText(16006), QStringLiteral("Product Information"));
    SetTextLanguage(0);
    // Variant 0 is there but empty, and fallback does not go on to the filled variant 1.
    EXPECT_EQ(LoadText(16006), QString());
    SetTextLanguage(2);
    EXPECT_EQ(LoadText(16256), QStringLiteral("¿Deseas realmente continuar?"));
    SetTextLanguage(1);
    SetTextLanguageFallback(false);
    // With fallback off, a missing variant gives this fixed sentence, in Portuguese although
    // language 1 is selected.
    EXPECT_EQ(LoadText(16005), QStringLiteral("Texto não encontrado para o idioma selecionado"));
}

TEST_F(Texts, MissingIdsAndStatusCodes)
{
    for (int lang : {0, 1}) {
        SetTextLanguage(lang);
        // The id is padded to four digits, 42 becoming 0042, and the sentence is the same in both
        // languages.
        EXPECT_EQ(LoadText(42), QStringLiteral("Mensagem especificada não encontrada\nCódigo fornecido pela aplicação: 0042"));
        // Starting at -1, which is no expected kind, shows that the call really wrote one.
        // FormatMessageId keeps the kind prefix that LoadText leaves out.
        int kind = -1;
        SelectLanguageText(FormatMessageId(42), &kind);
        EXPECT_EQ(kind, MkWaw);
    }
    // The unspecific failure reads in the session's language.
    ShowMessageId(-1);
    EXPECT_EQ(presenter.text, QStringLiteral("Unspecific failure detected by the application"));
    SetTextLanguage(0);
    ShowMessageId(-1);
    EXPECT_EQ(presenter.text, QStringLiteral("Falha não específica detectada pela aplicação"));
    EXPECT_EQ(presenter.flags & MbFlags::IconMask, MbFlags::IconWarning);
    // The high bit marks a status code, and the rest selects the system's own text: 0x80000005
    // gives error 5. As an int, -1 has that bit set too, yet it is handled apart, as above.
    ShowMessageId(int(0x80000005u));
    EXPECT_EQ(presenter.text, platform::systemErrorText(5));
    EXPECT_EQ(presenter.flags & MbFlags::IconMask, MbFlags::IconInformation);
}

TEST_F(Texts, KindParsing)
{
    EXPECT_EQ(ParseMessageKind(QStringLiteral("ERW:")), MkNone); // four characters only
    EXPECT_EQ(ParseMessageKind(QStringLiteral("ERW:x")), MkErw);
    // Case does not matter, but the digit must be a defined button, and the colon must be the
    // fourth character.
    EXPECT_EQ(ParseMessageKind(QStringLiteral("yc2:x")), MkYc2);
    EXPECT_EQ(ParseMessageKind(QStringLiteral("OC4:x")), MkNone);
    EXPECT_EQ(ParseMessageKind(QStringLiteral("ERWx:")), MkNone);
    QString s = QStringLiteral("WAW:abc");
    // The prefix is cut from the argument itself, so the caller's string changes.
    EXPECT_EQ(StripMessageKind(s), MkWaw);
    EXPECT_EQ(s, QStringLiteral("abc"));
    int kind = -1;
    // The kind belongs to the whole text and is read before the variants are split, so it is
    // reported for variant 2 as well. Variants count from 0.
    EXPECT_EQ(GetTextVariant(QStringLiteral("INW:a||b||c"), 2, &kind), QStringLiteral("c"));
    EXPECT_EQ(kind, MkInw);
    // An index past the last variant gives an empty string here; falling back is left to LoadText.
    EXPECT_EQ(GetTextVariant(QStringLiteral("a||b"), 3), QString());
}

TEST_F(Texts, ComposeIsTheInverseOfSelect)
{
    // The kind comes first, then one "||" for each language before the wanted one, which leaves
    // variant 0 empty.
    EXPECT_EQ(ComposeMessageText(QStringLiteral("t"), MkWaw, 1), QStringLiteral("WAW:||t"));
    EXPECT_EQ(ComposeMessageText(QStringLiteral("t"), MkNone, 0), QStringLiteral("t"));
    for (int lang : {0, 1, 2})
        for (int kind : {MkInw, MkYc3, MkNone}) {
            // Selecting reads the session's language, so it must match the one composed for.
            SetTextLanguage(lang);
            int k = -1;
            EXPECT_EQ(SelectLanguageText(ComposeMessageText(QStringLiteral("x y"), kind, lang), &k), QStringLiteral("x y"));
            EXPECT_EQ(k, kind);
        }
}

TEST_F(Texts, LeadingTextKeepsTheKindOfTheId)
{
    SetTextLanguage(1);
    ShowMessageIdAfterText(QStringLiteral("Rack 1 slot 2"), 16256);
    // The leading text is joined by a line break after the kind has been taken off; put before the
    // prefix, it would hide the kind.
    EXPECT_EQ(presenter.text, QStringLiteral("Rack 1 slot 2\nDo you really want to continue?"));
    EXPECT_EQ(presenter.flags, MbFlags::IconQuestion | MbFlags::YesNo | MbFlags::DefButton2 | MbFlags::TaskModal);
}

TEST_F(Texts, SingleLanguageShowsTheWholeStoredText)
{
    SetTextSingleLanguage(true);
    SetTextLanguage(1);
    // The variants are not split in this mode, but the "YN1:" prefix is still removed and still
    // selects the icon.
    EXPECT_EQ(LoadText(16937), QStringLiteral("Sobrescrever?||Overwrite?"));
    ShowMessageId(16937);
    EXPECT_EQ(presenter.flags & MbFlags::IconMask, MbFlags::IconQuestion);
    // TearDown does not reset this switch, so the test turns it off itself.
    SetTextSingleLanguage(false);
}

// A sentence set after a colon goes on the sentence ("...falhou: o controlador não
// respondeu"): its first letter small, its kind gone; a name in capitals or a number
// that begins it stays as it is.
TEST(TextsClause, ASentenceAfterAColonLosesItsCapitalButNotANames)
{
    const struct {
        const char *sentence;
        const char *clause;
    } cases[] = {
        {"ERW:O controlador não respondeu", "o controlador não respondeu"},
        {"A porta foi fechada", "a porta foi fechada"},
        {"Controller not answering", "controller not answering"},
        {"SCP: resposta inválida", "SCP: resposta inválida"},
        {"E2PROM cheia", "E2PROM cheia"},
        {"COM1 fechada", "COM1 fechada"},
        {"I/O ausente", "I/O ausente"},
        {"já minúscula", "já minúscula"},
        {"", ""},
    };
    // A leading capital is lowered when a small letter or a space follows: "A porta" becomes "a
    // porta", while "E2PROM" and "I/O" stay. "SCP:" has the shape of a kind prefix but is none, so
    // it is kept.
    for (const auto &c : cases)
        EXPECT_EQ(AsClause(QString::fromUtf8(c.sentence)), QString::fromUtf8(c.clause)) << c.sentence;
}
