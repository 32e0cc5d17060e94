#pragma once

#include "support/Texts.h"

#include <QStringList>

#include <functional>

// Shows text `id` with the buttons, icon and default button of the kind the table stores
// with it, after `fill` has completed the current language's text (its "%s" or "%1"
// places). A text read with LoadText has lost its kind: a question shown from it would
// offer OK alone, so every text with places to fill is shown through here. `kindIfNone`
// stands for a text the table stores without a kind (a question the caller asks).
int ShowMessageIdFilled(int id, const std::function<QString(const QString &)> &fill, int kindIfNone = MkInw);

// Shows text `id` as ShowMessageIdFilled does, naming `file` (the file whose reading or
// writing failed) on the line after it; without a file, the text alone.
int ShowFileMessageId(int id, const QString &file);

// Fills the "%s" places of `text` in order; places left over stay as they are.
QString FillTextPlaces(QString text, const QStringList &values);
