#pragma once

#include "ombrel/DataItem.h"

// The item clipboard over the system clipboard: one MIME type per item type.
class OmbrelClipboard : public ItemClipboard
{
public:
    bool put(const QList<ClipboardPart> &parts) override;
    bool take(const QString &format, QByteArray &block) override;
    // Whether the system clipboard holds data of the format.
    static bool Holds(const QString &format);
    // Installs one process-wide instance.
    static void install();
};
