/*
 * Gives the main window's sources common message numbers, text, colour and date conversions, and
 * display-only widgets. The helpers keep no state between calls. makeGrid builds a table without
 * cell items and fillColumn creates them when first needed, so a column can be filled again at
 * each refresh.
 */
#pragma once

// What the main window's source files share: its private message numbers, the client
// size and small helpers for texts, colours and the panels' grids. Only the main
// window's own sources include it.

#include "korvel/project/AppConfigStruct.h"
#include "support/Texts.h"

#include <QColor>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTableWidget>

namespace KorvelMainWindow {

constexpr int kClientWidth = 660;
constexpr int kFullClientHeight = 375;

// Messages of the main window.
enum : int {
    MsgAsyncReply = 49555,
    MsgCreatePort = 49602,
    MsgFreePort = 49603,
    MsgPortReady = 49604,
    MsgPortClosed = 49605,
    MsgPortState = 49582,
    MsgConnectionState = 49583,
    MsgOpenPath = 51252,
    MsgOpenPathItem = 51162,
    // This and the next two equal the request numbers HandleToolWindowRequest switches on, which
    // the load source defines again: change both together.
    MsgEditor = 51254,
    MsgDebugger = 51255,
    MsgTerminal = 51256,
    MsgStatus = 51257,
    MsgSave = 51260,
    MsgProbe = 51261,
    // RunLoadCommand passes this to sendPostedEvents as an event type, so it must stay within Qt's
    // user range, 1000 to 65535.
    MsgPartMask = 51262,
    MsgShowText = 51263,
    MsgClipboardProject = 51326,
};

// A text of the table with its "%s" replaced by `arg`.
inline QString textWith(int id, const QString &arg)
{
    QString text = LoadText(id);
    // Only the first "%s" is replaced, by position, so a "%s" inside arg stays as it is; a text
    // without one comes back unchanged.
    const int at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, arg);
    return text;
}

inline QString lang(const char *text)
{
    return SelectLanguageText(QString::fromUtf8(text));
}

inline QColor windowsColour(uint32_t bgr)
{
    // Red is the lowest byte: 0xFF8040 gives red 64, green 128, blue 255. Bits above the low 24
    // are ignored.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

inline QString dateTimeText(double dayCount)
{
    // Zero stands for no date and gives an empty text, as does a count that converts to an invalid
    // date.
    if (dayCount == 0)
        return {};
    const QDateTime when = AppConfigStruct::fromDayCount(dayCount);
    return when.isValid() ? QLocale().toString(when, QLocale::ShortFormat) : QString();
}

inline void fillColumn(QTableWidget *grid, int column, const QStringList &texts)
{
    for (int row = 0; row < grid->rowCount(); ++row) {
        QTableWidgetItem *item = grid->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled);
            grid->setItem(row, column, item);
        }
        // value() gives an empty string past the end of the list, so with three rows and two texts
        // the third cell is cleared; surplus texts are ignored.
        item->setText(texts.value(row));
    }
}

inline QTableWidget *makeGrid(QWidget *parent, const char *name, int rows)
{
    // The parent owns the grid and deletes it.
    auto *grid = new QTableWidget(rows, 2, parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(grid->font()).height() + 4);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setShowGrid(true);
    return grid;
}

inline QLabel *makeStatic(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setMargin(2);
    return l;
}

} // namespace KorvelMainWindow
