#pragma once

#include "korvel/terminal/DspMemoModel.h"

#include <QColor>
#include <QWidget>

// The emulated character display: draws the rows of its model in the display font and
// colours, takes keys and the mouse through the model's editing rules and tells its
// window the caret (51297) and the edit mode (51298).
class TDspMemo : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MsgCaret = 51297;
    static constexpr int MsgMode = 51298;

    explicit TDspMemo(QWidget *parent);

    DspMemoModel &Model() { return m_model; }
    const DspMemoModel &Model() const { return m_model; }
    // Rows and columns of the display; the widget takes its fixed size from them.
    void SetDisplaySize(int rows, int columns);
    void SetColours(QColor back, QColor text);
    int CharWidth() const { return m_charWidth; }
    void PostCaret();

    QSize sizeHint() const override;

signals:
    // Typed characters that the terminal block's single-byte lines cannot hold: they
    // were not taken.
    void CharactersRefused(const QString &chars);
    // A key did not do all it would: the model's note of it (a join refused, the last
    // character of a full row pushed out).
    void RowLimitMet(int note, const QString &dropped);

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    DspMemoModel::Pos posAt(const QPoint &p) const;

    DspMemoModel m_model;
    QFont m_font;
    int m_charWidth = 10;
    int m_lineHeight = 20;
    QColor m_back = QColor(0x00, 0xFF, 0x00);
    QColor m_text = Qt::black;
};
