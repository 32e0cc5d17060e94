/*
 * Follows an edit from the property view into an item's record and out again as messages. Channel
 * lists its properties in BuildFields, each bound by pointer to a member of its record; the view
 * shows that table, writes accepted values straight into the record and lets the item react
 * through FieldChanged. A recorder set as receiver collects what is posted, and the tests check
 * counts, ids and the commit text. The table has to be built before the item is given to the view.
 */
#include "support/ItemTypeRegistry.h"
#include "support/TPropertyXItem.h"
#include "support/Texts.h"
#include "support/tests/ItemTestKit.h"
#include "support/ui/TDynamicPViewEditor.h"
#include "tests/GTestQt.h"

#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The properties point into this record, and commit texts carry each member's byte offset in it,
// so reordering members changes those texts.
struct ChannelRecord {
    QString desc = QStringLiteral("d");
    int src = 1;
    int id = 5;
    double scale = 1.0;
    int colour = 0;
    QString secret;
    int mask = 0;
    int quiet = 0;
    int unseen = 0;
};

// Numbered upwards from 17001, so Band is 17010.
enum : int { Desc = 17001, Src, Ident, Scale, Colour, Secret, Mask, Quiet, Unseen, Band };

class Channel : public TPropertyXItem
{
public:
    Channel() : TPropertyXItem(QStringLiteral("ch"), 21, 1) {}
    ChannelRecord rec;
    // The table keeps the address of this list, so it is a member that lives as long as the item.
    QStringList sources{QStringLiteral("Nenhum"), QStringLiteral("Contato")};
    void *GetData(int) override { return &rec; }
    void BuildFields() override
    {
        BeginProperties();
        AddTextProperty(Desc, 63, &rec.desc, 0, 0, QStringLiteral("Descritor"));
        AddListProperty(Src, &sources, &rec.src, 0, 0, QStringLiteral("Tipo"));
        AddIntegerProperty(Ident, 0, 10000, &rec.id, 0, 0, QStringLiteral("Identificador"));
        // This row holds no variable, yet it counts as a property.
        AddGroupRow(Band, 0, QStringLiteral("Escala"));
        AddRealProperty(Scale, &rec.scale, 0, 0, 0, 0, QStringLiteral("Escala"));
        AddColorProperty(Colour, &rec.colour, 0, 0, QStringLiteral("Cor"));
        AddTextProperty(Secret, 8, &rec.secret, PropFlag::Password, 0, QStringLiteral("Senha"));
        AddIntegerProperty(Mask, 0, 0, &rec.mask, PropFlag::Hex, 0, QStringLiteral("Máscara"));
        AddIntegerProperty(Quiet, 0, 0, &rec.quiet, PropFlag::NoCommit, 0, QStringLiteral("Sem registro"));
        AddIntegerProperty(Unseen, 0, 0, &rec.unseen, PropFlag::NotShown, 0, QStringLiteral("Oculto"));
    }
    // The identifier row shows only while a source is chosen.
    void FieldChanged(int id, int &, PropertyRowView *grid) override
    {
        // The record already has the new value when this runs, so rec.src can be tested directly.
        if (id == Src)
            grid->SetFieldVisible(Ident, rec.src != 0);
    }
    // The base version clears the modified mark, as the last test checks.
    void SetDefaults(int value) override { TPropertyXItem::SetDefaults(value); }
};

// An item without a property table, which the view shows as an empty grid.
class Plain : public TCustomXItem
{
public:
    Plain() : TCustomXItem(QStringLiteral("p"), 20, 1) {}
    void SetDefaults(int) override {}
};

class PropertyView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetTextLanguage(0);
        SetXItemReceiver(&receiver);
        channel.BuildFields();
        view.resize(360, 360);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.SetItem(&channel);
        // Drops what the setup itself posted, so that each test counts only its own messages.
        receiver.take();
    }
    void TearDown() override
    {
        view.SetItem(nullptr);
        // The receiver is registered outside the fixture and would otherwise still be used after
        // it is destroyed.
        SetXItemReceiver(nullptr);
    }
    void type(int id, const QString &text)
    {
        ASSERT_TRUE(view.SelectField(id));
        view.Edit()->selectAll();
        QTest::keyClick(view.Edit(), Qt::Key_Backspace);
        QTest::keyClicks(view.Edit(), text);
        QTest::keyClick(view.Edit(), Qt::Key_Return);
    }
    // Returns the text of the first commit and empties the recorder, so each call covers only the
    // edits since the last one; without a commit the result is empty.
    QString committed()
    {
        for (const auto &m : receiver.take()) {
            if (m.message == XItemMsg::FieldCommitted) {
                EXPECT_EQ(m.w, channel.Id());
                return m.data.toString();
            }
        }
        return QString();
    }

    // Members are destroyed in reverse order, so the view goes before the channel whose record it
    // shows.
    MessageRecorder receiver;
    Channel channel;
    TDynamicPViewEditor view;
};

} // namespace

TEST_F(PropertyView, ShowsTheTableLessUnshownRows)
{
    EXPECT_EQ(channel.PropertyCount(), 10);
    // Ten properties less the one marked NotShown.
    EXPECT_EQ(view.FieldCount(), 9);
    EXPECT_EQ(view.FieldById(Unseen), nullptr);
    // Mask and Secret were added as integer and text; their flags turn them into kinds of their
    // own.
    EXPECT_EQ(view.FieldById(Mask)->Kind, PropKind::Hex);
    EXPECT_EQ(view.FieldById(Secret)->Kind, PropKind::Password);
    saveScreenshot(&view, QStringLiteral("PropertyView_channel"));

    Plain plain;
    view.SetItem(&plain);
    EXPECT_EQ(view.FieldCount(), 0);
    EXPECT_EQ(view.RowCount(), 2);
}

TEST_F(PropertyView, OutOfRangeValuePostsNothing)
{
    // The row allows 0 to 10000, so the record keeps its 5 and the item is not marked as modified.
    type(Ident, QStringLiteral("20000"));
    EXPECT_EQ(channel.rec.id, 5);
    EXPECT_TRUE(receiver.take().isEmpty());
    EXPECT_FALSE(channel.IsModified());
}

TEST_F(PropertyView, ChangePostsTwiceWhenCommittedAndOnceWhenNot)
{
    type(Ident, QStringLiteral("77"));
    EXPECT_EQ(channel.rec.id, 77);
    EXPECT_TRUE(channel.IsModified());
    auto msgs = receiver.take();
    EXPECT_EQ(MessageRecorder::count(msgs, XItemMsg::FieldChanged), 2);
    ASSERT_EQ(MessageRecorder::count(msgs, XItemMsg::FieldCommitted), 1);
    for (const auto &m : msgs) {
        if (m.message == XItemMsg::FieldChanged) {
            // Here w is the field and l the item, whereas a commit message carries the item in w.
            EXPECT_EQ(m.w, Ident);
            EXPECT_EQ(m.l, channel.Id());
        }
    }

    // NoCommit still stores the value and reports it once, but no commit text follows.
    type(Quiet, QStringLiteral("3"));
    EXPECT_EQ(channel.rec.quiet, 3);
    msgs = receiver.take();
    EXPECT_EQ(MessageRecorder::count(msgs, XItemMsg::FieldChanged), 1);
    EXPECT_EQ(MessageRecorder::count(msgs, XItemMsg::FieldCommitted), 0);
    // -1 covers all three cases without a commit: a NoCommit field, a group row and an unknown id.
    EXPECT_EQ(channel.CommitField(Quiet), -1);
    EXPECT_EQ(channel.CommitField(Band), -1);
    EXPECT_EQ(channel.CommitField(12345), -1);
}

TEST_F(PropertyView, CommitTextsCarryIdOffsetKindAndValue)
{
    // Offsets are computed because member sizes and padding differ between platforms.
    const auto offset = [this](const void *var) {
        return QString::number(reinterpret_cast<quintptr>(var) - reinterpret_cast<quintptr>(&channel.rec));
    };
    type(Desc, QStringLiteral("Bomba 1"));
    // The parts are id, offset, kind letter and value. Desc is the first member, so this gives
    // "17001:0:C:Bomba 1".
    EXPECT_EQ(committed(), QStringLiteral("%1:%2:C:Bomba 1").arg(Desc).arg(offset(&channel.rec.desc)));
    type(Mask, QStringLiteral("1a"));
    // Hexadecimal digits are committed in upper case, however they were typed.
    EXPECT_EQ(committed(), QStringLiteral("%1:%2:H:1A").arg(Mask).arg(offset(&channel.rec.mask)));
    type(Scale, QStringLiteral("2.5"));
    EXPECT_EQ(committed(), QStringLiteral("%1:%2:R:2.5").arg(Scale).arg(offset(&channel.rec.scale)));
    type(Secret, QStringLiteral("abc"));
    EXPECT_EQ(committed(), QStringLiteral("%1:%2:C:abc").arg(Secret).arg(offset(&channel.rec.secret)));
    ASSERT_TRUE(view.SelectField(Src));
    view.ComboBox()->setCurrentIndex(0);
    // A list commits the index of the choice, not its text.
    EXPECT_EQ(committed(), QStringLiteral("%1:%2:I:0").arg(Src).arg(offset(&channel.rec.src)));
    // The item's hook hid the identifier row through the grid.
    EXPECT_TRUE(view.FieldById(Ident)->IsHidden());
    // Nine rows were shown; hiding the identifier leaves eight.
    EXPECT_EQ(view.VisibleCount(), 8);
}

TEST_F(PropertyView, FullTableDropsFurtherProperties)
{
    int v = 0;
    channel.BeginProperties();
    // Five more than fit. The surplus is dropped without an error, so the first id not found is
    // kMaxProperties + 1.
    for (int i = 0; i < TPropertyXItem::kMaxProperties + 5; ++i)
        channel.AddIntegerProperty(i + 1, 0, 0, &v, 0, 0);
    EXPECT_EQ(channel.PropertyCount(), TPropertyXItem::kMaxProperties);
    EXPECT_EQ(channel.FindProperty(TPropertyXItem::kMaxProperties + 1), nullptr);
    EXPECT_EQ(channel.ReservedFieldA(0, 0), XItemStatus::FieldUnavailable);
    channel.SetModified(true);
    channel.SetDefaults(1);
    EXPECT_FALSE(channel.IsModified());
}
