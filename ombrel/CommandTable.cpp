/*
 * Answers questions about panel commands from one constant table: names, parameter captions and
 * the models that offer each command. NthAvailable and PositionOf convert between a command's code
 * and its place among those a model offers, and are each other's inverse. Unknown codes borrow the
 * first row for names and captions but count as unavailable. The comparison texts are a separate
 * small lookup.
 */
#include "ombrel/CommandTable.h"

#include "ombrel/PanelModelTable.h"
#include "support/Texts.h"

namespace {

struct CommandRow {
    int code;
    // 125 leaves out bit 1, model 50; 51 is 1 + 2 + 16 + 32, models 49, 50, 51 and 21.
    int models; // bit 0 model 49, 1 50, 2 17, 3 19, 4 51, 5 21, 6 22
    const char *params; // captions separated by '|', UTF-8: they count the parameters
    int text;           // the captions in the program's language (0: none)
};

// The order of the rows matters: the index selects the name text and sets the order of the
// available commands. A row inserted in the middle shifts the names of all rows after it.
constexpr CommandRow kRows[] = {
    {0, 127, "", 0},
    {16, 127, "Tela|Campo", 60996},
    {17, 127, "Tag associado", 60997},
    {18, 127, "", 0},
    {19, 127, "Sub comando|Tela", 60998},
    {24, 127, "Nro. do Campo", 60999},
    {32, 127, "Tag Destino|Valor", 61000},
    {33, 127, "Tag Índice|Tag Destino|Valor", 61001},
    {34, 127, "Tag Fonte|Tag Destino", 61002},
    {35, 127, "Tag A|Tag B", 61003},
    {36, 127, "Comparação|A Tag|B Tag/Constante|Tag C", 61004},
    {37, 127, "A Tag|B Tag/Constante|Tag C", 61005},
    {38, 127, "A Tag|B Tag/Constante|Tag C", 61005},
    {39, 127, "A Tag|B Tag/Constante|Tag C", 61005},
    {40, 127, "A Tag|B Tag/Constante|Tag C", 61005},
    {41, 127, "A Tag|B Tag/Const[HEX]|Tag C", 61006},
    {42, 127, "A Tag|B Tag/Const[HEX]|Tag C", 61006},
    {43, 127, "A Tag|B Tag/Const[HEX]|Tag C", 61006},
    {48, 127, "Tag de Teste|Ação [Verdadeiro]|Ação [Falso]", 61007},
    {49, 127, "Tag de Teste|Ação [Verdadeiro]|Ação [Falso]", 61007},
    {64, 127, "Nro. Timer|Estado|Ação|Cíclico|Tempo(ms)", 61008},
    {78, 127, "Tag de Referência", 61009},
    {79, 127, "Tag de Referência", 61009},
    {80, 125, "Estado|Tempo (min)", 61010},
    {82, 51, "Estado|Número de Bips|Tempo de Bip (ms)", 61011},
    {84, 125, "", 0},
    {85, 125, "", 0},
    {86, 125, "Nro. do Led|Estado|Nro. de Piscadas|Tempo piscada (ms)", 61012},
    {87, 125, "Tag de Valores dos Led´s|Tag/Const[HEX] Máscara", 61013},
    {88, 127, "", 0},
    {96, 127, "Tag Destino", 61014},
    {97, 127, "", 0},
    {98, 127, "", 0},
    {99, 127, "Nível de Acesso", 61015},
    {100, 127, "Tag destino", 61016},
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

// The last id does not follow on from the others, so the ids are listed instead of computed.
constexpr int kComparisonTexts[Comparisons::Count] = {55250, 55251, 55252, 55253, 55254, 55255, 55259};

} // namespace

namespace CommandTypes {

QString Name(int code)
{
    const int row = rowOf(code);
    // Code 17 is in row 2 and gets text 41002.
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

// n is counted down only on rows the model offers, because the mask is tested first. An n past the
// last of them, or a negative one, gives EndCode.
int NthAvailable(int model, int n)
{
    for (const CommandRow &r : kRows)
        if ((r.models & modelBit(model)) && n-- == 0)
            return r.code;
    return EndCode;
}

// Counts the offered rows ahead of the code. For model 50, code 82 is in row 24 but at position
// 23, since code 80 is not offered.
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

namespace {

QStringList storedCaptions(const CommandRow &r)
{
    const QString all = QString::fromUtf8(r.params);
    // Splitting an empty string would give one empty caption, and a command without parameters
    // would count as having one.
    return all.isEmpty() ? QStringList() : all.split(QLatin1Char('|'));
}

} // namespace

QStringList ParamCaptions(int code)
{
    const int row = rowOf(code);
    const CommandRow &r = kRows[row < 0 ? 0 : row];
    const QStringList stored = storedCaptions(r);
    // The language's captions, one a parameter; the count is the stored one whatever the language.
    const QStringList shown = r.text ? LoadText(r.text).split(QLatin1Char('|')) : QStringList();
    return shown.size() == stored.size() ? shown : stored;
}

int ParamCount(int code)
{
    const int row = rowOf(code);
    return int(storedCaptions(kRows[row < 0 ? 0 : row]).size());
}

// Codes 37 to 43 map to 105 to 111 and 87 to 104; -1 means no such variant. These results have no
// rows in the table, so InTable is false for them.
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

// Position and type are the same number here; the call only filters out positions outside the
// list.
int At(int position)
{
    return position >= 0 && position < Count ? position : -1;
}

} // namespace Comparisons
