/*
 * Builds the product dialog in code: first the widgets, then the layouts, then the translation of
 * the tagged texts. The labels stay public, so the owner can fill in the product's facts after
 * construction. A click on the address label arrives through the event filter and ends in
 * UrlLabelClick, which hands the address to the desktop.
 */
#include "support/ui/TAboutPanel.h"

#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/FilePaths.h"

TAboutPanel::TAboutPanel(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TAboutPanel"));
    setComponentTag(this, 45550);
    setWindowTitle(QStringLiteral("Informações sobre o Produto"));

    ImLogo = new QLabel(this);
    ImLogo->setObjectName(QStringLiteral("ImLogo"));
    ImLogo->setFixedSize(100, 100);
    ImLogo->setScaledContents(true);
    ImLogo->setAlignment(Qt::AlignCenter);

    auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    LbProduct = label("LbProduct");
    QFont big = LbProduct->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    LbProduct->setFont(big);
    LbVersionCaption = label("LbVersionCaption");
    setComponentTag(LbVersionCaption, 45551);
    LbVersion = label("LbVersion");
    LbReleaseCaption = label("LbReleaseCaption");
    setComponentTag(LbReleaseCaption, 45552);
    LbRelease = label("LbRelease");
    LbComments = label("LbComments");
    LbComments->setWordWrap(true);
    LbNotice = label("LbNotice");
    LbNotice->setWordWrap(true);
    LbUrl = label("LbUrl");
    LbUrl->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    LbUrl->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter watches its mouse events instead.
    LbUrl->installEventFilter(this);

    BtClose = new QPushButton(this);
    BtClose->setObjectName(QStringLiteral("BtClose"));
    setComponentTag(BtClose, 45597);
    BtClose->setDefault(true);
    // Makes exec() return 6, which is neither QDialog::Accepted nor QDialog::Rejected; callers
    // that test the result must expect that number.
    connect(BtClose, &QPushButton::clicked, this, [this] { done(6); });

    auto *facts = new QGridLayout;
    facts->addWidget(LbProduct, 0, 0, 1, 2);
    facts->addWidget(LbVersionCaption, 1, 0);
    facts->addWidget(LbVersion, 1, 1);
    facts->addWidget(LbReleaseCaption, 2, 0);
    facts->addWidget(LbRelease, 2, 1);
    facts->addWidget(LbComments, 3, 0, 1, 2);
    facts->setColumnStretch(1, 1);

    auto *top = new QHBoxLayout;
    top->addWidget(ImLogo, 0, Qt::AlignTop | Qt::AlignHCenter);
    top->addSpacing(12);
    top->addLayout(facts, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(LbNotice);
    layout->addWidget(LbUrl);
    layout->addLayout(buttons);

    // Has to come last: widgets created or tagged after this call would miss the translation. A
    // non-zero status is reported but the dialog still opens, and translationStatus() keeps it.
    m_translationStatus = TranslateComponentTree(this);
    if (m_translationStatus != 0)
        ShowMessageId(m_translationStatus);
}

void TAboutPanel::LoadLogo(const QString &name)
{
    const QString path = platform::FilePaths::findNoCase(platform::FilePaths::programDir(), name);
    QPixmap logo;
    if (!path.isEmpty())
        logo.load(path);
    // A file that was not found or not readable leaves a null pixmap here, which also clears a
    // logo set earlier.
    ImLogo->setPixmap(logo);
}

void TAboutPanel::SetLogo(const QPixmap &logo)
{
    ImLogo->setPixmap(logo);
}

void TAboutPanel::UrlLabelClick()
{
    const QString text = LbUrl->text().trimmed();
    // Text without a scheme, such as a bare host name, is completed to an http URL and so passes
    // the check below. Any other scheme, such as mailto, is refused and ends in the error box.
    QUrl url = QUrl::fromUserInput(text);
    const bool web = url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    if (!web || !QDesktopServices::openUrl(url))
        QMessageBox::critical(this, QCoreApplication::applicationName(), text);
}

bool TAboutPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LbUrl && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        UrlLabelClick();
        // True consumes the release, so the label does not handle it as well; other events go on
        // to QDialog.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
