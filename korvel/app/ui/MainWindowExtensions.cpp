#include "korvel/app/ui/MainWindowExtensions.h"

#include "korvel/app/ui/TFmKorvelMain.h"

#include <QAction>

#include <vector>

namespace MainWindowExtensions {
namespace {

std::vector<Installer> &installers()
{
    static std::vector<Installer> list;
    return list;
}

} // namespace

void Register(Installer installer)
{
    if (installer)
        installers().push_back(std::move(installer));
}

void Apply(TFmKorvelMain &window)
{
    for (const Installer &installer : installers())
        installer(window);
}

void MakeAvailable(TFmKorvelMain &window, const char *name)
{
    if (QAction *a = window.action(QString::fromLatin1(name))) {
        a->setProperty("available", true);
        a->setToolTip(QString());
        a->setStatusTip(QString());
    }
}

void Clear()
{
    installers().clear();
}

} // namespace MainWindowExtensions
