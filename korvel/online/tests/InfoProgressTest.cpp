// The step model of the step and progress frame and the posts that drive it.

#include "korvel/online/InfoProgress.h"

#include "platform/MessageEvent.h"
#include "tests/CoreTestApp.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

QCoreApplication &coreApp()
{
    return EnsureApplication("online_tests");
}

QStringList marks(const InfoProgressSteps &s)
{
    QStringList out;
    for (const auto &step : s.Steps())
        out << step.mark;
    return out;
}

QStringList texts(const InfoProgressSteps &s)
{
    QStringList out;
    for (const auto &step : s.Steps())
        out << step.text;
    return out;
}

// Records the posts it receives.
class Recorder : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        const auto *m = static_cast<const platform::MessageEvent *>(e);
        seen.append({m->message(), m->wParam(), m->lParam(), m->data()});
        return true;
    }
    struct Post {
        int message;
        qint64 w, l;
        QVariant data;
    };
    QList<Post> seen;
};

} // namespace

// Step texts with row -1 fill the empty row after a reset, then append rows; done and
// failed marks follow the texts one step each; a mark past the last step only advances.
TEST(InfoProgressSteps, TextsAndMarksStayOnTheirRows)
{
    InfoProgressSteps s;
    s.Reset({}, {}, {});
    s.Progress(0, InfoProgress::Done); // right after a reset: row 1
    EXPECT_EQ(marks(s), QStringList({"v"}));
    EXPECT_EQ(s.CurrentStep(), 1);

    s.Reset({}, {}, {});
    s.StepText(QStringLiteral("Compactando"), -1);
    EXPECT_EQ(texts(s), QStringList({"Compactando"}));
    s.Progress(0, InfoProgress::Failed);
    s.StepText(QStringLiteral("Removendo"), -1);
    s.Progress(0, InfoProgress::Done);
    EXPECT_EQ(texts(s), QStringList({"Compactando", "Removendo"}));
    EXPECT_EQ(marks(s), QStringList({"x", "v"}));

    s.Progress(0, InfoProgress::Done); // past the last step: nothing written
    EXPECT_EQ(marks(s), QStringList({"x", "v"}));
    EXPECT_EQ(s.CurrentStep(), 3);

    s.Progress(0, 0); // an explicit step is marked failed and becomes the current one
    EXPECT_EQ(marks(s), QStringList({"x", "v"}));
    EXPECT_EQ(s.CurrentStep(), 0);
    s.Progress(0, 7); // beyond the rows: not marked
    EXPECT_EQ(s.Steps().size(), 2);

    s.StepText(QStringLiteral("Troca"), 1); // row 1 of the grid is step 0
    EXPECT_EQ(texts(s), QStringList({"Troca", "Removendo"}));

    // An unsettled step keeps no mark; the next step's mark goes to the next row.
    s.Reset({}, {}, {});
    s.StepText(QStringLiteral("Eliminando"), -1);
    s.Progress(0, InfoProgress::Unsettled);
    s.StepText(QStringLiteral("Varrendo"), -1);
    s.Progress(0, InfoProgress::Done);
    EXPECT_EQ(marks(s), QStringList({"", "v"}));
}

// Value 0 always returns the bar to 0; mode 2 adds, mode 1 sets, others leave it; a
// range with mode 0 keeps the mode; a unit shows the position.
TEST(InfoProgressSteps, ProgressFollowsTheMode)
{
    InfoProgressSteps s;
    using namespace InfoProgress;
    s.Range(100, Incremental);
    s.Progress(30, NoMark);
    s.Progress(30, NoMark);
    EXPECT_EQ(s.Position(), 60);
    s.Range(100, 0); // keeps adding
    EXPECT_EQ(s.Position(), 0);
    s.Progress(10, NoMark);
    s.Progress(10, NoMark);
    EXPECT_EQ(s.Position(), 20);
    s.Range(100, Absolute);
    s.Progress(25, NoMark);
    s.Progress(40, NoMark);
    EXPECT_EQ(s.Position(), 40);
    s.Progress(0, NoMark);
    EXPECT_EQ(s.Position(), 0);
    s.Range(100, 7); // neither: only 0 moves the bar
    s.Progress(40, NoMark);
    EXPECT_EQ(s.Position(), 0);
    s.Reset(QStringLiteral("em curso"), QStringLiteral("Etapa"), QStringLiteral("bytes"));
    EXPECT_TRUE(s.StatusVisible());
    EXPECT_EQ(s.Heading(), QStringLiteral("Etapa"));
    s.Range(500, InfoProgress::Incremental);
    s.Progress(242, InfoProgress::NoMark);
    EXPECT_EQ(s.PositionText(), QStringLiteral("242 bytes"));
    s.Reset({}, {}, {});
    EXPECT_FALSE(s.StatusVisible());
    EXPECT_EQ(s.Heading(), QStringLiteral("Etapa")); // an empty heading keeps the last one
}

// Each post carries its own values (two ranges posted before either is handled arrive
// as posted); without a target nothing is posted.
TEST(InfoProgressPosts, CarryTheirValuesAndNeedATarget)
{
    coreApp();
    Recorder r;
    InfoProgress::SetTarget(nullptr);
    InfoProgress::SetProgressRange(10, 2);
    InfoProgress::SetTarget(&r);
    InfoProgress::SetProgressRange(32, 2);
    InfoProgress::SetProgressRange(512, 0);
    InfoProgress::PostProgress(1, InfoProgress::Done);
    InfoProgress::PostStepText(26333, -1);
    InfoProgress::ResetSteps();
    QCoreApplication::sendPostedEvents(&r);
    ASSERT_EQ(r.seen.size(), 5);
    EXPECT_EQ(r.seen[0].message, InfoProgress::MsgRange);
    EXPECT_EQ(r.seen[0].w, 32);
    EXPECT_EQ(r.seen[1].w, 512);
    EXPECT_EQ(r.seen[1].l, 0);
    EXPECT_EQ(r.seen[2].l, InfoProgress::Done);
    EXPECT_EQ(r.seen[3].w, 26333);
    EXPECT_EQ(r.seen[4].data.toStringList().size(), 3);
    {
        Recorder gone;
        InfoProgress::SetTarget(&gone);
    }
    EXPECT_EQ(InfoProgress::Target(), nullptr); // a destroyed target is forgotten
    InfoProgress::PostProgress(1, InfoProgress::NoMark);
}
