#pragma once

#include <QIcon>

// The drawn images of Ombrel's windows: one per item type (tree nodes) and the tool-bar
// actions, sharp at any device-pixel ratio.
namespace OmbrelIcons {
QIcon ItemType(int type);
// By action name ("AcNew", "acConnect", ...); an empty icon for others.
QIcon Action(const QString &name);
} // namespace OmbrelIcons
