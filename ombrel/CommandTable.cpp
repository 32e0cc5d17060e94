#include "ombrel/CommandTable.h"

#include "ombrel/PanelModelTable.h"
#include "support/Texts.h"

namespace {

struct CommandRow {
    int code;
    int models; // bit 0 model 49, 1 50, 2 17, 3 19, 4 51, 5 21, 6 22
    const char *params; // captions separated by '|', UTF-8
};

constexpr CommandRow kRows[] = {
    {0, 127, ""},
    {16, 127, "Tela|Campo"},
    {17, 127, "Tag associado"},
    {18, 127, ""},
    {19, 127, "Sub comando|Tela"},
    {24, 127, "Nro. do Campo"},
    {32, 127, "Tag Destino|Valor"},
    {33, 127, "Tag Índice|Tag Destino|Valor"},
    {34, 127, "Tag Fonte|Tag Destino"},
    {35, 127, "Tag A|Tag B"},
    {36, 127, "Comparação|A Tag|B Tag/Constante|Tag C"},
    {37, 127, "A Tag|B Tag/Constante|Tag C"},
    {38, 127, "A Tag|B Tag/Constante|Tag C"},
    {39, 127, "A Tag|B Tag/Constante|Tag C"},
    {40, 127, "A Tag|B Tag/Constante|Tag C"},
    {41, 127, "A Tag|B Tag/Const[HEX]|Tag C"},
    {42, 127, "A Tag|B Tag/Const[HEX]|Tag C"},
    {43, 127, "A Tag|B Tag/Const[HEX]|Tag C"},
    {48, 127, "Tag de Teste|Ação [Verdadeiro]|Ação [Falso]"},
    {49, 127, "Tag de Teste|Ação [Verdadeiro]|Ação [Falso]"},
    {64, 127, "Nro. Timer|Estado|Ação|Cíclico|Tempo(ms)"},
    {78, 127, "Tag de Referência"},
    {79, 127, "Tag de Referência"},
    {80, 125, "Estado|Tempo (min)"},
    {82, 51, "Estado|Número de Bips|Tempo de Bip (ms)"},
    {84, 125, ""},
    {85, 125, ""},
    {86, 125, "Nro. do Led|Estado|Nro. de Piscadas|Tempo piscada (ms)"},
    {87, 125, "Tag de Valores dos Led´s|Tag/Const[HEX] Máscara"},
    {88, 127, ""},
    {96, 127, "Tag Destino"},
    {97, 127, ""},
    {98, 127, ""},
    {99, 127, "Nível de Acesso"},
    {100, 127, "Tag destino"},
};
constexpr int kRowCount = int(std::size(kRows));

int rowOf(int code)
{
    for (int i = 0; i < kRowCount; ++i)
        if (kRows[i].code == code)
            return i;
    return -1;
}

// Bit order of the availability masks.
constexpr int kModelOrder[] = {49, 50, 17, 19, 51, 21, 22};

int modelBit(int model)
{
    return PanelModels::ModelBit(kModelOrder, model);
}

constexpr int kComparisonTexts[Comparisons::Count] = {55250, 55251, 55252, 55253, 55254, 55255, 55259};

} // namespace

namespace CommandTypes {

QString Name(int code)
{
    const int row = rowOf(code);
    return LoadText(41000 + (row < 0 ? 0 : row));
}

bool InTable(int code)
{
    return rowOf(code) >= 0;
}

bool IsAvailable(int code, int model)
{
    const int row = rowOf(code);
    return row >= 0 && (kRows[row].models & modelBit(model)) != 0;
}

int NthAvailable(int model, int n)
{
    for (const CommandRow &r : kRows)
        if ((r.models & modelBit(model)) && n-- == 0)
            return r.code;
    return EndCode;
}

int PositionOf(int model, int code)
{
    if (!IsAvailable(code, model))
        return -1;
    int position = 0;
    for (const CommandRow &r : kRows) {
        if (r.code == code)
            return position;
        if (r.models & modelBit(model))
            ++position;
    }
    return -1;
}

QStringList ParamCaptions(int code)
{
    const int row = rowOf(code);
    const QString all = QString::fromUtf8(kRows[row < 0 ? 0 : row].params);
    return all.isEmpty() ? QStringList() : all.split(QLatin1Char('|'));
}

int ParamCount(int code)
{
    return int(ParamCaptions(code).size());
}

int DirectVariant(int code)
{
    if (code >= 37 && code <= 43)
        return code + 68;
    return code == 87 ? 104 : -1;
}

} // namespace CommandTypes

namespace Comparisons {

QString Text(int type)
{
    return LoadText(type >= 0 && type < Count ? kComparisonTexts[type] : 41405);
}

int At(int position)
{
    return position >= 0 && position < Count ? position : -1;
}

} // namespace Comparisons
