#pragma once

#include <QScrollBar>

#include <functional>

// The viewer's vertical scroll bar, which also holds its keyboard focus: keys go to the
// viewer's key handler first; Left and Right never move the bar.
class TViewerScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    using KeyHandler = std::function<void(QKeyEvent *)>;
    explicit TViewerScrollBar(QWidget *parent);
    void SetKeyHandler(KeyHandler handler) { m_handler = std::move(handler); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    KeyHandler m_handler;
};
