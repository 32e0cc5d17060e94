#include "korvel/app/PanelEditorLaunch.h"

#include "comm/DeviceModelCatalogue.h"
#include "platform/FilePaths.h"

#include <QDir>
#include <QFileInfo>

namespace PanelEditorLaunch {

namespace {

QString executable(const QString &folder, const QString &name)
{
    const QString found = platform::FilePaths::findNoCase(folder, name);
    return !found.isEmpty() && QFileInfo(found).isFile() && QFileInfo(found).isExecutable() ? found : QString();
}

} // namespace

QString FindEditor(const QString &programDir)
{
    QDir parent(programDir);
    if (parent.cdUp()) {
        const QString folder = platform::FilePaths::findNoCase(parent.path(), QStringLiteral("OMBREL"));
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            const QString exe = executable(folder, QStringLiteral("OMBREL"));
            if (!exe.isEmpty())
                return exe;
        }
    }
    // The build puts every program in one folder.
    return executable(programDir, QStringLiteral("ombrel"));
}

bool UsesModelProject(int controllerModel)
{
    return controllerModel == 900 || controllerModel == 902 || controllerModel == 920 || controllerModel == 950;
}

int IntegratedPanelModel(int controllerModel)
{
    if (!UsesModelProject(controllerModel))
        return 0;
    // The catalogue answers its end row's code for a model it does not hold.
    const int code = ModelCodeOfNumber(controllerModel);
    return code == ModelCodeNotIdentified ? 0 : code;
}

QStringList Arguments(const QString &panelProject, bool exists, bool create, int controllerModel,
                      const QString &editorFolder, const QString &modelFile)
{
    if (exists)
        return {panelProject};
    if (!create)
        return {};
    // Without a model project beside the editor (none set, or not delivered) the panel
    // project is created empty, as for the models that use none: opening a missing model
    // would fail and leave an unnamed empty project saved under the path.
    const QString model = modelFile.isEmpty() ? QString() : QDir(editorFolder).filePath(modelFile);
    if (UsesModelProject(controllerModel) && !model.isEmpty() && QFileInfo(model).isFile())
        return {QStringLiteral("-o"), model, QStringLiteral("-a"), panelProject};
    // A controller with its own terminal names the panel model: the editor makes the new
    // panel project for it, ready to compile.
    if (const int panel = IntegratedPanelModel(controllerModel); panel != 0)
        return {QStringLiteral("-m"), QString::number(panel), QStringLiteral("-n"), panelProject};
    return {QStringLiteral("-n"), panelProject};
}

} // namespace PanelEditorLaunch
