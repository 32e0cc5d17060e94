#include "cravit/ui/TFmMain.h"
#include "platform/MessageChannel.h"
#include "support/Texts.h"
#include "support/ui/QtMessagePresenter.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CRAVIT"));
    // A second converter ends at once; the running one is left as it is.
    const QString instance = QStringLiteral("CRAVIT");
    if (platform::MessageChannel::isActive(instance))
        return 0;
    platform::MessageChannel channel(nullptr);
    channel.listen(instance);

    QtMessagePresenter::install();
    SetTextSingleLanguage(true);
    // The converter's texts are Portuguese only: Qt's dialogs and buttons follow them.
    SetTextLanguage(0);
    TFmMain window(QApplication::arguments().mid(1));
    // A window that was never shown does not end the program by closing.
    QObject::connect(&window, &TFmMain::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!window.AutoMode())
        window.show();
    if (window.FormCreate() != 0)
        return 0;
    return app.exec();
}
