/*
 * Turns localized entries of the form description|mask into file-dialog filters and finds a lone
 * matching file in a folder. ForModel picks the entries and hands out a search mask, the form of
 * mask SingleMatch takes; an empty one makes SingleMatch return nothing. No state is kept between
 * calls.
 */
#include "devsetup/FirmwareFileKinds.h"

#include "support/Texts.h"

#include <QDir>

namespace FirmwareFileKinds {

namespace {

constexpr int TxAllFiles = 19860;
constexpr int kAllOfKind[3] = {19861, 19862, 19863};
// Per model code 1, 2, 4, 5, 6: firmware, library and loader entries.
struct ModelRow {
    int model;
    int texts[3];
};
constexpr ModelRow kModels[] = {
    {1, {19869, 19864, 19874}}, {2, {19870, 19865, 19875}}, {4, {19871, 19866, 19876}},
    {5, {19872, 19867, 19877}}, {6, {19873, 19868, 19878}},
};

// "description|mask" as a file-dialog filter, and its mask.
QString dialogFilter(const QString &entry, QString *mask = nullptr)
{
    const int bar = entry.indexOf(QLatin1Char('|'));
    const QString m = bar < 0 ? QStringLiteral("*") : entry.mid(bar + 1);
    // The filter text keeps the whole mask; only this copy is cut to 15 characters.
    if (mask)
        *mask = m.left(15);
    return QStringLiteral("%1 (%2)").arg(bar < 0 ? entry : entry.left(bar), m);
}

} // namespace

Choice ForModel(Kind kind, int modelCode, int firmwareType)
{
    Choice c;
    const QString all = LoadText(kAllOfKind[kind]);
    int modelText = 0;
    // Zero means no entry of its own: model 4 with Library gives 19866, model 3 stays 0.
    if (firmwareType == 1)
        for (const ModelRow &row : kModels)
            if (row.model == modelCode)
                modelText = row.texts[kind];
    // Without a text for the kind, result stays 0 and the mask stays empty.
    if (all.isEmpty()) {
        c.filters << dialogFilter(LoadText(TxAllFiles));
        return c;
    }
    if (modelText) {
        c.filters << dialogFilter(all) << dialogFilter(LoadText(modelText), &c.mask);
        c.result = 2;
    } else {
        c.filters << dialogFilter(all, &c.mask);
        c.result = 1;
    }
    return c;
}

QString SingleMatch(const QString &folder, const QString &mask)
{
    if (mask.isEmpty())
        return {};
    const QStringList found = QDir(folder).entryList({mask}, QDir::Files | QDir::NoDotAndDotDot);
    return found.size() == 1 ? QDir(folder).filePath(found.first()) : QString();
}

} // namespace FirmwareFileKinds
