#pragma once

#include <QString>
#include <QStringList>

// The files of a first-generation firmware download: application firmware, function
// library and loader images, with the file-dialog filter and the search mask each kind
// has for the connected controller's model.
namespace FirmwareFileKinds {

enum Kind { Firmware = 0, Library = 1, Loader = 2 };

struct Choice {
    QStringList filters; // file-dialog filters, "description (mask)"
    QString mask;        // the search mask, at most 15 characters
    int result = 0;      // 2 with the model's own entry, 1 all files of the kind only
};

// `firmwareType` 1 is a PLC firmware; models 1, 2, 4, 5 and 6 have entries of their own.
Choice ForModel(Kind kind, int modelCode, int firmwareType);
// The one file of `folder` that matches `mask` (no hidden files); empty when none or
// more than one match.
QString SingleMatch(const QString &folder, const QString &mask);

} // namespace FirmwareFileKinds
