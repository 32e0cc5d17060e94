#pragma once

#include <QWidget>

class ControllerSession;
class TfrControllerDump;

// "Dump de Variáveis" of third-generation projects: the window around the variable dump
// frame. Modeless; closing it asks the main window (49216) to free it.
class TfmVariableDump : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MsgFreeDump = 49216;

    TfmVariableDump(QWidget *mainWindow, const QString &descriptionPath, const ControllerSession &session, int station);

    TfrControllerDump *Frame() const { return m_frame; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Escape closes the window as "Fecha" does (an open value edit takes it first).
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_main;
    TfrControllerDump *m_frame;
    bool m_closeAsked = false;
};
