#pragma once

#include "korvel/compiler/ETextFailure.h"

#include <QString>

// The ladder cell a failure of the memory layout is about (-1, -1 when none), with what
// the message says of it beyond the failure's own text.
struct CodeGenCell {
    int line = -1;
    int column = -1;
    QString detail;
};

// Failure of the code-image driver: the text id and two positions (-1 when none), and the
// cell it names when it is about one.
class ECodeGen : public ETextFailure
{
public:
    ECodeGen(int textId, int first, int second, CodeGenCell cell = {});

    int First() const { return m_first; }
    int Second() const { return m_second; }
    const CodeGenCell &Cell() const { return m_cell; }

private:
    int m_first;
    int m_second;
    CodeGenCell m_cell;
};
