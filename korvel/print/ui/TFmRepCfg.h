#pragma once

#include "korvel/print/TReportOptions.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QTabWidget;

// "Configuração do Relatório": the report options on four tabs. The check boxes show
// the options when the dialog opens; OK writes every box back into its option, cancel
// changes nothing. The "IHM Integrada" tab is shown only for a project whose terminal
// block holds a model of type 1 or 2.
class TFmRepCfg : public QDialog
{
    Q_OBJECT
public:
    TFmRepCfg(QWidget *owner, TReportOptions &options, bool terminalTab);

    QTabWidget *Pages;
    QWidget *TsGlobal;
    QWidget *TsDatabase;
    QWidget *TsLadder;
    QWidget *TsTerminal;
    // The box of each option, by option index.
    std::array<QCheckBox *, ReportOptionCount> Boxes{};

    void accept() override;

private:
    TReportOptions &m_options;
};
