/*
 * Defers the message and the close to a zero-delay timer bound to the window, so neither happens
 * if the window is destroyed first.
 */
#include "support/ui/FailedStart.h"

#include "support/FilledText.h"
#include "support/Texts.h"

#include <QDir>
#include <QTimer>
#include <QWidget>

void CloseWithMessage(QWidget *window, int status)
{
    CloseWithMessage(window, status, QString());
}

void CloseWithMessage(QWidget *window, int status, const QString &file)
{
    QTimer::singleShot(0, window, [window, status, file] {
        ShowFileMessageId(status, file);
        window->close();
    });
}
