#pragma once

#include "korvel/online/InfoProgress.h"

#include <QFrame>

class QProgressBar;
class QStatusBar;
class QLabel;
class QTableWidget;

// The step and progress frame: a grid of steps (a mark and a description per row) over
// a progress bar and a two-panel status bar, driven only by the posts of InfoProgress.
// The frame created last is the posts' target.
class TfrInfoProgress : public QFrame
{
    Q_OBJECT
public:
    explicit TfrInfoProgress(QWidget *parent = nullptr);
    ~TfrInfoProgress() override;

    const InfoProgressSteps &Steps() const { return m_steps; }

    QTableWidget *sgInfo;
    QProgressBar *pbar;
    QStatusBar *sbFooter;
    QLabel *sbPanel0;
    QLabel *sbPanel1;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Refresh();
    void FitColumns();

    InfoProgressSteps m_steps;
};
