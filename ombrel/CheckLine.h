#pragma once

#include "ombrel/DataItem.h"

#include <QString>
#include <QList>
#include <QVariantList>

#include <utility>

// Fills a C-style format with the arguments in order: "%s" takes a text, "%d", "%0Nd"
// and "%Nd" an integer, "%%" is a percent sign. Missing arguments leave the specifier.
QString FormatCText(const QString &format, const QVariantList &args);

// Adds the check line of text `id` with the item path in place of its "%s" and the
// numbers after it. Lines marked " - E:" and " - F:" count as errors, " - W:" as
// warnings.
void AddCheckLine(CheckReport &report, int id, const QString &path, const QVariantList &numbers = {});
// The command-check form "%s - E:%s" (55265) with the path and the text of `id`; one
// error.
void AddCheckError(CheckReport &report, const QString &path, int id);

// Numbers that must be exactly 0 .. n-1, each once (screen identifiers, macro numbers):
// for each named number outside that range or repeated, the line of text `id` with the
// path, the name and the number.
void AddDenseNumberLines(CheckReport &report, int id, const QString &path,
                         const QList<std::pair<QString, int>> &numbered);
