#pragma once

#include <QIcon>

class QAbstractButton;

// The picture of help in every program: a white question mark on a grey rounded tile, as
// the ladder editor's help button shows it. The style's own picture of help is not used:
// where the desktop has none, Qt's stand-in reads as a red cross.
QIcon HelpIcon();

// Gives a help button the help picture where the style shows pictures on dialog buttons
// (the button has one already); a button without a picture keeps none.
void UseHelpIcon(QAbstractButton *button);
