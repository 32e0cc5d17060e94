/*
 * Checks how LoadProject upgrades project files of older types. The fixture's oldFile saves the
 * sample project and patches the saved bytes to values an older format held. A test writes them
 * out, queues the answers to the prompts, and loads. That load converts, offers to save and ends
 * with -2 and nothing open, so the results are read by loading the saved file a second time.
 */
#include "OmbrelTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A project file of an older format: the current records with the values the older
// formats held where they differ.
class Conversion : public OmbrelFixture
{
protected:
    QByteArray oldFile(int type)
    {
        renewWorkspace();
        SampleProject().build(base);
        EXPECT_EQ(base->SaveProject(path("src.opj")), 0);
        QByteArray f = readBytes(path("src.opj"));
        LeWriter w(f);
        // Searching with the closing NUL keeps a longer name that starts alike from matching. The
        // patched fields are counted from 36 bytes after the name's start.
        const auto rec = [&f](const char *name) { return f.indexOf(QByteArray(name) + '\0') + 36; };
        w.setI32(rec("Contador") + 72, 3);     // tag type String48, later LocalReal32
        w.setI32(rec("Contador") + 64, 8);     // protocol
        w.setI32(4708 + 0, 1);                 // model code 1, later VOJ930 (50)
        w.setI32(4708 + 68, 9);
        w.setI32(4708 + 72, 0);
        w.setI32(4708 + 752, 0);               // local integer tags
        w.setI32(rec("C016"), 8);              // old CallAction
        w.setI32(rec("C018"), 21);             // old OpenScreenIndexed
        // The top bit marks a constant held in the lower bits. Conversion turns the one in P2 into
        // a plain 9 with flag 0x40, while P1 ends as 0.
        w.setI32(rec("C036") + 8, int32_t(0x80000007)); // old constant in P1
        w.setI32(rec("C036") + 12, int32_t(0x80000009)); // old constant in P2
        // Flags(1): the flags start at 44, four bytes each, so index 1 lies at 48.
        w.setI32(rec("C037") + 44 + 4, 0x40);
        w.setI32(rec("Inicio") + 132, 7);      // macro number
        w.setI32(rec("Principal") + 416, 5);   // screen identifiers
        w.setI32(rec("Ajustes") + 416, 6);
        setFileType(f, type);
        // Drops the sample, so what a test finds later comes from the file.
        renewWorkspace();
        return f;
    }
    // The number is the one in the sample's name, not the current code: command(16) finds C016,
    // whose Code() reads 8 or 49.
    TOPCommand *command(int code) const
    {
        return dynamic_cast<TOPCommand *>(base->Commands()->FindByName(QString::asprintf("C%03d", code)));
    }
    // Tags lie inside groups, hence the walk over the members. If a name repeats, the last match
    // is returned; the cast needs the name to belong to a tag.
    TOPTag *tag(const char *name) const
    {
        TOPTag *found = nullptr;
        base->Tags()->ForEachMember([&](TCustomDList *, TCustomDItem *item) {
            if (item->Name == name)
                found = static_cast<TOPTag *>(item);
        });
        return found;
    }
};

TEST_F(Conversion, OlderFormatsTakeTheStepsAboveTheirVersion)
{
    // The flags say which steps a type takes. Type 11500 takes none and keeps the patched values,
    // yet is still converted to 11900.
    struct Case {
        int type;
        bool step1, step2, step4, step5;
    } cases[] = {
        {11000, true, true, true, true},
        {11100, false, true, true, true},
        {11400, false, false, false, true},
        {11500, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const QByteArray f = oldFile(c.type);
        ASSERT_TRUE(writeBytes(path("old.opj"), f));
        presenter.shown.clear();
        // Step 5 shows one more message, and it comes before the question about saving, so its Ok
        // must be queued first.
        presenter.answers = c.step5 ? std::deque<int>{MbAnswer::Ok, MbAnswer::No} : std::deque<int>{MbAnswer::No};
        // The converted file is handed back to be opened: a quiet end.
        EXPECT_EQ(base->LoadProject(path("old.opj")), -2);
        EXPECT_FALSE(base->IsOpen());
        EXPECT_EQ(base->ConvertedPath(), path("old.opj"));
        ASSERT_FALSE(presenter.shown.isEmpty());
        EXPECT_TRUE(presenter.shown.last().startsWith("Projeto especificado foi convertido"));
        EXPECT_EQ(presenter.shown.size(), c.step5 ? 2 : 1);
        // Answering No overwrote the old file with the current type.
        EXPECT_EQ(LeReader(readBytes(path("old.opj"))).i32At(188), 11900);
        // The file now has the current type, so it opens without a prompt and the checks below see
        // what was written to disk.
        ASSERT_EQ(base->LoadProject(path("old.opj")), 0);

        EXPECT_EQ(tag("Contador")->TagType(), c.step1 ? 34 : 3);
        EXPECT_EQ(tag("Contador")->Protocol(), c.step1 ? 4 : 8);
        EXPECT_EQ(base->Model()->Code(), c.step1 ? 50 : 1);
        EXPECT_EQ(base->Model()->Protocol(), c.step1 ? 4 : 9);
        EXPECT_EQ(command(16)->Code(), c.step1 ? 49 : 8);
        EXPECT_EQ(command(16)->Param(1), c.step1 ? -1 : 1);
        EXPECT_EQ(command(18)->Code(), c.step1 ? 17 : 21);
        // The 1000 needs steps 1 and 2 together: type 11000 gets it, while 11100, which takes only
        // the second of them, keeps 0.
        EXPECT_EQ(base->Model()->LocalInteger(), c.step2 ? (c.step1 ? 1000 : 0) : 0);
        EXPECT_EQ(base->Model()->ProtocolMode(), c.step2 ? 1 : 0);
        if (c.step2) {
            EXPECT_EQ(base->ProjPref()->DeviceAddress(), base->Preferences()->DeviceAddress() + 1);
        }
        const auto *inicio = dynamic_cast<TOPMacro *>(base->Macros()->FindByName("Inicio"));
        // Step 4 replaces the stored number with the item's position in its list.
        EXPECT_EQ(inicio->Number(), c.step4 ? base->Macros()->IndexOfItem(inicio) : 7);
        const auto *principal = dynamic_cast<TOPScreen *>(base->Screens()->FindByName("Principal"));
        EXPECT_EQ(principal->Identifier(), c.step4 ? base->Screens()->IndexOfItem(principal) : 5);
        EXPECT_EQ(command(36)->Param(1), c.step5 ? 0 : int32_t(0x80000007));
        EXPECT_EQ(command(36)->Param(2), c.step5 ? 9 : int32_t(0x80000009));
        EXPECT_EQ(command(36)->Flags(2), c.step5 ? 0x40 : 0);
        EXPECT_EQ(command(37)->Flags(1), c.step5 ? 0 : 0x40);
    }
}

TEST_F(Conversion, SavingUnderAnotherNameCanBeCancelled)
{
    ASSERT_TRUE(writeBytes(path("old.opj"), oldFile(11500)));
    ASSERT_TRUE(writeBytes(path("taken.opj"), "x"));
    QString chosen = path("taken.opj");
    // Captured by reference, so each later change to chosen changes the dialog's answer; an empty
    // path stands for a cancelled dialog.
    base->WindowHooks().chooseConvertedPath = [&chosen](const QString &) { return chosen; };

    // Yes, then No to replacing an existing file: nothing is written.
    presenter.answers = {MbAnswer::Yes, MbAnswer::No};
    EXPECT_EQ(base->LoadProject(path("old.opj")), -2);
    EXPECT_EQ(readBytes(path("taken.opj")), QByteArray("x"));
    EXPECT_EQ(LeReader(readBytes(path("old.opj"))).i32At(188), 11500);

    // Cancel ends without saving; a cancelled dialog too.
    presenter.answers = {MbAnswer::Cancel};
    EXPECT_EQ(base->LoadProject(path("old.opj")), -2);
    chosen.clear();
    presenter.answers = {MbAnswer::Yes};
    EXPECT_EQ(base->LoadProject(path("old.opj")), -2);
    EXPECT_EQ(LeReader(readBytes(path("old.opj"))).i32At(188), 11500);

    // Yes with a new name saves the converted project there.
    chosen = path("new.opj");
    presenter.answers = {MbAnswer::Yes};
    // Even a successful save returns -2; the caller opens the file named by ConvertedPath.
    EXPECT_EQ(base->LoadProject(path("old.opj")), -2);
    EXPECT_EQ(base->ConvertedPath(), chosen);
    EXPECT_EQ(LeReader(readBytes(chosen)).i32At(188), 11900);
    EXPECT_EQ(base->LoadProject(chosen), 0);
}

} // namespace
