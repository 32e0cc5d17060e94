#pragma once

#include "support/TCustomXItem.h"

// The item clipboard on the system clipboard: the data travel as QMimeData of type
// application/x-customxitem.
class SystemItemClipboard : public XItemClipboard
{
public:
    int put(const QByteArray &data) override;
    bool get(QByteArray *data) override;

    // Installs one process-wide instance as the item clipboard.
    static void install();
};
