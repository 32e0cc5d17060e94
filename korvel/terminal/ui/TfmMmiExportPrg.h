#pragma once

#include "korvel/terminal/MmiExport.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TAppProgram;
class TMmiApi;

// "Exportar programa da IHM": converts the open project, whose terminal the controller
// drives, into a project for a separate operator panel and the panel's project script.
// The log page shows every step; the advanced page holds the allocation start numbers
// and the output move of the LED terminal. The open project is only read.
class TfmMmiExportPrg : public QDialog
{
    Q_OBJECT
public:
    // Posted to itself on the first show: runs the project checks.
    static constexpr int MsgCheck = 1024;
    static constexpr int MsgProjectParts = 51262;
    static constexpr qint64 AllPartsSaved = 0x8000FFFFLL;

    // `main` receives the withdrawal of the modification notices when the dialog closes.
    TfmMmiExportPrg(QWidget *main, TAppProgram *project);
    ~TfmMmiExportPrg() override;

    void CheckProject();
    void btProccessClick();
    void Log(const QString &text);
    void LogText(int textId);

    // The export behind the dialog (tests answer its target dialog through the hook).
    MmiExport &Export() { return m_export; }

    QTabWidget *PageControl1;
    QWidget *tsInfo;
    QPlainTextEdit *Memo1;
    QWidget *tbAdvanced;
    QLabel *Label4;
    QLineEdit *edIniM;
    QLineEdit *edIniK;
    QLineEdit *edIniR;
    QCheckBox *cbRealocO;
    QProgressBar *pBar1;
    QPushButton *btProccess;
    QPushButton *btOk;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    int askTarget(const QString &title, QString &path, bool &exists);

    QWidget *m_main;
    TAppProgram *m_project;
    std::unique_ptr<TMmiApi> m_mmi;
    MmiExport m_export;
    bool m_firstShow = true;
};
