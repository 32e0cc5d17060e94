/*
 * Checks how the model table is filled from the [MMISPEC] section of a database file and how a
 * model is looked up in it. The fixture writes a small file, LoadMmiModelSpecs reads numbered rows
 * into the table, and FindMmiModelSpec searches the result. Reading stops at a row with id 9 or
 * after ten rows, and Count leaves the end row out. Rows that were not read hold defaults with id
 * 9, which also serve as the answer for an unknown id.
 */
#include "AppTestSupport.h"

#include "korvel/project/MmiModelSpecs.h"

namespace {

class MmiModelSpecsTest : public AppFixture
{
protected:
    // Puts the section header before the given lines and returns the file's path. The path is the
    // same on each call, so load the table before calling db again. The check is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    QString db(const QStringList &lines)
    {
        const QString path = programFile(QStringLiteral("KORVELDB0416.hsf"));
        EXPECT_EQ(writeScript(path, QStringList{QStringLiteral("[MMISPEC]")} + lines), 0);
        return path;
    }
};

} // namespace

TEST_F(MmiModelSpecsTest, ReadsRowsUntilEndId)
{
    MmiModelTable table;
    // The two-digit prefix selects the row. Row 3 carries the end id, so three rows count and row
    // 4 must keep its defaults although the file has keys for it.
    LoadMmiModelSpecs(db({
                          QStringLiteral("00_MMIId=0"),
                          QStringLiteral("00_MMIProdStatus=0"),
                          QStringLiteral("01_MMIId=1"),
                          QStringLiteral("01_MMIType=1"),
                          QStringLiteral("01_MMIName=IHM Local QOT16"),
                          QStringLiteral("01_DspLines=2"),
                          QStringLiteral("01_Atributes=1F"),
                          QStringLiteral("01_Key05=12"),
                          QStringLiteral("01_Led05=1"),
                          QStringLiteral("01_FKe05=1"),
                          QStringLiteral("01_Key06=33"),
                          QStringLiteral("01_FKe06=1"),
                          QStringLiteral("02_MMIId=2"),
                          QStringLiteral("02_Atributes=not hex"),
                          QStringLiteral("03_MMIId=9"),
                          QStringLiteral("04_MMIId=4"), // behind the end: not read
                      }),
                      table);
    ASSERT_EQ(table.Count, 3);
    const MmiModelSpec &m = table.Rows[1];
    EXPECT_EQ(m.MMIName, QStringLiteral("IHM Local QOT16"));
    EXPECT_EQ(m.MMIPicFileName, QString()); // read: empty by default
    EXPECT_EQ(m.DspLines, 2);
    // The text is taken as hexadecimal, so 1F is 31. Row 2 has text that does not parse and ends
    // up with 0.
    EXPECT_EQ(m.Atributes, 31u);
    EXPECT_EQ(m.MMIProdStatus, 2); // no key: out of production
    // Key numbers in the file count from 1, so Key05 lands in Key[4]. Led05 adds 0x4000 and FKe05
    // adds 0x8000: 12 + 16384 + 32768 = 49164. Key06 has no Led entry and gets 0x8000 alone.
    EXPECT_EQ(m.Key[4], 12 + 0x4000 + 0x8000);
    EXPECT_EQ(m.Key[5], 33 + 0x8000);
    EXPECT_EQ(m.Key[39], 0);
    EXPECT_EQ(table.Rows[0].MMIProdStatus, 0);
    EXPECT_EQ(table.Rows[2].Atributes, 0u);
    EXPECT_EQ(table.Rows[3].MMIId, 9);
    EXPECT_EQ(table.Rows[4].MMIId, 9);
    EXPECT_EQ(table.Rows[4].MMIPicFileName, QStringLiteral("KORVEL.JPG"));

    // Addresses are compared because the lookup returns a reference into the table itself, which
    // is valid only as long as the table lives.
    EXPECT_EQ(&FindMmiModelSpec(table, 2), &table.Rows[2]);
    EXPECT_EQ(&FindMmiModelSpec(table, 7), &table.Rows[3]); // unknown: the end row
}

TEST_F(MmiModelSpecsTest, EmptyAndMissing)
{
    MmiModelTable table;
    LoadMmiModelSpecs(db({QStringLiteral("00_MMIId=9"), QStringLiteral("01_MMIId=1")}), table);
    EXPECT_EQ(table.Count, 0);
    LoadMmiModelSpecs(db({}), table);
    EXPECT_EQ(table.Count, 0);

    // Leaves a stale id behind, so the loop below proves that loading resets the rows even when
    // the file does not exist.
    table.Rows[0].MMIId = 1;
    LoadMmiModelSpecs(programFile(QStringLiteral("NONE.hsf")), table);
    for (const MmiModelSpec &row : table.Rows) {
        EXPECT_EQ(row.MMIId, 9);
        EXPECT_EQ(row.MMIType, 0);
        EXPECT_EQ(row.MMIPicFileName, QStringLiteral("KORVEL.JPG"));
    }
}

TEST_F(MmiModelSpecsTest, TenModelsWithoutEndRow)
{
    QStringList lines;
    // Row 9 gets id 19 because id 9 would end the reading there and hide the limit of ten rows.
    for (int n = 0; n < 12; ++n)
        lines << QString::asprintf("%02d_MMIId=%d", n, n == 9 ? 19 : n);
    MmiModelTable table;
    LoadMmiModelSpecs(db(lines), table);
    EXPECT_EQ(table.Count, 10); // stops at 10 rows
    // With all ten models present the lookup still finds an end row, so callers get a valid
    // reference even if the file never supplies one.
    const MmiModelSpec &end = FindMmiModelSpec(table, 55);
    EXPECT_EQ(end.MMIId, 9);
    EXPECT_EQ(end.DspLines, 0);
}
