#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The product information dialog: logo, product name, version, release, comments,
// a notice and the web address. The owner fills the texts before showing it modally.
class TAboutPanel : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutPanel(QWidget *parent = nullptr);

    // Loads the picture of that name in the program folder; a failure leaves the logo
    // empty and is not reported.
    void LoadLogo(const QString &name);
    void SetLogo(const QPixmap &logo);
    // Opens the link label's address (http or https only); a failure is shown in an
    // error box with the address.
    void UrlLabelClick();

    QLabel *ImLogo;
    QLabel *LbProduct;
    QLabel *LbVersionCaption;
    QLabel *LbVersion;
    QLabel *LbReleaseCaption;
    QLabel *LbRelease;
    QLabel *LbComments;
    QLabel *LbNotice;
    QLabel *LbUrl;
    QPushButton *BtClose;

    // The translation status of construction (0 when every tag had its text).
    int translationStatus() const { return m_translationStatus; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_translationStatus = 0;
};
