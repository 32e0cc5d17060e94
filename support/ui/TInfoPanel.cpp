/*
 * Shows a measured value as text in a sunken panel and lets the user overwrite it in place. The
 * value is held on a raw and an engineering scale; both setters end in SetRawValue, which keeps
 * the two in step and redraws the caption. A click opens the line edit, and its exited signal
 * leads to EditExit, which parses the text and sets the value.
 */
#include "support/ui/TInfoPanel.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

TInfoPEdit::TInfoPEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
}

void TInfoPEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        finish();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // The empty text is the sign of a cancelled edit: EditExit returns on it and the value
        // stays.
        clear();
        finish();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TInfoPEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (isVisible())
        finish();
}

void TInfoPEdit::finish()
{
    // Hiding the edit takes its focus away and brings focusOutEvent back here; the visibility test
    // keeps exited to one signal per edit.
    if (!isVisible())
        return;
    hide();
    if (parentWidget())
        parentWidget()->setFocus();
    emit exited();
}

TInfoPanel::TInfoPanel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(BevelWidth);
    setFocusPolicy(Qt::ClickFocus);
    resize(100, 30);
}

QString TInfoPanel::ValueText(float value, int precision, bool valid)
{
    // The question mark flags an invalid value: 12.5 with precision 2 gives "12.50" when valid,
    // else "?12.50".
    return QString::asprintf(valid ? "%.*f" : "?%.*f", precision, double(value));
}

bool TInfoPanel::ParseTyped(QString text, float *value)
{
    const QString sep = QLocale().decimalPoint();
    int at = text.indexOf(QLatin1Char(','));
    if (at < 0)
        at = text.indexOf(QLatin1Char('.'));
    // Either separator is accepted whatever the locale: the first comma, or without one the first
    // point, becomes the locale's own, so "3,5" and "3.5" both read as 3.5.
    if (at >= 0)
        text.replace(at, 1, sep);
    bool ok = false;
    const double d = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        return false;
    *value = float(d);
    return true;
}

void TInfoPanel::SetEngMin(float v)
{
    // A bound that would meet or cross the other is ignored, which keeps the span above zero for
    // the divisions below. The order of calls matters: to move 0..100 to 200..300, set the maximum
    // first, or the minimum of 200 is dropped.
    if (v < m_engMax)
        m_engMin = v;
}

void TInfoPanel::SetEngMax(float v)
{
    if (v > m_engMin)
        m_engMax = v;
}

void TInfoPanel::SetRawMin(float v)
{
    if (v < m_rawMax)
        m_rawMin = v;
}

void TInfoPanel::SetRawMax(float v)
{
    if (v > m_rawMin)
        m_rawMax = v;
}

void TInfoPanel::SetRawValue(float r)
{
    r = std::clamp(r, m_rawMin, m_rawMax);
    m_rawValue = r;
    m_hasValue = true;
    // In double: the default scales span 2e6, where a float step is 0.125.
    m_engValue = float(double(m_engMin)
                       + (double(r) - m_rawMin) / (double(m_rawMax) - m_rawMin) * (double(m_engMax) - m_engMin));
    ShowValue();
}

void TInfoPanel::SetEngValue(float e)
{
    e = std::clamp(e, m_engMin, m_engMax);
    // The inverse mapping: on those scales 50 goes back to raw 2.5, from which SetRawValue
    // computes the engineering value again.
    SetRawValue(float(double(m_rawMin)
                      + (double(e) - m_engMin) / (double(m_engMax) - m_engMin) * (double(m_rawMax) - m_rawMin)));
}

void TInfoPanel::SetUnitText(const QString &unit)
{
    m_unit = unit;
}

void TInfoPanel::ShowValue()
{
    // Unknown before any value came: "?" alone; later, "?" before the last value.
    const bool unknown = !m_valid && !m_hasValue;
    QString text = unknown ? QStringLiteral("?") : ValueText(m_engValue, m_precision, m_valid);
    if (!m_unit.isEmpty() && !unknown)
        text += QLatin1Char(' ') + m_unit;
    m_caption = text;
    m_showingText = false;
    update();
}

void TInfoPanel::ShowText(const QString &s)
{
    m_caption = m_valid ? s : QLatin1Char('?') + s;
    m_showingText = true;
    update();
}

void TInfoPanel::SetPrecision(int decimals)
{
    if (decimals >= 0 && decimals <= 10)
        m_precision = decimals;
}

void TInfoPanel::SetValid(bool valid)
{
    if (valid == m_valid)
        return;
    m_valid = valid;
    // Also replaces a text set by ShowText with the value.
    ShowValue();
}

void TInfoPanel::setEditColors(const QColor &back, const QColor &text)
{
    m_editBack = back;
    m_editText = text;
}

void TInfoPanel::SetEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    if (editable) {
        m_edit = new TInfoPEdit(this);
        m_edit->move(BevelWidth, BevelWidth);
        m_edit->hide();
        connect(m_edit, &TInfoPEdit::exited, this, &TInfoPanel::EditExit);
    } else {
        delete m_edit;
        m_edit = nullptr;
    }
}

void TInfoPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (!m_editable || !m_edit || event->button() != Qt::LeftButton)
        return;
    // Set on every click, because the panel may have been resized since the last edit.
    m_edit->setGeometry(BevelWidth, BevelWidth, width() - 2 * BevelWidth, height() - 2 * BevelWidth);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, m_editBack);
    pal.setColor(QPalette::Text, m_editText);
    m_edit->setPalette(pal);
    // Formatted as valid even when the value is not, since ParseTyped would refuse a leading
    // question mark.
    m_edit->setText(ValueText(m_engValue, m_precision, true));
    m_edit->show();
    m_edit->setFocus();
    m_edit->selectAll();
}

void TInfoPanel::EditExit()
{
    const QString text = m_edit ? m_edit->text() : QString();
    if (text.isEmpty())
        return;
    float v = 0;
    if (!ParseTyped(text, &v))
        return; // not a number: the value stays as it was
    SetEngValue(v);
    // Reached only for a typed number; values set by code do not call OnChange.
    if (OnChange)
        OnChange(this);
}

void TInfoPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.drawText(contentsRect(), Qt::AlignCenter, m_caption);
}
