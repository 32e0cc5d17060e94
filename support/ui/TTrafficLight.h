#pragma once

#include <QSize>
#include <QWidget>

// A status light in one of 20 states of colour and size, drawn with QPainter.
// The state names follow the lights' resource names: grey, green, red, yellow, blue;
// sizes 1 (13 x 13), 2 (35 x 19), 3 (51 x 19) and their high-resolution forms.
enum LIGHT_TYPES {
    st1Cinza, st1Verde, st1Vermelho, st1Amarelo, st1Azul,
    st2Cinza, st2Verde, st2Vermelho, st2Amarelo,
    st3Cinza, st3Verde, st3Vermelho, st3Amarelo,
    st1CinzaHR, st1VerdeHR, st1VermelhoHR, st1AzulHR,
    st2CinzaHR, st2VerdeHR, st2VermelhoHR,
};

class TTrafficLight : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int TrafficLight READ trafficLight WRITE SetTrafficLight)
public:
    static constexpr int StateCount = 20;

    explicit TTrafficLight(QWidget *parent = nullptr);

    int trafficLight() const { return m_state; }
    // Takes a state of 0..19 and resizes the light to that state's size; any other
    // value is ignored.
    void SetTrafficLight(int state);

    // The fixed size of a state (an invalid size outside 0..19).
    static QSize StateSize(int state);
    // The lamp colour of a state.
    static QColor StateColor(int state);

    QSize sizeHint() const override;

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int m_state = -1;
};
