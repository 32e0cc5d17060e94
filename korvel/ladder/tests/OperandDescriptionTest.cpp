/*
 * Exercises TOperandDescription, which keeps a tag, a description and a constant value per
 * operand, through its file form, its display texts, its messages and its edits. A test either
 * writes a small file with writeOdf and loads it or fills an object through the setters, then
 * reads the result back through the getters or from the saved bytes. Statuses are compared as
 * plain numbers, with 0 for success. The fixture gives each test a temporary directory and a known
 * header text, so a saved file can be compared byte for byte.
 */
#include "LadderPicture.h"

#include "korvel/ladder/TOperandDescription.h"
#include "support/TextTable.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace OperandTypeBit;

namespace {

// Gives an empty array when the file cannot be opened, so a file that was never written shows up
// as a mismatch in the caller's comparison.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts two comment lines and an empty line before the body. The name is fixed, so a second call in
// the same directory replaces the first file. The QFile destructor closes and flushes the file on
// return, which lets callers load the path at once.
QString writeOdf(const QTemporaryDir &dir, const QByteArray &body)
{
    const QString path = dir.filePath("T.ODF");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("# header\r\n# more\r\n\r\n" + body);
    return path;
}

// The value of a constant as the file would show it.
struct Constant {
    int status;
    QString text;
    int flags;
    int32_t value;
};

Constant constant(const TOperandDescription &d, int type, int number)
{
    // Flags start at -1, a value no expectation uses, so flags that GetConstant leaves alone
    // cannot pass for a real mark.
    Constant c{0, {}, -1, 0};
    c.status = d.GetConstant(type, number, c.text, c.flags, c.value);
    return c;
}

class OperandDescriptionTest : public ::testing::Test
{
protected:
    // Text 29953 becomes the third header line of a saved file. Fixing it here keeps the byte
    // comparison independent of the text table in use.
    void SetUp() override { TextTable::setOverlay({{29953, QStringLiteral("Aviso")}}); }
    // The overlay is set by a static call and would outlive the fixture, so it is emptied for the
    // tests that follow.
    void TearDown() override { TextTable::setOverlay({}); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(OperandDescriptionTest, ConstantsReadAndWrittenBack)
{
    // The lines cover the value forms: hexadecimal with h, negative decimal, no value at all, a
    // real, a text with a comma inside, and a long marked as an address with i.
    const QString path = writeOdf(dir, "[K_OPERAND]\r\n"
                                        "K0003=VEL,Velocidade,1Ah\r\n"
                                        "K0004=NEG,,-2\r\n"
                                        "K0005=,Sem valor\r\n"
                                        "\r\n"
                                        "[Q_OPERAND]\r\n"
                                        "Q0004=PI,,3.14\r\n"
                                        "\r\n"
                                        "[W_OPERAND]\r\n"
                                        "W0002=MSG,Mensagem,Alarme, nivel alto\r\n"
                                        "\r\n"
                                        "[Y_OPERAND]\r\n"
                                        "Y0001=IP,,-1062731519 i\r\n"
                                        "Y0002=,,FFFFFFFEh\r\n"
                                        "\r\n");
    // Reals are read the same whatever the user's locale.
    QLocale::setDefault(QLocale(QLocale::German));
    TOperandDescription d;
    ASSERT_EQ(d.Load(path), 0);
    // The default locale belongs to the whole process, so it is put back before anything else
    // runs.
    QLocale::setDefault(QLocale::c());

    Constant k3 = constant(d, K, 3);
    // 1Ah is 1 * 16 + 10 = 26. Flags 3 is 1 for a value being present plus 2 for the hexadecimal
    // mark, and the mark is what brings 1Ah back in the saved file instead of 26.
    EXPECT_EQ(k3.value, 26);
    EXPECT_EQ(k3.flags, 3);
    EXPECT_EQ(d.GetTag(K, 3), QStringLiteral("VEL"));
    EXPECT_EQ(constant(d, K, 4).value, -2);
    // The entry exists with a description only, and asking for its value gives a status of its
    // own.
    EXPECT_EQ(constant(d, K, 5).status, 30629);
    EXPECT_FLOAT_EQ(TOperandDescription::RealOfValue(constant(d, Q, 4).value), 3.14f);
    // Only the first two commas split the line; a later one belongs to the value.
    EXPECT_EQ(constant(d, W, 2).text, QStringLiteral("Alarme, nivel alto"));
    EXPECT_EQ(d.FindEntry(W, 2)->Description, QStringLiteral("Mensagem"));
    EXPECT_EQ(constant(d, Y, 1).flags, 5);
    EXPECT_EQ(d.DescriptionText(Y, 1), QStringLiteral(" [ 192.168.1.1 ]"));
    EXPECT_FALSE(d.IsModified());

    // The site goes into the first header line. The comment lines of the loaded file are not
    // carried over.
    d.SetWebSite(QStringLiteral("www.velm.example"));
    const QString out = dir.filePath("OUT.ODF");
    ASSERT_EQ(d.Save(out), 0);
    // Apart from the header, only the real changes, as it is written with six decimals. Types
    // without entries get no section.
    EXPECT_EQ(readBytes(out), QByteArray("# KORVEL - [www.velm.example]\r\n"
                                         "# K O R V E L - Operand Identification File\r\n"
                                         "# Aviso\r\n"
                                         "\r\n"
                                         "[K_OPERAND]\r\n"
                                         "K0003=VEL,Velocidade,1Ah\r\n"
                                         "K0004=NEG,,-2\r\n"
                                         "K0005=,Sem valor\r\n"
                                         "\r\n"
                                         "[Q_OPERAND]\r\n"
                                         "Q0004=PI,,3.140000\r\n"
                                         "\r\n"
                                         "[W_OPERAND]\r\n"
                                         "W0002=MSG,Mensagem,Alarme, nivel alto\r\n"
                                         "\r\n"
                                         "[Y_OPERAND]\r\n"
                                         "Y0001=IP,,-1062731519 i\r\n"
                                         "Y0002=,,FFFFFFFEh\r\n"
                                         "\r\n"));
    // The bytes entry points read and give what the file ones do.
    EXPECT_EQ(d.ToBytes(), readBytes(out));
    TOperandDescription again;
    ASSERT_EQ(again.LoadFromBytes(readBytes(path)), 0);
    EXPECT_TRUE(again.FilePath().isEmpty());
    // Set again so that both headers agree; the rest must match from the loaded bytes alone.
    again.SetWebSite(QStringLiteral("www.velm.example"));
    EXPECT_EQ(again.ToBytes(), readBytes(out));
}

TEST_F(OperandDescriptionTest, BadFilesKeepWhatIsReadable)
{
    // The body lines end in a bare \n while the header from writeOdf ends in \r\n, so one file
    // holds both line endings.
    const QString path = writeOdf(dir, "[M_OPERAND]\n"
                                        "M0001=A,first\n"
                                        "M12=short number\n"
                                        "M0002\n"
                                        "M0003=LONG," + QByteArray(200, 'd') + "\n"
                                        "[R_OPERAND]\n" // no empty line before the next section
                                        "R0001=B,\n"
                                        "\n"
                                        "[Z_OPERAND]\n"
                                        "Z0001=X,lost\n"
                                        "\n"
                                        "[K_OPERAND]\n"
                                        "K0001=,bad,12x\n"
                                        "K0002=,ok,7\n"
                                        "\n");
    TOperandDescription d;
    // Reading goes on after a fault, but the status stays with the first one: the unknown Z
    // section and the bad K value further down do not replace it.
    EXPECT_EQ(d.Load(path), 30014); // the first structural fault
    EXPECT_EQ(d.FindEntry(M, 1)->Description, QStringLiteral("first"));
    ASSERT_TRUE(d.HasEntry(M, 2));
    EXPECT_TRUE(d.GetTag(M, 2).isEmpty()); // nothing stale from the line before
    // The 200 characters are cut to the 80 a description may have.
    EXPECT_EQ(d.FindEntry(M, 3)->Description, QString(80, QLatin1Char('d')));
    EXPECT_EQ(d.GetTag(R, 1), QStringLiteral("B"));
    // A bad value costs only the value: the entry stays and reports that it has none.
    EXPECT_TRUE(d.HasEntry(K, 1));
    EXPECT_EQ(constant(d, K, 1).status, 30629);
    EXPECT_EQ(constant(d, K, 2).value, 7);

    // One fault per file, so each status shows up without another one hiding it.
    struct Case {
        QByteArray body;
        int status;
    } cases[] = {
        {"[Z_OPERAND]\nZ0001=a,b\n\n[M_OPERAND]\nM0001=a,b\n\n", 30609},
        {"[K_OPERAND]\nK0001=,,12x\n\n", 30030},
        {"[Y_OPERAND]\nY0001=,,zzh\n\n", 30031},
        {"[Q_OPERAND]\nQ0001=,,pi\n\n", 30032},
        {"[T_OPERAND]\nT0001=a,b\n\n", 30310},
    };
    for (const Case &c : cases) {
        TOperandDescription e;
        EXPECT_EQ(e.Load(writeOdf(dir, c.body)), c.status) << c.body.constData();
    }
    TOperandDescription e;
    EXPECT_EQ(e.Load(writeOdf(dir, cases[0].body)), 30609);
    // The unknown section is passed over, and the valid one after it is still read.
    EXPECT_TRUE(e.HasEntry(M, 1));
    EXPECT_EQ(e.Load(dir.filePath("NONE.ODF")), 30066);
}

TEST_F(OperandDescriptionTest, DescriptionTexts)
{
    TOperandDescription d;
    // The description comes before the tag here, the reverse of their order on a file line.
    d.SetDescription(M, 5, QStringLiteral("Nivel"), QStringLiteral("LT"));
    d.SetConstant(K, 1, {}, 2, 26);
    d.SetConstant(K, 2, {}, 0, -3);
    // A real shares the int32_t field with the other constants, so it goes in through ValueOfReal
    // and comes out through RealOfValue.
    d.SetConstant(Q, 1, {}, 0, TOperandDescription::ValueOfReal(1.5f));
    d.SetConstant(W, 1, QStringLiteral("Texto"), 0, 0);
    d.SetConstant(Y, 1, {}, 2, 255);
    d.SetConstant(Y, 2, {}, 0, 70000);
    d.SetDescription(K, 2, QStringLiteral("Ganho"), std::nullopt);
    // The comma is dropped from the stored description, since on a file line it would end the
    // field.
    d.SetDescription(W, 1, QStringLiteral("Msg, com virgula"), std::nullopt);

    // With a description, the value follows it in brackets; without one, a phrase names the kind
    // of constant. The hexadecimal form is padded to the width of the type: 26 gives 001Ah for K,
    // and 255 gives 000000FFh for Y.
    const std::tuple<int, int, const char *> cases[] = {
        {M, 5, "Nivel"},
        {M, 6, ""},
        {K, 1, "Constante inteira, valor = 001Ah"},
        {K, 2, "Ganho [ -3 ]"},
        {K, 9, "Constante K0009 sem valor definido"},
        {Q, 1, "Constante real, valor = 1.500000"},
        {W, 1, "Msg com virgula [ Texto ]"},
        {Y, 1, "Constante long, valor = 000000FFh"},
        {Y, 2, "Constante long, valor = 70000"},
    };
    for (const auto &[type, number, text] : cases)
        EXPECT_EQ(d.DescriptionText(type, number).toStdString(), text);
}

TEST_F(OperandDescriptionTest, ConstantsAndMessages)
{
    testApp();
    MessageRecorder window;
    TOperandDescription d;
    d.SetNotifyReceiver(&window);
    // M is not a constant type. The refusal sends no message either: the drain below holds only
    // what the K call sent.
    EXPECT_EQ(d.SetConstant(M, 1, {}, 0, 5), 30623);
    ASSERT_EQ(d.SetConstant(K, 5, {}, 0, 10), 0);
    EXPECT_EQ(window.drain(), (std::vector<qint64>{16, 16, 2})); // entry added, value set
    // The same value with another mark changes nothing.
    ASSERT_EQ(d.SetConstant(K, 5, {}, 2, 10), 0);
    // Still 1, without the 2 of the hexadecimal mark: an equal value counts as no change, so the
    // new mark is not stored.
    EXPECT_EQ(constant(d, K, 5).flags, 1);
    EXPECT_TRUE(window.drain().empty());

    EXPECT_EQ(d.ClearConstant(K, 5), 0);
    EXPECT_EQ(constant(d, K, 5).status, 30629);
    EXPECT_EQ(window.drain(), (std::vector<qint64>{16, 2}));
    EXPECT_EQ(d.ClearConstant(R, 5), 30623);
    // Each constant type has its own status for an absent value; M, which is no constant type,
    // gives the same one as W.
    EXPECT_EQ(constant(d, W, 1).status, 30638);
    EXPECT_EQ(constant(d, Y, 1).status, 30640);
    EXPECT_EQ(constant(d, Q, 1).status, 30630);
    EXPECT_EQ(constant(d, M, 1).status, 30638);

    d.SetModified(false);
    // 80000010h is the 16 seen above with bit 31 set as well.
    EXPECT_EQ(window.drain(), (std::vector<qint64>{0x80000010LL}));

    // The compiler numbers the text constants that have a plain value.
    for (int n : {1, 3, 4, 8})
        d.SetConstant(W, n, QStringLiteral("t%1").arg(n), 0, 0);
    // An entry without a value, placed between numbered ones to show that it is skipped.
    d.SetDescription(W, 2, QStringLiteral("no value"), std::nullopt);
    int index = 9;
    // W1 and W3 come before W4 and W2 has no value, so the index counted from 0 is 2.
    EXPECT_EQ(d.DefinedValueIndex(W, 4, index), 0);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(d.DefinedValueIndex(W, 2, index), 30609);
    // A failed lookup overwrites the index with -1, so the 2 from the call before does not linger.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(d.DefinedValueIndex(M, 2, index), 30623);
    EXPECT_EQ(d.CountDefinedValues(W), 4);
    // Mark 4 makes this an address, which has a value but not a plain one, so it is not counted.
    d.SetConstant(Y, 1, {}, 4, 1);
    EXPECT_EQ(d.CountDefinedValues(Y), 0);
    EXPECT_EQ(d.CountDefinedValues(M), 0);
}

TEST_F(OperandDescriptionTest, TagsAndMoves)
{
    TOperandDescription d;
    EXPECT_EQ(d.AddEntry(T, 1, QStringLiteral("x"), std::nullopt), nullptr);
    EXPECT_EQ(d.SetDescription(T, 1, QStringLiteral("x"), std::nullopt), 30310);
    d.SetDescription(M, 1, std::nullopt, QStringLiteral("A_VERY_LONG_TAG_NAME"));
    // The 20 characters given are cut to 15.
    EXPECT_EQ(d.GetTag(M, 1), QStringLiteral("A_VERY_LONG_TAG"));
    d.SetDescription(R, 7, std::nullopt, QStringLiteral("DUP"));

    // A tag stored once passes, since the check looks for a second holder; once D3 has it too, the
    // same text gives 30639. M0001 and k5 fail because they read as operand names in either case,
    // and A,B contains the field separator.
    const std::pair<const char *, int> checks[] = {
        {"", 0}, {"M0001", 30636}, {"k5", 30636}, {"DUP", 0}, {"A,B", 30620}, {"NEW", 0}};
    for (const auto &[tag, status] : checks)
        EXPECT_EQ(d.CheckTag(QString::fromLatin1(tag)), status) << tag;
    d.SetDescription(D, 3, std::nullopt, QStringLiteral("DUP"));
    EXPECT_EQ(d.CheckTag(QStringLiteral("DUP")), 30639);

    int type = 0, number = 0;
    ASSERT_EQ(d.FindTag(QStringLiteral("DUP"), type, number), 0);
    EXPECT_EQ(std::make_pair(type, number), std::make_pair(R, 7)); // table order: R before D
    // The search is case-sensitive, so callers that accept any case must convert first.
    EXPECT_EQ(d.FindTag(QStringLiteral("dup"), type, number), 30620);

    d.SetConstant(K, 1, {}, 2, 99);
    d.SetDescription(K, 1, QStringLiteral("Limite"), QStringLiteral("LIM"));
    d.SetDescription(K, 2, QStringLiteral("old"), std::nullopt);
    // The arguments are type, source number, target number and target type. The whole entry moves,
    // value and mark included, and replaces what K2 held: 99 still shows as 0063h.
    ASSERT_EQ(d.MoveEntry(K, 1, 2, K), 0);
    EXPECT_FALSE(d.HasEntry(K, 1));
    EXPECT_EQ(d.DescriptionText(K, 2), QStringLiteral("Limite [ 0063h ]"));
    EXPECT_EQ(d.GetTag(K, 2), QStringLiteral("LIM"));
    // Onto itself, or onto a type without descriptions: the entry stays.
    EXPECT_EQ(d.MoveEntry(K, 2, 2, K), 0);
    EXPECT_EQ(d.MoveEntry(K, 2, 2, T), 30623);
    EXPECT_EQ(d.GetTag(K, 2), QStringLiteral("LIM"));

    EXPECT_EQ(d.DeleteEntry(K, 2), 0);
    EXPECT_FALSE(d.HasEntry(K, 2));
    EXPECT_EQ(d.ClearType(T), 30623);
    EXPECT_EQ(d.ClearType(R), 0);
    EXPECT_FALSE(d.HasEntry(R, 7));
    // Y is at position 13 of the operand-type table, counted from 0. T has a row there too, but
    // holds no descriptions and so has no list.
    EXPECT_EQ(d.ListIndex(Y), 13);
    EXPECT_EQ(d.ListIndex(T), -1);
}

TEST_F(OperandDescriptionTest, SaveSkipsEmptyEntriesAndReportsFailures)
{
    TOperandDescription d;
    // An entry with empty tag and description still brings its section heading into the file, but
    // no line.
    d.AddEntry(M, 4, QString(), QString());
    d.SetDescription(O, 2, QStringLiteral("Motor ligado"), QStringLiteral("MOTOR"));
    const QString path = dir.filePath("S.ODF");
    ASSERT_EQ(d.Save(path), 0);
    EXPECT_TRUE(readBytes(path).endsWith("\r\n\r\n[M_OPERAND]\r\n\r\n[O_OPERAND]\r\nO0002=MOTOR,Motor ligado\r\n\r\n"));

    EXPECT_EQ(d.Save(dir.filePath("missing/S.ODF")), 30301);
    bool saved = true;
    // The successful Save to S.ODF did not make that the object's own path; the Load below does.
    EXPECT_EQ(d.SaveIfModified(saved), 30301); // no file read yet: nowhere to write
    EXPECT_FALSE(saved);
    ASSERT_EQ(d.Load(path), 0);
    // std::nullopt leaves the tag alone, so MOTOR is still on the saved line.
    d.SetDescription(O, 2, QStringLiteral("Motor desligado"), std::nullopt);
    EXPECT_EQ(d.SaveIfModified(saved), 0);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(readBytes(path).contains("O0002=MOTOR,Motor desligado\r\n"));
}
