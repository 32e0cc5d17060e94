/*
 * Carries item data over the system clipboard as one MIME format; put and get meet only through
 * kXItemMimeType, and install registers the single instance.
 */
#include "support/ui/SystemItemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

int SystemItemClipboard::put(const QByteArray &data)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return XItemStatus::ResourceFailure;
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kXItemMimeType), data);
    // The clipboard takes ownership of the QMimeData, so it must not be deleted here.
    clipboard->setMimeData(mime);
    return 0;
}

bool SystemItemClipboard::get(QByteArray *data)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *mime = clipboard ? clipboard->mimeData() : nullptr;
    const QString type = QString::fromLatin1(kXItemMimeType);
    if (!mime || !mime->hasFormat(type))
        return false;
    *data = mime->data(type);
    return true;
}

void SystemItemClipboard::install()
{
    static SystemItemClipboard clipboard;
    SetXItemClipboard(&clipboard);
}
