#pragma once

#include <QFileDialog>

// The file dialog of an open command. A name that is a link leading back to itself (a
// loop of links) is taken as chosen, so that the command names the loop as its command
// line does; Qt's own dialog would call it a missing file and keep asking.
class OpenFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    using QFileDialog::QFileDialog;

    void accept() override;
};
