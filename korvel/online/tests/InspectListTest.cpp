// The inspect list, its list file, typed values and the live drawing codes.

#include "korvel/online/InspectList.h"
#include "korvel/online/DebuggerControl.h"
#include "korvel/online/TDebuggerCom.h"
#include "support/TIniDataBase.h"
#include "support/TScriptFile.h"
#include "support/Texts.h"
#include "tests/GTestQt.h"

#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using T = TDebuggerCom;

TEST(InspectList, AddDeleteMoveKeepTheListCompact)
{
    InspectList list;
    // Each entry's number equals its starting index, so the checks below can read from a number
    // which entry has moved where. The count of 50 afterwards shows that Capacity is 50.
    for (int i = 0; i < InspectList::Capacity; ++i)
        ASSERT_EQ(list.Add(T::TypeM, i), 0);
    EXPECT_EQ(list.Add(T::TypeR, 1), InspectList::Full);
    EXPECT_EQ(list.Count(), 50);
    EXPECT_EQ(list.At(49).number, 49);
    // Deleting the first entry shifts the rest down one place: entry 49 now sits at index 48, and
    // index 49 is empty.
    list.Delete(0);
    EXPECT_EQ(list.Count(), 49);
    EXPECT_EQ(list.At(0).number, 1);
    list.Delete(50); // nothing
    EXPECT_EQ(list.Count(), 49);
    // Moving the first entry up has no neighbour to swap with, so the order must stay as it is.
    list.Move(0, -1);
    list.Move(48, 1); // the next one is empty
    EXPECT_EQ(list.At(48).number, 49);
    // A move swaps two neighbours: numbers 1, 2 become 2, 1.
    list.Move(0, 1);
    EXPECT_EQ(list.At(0).number, 2);
    EXPECT_EQ(list.At(1).number, 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Emptying the list does not reset the modified state.
    EXPECT_TRUE(list.Modified());
}

TEST(InspectList, ListFileRoundTripsAndDropsWhatTheListDoesNotTake)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KORVEL_WP.DGS"));
    InspectList list;
    list.Add(T::TypeR, 5);
    list.Add(T::TypeD, -3);
    list.Add(T::TypeY, 7);
    ASSERT_EQ(list.SaveListFile(path), 0);
    {
        // The block ends this reader's life before the same file is saved again below.
        TIniDataBase db(path);
        ASSERT_EQ(db.LoadStatus(), 0);
        EXPECT_EQ(db.Ini().ReadInteger(InspectList::Section, QStringLiteral("Tp001"), 0), T::TypeD);
        EXPECT_EQ(db.Ini().ReadInteger(InspectList::Section, QStringLiteral("Id001"), 0), -3);
        // Three entries fill indexes 000 to 002, so 003 is the first free slot. It reads as type
        // 0, which ends the list when loading.
        EXPECT_EQ(db.Ini().ReadInteger(InspectList::Section, QStringLiteral("Tp003"), 0), 0);
    }
    // Saving a shorter list over it leaves no old entries behind.
    list.Delete(2);
    ASSERT_EQ(list.SaveListFile(path), 0);
    InspectList back;
    // If the first save's Tp002 had survived the shorter save, the loader would go on to a third
    // entry and the count would be 3.
    ASSERT_EQ(back.LoadListFile(path), 0);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.At(1).type, T::TypeD);
    EXPECT_EQ(back.At(1).number, -3);

    // A hand-made file: a timer type, a number past 16 bits and a bare type are dropped
    // or read as the loader documents; the list ends at the first type 0.
    TScriptFile s;
    // Tp000 is kept with number 9. Tp003 has no Id003 and is kept with number 0, becoming index 1
    // because dropped entries leave no gap. Tp004=0 ends the list, so the otherwise valid Tp005 is
    // not reached.
    s << "[DPL_SESSION]" << "Tp000=2" << "Id000=9" << "Tp001=1024" << "Id001=1" << "Tp002=256"
      << "Id002=70000" << "Tp003=1" << "Tp004=0" << "Tp005=2" << "Id005=1";
    ASSERT_EQ(s.Save(path), 0);
    ASSERT_EQ(back.LoadListFile(path), 0);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.At(0).number, 9);
    EXPECT_EQ(back.At(1).type, T::TypeR);
    EXPECT_EQ(back.At(1).number, 0);

    // The list holds entries before the failing load, so the count of 0 shows that a load which
    // fails empties it instead of keeping the old content.
    back.Add(T::TypeM, 1);
    EXPECT_NE(back.LoadListFile(dir.filePath(QStringLiteral("NONE.DGS"))), 0);
    EXPECT_EQ(back.Count(), 0);
}

TEST(InspectList, TypedValuesAreAcceptedOnlyInTheirForms)
{
    struct Case {
        const char *text;
        int type;
        int status;
        int32_t integer;
    };
    // An on state is stored as 255, not 1. TypeM takes the full 16-bit range, while TypeL starts
    // at -2147483647, so the lowest 32-bit value is refused when typed.
    const Case cases[] = {
        {"ON", T::TypeR, 0, 255},    {"On", T::TypeR, 0, 255},     {"1", T::TypeR, 0, 255},
        {"off", T::TypeR, 0, 0},     {"2", T::TypeR, 19280, 0},    {"32767", T::TypeM, 0, 32767},
        {"-32768", T::TypeM, 0, -32768}, {"40000", T::TypeM, 19280, 0}, {"1.5", T::TypeM, 19280, 0},
        {"12abc", T::TypeM, 19280, 0}, {"-2147483647", T::TypeL, 0, -2147483647},
        {"-2147483648", T::TypeL, 19280, 0}, {"2147483648", T::TypeL, 19280, 0}, {"", T::TypeL, 19280, 0},
        {"5", T::TypeK, 19280, 0},   {"inf", T::TypeD, 19280, 0},   {"nan", T::TypeD, 19280, 0},
    };
    for (const Case &c : cases) {
        // A fresh value for each case keeps an earlier result from leaking in, since the integer
        // is compared after refusals too and must be 0 there.
        InspectValue v;
        EXPECT_EQ(ParseInspectValue(QString::fromLatin1(c.text), c.type, v), c.status) << c.text;
        EXPECT_EQ(v.integer, c.integer) << c.text;
    }
    InspectValue v;
    // Comma and point both work as the decimal separator.
    ASSERT_EQ(ParseInspectValue(QStringLiteral("2,5"), T::TypeD, v), 0);
    EXPECT_FLOAT_EQ(v.real, 2.5f);
    ASSERT_EQ(ParseInspectValue(QStringLiteral("-0.25"), T::TypeD, v), 0);
    EXPECT_FLOAT_EQ(v.real, -0.25f);
}

TEST(InspectList, EditedValuesOutsideTheirTypeAreRefused)
{
    InspectValue v;
    EXPECT_EQ(CheckEditedValue(T::TypeM, 40000, v), InvalidEditedValue);
    // The fraction is cut toward zero, so -32768.9 becomes -32768 and still fits 16 bits; likewise
    // -1.9 gives -1, not -2.
    EXPECT_EQ(CheckEditedValue(T::TypeM, -32768.9, v), 0);
    EXPECT_EQ(v.integer, -32768);
    EXPECT_EQ(CheckEditedValue(T::TypeL, -1.9, v), 0);
    EXPECT_EQ(v.integer, -1);
    EXPECT_EQ(CheckEditedValue(T::TypeL, 2147483648.0, v), InvalidEditedValue);
    EXPECT_EQ(CheckEditedValue(T::TypeL, -2147483649.0, v), InvalidEditedValue);
    EXPECT_EQ(CheckEditedValue(T::TypeD, std::numeric_limits<double>::infinity(), v), InvalidEditedValue);
    // NaN compares false with every limit, so a plain range comparison does not catch it.
    EXPECT_EQ(CheckEditedValue(T::TypeD, std::nan(""), v), InvalidEditedValue);
    // 1e300 is finite as a double but far beyond what a float can hold.
    EXPECT_EQ(CheckEditedValue(T::TypeD, 1e300, v), InvalidEditedValue);
    EXPECT_EQ(CheckEditedValue(T::TypeD, 9.5, v), 0);
    EXPECT_FLOAT_EQ(v.real, 9.5f);
}

TEST(InspectList, DrawCodesFollowValueAndForceState)
{
    struct Case {
        int element;
        bool known;
        int value, force, code;
    };
    // Force 1 goes with value 0 and force 2 with 255. A contradiction such as 255 under force 1,
    // an unknown value, or force 3 gives 109. Unforced, element 4 at 0 keeps its own number as the
    // code.
    const Case cases[] = {
        {2, true, 0, 0, 110},  {2, true, 255, 0, 111}, {2, true, 0, 1, 101},   {2, true, 255, 2, 102},
        {2, true, 255, 1, 109}, {3, true, 0, 0, 113},  {3, true, 255, 0, 112}, {3, true, 255, 2, 103},
        {4, true, 0, 0, 4},    {4, true, 255, 0, 114}, {47, true, 255, 0, 119}, {22, true, 0, 1, 105},
        {23, true, 255, 2, 106}, {2, false, 0, 0, 109}, {5, true, 255, 0, 128}, {4, true, 0, 3, 109},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CellDrawCode(c.element, c.known, c.value, c.force), c.code) << c.element << " " << c.value;
}

} // namespace

// A refused value is told with the value, the operand and what the operand takes; any
// other failure with the value, the operand and the failure's own text.
TEST(InspectList, ARefusedValueNamesTheOperandAndWhatItTakes)
{
    // The expected parts are Portuguese wording, so the language must be set before any text is
    // built.
    SetTextLanguage(0x0416);
    const struct {
        int type, number;
        const char *typed;
        int status;
        std::initializer_list<const char *> parts;
    } cases[] = {
        {T::TypeR, 3, "2", 19280, {"\"2\"", "R0003", "0, 1, ON ou OFF"}},
        {T::TypeM, 10, "40000", 19280, {"\"40000\"", "M0010", "-32768 a 32767"}},
        {T::TypeL, 7, "12abc", 19280, {"\"12abc\"", "L0007", "-2147483647 a 2147483647"}},
        {T::TypeD, 120, "inf", 19280, {"\"inf\"", "D0120", "número real"}},
        {T::TypeM, 10, "5", 19105, {"\"5\"", "M0010", "não confirmou", "da estação 7"}},
    };
    for (const auto &c : cases) {
        InspectList::Entry e;
        e.type = c.type;
        e.number = int16_t(c.number);
        const QString said = DebuggerControl::InspectNotWrittenText(e, QString::fromLatin1(c.typed), 7, c.status);
        // A leftover %3 would mean that the message template received fewer arguments than it has
        // places.
        EXPECT_FALSE(said.contains(QLatin1String("%3"))) << said.toStdString();
        for (const char *part : c.parts)
            EXPECT_TRUE(said.contains(QString::fromUtf8(part))) << said.toStdString();
    }
    // The cause follows the colon as a clause.
    EXPECT_TRUE(DebuggerControl::InspectNotWrittenText({T::TypeM, 1}, QStringLiteral("5"), 1, 19105)
                    .contains(QStringLiteral(": ") + AsClause(LoadText(19105))));
}
