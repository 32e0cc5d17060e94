#pragma once

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QStringList>
#include <QToolButton>

class QButtonGroup;
class QVBoxLayout;

// Small controls that stand in for framework controls Qt has no direct match for.
// Form translation treats each by the rules of the control it stands in for.

// A group box holding a column of radio buttons, addressed by item index.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget *parent = nullptr);

    void setItems(const QStringList &items);
    QStringList items() const;
    int itemCount() const;
    void setItemText(int index, const QString &text);
    int itemIndex() const;
    void setItemIndex(int index);

signals:
    void itemIndexChanged(int index);

private:
    QVBoxLayout *m_layout;
    QButtonGroup *m_group;
};

// A text with a frame of its own; takes its hint from the text after its tag.
class TStaticText : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// A flat tool button; takes its hint from the text after its tag.
class TSpeedButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget *parent = nullptr);
};

// A raised panel with an optional centred caption.
class TPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TPanel(QWidget *parent = nullptr);
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
};

// A status bar divided into text panels.
class TStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit TStatusBar(QWidget *parent = nullptr);
    void setPanelCount(int count);
    int panelCount() const { return int(m_panels.size()); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);
    QLabel *panel(int index) const;

private:
    QList<QLabel *> m_panels;
    QList<QPointer<QLabel>> m_hiddenByMessage;
};

class QLineEdit;

// Text that does not fit a field's maximum length (a paste, a key at the limit) is told
// at the field in a tip naming the limit, instead of being dropped without a word.
void SayLengthLimit(QLineEdit *edit);
