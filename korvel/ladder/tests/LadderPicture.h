#pragma once

#include "korvel/ladder/TBaseLadderProg.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/MessageEvent.h"
#include "tests/CoreTestApp.h"

#include <vector>

// A compact picture of ladder lines, one string per line, one token per cell
// (missing cells are free):
//   .          free cell
//   -          horizontal link
//   NOC, ADD   the top line of an element (its mnemonic)
//   :          a lower line of the element above
//   =M12       (after a token) the cell's operand, defined
//   |          (last) a vertical link at the cell's right edge down to the next line
// Elements are built as placement builds them (row bits, height, default operand
// undefined); link-up bits follow from the line above.
namespace LadderPicture {

inline int codeOfMnemonic(const QString &m)
{
    for (int i = 0; i <= LadderTables::InstructionCount; ++i)
        if (m == QLatin1String(LadderTables::Instructions[i].mnemonic))
            return LadderTables::Instructions[i].code;
    return -1;
}

inline void draw(TLdProgAcs &prog, int firstLine, const QStringList &rows)
{
    for (int r = 0; r < rows.size(); ++r) {
        const int line = firstLine + r;
        const QStringList tokens = rows[r].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int c = 0; c < TLdProgAcs::Columns; ++c) {
            LadderCell &cell = *prog.CellAt(line, c);
            const uint16_t keepUp = cell.word[0] & LadderCellBits::LinkUp;
            cell = LadderCell{};
            cell.word[0] = keepUp;
            QString t = c < tokens.size() ? tokens[c] : QStringLiteral(".");
            bool down = false;
            if (t.endsWith(QLatin1Char('|'))) {
                down = true;
                t.chop(1);
            }
            QString operand;
            if (const qsizetype eq = t.indexOf(QLatin1Char('=')); eq >= 0) {
                operand = t.mid(eq + 1);
                t = t.left(eq);
            }
            if (t == QLatin1String(":")) {
                const LadderCell &above = *prog.CellAt(line - 1, c);
                const int code = TBaseLadElement::ElementCode(above);
                const int row = TBaseLadElement::ElementRow(above) + 1;
                const LadInstruction &ins = TBaseLadElement::FindInstruction(code);
                cell.word[0] |= uint16_t(code | ins.rows[row].bits);
                cell.word[1] = uint16_t(row * 16 + ins.height - 1);
                cell.word[2] = uint16_t(ins.rows[row].defaultType);
                if (ins.rows[row].defaultType)
                    cell.word[0] |= LadderCellBits::OperandUndefined;
            } else if (t != QLatin1String(".")) {
                const int code = t == QLatin1String("-") ? 1 : codeOfMnemonic(t);
                Q_ASSERT(code >= 0);
                const LadInstruction &ins = TBaseLadElement::FindInstruction(code);
                cell.word[0] |= uint16_t(code | ins.rows[0].bits);
                cell.word[1] = uint16_t(ins.height - 1);
                cell.word[2] = uint16_t(ins.rows[0].defaultType);
                if (ins.rows[0].defaultType)
                    cell.word[0] |= LadderCellBits::OperandUndefined;
            }
            if (!operand.isEmpty()) {
                cell.word[2] = uint16_t(TBaseLadElement::OperandTypeOfLetter(operand.at(0)));
                cell.word[3] = uint16_t(operand.mid(1).toInt());
                cell.word[0] &= uint16_t(~LadderCellBits::OperandUndefined);
            }
            if (down) {
                cell.word[0] |= LadderCellBits::LinkDown;
                prog.CellAt(line + 1, c)->word[0] |= LadderCellBits::LinkUp;
            }
        }
    }
}

inline QString token(const LadderCell &cell)
{
    const int code = TBaseLadElement::ElementCode(cell);
    QString t;
    if (code == 0)
        t = QStringLiteral(".");
    else if (code == 1)
        t = QStringLiteral("-");
    else if (TBaseLadElement::ElementRow(cell) > 0)
        t = QStringLiteral(":");
    else
        t = TBaseLadElement::InstructionMnemonic(code);
    if (TBaseLadElement::OperandType(cell) != 0 && TBaseLadElement::IsOperandDefined(cell))
        t += QLatin1Char('=') + QString(TBaseLadElement::OperandLetter(TBaseLadElement::OperandType(cell)))
             + QString::number(TBaseLadElement::OperandNumber(cell));
    if (TBaseLadElement::HasLinkDown(cell))
        t += QLatin1Char('|');
    return t;
}

// The lines as a picture, each line with all ten tokens.
inline QStringList picture(const TLdProgAcs &prog, int firstLine, int count)
{
    QStringList rows;
    for (int line = firstLine; line < firstLine + count; ++line) {
        QStringList tokens;
        for (int c = 0; c < TLdProgAcs::Columns; ++c)
            tokens << token(*prog.CellAt(line, c));
        rows << tokens.join(QLatin1Char(' '));
    }
    return rows;
}

// A picture written with fewer tokens, padded to ten per line.
inline QStringList normalized(const QStringList &rows)
{
    QStringList out;
    for (const QString &row : rows) {
        QStringList tokens = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        while (tokens.size() < TLdProgAcs::Columns)
            tokens << QStringLiteral(".");
        out << tokens.join(QLatin1Char(' '));
    }
    return out;
}

// True when every link down has its link up below and the other way round, and no
// vertical link stands in the last column.
inline bool verticalLinksConsistent(const TLdProgAcs &prog)
{
    for (int line = 0; line < TLdProgAcs::Lines; ++line)
        for (int c = 0; c < TLdProgAcs::Columns; ++c) {
            const LadderCell &cell = *prog.CellAt(line, c);
            const bool down = TBaseLadElement::HasLinkDown(cell);
            const bool upBelow = line + 1 < TLdProgAcs::Lines && TBaseLadElement::HasLinkUp(*prog.CellAt(line + 1, c));
            if (down != upBelow || (c == TLdProgAcs::Columns - 1 && TBaseLadElement::HasVerticalLink(cell)))
                return false;
        }
    for (int c = 0; c < TLdProgAcs::Columns; ++c)
        if (TBaseLadElement::HasLinkUp(*prog.CellAt(0, c)))
            return false;
    return true;
}

} // namespace LadderPicture

#define EXPECT_PICTURE(prog, firstLine, ...)                                                                    \
    do {                                                                                                       \
        const QStringList expected_ = LadderPicture::normalized(QStringList{__VA_ARGS__});                      \
        EXPECT_EQ(LadderPicture::picture(prog, firstLine, int(expected_.size())).join(QLatin1Char('\n')).toStdString(), \
                  expected_.join(QLatin1Char('\n')).toStdString());                                             \
    } while (0)

// The application object the message tests need; created once.
inline QCoreApplication *testApp()
{
    return &EnsureApplication("ladder_tests");
}

// Records the private messages it receives.
class MessageRecorder : public QObject
{
public:
    std::vector<std::pair<int, qint64>> messages;

    bool event(QEvent *e) override
    {
        if (platform::MessageEvent::isMessage(e)) {
            auto *m = static_cast<platform::MessageEvent *>(e);
            messages.emplace_back(m->message(), m->wParam());
            return true;
        }
        return QObject::event(e);
    }

    std::vector<qint64> drain()
    {
        testApp();
        QCoreApplication::sendPostedEvents(this);
        std::vector<qint64> out;
        for (const auto &m : messages)
            out.push_back(m.second);
        messages.clear();
        return out;
    }
};
