#include "support/ui/QtMessagePresenter.h"

#include <QApplication>
#include <QMessageBox>

int QtMessagePresenter::present(const QString &caption, const QString &text, unsigned flags)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return MbAnswer::None;

    QMessageBox box;
    box.setWindowTitle(caption);
    box.setText(text);
    box.setWindowModality(Qt::ApplicationModal);
    switch (flags & MbFlags::IconMask) {
    case MbFlags::IconError: box.setIcon(QMessageBox::Critical); break;
    case MbFlags::IconQuestion: box.setIcon(QMessageBox::Question); break;
    case MbFlags::IconWarning: box.setIcon(QMessageBox::Warning); break;
    default: box.setIcon(QMessageBox::Information); break;
    }

    QList<QMessageBox::StandardButton> buttons;
    switch (flags & MbFlags::ButtonMask) {
    case MbFlags::OkCancel: buttons = {QMessageBox::Ok, QMessageBox::Cancel}; break;
    case MbFlags::YesNoCancel: buttons = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}; break;
    case MbFlags::YesNo: buttons = {QMessageBox::Yes, QMessageBox::No}; break;
    case MbFlags::RetryCancel: buttons = {QMessageBox::Retry, QMessageBox::Cancel}; break;
    default: buttons = {QMessageBox::Ok}; break;
    }
    QMessageBox::StandardButtons set;
    for (auto b : buttons)
        set |= b;
    box.setStandardButtons(set);
    int def = 0;
    if ((flags & MbFlags::DefButtonMask) == MbFlags::DefButton2)
        def = 1;
    else if ((flags & MbFlags::DefButtonMask) == MbFlags::DefButton3)
        def = 2;
    if (def < buttons.size())
        box.setDefaultButton(buttons.at(def));
    const QMessageBox::StandardButton escape =
        buttons.contains(QMessageBox::Cancel) ? QMessageBox::Cancel
        : buttons.contains(QMessageBox::No)   ? QMessageBox::No
                                              : QMessageBox::Ok;
    box.setEscapeButton(escape);

    switch (box.exec()) {
    case QMessageBox::Ok: return MbAnswer::Ok;
    case QMessageBox::Cancel: return MbAnswer::Cancel;
    case QMessageBox::Yes: return MbAnswer::Yes;
    case QMessageBox::No: return MbAnswer::No;
    case QMessageBox::Retry: return MbAnswer::Retry;
    default: return MbAnswer::None;
    }
}

void QtMessagePresenter::install()
{
    static QtMessagePresenter presenter;
    SetMessagePresenter(&presenter);
}
