#pragma once

#include <QColor>
#include <QFrame>

// A vertical bar for a value within a range, inside a lowered bevel.
class TBargraph : public QFrame
{
    Q_OBJECT
public:
    static constexpr int BevelWidth = 2;

    explicit TBargraph(QWidget *parent = nullptr);

    float minValue() const { return m_min; }
    float maxValue() const { return m_max; }
    float value() const { return m_value; }
    int barHeight() const { return m_barHeight; }

    // Stores the maximum; the next value applies it.
    void SetMaxValue(float max);
    // Clamps the value to the range and sizes the bar.
    void SetValue(float x);
    void SetBackColor(const QColor &colour);
    void SetBarColor(const QColor &colour);

    // The bar height for a panel height, range and value (value already clamped).
    static int BarHeight(int panelHeight, float min, float max, float value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    float m_min = 0;
    float m_max = 100;
    float m_value = 0;
    int m_barHeight = 0;
    QColor m_back;
    QColor m_bar = QColor(Qt::cyan);
};
