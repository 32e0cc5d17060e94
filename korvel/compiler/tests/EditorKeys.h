#pragma once

// Keys into the real ladder editor as a user types them: a key to the focused widget, and
// an operand typed into the edit box the element opened and confirmed with Return.

#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

struct EditorKeys {
    TLadderEditor *ed;

    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) const
    {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : ed->ScrollBar(), k, m);
        QCoreApplication::processEvents();
    }
    void operand(const QString &text) const
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return ed->EditBox()->IsEditing(); }, 30000));
        QTest::keyClicks(ed->EditBox(), text);
        QTest::keyClick(ed->EditBox(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !ed->IsEditing(); }, 30000));
        QCoreApplication::sendPostedEvents();
    }
};
