#pragma once

class QWidget;

// A window whose construction failed: shows the message of `status` once the event
// loop runs, then closes the window.
void CloseWithMessage(QWidget *window, int status);
