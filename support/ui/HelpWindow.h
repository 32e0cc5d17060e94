#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;

// The help window: one per process, created on first use, showing HTML pages from the
// help folder in a QTextBrowser with back/forward navigation. Links to other pages of
// the folder are followed; nothing outside the folder is opened.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    // Shows the page in the process's help window; false when the file is missing.
    static bool showPage(const QUrl &page);
    static HelpWindow *instance();

    QTextBrowser *browser() const { return m_browser; }

protected:
    // Escape closes the help window, as it closes a dialog.
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit HelpWindow(QWidget *parent = nullptr);
    void onSourceChanged(const QUrl &url);
    void onAnchorClicked(const QUrl &url);

    QTextBrowser *m_browser;
    QString m_root;
};
