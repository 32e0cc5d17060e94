#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class TController;

// Asks the one controller connected to the PC for its station address by identifying
// it at the global address.
class TFmFindS : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 16020;

    // `access` may be null: the search then finds nothing.
    TFmFindS(QWidget *owner, TController *access);

    // The station found; -1 until a search succeeded.
    int Station() const { return m_station; }
    void SbIdentificaClick();
    // Called before each search; false stops it (the caller has said why). The link
    // owner reopens a port that failed here.
    std::function<bool()> BeforeSearch;

    QLabel *StIdSta;
    QPushButton *SbIdentifica;
    QPushButton *BtClose;

private:
    TController *m_access;
    int m_station = -1;
};
