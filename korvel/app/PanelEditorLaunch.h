#pragma once

#include <QString>
#include <QStringList>

// How Korvel starts the panel editor: where its program is and the argument list for
// the open project's panel project.
namespace PanelEditorLaunch {

// The panel editor's program: "OMBREL/OMBREL" in a sibling folder of `programDir`'s
// parent folder, else "ombrel" beside the program (names matched without regard to
// case); empty when neither is an executable file.
QString FindEditor(const QString &programDir);

// Controller models whose new panel project is derived from the model project.
bool UsesModelProject(int controllerModel);

// The panel model code (the device model code) of the terminal of a controller model
// that has one of its own; 0 for the others.
int IntegratedPanelModel(int controllerModel);

// The arguments for a named project's panel project `panelProject`: the path alone when
// it exists; when it does not, and the user agreed to create it (`create`), the model
// project opened and saved under the path ("-o", model, "-a", path) for the models that
// use one when the model file `modelFile` is in `editorFolder`, else "-n" and the path,
// after "-m" and the panel model for a controller with a terminal of its own; otherwise
// none.
QStringList Arguments(const QString &panelProject, bool exists, bool create, int controllerModel,
                      const QString &editorFolder, const QString &modelFile);

} // namespace PanelEditorLaunch
