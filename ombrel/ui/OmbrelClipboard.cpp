/*
 * Passes item data to and from the system clipboard as one MIME entry per format.
 */
#include "ombrel/ui/OmbrelClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

bool OmbrelClipboard::put(const QList<ClipboardPart> &parts)
{
    QClipboard *cb = QGuiApplication::clipboard();
    if (!cb)
        return false;
    auto *data = new QMimeData;
    for (const ClipboardPart &part : parts)
        data->setData(part.format, part.bytes);
    // The clipboard takes ownership of the data and drops what it held before.
    cb->setMimeData(data);
    return true;
}

bool OmbrelClipboard::take(const QString &format, QByteArray &block)
{
    // Holds has tested both the clipboard and its data for null; on failure block stays untouched.
    if (!Holds(format))
        return false;
    block = QGuiApplication::clipboard()->mimeData()->data(format);
    return true;
}

bool OmbrelClipboard::Holds(const QString &format)
{
    QClipboard *cb = QGuiApplication::clipboard();
    const QMimeData *data = cb ? cb->mimeData() : nullptr;
    return data && data->hasFormat(format);
}

void OmbrelClipboard::install()
{
    static OmbrelClipboard instance;
    SetItemClipboard(&instance);
}
