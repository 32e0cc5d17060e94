#include "support/ui/FailedStart.h"

#include "support/Texts.h"

#include <QTimer>
#include <QWidget>

void CloseWithMessage(QWidget *window, int status)
{
    QTimer::singleShot(0, window, [window, status] {
        ShowMessageId(status);
        window->close();
    });
}
