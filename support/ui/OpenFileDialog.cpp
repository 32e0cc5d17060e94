/*
 * Lets a single chosen link through when finalTarget returns nothing for it, and leaves the rest
 * to Qt's checks.
 */
#include "support/ui/OpenFileDialog.h"

#include "platform/FilePaths.h"

#include <QFileInfo>

void OpenFileDialog::accept()
{
    const QStringList files = selectedFiles();
    if (files.size() == 1 && QFileInfo(files.first()).isSymLink()
        && platform::FilePaths::finalTarget(files.first()).isEmpty()) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}
