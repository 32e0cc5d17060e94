#pragma once

#include <QString>

class QWidget;

// The caption of a window that names the open project: `format` with "%s" replaced by
// the project's path (its trailing dot dropped), elided in the middle to the window's
// width less 250 pixels, never narrower than 40.
QString ProjectPathCaption(QString format, QString projectPath, const QWidget &window);
