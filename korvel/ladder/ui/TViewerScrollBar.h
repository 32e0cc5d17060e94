#pragma once

#include <QScrollBar>

#include <functional>

// The viewer's vertical scroll bar, which also holds its keyboard focus: keys go to the
// viewer's key handler first; Left and Right never move the bar. Its value follows the
// cursor line, so a new value repaints only the handle's old and new places, and
// nothing when the handle stays on the same pixels. The focus, which moves to the
// operand entry and back at every operand typed, repaints only the handle (where a
// style marks the focus): a full repaint of the tall groove goes through the raster
// engine's thread pool, whose threads must be started again after it idled.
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
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QRect handleRect() const;

    KeyHandler m_handler;
    QRect m_handle; // where the handle is painted, or is to be at the next paint
};
