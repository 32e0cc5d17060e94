#pragma once

#include <QMainWindow>

// Korvel's main window.
class TFmKorvelMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFmKorvelMain(QWidget *parent = nullptr);
};
