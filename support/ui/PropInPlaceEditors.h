#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include <functional>

// The three in-place editors of the property grid, created once and moved from row
// to row: an edit box for typed values, a drop-down list for choices and a "..."
// button for values edited elsewhere.

using PropKeyCallback = std::function<void(int &key, Qt::KeyboardModifiers shift)>;

// Edit box modes.
namespace PropEditMode {
constexpr int Text = 1, Integer = 2, Hex = 3, Real = 4, Password = 13;
} // namespace PropEditMode

class TPropInPlaceEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TPropInPlaceEdit(QWidget *parent = nullptr);

    int IntValue = 0;
    double RealValue = 0;
    int Mode = PropEditMode::Text;
    QString LastAccepted;

    std::function<void(bool &accept)> OnCommit;
    // A text a numeric mode cannot take (no number, beyond 32 bits, the refused value
    // 2147483647 or empty): called with the text before the last accepted one returns.
    std::function<void(const QString &text)> OnRefused;
    std::function<void()> OnNextRow;
    std::function<void()> OnPreviousRow;
    std::function<void()> OnHelp;
    PropKeyCallback OnKey;

    void SetIntegerValue(int value);
    void SetHexValue(int value);
    void SetRealValue(double value);
    void SetTextValue(const QString &text);
    void SetPasswordValue(const QString &text);
    // Converts and hands the text to the grid; false when it was refused, and the
    // last accepted text shows again.
    bool CommitEdit();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void shown(const QString &text);
};

class TPropInPlaceCBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TPropInPlaceCBox(QWidget *parent = nullptr);

    std::function<void()> OnNextRow;
    std::function<void()> OnPreviousRow;
    std::function<void()> OnHelp;
    PropKeyCallback OnKey;

    void ShowWithIndex(int index);
    int HideAndGetIndex();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class TPropInPlaceButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TPropInPlaceButton(QWidget *parent = nullptr);

    std::function<void()> OnNextRow;
    std::function<void()> OnPreviousRow;
    std::function<void()> OnHelp;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
