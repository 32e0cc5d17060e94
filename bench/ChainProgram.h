#pragma once

// The ladder program of the compile and scan benchmarks, as rows of the ladder picture.

#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace benchprogram {

// Rungs that together use every element kind the first generation compiles.
inline const std::vector<QStringList> &rungs()
{
    static const std::vector<QStringList> table = {
        {"NOC=R1 NCC=I2 NOC=O3 - - - - - - RLY=O4"},
        {"NOC=R5 NCC=R6| - - - - - - - RLY=R7", "NOC=I8 NOC=I9"},
        {"NOC=I1 - - - - - - -| - CFP=R10", ". . . . . . . . - RLY=R11"},
        {"NOC=I3 - - - - - - - - CFT=R12"},
        {"NOC=I4 - - - - - - - - SEF=R13"},
        {"NOC=I5 - - - - - - - - REF=R14"},
        {"NOC=I6 - - - - - - - - EFS=R15"},
        {"NOC=I7 - - - - - - - - EFR=R15"},
        {"NOC=R20 EQU=M1 LES=D2 - - - - - - RLY=R21", ". :=K3 :=Q1"},
        {"NOC=R22 ADD=M1 - - - - - - - RLY=R23", ". :=M2", ". :=M3"},
        {"NOC=R24 MUL=D1 - - - - - - - RLY=R25", ". :=Q1", ". :=D4"},
        {"NOC=R26 DIV=M5 - - - - - - - RLY=R27", ". :=D2", ". :=D6"},
        {"NOC=R28 MOV=M7 - - - - - - - RLY=R29", ". :=O0"},
        {"NOC=R30 MOV=R32 - - - - - - - RLY=R31", ". :=M8"},
        {"NOC=R33 MOV=E1 - - - - - - - RLY=R34", ". :=S1"},
        {"NOC=R35 MOV=M9 - - - - - - - RLY=R36", ". :=D7"},
        {"NOC=R37 AND=M1 SHL=M2 - - - - - - RLY=R38", ". :=K2 :=K3", ". :=M10 :=M11"},
        {"NOC=R39 XOR=M3 SHR=M4 - - - - - - RLY=R40", ". :=M12 :=M5", ". :=M13 :=M14"},
        {"NOC=R41 TST=M1 SWP=M2 - - - - - - RLY=R42", ". :=K4 :=D3"},
        {"- TMR=M20 - - - - - - - RLY=R43", "NOC=R44 :=K5"},
        {"- UPC=M21 - - - - - - - RLY=R45", "NOC=R46 :=M22"},
        {"- UDC=M23 - - - - - - - RLY=R47", "NOC=R48 :=K6", "NOC=R49 :"},
        {"NOC=R50 SQR=D8 EXP=D9 - - - - - - RLY=R51", ". :=D10 :=D11"},
        {"NOC=R52 POW=Q1 - - - - - - - RLY=R53", ". :=D12", ". :=D13"},
        {"NOC=R54 FIL=M30 MVX=M31 - - - - - - RLY=R55", ". :=K7 :=M32", ". :=K8 :=K9"},
        {"NOC=R56 CTS=M33 - - - - - - - RLY=R57", ". :=M34"},
        {"NOC=I10 - - - - - - - - MRL", "NOC=R58 - - - - - - - - RLY=R59", "- - - - - - - - - EMR"},
    };
    return table;
}

// `lines` rows of those rungs; `later`: without the elements the later generations
// dropped, analog output 0 only.
inline QStringList chain(int lines, bool later = false)
{
    const std::vector<QStringList> &rungs = benchprogram::rungs();
    QStringList rows;
    // Plain contact rungs between the others keep the code of 3000 lines inside the
    // program area.
    // Every coil, pulse and edge output of a repeated rung gets an R of its own (the
    // syntax check refuses an output written twice); the plain rungs between them set
    // and reset a few R in turn, which it allows.
    static const QRegularExpression output(QStringLiteral("^(RLY|CFP|CFT|SEF|REF)=[RO]\\d+$"));
    int nextR = 100;
    for (int i = 0; rows.size() + 4 < lines; ++i) {
        QStringList rung = rungs[i % rungs.size()];
        if (later && rung.first().contains(QLatin1String("CTS=")))
            continue;
        if (later)
            rung.replaceInStrings(QStringLiteral(":=S1"), QStringLiteral(":=S0"));
        if (i >= int(rungs.size())) {
            for (QString &row : rung) {
                QStringList cells = row.split(QLatin1Char(' '));
                if (cells.size() == 10 && output.match(cells[9]).hasMatch()) {
                    cells[9] = cells[9].left(4) + QStringLiteral("R%1").arg(nextR++);
                    row = cells.join(QLatin1Char(' '));
                }
            }
        }
        rows << rung;
        for (int k = 0; k < 5; ++k)
            rows << QStringLiteral("NOC=R%1 - - - - - - - - %2=R%3")
                        .arg(60 + (i + k) % 30)
                        .arg((i + k) % 2 ? "EFR" : "EFS")
                        .arg(900 + (i + k) % 40);
    }
    rows << QStringLiteral("- - - - - - - - - ENP");
    return rows;
}

} // namespace benchprogram
