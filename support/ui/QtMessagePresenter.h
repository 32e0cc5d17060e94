#pragma once

#include "support/Texts.h"

// Shows message boxes with QMessageBox: the kind's icon and buttons, its default
// button, application-modal (the task-modal flag).
class QtMessagePresenter : public MessagePresenter
{
public:
    int present(const QString &caption, const QString &text, unsigned flags) override;

    // Installs one process-wide instance as the message presenter.
    static void install();
};
