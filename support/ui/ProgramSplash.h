#pragma once

#include <QString>

class QSplashScreen;

// The start-up splash shared by the programs: a picture beside the program, else a
// drawn card with the program's name and version.
namespace ProgramSplash {

// Shows the picture `pictureName` of the program folder (matched without regard to
// case), else the drawn card, and paints it at once.
QSplashScreen *Show(const QString &pictureName, const QString &program, const QString &version);
// Puts the text on the splash and lets pending events run once.
void SetText(QSplashScreen *splash, const QString &text);
// Keeps the splash up for `ms` milliseconds (repainting it), then frees it.
void CloseAfterDelay(QSplashScreen *splash, int ms);

} // namespace ProgramSplash
