// The value file of the data loader: sections read in order, every key's rule, the
// scaling, and the operand bytes each type sends.

#include "korvel/app/MacValueFile.h"
#include "support/Texts.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every key ends with a line break, so sections can be joined with + and the next header still
// starts on its own line.
QString section(int n, const QStringList &keys)
{
    return QStringLiteral("[OUTPUT_SESSION_%1]\n").arg(n) + keys.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Has no scale keys, so SetValue reaches the record unchanged as 7.
const QStringList kGood = {QStringLiteral("CtrlId=1"), QStringLiteral("VarType=1"), QStringLiteral("VarNumber=10"),
                           QStringLiteral("VarQuant=2"), QStringLiteral("SetValue=7")};

} // namespace

TEST(MacValueFile, SectionsAreReadFromZeroUntilOneIsMissing)
{
    SetTextLanguage(0x0416);
    // Numbering starts at 0, so a text whose first section is 1 holds no records, however good
    // that section is.
    EXPECT_EQ(MacValueFile::Read(section(1, kGood), QLatin1Char('.')).records.size(), 0);
    // The gap at 2 ends the reading: sections 0 and 1 give two records, section 3 is not reached,
    // and the status stays 0 because a gap is the normal end.
    const QString text = section(0, kGood) + section(1, kGood) + section(3, kGood);
    const MacValueFile::ReadResult r = MacValueFile::Read(text, QLatin1Char('.'));
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.records.size(), 2);
    EXPECT_EQ(r.records[0].varNumber, 10);
    EXPECT_EQ(r.records[0].value, 7.0f);
}

// A file far beyond any real value file (a good section, then empty lines) is refused
// before its text is read; one at the bound is read.
TEST(MacValueFile, FilesBeyondTheBoundAreRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VALORES.MAC"));
    // Latin-1 gives one byte per character, so the padding below brings the file to exactly the
    // wanted size.
    const QByteArray good = section(0, kGood).toLatin1();
    for (const qint64 size : {MacValueFile::MaxFileSize, MacValueFile::MaxFileSize + 1}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(good + QByteArray(size - good.size(), '\n')), size);
        // Closing writes out the buffered bytes; without it ReadFile could see a shorter file and
        // the bound would not be tested.
        f.close();
        const MacValueFile::ReadResult r = MacValueFile::ReadFile(path, QLatin1Char('.'));
        EXPECT_EQ(r.status, size > MacValueFile::MaxFileSize ? -1 : 0) << size;
        // The refused file starts with the same good section, so zero records shows that it is not
        // read up to the bound and cut there.
        EXPECT_EQ(r.records.size(), size > MacValueFile::MaxFileSize ? 0 : 1) << size;
    }
}

TEST(MacValueFile, EveryRuleRefusesWithItsSectionsMessage)
{
    SetTextLanguage(0x0416);
    struct Case {
        const char *what;
        QStringList keys;
        int status;
    };
    // 80 characters in all. Number parsing stops at the first character that does not fit, so
    // without a length rule this would pass as station 1 or value 1.
    const QString longText = QStringLiteral("1") + QString(79, QLatin1Char('x')); // reads as 1 when not refused
    // Each row breaks one rule, and the status tells which key was refused. Limits are hit
    // closely: 7 operands from 65530 end at 65536, one past the last; -32769 is one below a signed
    // 16-bit value; and UEMin equal to UEMax is refused just like a reversed scale. A missing
    // VarType gets the same status as an unknown one.
    const Case cases[] = {
        {"station 0", {"CtrlId=0", "VarType=1", "VarNumber=0"}, 19702},
        {"station 256", {"CtrlId=256", "VarType=1", "VarNumber=0"}, 19702},
        {"type missing", {"CtrlId=1", "VarNumber=0"}, 19703},
        {"type 3", {"CtrlId=1", "VarType=3", "VarNumber=0"}, 19703},
        {"number missing", {"CtrlId=1", "VarType=0"}, 19704},
        {"quantity 0", {"CtrlId=1", "VarType=0", "VarNumber=0", "VarQuant=0"}, 19705},
        {"run past operand 65535", {"CtrlId=1", "VarType=0", "VarNumber=65530", "VarQuant=7"}, 19705},
        {"controller scale reversed", {"CtrlId=1", "VarType=1", "VarNumber=0", "UCMin=10", "UCMax=5"}, 19707},
        {"controller scale no number", {"CtrlId=1", "VarType=1", "VarNumber=0", "UCMin=abc"}, 19707},
        {"engineering scale reversed", {"CtrlId=1", "VarType=1", "VarNumber=0", "UEMin=10", "UEMax=10"}, 19706},
        {"value no number", {"CtrlId=1", "VarType=1", "VarNumber=0", "SetValue=x"}, 19706},
        {"value not finite", {"CtrlId=1", "VarType=2", "VarNumber=0", "SetValue=INF"}, 19706},
        {"value NaN", {"CtrlId=1", "VarType=2", "VarNumber=0", "SetValue=NAN"}, 19706},
        {"value past a real", {"CtrlId=1", "VarType=2", "VarNumber=0", "SetValue=1E999"}, 19706},
        {"value outside the scale", {"CtrlId=1", "VarType=1", "VarNumber=0", "UEMin=0", "UEMax=100", "SetValue=150"}, 19708},
        {"M past 16 bits", {"CtrlId=1", "VarType=1", "VarNumber=0", "SetValue=40000"}, 19708},
        {"M below 16 bits", {"CtrlId=1", "VarType=1", "VarNumber=0", "SetValue=-32769"}, 19708},
        {"value too long", {"CtrlId=1", "VarType=1", "VarNumber=0", "SetValue=" + longText}, 19706},
        {"station too long", {"CtrlId=" + longText, "VarType=1", "VarNumber=0"}, 19702},
    };
    for (const Case &c : cases) {
        // The good section 0 comes first, so one record must survive and the message must name
        // section 1, where the reading stopped.
        const MacValueFile::ReadResult r = MacValueFile::Read(section(0, kGood) + section(1, c.keys), QLatin1Char('.'));
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.records.size(), 1) << c.what; // the sections before the violation stay
        EXPECT_TRUE(r.message.contains(QStringLiteral("[OUTPUT_SESSION_1]"))) << c.what << r.message.toStdString();
    }
    // Here the faulty section is the first one, and the message must also quote the refused
    // station number.
    const MacValueFile::ReadResult station =
        MacValueFile::Read(section(0, {"CtrlId=256", "VarType=1", "VarNumber=0"}), QLatin1Char('.'));
    EXPECT_TRUE(station.message.contains(QStringLiteral("[256]"))) << station.message.toStdString();
}

TEST(MacValueFile, ScalingTruncationAndOperandBytes)
{
    // Three sections, one for each type, read with a comma as the decimal separator. The first two
    // share the same scale, so their differing bytes come from the type and the quantity alone.
    const MacValueFile::ReadResult r = MacValueFile::Read(
        section(0, {"CtrlId=12.9", "VarType=1", "VarNumber=5", "VarQuant=2", "UCMin=0", "UCMax=4095", "UEMin=0",
                    "UEMax=100", "SetValue=50"})
            + section(1, {"CtrlId=1", "VarType=0", "VarNumber=5", "VarQuant=3", "UCMin=0", "UCMax=4095", "UEMin=0",
                          "UEMax=100", "SetValue=50"})
            + section(2, {"CtrlId=1", "VarType=2", "VarNumber=0", "UEMin=0", "SetValue=1,5"}),
        QLatin1Char(','));
    ASSERT_EQ(r.status, 0) << r.message.toStdString();
    ASSERT_EQ(r.records.size(), 3);
    // A fractional station is cut, not rounded: 12.9 gives 12.
    EXPECT_EQ(r.records[0].ctrlId, 12);
    // 50 is half of 0..100, so it maps to half of 0..4095, which is 2047.5. The record keeps the
    // fraction; it is dropped only when the operand bytes are made.
    EXPECT_FLOAT_EQ(r.records[0].value, 2047.5f);
    // 2047 is 0x07FF, sent low byte first as ff 07 and repeated for the two operands of VarQuant.
    EXPECT_EQ(MacValueFile::OperandBytes(r.records[0]), QByteArray::fromHex("ff07ff07"));
    // Type 0 sends one byte per operand, and a value other than zero, here 2047.5, becomes ff.
    EXPECT_EQ(MacValueFile::OperandBytes(r.records[1]), QByteArray::fromHex("ffffff"));
    // UEMax missing: no range, no scaling; "1,5" with a comma separator.
    EXPECT_FLOAT_EQ(r.records[2].value, 1.5f);
    // 1.5 as a 32-bit float is 0x3FC00000, again low byte first. VarQuant is missing too, and the
    // four bytes show that it then counts as 1.
    EXPECT_EQ(MacValueFile::OperandBytes(r.records[2]), QByteArray::fromHex("0000c03f"));

    double v = 0;
    // A point is accepted whichever separator is given, so a file written with points still reads
    // where the comma is in use.
    for (QChar sep : {QLatin1Char(','), QLatin1Char('.')}) {
        ASSERT_TRUE(MacValueFile::ParseNumber(QStringLiteral("1.5"), sep, &v));
        EXPECT_EQ(v, 1.5);
    }
    // Leading blanks are skipped, the exponent is applied (-2 * 10^2) and the trailing letters are
    // ignored; only a text with no number at its start fails, as "abc" does below.
    EXPECT_TRUE(MacValueFile::ParseNumber(QStringLiteral(" -2e2xyz"), QLatin1Char('.'), &v));
    EXPECT_EQ(v, -200.0);
    EXPECT_FALSE(MacValueFile::ParseNumber(QStringLiteral("abc"), QLatin1Char('.'), &v));
    // The value is left at its default, which must give the off state: one 00 byte for each of the
    // two operands.
    MacValueFile::Record zero;
    zero.varType = 0;
    zero.varQuant = 2;
    EXPECT_EQ(MacValueFile::OperandBytes(zero), QByteArray(2, '\0'));
}
