#pragma once

class QString;
class QWidget;

// A window whose construction failed: shows the message of `status` once the event
// loop runs, then closes the window. A `file` names the file whose reading failed, on
// the line after the message.
void CloseWithMessage(QWidget *window, int status);
void CloseWithMessage(QWidget *window, int status, const QString &file);
