/*
 * Implements a radio group addressed by index, a flat button, a captioned panel and a status bar
 * of text panels, plus a length-limit tip for line edits. The radio group uses item indexes as
 * button ids, so lookups and change signals need no table of their own. The status bar reacts to
 * its own messageChanged signal, hiding panels while a message stands and restoring them when it
 * clears.
 */
#include "support/ui/Controls.h"

#include "support/Texts.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QToolTip>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(QWidget *parent)
    : QGroupBox(parent)
    , m_layout(new QVBoxLayout(this))
    , m_group(new QButtonGroup(this))
{
    // A change from item 0 to item 2 toggles both buttons; only the checked one is passed on, so
    // listeners get a single signal with 2.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit itemIndexChanged(id);
    });
}

void TRadioGroup::setItems(const QStringList &items)
{
    const QList<QAbstractButton *> old = m_group->buttons();
    for (QAbstractButton *b : old) {
        m_group->removeButton(b);
        delete b;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), this);
        m_layout->addWidget(b);
        // Ids run from 0 without gaps, which items() relies on when it looks up each button by
        // index.
        m_group->addButton(b, i);
    }
}

QStringList TRadioGroup::items() const
{
    QStringList out;
    for (int i = 0; i < itemCount(); ++i)
        out << m_group->button(i)->text();
    return out;
}

int TRadioGroup::itemCount() const
{
    return int(m_group->buttons().size());
}

void TRadioGroup::setItemText(int index, const QString &text)
{
    if (QAbstractButton *b = m_group->button(index))
        b->setText(text);
}

int TRadioGroup::itemIndex() const
{
    // Gives -1 while no button is checked.
    return m_group->checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    // An index without a button, -1 included, leaves the current choice as it is.
    if (QAbstractButton *b = m_group->button(index))
        b->setChecked(true);
}

TSpeedButton::TSpeedButton(QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
}

TPanel::TPanel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
}

void TPanel::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TPanel::paintEvent(QPaintEvent *event)
{
    // The frame is drawn first so that the caption lies over it.
    QFrame::paintEvent(event);
    if (m_caption.isEmpty())
        return;
    QPainter p(this);
    p.drawText(contentsRect(), Qt::AlignCenter, m_caption);
}

TStatusBar::TStatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    // A message (a status tip: why a command is grey) takes the width of every text panel
    // while it stands, so that a long one is not cut at the first panel's edge.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString &message) {
        if (!message.isEmpty()) {
            // Starts at 1 because the bar hides panel 0 itself. Panels already hidden are not
            // recorded, so a second message adds no duplicates and the restore does not show a
            // panel that was hidden before.
            for (int i = 1; i < m_panels.size(); ++i)
                if (m_panels.at(i)->isVisibleTo(this)) {
                    m_panels.at(i)->hide();
                    m_hiddenByMessage.append(m_panels.at(i));
                }
        } else {
            // An entry is null if setPanelCount() deleted its panel while the message stood.
            for (QLabel *panel : std::as_const(m_hiddenByMessage))
                if (panel)
                    panel->show();
            m_hiddenByMessage.clear();
        }
    });
}

void TStatusBar::setPanelCount(int count)
{
    while (m_panels.size() > count)
        delete m_panels.takeLast();
    while (m_panels.size() < count) {
        auto *l = new QLabel(this);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The first panel is where a message (a status tip) shows: the bar hides it while
        // the message stands. Were every panel permanent, a message would have no room.
        if (m_panels.isEmpty())
            addWidget(l, 1);
        else
            addPermanentWidget(l, 1);
        m_panels.append(l);
    }
}

QString TStatusBar::panelText(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels.at(index)->text() : QString();
}

void TStatusBar::setPanelText(int index, const QString &text)
{
    if (index >= 0 && index < m_panels.size())
        m_panels.at(index)->setText(text);
}

QLabel *TStatusBar::panel(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels.at(index) : nullptr;
}

namespace {
constexpr int TxLengthLimit = 64420;
}

void SayLengthLimit(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit] {
        // With a limit of 10, pasting 12 characters into an empty field keeps 10, so the length
        // equals the limit and the tip shows.
        if (edit->text().size() < edit->maxLength())
            return; // refused by a validator, which says its own
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())),
                           LoadText(TxLengthLimit).arg(edit->maxLength()), edit);
    });
}
