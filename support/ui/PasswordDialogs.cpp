/*
 * Builds two modal password prompts around one kind of masked entry field. TfmAcsPassword checks
 * once against a stored value and closes whatever the outcome, so the caller has to read the
 * outcome. TFmSenha hands each confirmation to its PasswordStages object, and the step that comes
 * back decides which field is cleared, enabled or focused, or whether the dialog closes. Both
 * clear their entry fields before closing. The free functions at the end wrap one TFmSenha run and
 * copy out its results.
 */
#include "support/ui/PasswordDialogs.h"

#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton *button(QDialogButtonBox *box, const char *name, const QString &text, QDialogButtonBox::ButtonRole role)
{
    auto *b = box->addButton(text, role);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

QLineEdit *MaskedPasswordEdit(QWidget *parent, const char *name, int limit)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(limit);
    e->setEchoMode(QLineEdit::Password);
    // 35 is the character code of "#".
    e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 35; }"));
    e->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhUppercaseOnly);
    e->setContextMenuPolicy(Qt::NoContextMenu);
    // textEdited comes from the user's edits and not from setText, so the handler does not trigger
    // itself. setText moves the cursor to the end, hence the saved position: "b" typed between "A"
    // and "C" gives "AbC" with the cursor at 2, and "ABC" keeps it at 2.
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int at = e->cursorPosition();
            e->setText(upper);
            e->setCursorPosition(at);
        }
    });
    return e;
}

TfmAcsPassword::TfmAcsPassword(QWidget *owner, const QByteArray &stored, const QString &caption)
    : QDialog(owner)
    , m_stored(stored)
{
    setObjectName(QStringLiteral("TfmAcsPassword"));
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Por favor, digite a senha de acesso:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    setComponentTag(Label1, 46310);
    Edit1 = MaskedPasswordEdit(this, "Edit1", EntryLimit);
    auto *box = new QDialogButtonBox(this);
    BtConf = button(box, "BtConf", QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    setComponentTag(BtConf, 45598);
    BtConf->setDefault(true);
    BitBtn1 = button(box, "BitBtn1", QStringLiteral("&Cancela"), QDialogButtonBox::RejectRole);
    setComponentTag(BitBtn1, 45599);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addWidget(box);
    connect(BtConf, &QPushButton::clicked, this, &TfmAcsPassword::BtConfClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TfmAcsPassword::reject);
    setMinimumWidth(300);

    // Runs after the labels and buttons have their tags and before the title is set, so the
    // caller's caption is the one that stays. A non-zero status doubles as the number of the
    // message shown.
    m_translationStatus = TranslateComponentTree(this);
    if (m_translationStatus != 0)
        ShowMessageId(m_translationStatus);
    setWindowTitle(caption);
    Edit1->setFocus();
}

// The dialog is on the heap: an owner deletes it along with itself, but with a null owner the
// caller has to delete it.
TfmAcsPassword *TfmAcsPassword::CreatePrompt(QWidget *owner, const QString &caption)
{
    return new TfmAcsPassword(owner, QByteArray(), caption);
}

void TfmAcsPassword::BtConfClick()
{
    // The text has to be checked before the field is cleared. The modal result is 1 even when
    // nothing matched, so it only says that the user confirmed; the match flags in m_outcome tell
    // the rest.
    m_outcome = CheckAcsPassword(m_stored, Edit1->text());
    Edit1->clear();
    done(1);
}

// Escape and closing the window arrive here as well as the cancel button. m_outcome is not
// touched, so after a first run that was cancelled it still has its initial values.
void TfmAcsPassword::reject()
{
    Edit1->clear();
    done(2);
}

// The custom window hints ask for a title bar without a close button.
TFmSenha::TFmSenha(QWidget *owner, const QStringList &accepted, int attemptLimit, int options)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_stages(accepted, attemptLimit, options)
{
    setObjectName(QStringLiteral("TFmSenha"));
    setWindowTitle(LoadText(60830));
    auto *layout = new QVBoxLayout(this);

    BvSenha = new QFrame(this);
    BvSenha->setObjectName(QStringLiteral("BvSenha"));
    BvSenha->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto *top = new QVBoxLayout(BvSenha);
    LbSenha = new QLabel(LoadText(60831), BvSenha);
    LbSenha->setObjectName(QStringLiteral("LbSenha"));
    EdSenha = MaskedPasswordEdit(BvSenha, "EdSenha", PasswordStages::PasswordLimit);
    top->addWidget(LbSenha);
    top->addWidget(EdSenha);

    BvNewSenha = new QFrame(this);
    BvNewSenha->setObjectName(QStringLiteral("BvNewSenha"));
    BvNewSenha->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto *bottom = new QGridLayout(BvNewSenha);
    LbNewSenha1 = new QLabel(LoadText(60832), BvNewSenha);
    LbNewSenha1->setObjectName(QStringLiteral("LbNewSenha1"));
    LbNewSenha2 = new QLabel(LoadText(60833), BvNewSenha);
    LbNewSenha2->setObjectName(QStringLiteral("LbNewSenha2"));
    LbNewSenha2->hide();
    EdNewSenha = MaskedPasswordEdit(BvNewSenha, "EdNewSenha", PasswordStages::PasswordLimit);
    bottom->addWidget(LbNewSenha1, 0, 0);
    // Both labels share one grid cell, so at most one of them may be visible at a time.
    bottom->addWidget(LbNewSenha2, 0, 0);
    bottom->addWidget(EdNewSenha, 1, 0);

    auto *box = new QDialogButtonBox(this);
    BitConfirma = button(box, "BitConfirma", QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    BitConfirma->setDefault(true);
    BitCancela = button(box, "BitCancela", LoadText(45599), QDialogButtonBox::RejectRole);
    connect(BitConfirma, &QPushButton::clicked, this, &TFmSenha::BitConfirmaClick);
    connect(BitCancela, &QPushButton::clicked, this, &TFmSenha::BitCancelaClick);

    layout->addWidget(BvSenha);
    layout->addWidget(BvNewSenha);
    layout->addWidget(box);
    // Ties the dialog to its layout's size hint, so it shrinks when the new-password area is
    // hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(300);
}

// Returns the result of the stages rather than that of exec(), because the dialog closes with code
// 2 for a refusal as well as for a cancel.
int TFmSenha::Execute(const QString &prompt)
{
    LbSenha->setText(prompt.isEmpty() ? LoadText(15040) : prompt);
    exec();
    return m_stages.result();
}

// Each show resets the stages and the fields, so a second Execute does not start with the text of
// the first.
void TFmSenha::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFmSenha::FormShow()
{
    m_stages.Start();
    // Verify only: just the password area; with the new-password option both areas.
    BvNewSenha->setVisible(!(m_stages.options() & PasswordStages::VerifyOnly)
                           && (m_stages.options() & PasswordStages::AskNewPassword));
    EdSenha->clear();
    EdNewSenha->clear();
    // Stays disabled until Confirm answers EnterNew, that is, until the stages ask for a new
    // password.
    EdNewSenha->setEnabled(false);
    LbNewSenha1->show();
    LbNewSenha2->hide();
    // Applies the changed visibility to the layout at once, so that adjustSize works from the new
    // size hint.
    layout()->activate();
    adjustSize();
    EdSenha->setFocus();
}

void TFmSenha::BitConfirmaClick()
{
    switch (m_stages.Confirm(EdSenha->text(), EdNewSenha->text())) {
    case PasswordStages::Step::Retry:
        EdSenha->clear();
        EdSenha->setFocus();
        break;
    case PasswordStages::Step::EnterNew:
        EdNewSenha->setEnabled(true);
        EdNewSenha->clear();
        EdNewSenha->setFocus();
        LbNewSenha1->show();
        LbNewSenha2->hide();
        break;
    // The same field takes the password a second time; only the label changes. The first entry can
    // be cleared because Confirm has already received it.
    case PasswordStages::Step::RepeatNew:
        EdNewSenha->clear();
        EdNewSenha->setFocus();
        LbNewSenha1->hide();
        LbNewSenha2->show();
        break;
    case PasswordStages::Step::KeepOpen:
        break;
    case PasswordStages::Step::Close:
        EdSenha->clear();
        EdNewSenha->clear();
        // Any result other than Accepted closes with 2, so callers tell a refusal from a cancel by
        // m_stages.result().
        done(m_stages.result() == PasswordStages::Accepted ? QDialog::Accepted : 2);
        break;
    }
}

void TFmSenha::BitCancelaClick()
{
    reject();
}

void TFmSenha::reject()
{
    // The result has to be recorded before done() ends exec(), since Execute reads it from the
    // stages straight afterwards.
    m_stages.Cancel();
    EdSenha->clear();
    EdNewSenha->clear();
    done(2);
}

int AskPassword(QWidget *owner, const QString &accepted, const QString &prompt)
{
    return AskPasswordList(owner, prompt, nullptr, QStringList{accepted}, 1, 1, PasswordStages::VerifyOnly);
}

int AskPasswordList(QWidget *owner, const QString &prompt, QString *newPassword, const QStringList &accepted,
                    int count, int attemptLimit, int options, int *index)
{
    // A negative length would make mid() return the whole list, so a negative count is raised to 0
    // and accepts no entry. A count beyond the end uses the whole list. The cut starts at 0, so
    // with count 2 of 5 the positions 0 and 1 are the same in the caller's list.
    TFmSenha dialog(owner, accepted.mid(0, std::max(0, count)), attemptLimit, options);
    const int result = dialog.Execute(prompt);
    // Written whatever the result, whereas newPassword changes only after an accepted run with the
    // new-password option.
    if (index)
        *index = dialog.MatchedIndex();
    if (result == PasswordStages::Accepted && (options & PasswordStages::AskNewPassword) && newPassword)
        *newPassword = dialog.NewPassword();
    return result;
}
