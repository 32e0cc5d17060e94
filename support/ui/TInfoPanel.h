#pragma once

#include <QColor>
#include <QFrame>
#include <QLineEdit>

#include <functional>

class TInfoPanel;

// The in-place edit of an info panel: Enter hides it, Escape empties and hides it;
// hiding fires exited().
class TInfoPEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TInfoPEdit(QWidget *parent = nullptr);

signals:
    void exited();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void finish();
};

// A value converted from a raw (controller) scale to an engineering scale and shown
// with its unit; editable in place when made so.
class TInfoPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int BevelWidth = 2;

    explicit TInfoPanel(QWidget *parent = nullptr);

    void SetEngMin(float v);
    void SetEngMax(float v);
    void SetRawMin(float v);
    void SetRawMax(float v);
    void SetRawValue(float r);
    void SetEngValue(float e);
    void SetUnitText(const QString &unit);
    void ShowText(const QString &s);
    void SetPrecision(int decimals);
    void SetValid(bool valid);
    void SetEditable(bool editable);

    float engValue() const { return m_engValue; }
    float rawValue() const { return m_rawValue; }
    bool isValid() const { return m_valid; }
    bool isShowingText() const { return m_showingText; }
    bool isEditable() const { return m_editable; }
    QString caption() const { return m_caption; }
    TInfoPEdit *edit() const { return m_edit; }
    void setEditColors(const QColor &back, const QColor &text);

    // The value text: "%.*f" of the value, "?" in front when not valid.
    static QString ValueText(float value, int precision, bool valid);
    // A typed number: the first "," (or, with none, the first ".") stands for the
    // locale's decimal separator. False when the text is not a number.
    static bool ParseTyped(QString text, float *value);

    // Called after the user entered a new value.
    std::function<void(TInfoPanel *)> OnChange;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void ShowValue();
    void EditExit();

    bool m_valid = true;
    bool m_hasValue = false;
    bool m_showingText = true;
    bool m_editable = false;
    float m_engMin = -1000000, m_engMax = 1000000, m_engValue = 0;
    int m_precision = 2;
    float m_rawMin = -1000000, m_rawMax = 1000000, m_rawValue = 0;
    QColor m_editBack = Qt::white;
    QColor m_editText = Qt::black;
    QString m_unit;
    QString m_caption;
    TInfoPEdit *m_edit = nullptr;
};
