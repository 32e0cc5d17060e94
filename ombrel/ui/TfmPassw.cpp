/*
 * Shows four access passwords in editable fields beside read-only defaults and writes the edited
 * set to the panel when asked. The constructor does all the reading and leaves the outcome in
 * m_status; the first show event reports a failure and posts MsgClose, which event() turns into a
 * rejection. Panel data passes through m_block, four fields of five bytes, where the index 0 to 3
 * selects the same level in the block, the model and both columns. Typed keys are checked one at a
 * time by the event filter, and fieldOf() applies the range again when the block is built.
 */
#include "ombrel/ui/TfmPassw.h"

#include "ombrel/ComInterf.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPModel.h"
#include "ombrel/PanelFailure.h"
#include "ombrel/TGlobEnv.h"
#include "platform/Cp1252.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The first four numbers go to ShowMessageId(); the 404xx ones are status values, compared with
// the program check's result or stored in m_status.
constexpr int kNotNumeric = 55570;
constexpr int kOutOfRange = 55571;
constexpr int kConfirm = 55572;
constexpr int kNeedsReset = 55573;
constexpr int kOtherProject = 40428;
constexpr int kOnlyWithItsProject = 40440;
constexpr int kNoProgram = 40427;
constexpr int kMaxPassword = 32767;

// A password text as the panel's 5-byte field: its decimal value, empty for 0 and for
// what is no number.
QByteArray fieldOf(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // Five zero bytes are the result for whatever the test below turns away. 250 becomes "250" and
    // two zero bytes, while 32767 fills the field and leaves no terminator.
    QByteArray field(5, '\0');
    // The range is tested here as well because the text can come from the panel or the default
    // column, not just from typed keys.
    if (ok && value > 0 && value <= kMaxPassword)
        field.replace(0, 5, QByteArray::number(value).leftJustified(5, '\0'));
    return field;
}

} // namespace

// The panel may be null, which gives the status NotInitialised; the environment may not, since its
// Station is read on that path too. The workspace is kept by reference.
TfmPassw::TfmPassw(QWidget *owner, TComInterf *panel, ombrel::TGlobEnv *env, const TOPBase &workspace)
    : QDialog(owner), m_panel(panel), m_base(workspace), m_env(env), m_block(20, '\0')
{
    setObjectName(QStringLiteral("fmPassw"));
    setWindowTitle(QStringLiteral("Gerencia de Senhas"));
    setProperty("helpContext", 35540);
    setComponentTag(this, 55690);
    auto *grid = new QGridLayout;
    auto label = [this](const char *name, const char *text, int tag) {
        auto *l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(QLatin1String(name));
        if (tag)
            setComponentTag(l, tag);
        return l;
    };
    auto edit = [this](const char *name, bool readOnly) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(6);
        e->setReadOnly(readOnly);
        // The dialog sees each key press before the field does, so a refused character never
        // enters the text.
        e->installEventFilter(this);
        return e;
    };
    Label5 = label("Label5", "Corrente", 55691);
    Label6 = label("Label6", "Default", 55692);
    Label1 = label("Label1", "Senha de administrador:", 55693);
    Label2 = label("Label2", "Senha de gerente:", 55694);
    Label3 = label("Label3", "Senha de supervisor:", 60980);
    Label4 = label("Label4", "Senha de operador", 60981);
    edAdm = edit("edAdm", false);
    edMan = edit("edMan", false);
    edSup = edit("edSup", false);
    edOpe = edit("edOpe", false);
    eddAdm = edit("eddAdm", true);
    eddMan = edit("eddMan", true);
    eddSup = edit("eddSup", true);
    eddOpe = edit("eddOpe", true);
    grid->addWidget(Label5, 0, 1);
    grid->addWidget(Label6, 0, 2);
    // The order administrator, manager, supervisor, operator is the level index; it must agree
    // with current() and with the offsets 5 * i in m_block.
    QLabel *labels[] = {Label1, Label2, Label3, Label4};
    QLineEdit *cur[] = {edAdm, edMan, edSup, edOpe};
    QLineEdit *def[] = {eddAdm, eddMan, eddSup, eddOpe};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(labels[i], i + 1, 0);
        grid->addWidget(cur[i], i + 1, 1);
        grid->addWidget(def[i], i + 1, 2);
        labels[i]->setBuddy(cur[i]);
    }
    btTransfer = new QPushButton(QStringLiteral("Atualiza senhas"), this);
    btTransfer->setObjectName(QStringLiteral("btTransfer"));
    setComponentTag(btTransfer, 55697);
    btCopyDef = new QPushButton(QStringLiteral("Copia Default"), this);
    btCopyDef->setObjectName(QStringLiteral("btCopyDef"));
    setComponentTag(btCopyDef, 55698);
    btClose = new QPushButton(QStringLiteral("&Fecha"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    setComponentTag(btClose, 55699);
    auto *buttons = new QDialogButtonBox(this);
    // Buttons with the action role leave the dialog open; they act only through their own clicked
    // signals.
    buttons->addButton(btTransfer, QDialogButtonBox::ActionRole);
    buttons->addButton(btCopyDef, QDialogButtonBox::ActionRole);
    buttons->addButton(btClose, QDialogButtonBox::AcceptRole);
    // Enter in a field therefore closes the dialog and writes nothing to the panel.
    btClose->setDefault(true);
    connect(btTransfer, &QPushButton::clicked, this, &TfmPassw::btTransferClick);
    connect(btCopyDef, &QPushButton::clicked, this, &TfmPassw::btCopyDefClick);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    setTabOrder(edAdm, edMan);
    setTabOrder(edMan, edSup);
    setTabOrder(edSup, edOpe);

    // 1. Translation; 2. the project's defaults.
    TranslateForm(this);
    const TOPModel *model = m_base.Model();
    for (int i = 0; i < 4; ++i)
        def[i]->setText(QString::number(model->Password(i)));
    // 3. The panel's identity and its passwords.
    m_status = m_panel ? m_panel->Identify(m_env->Station, m_baseVersion) : PanelStatus::NotInitialised;
    if (m_status == 0) {
        m_panel->GetPasswords(m_block);
        // A result of kOtherProject is turned into kOnlyWithItsProject. kNoProgram leaves the
        // status 0, so a panel without a program can still have its passwords edited. Other values
        // become the status unchanged.
        const int program = m_panel->CheckLoadedProgram(m_env->Station, *m_base.Project());
        if (program == kOtherProject)
            m_status = kOnlyWithItsProject;
        else if (program != kNoProgram)
            m_status = program;
    }
    // After a failure the current column stays empty, even if the block was already read. Level 2
    // takes bytes 10 to 14, and the size 5 bounds a password of five digits that has no
    // terminator.
    if (m_status == 0)
        for (int i = 0; i < 4; ++i)
            cur[i]->setText(platform::Cp1252::decodeZ(m_block.constData() + 5 * i, 5));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QLineEdit *TfmPassw::current(int level) const
{
    QLineEdit *cur[] = {edAdm, edMan, edSup, edOpe};
    return cur[level];
}

// A dialog can be shown more than once; m_shown makes sure that the failure is reported the first
// time only.
void TfmPassw::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Closing is posted rather than done here because this runs inside the show event, which should
// finish before the dialog is rejected.
void TfmPassw::FormShow()
{
    if (m_status == 0)
        return;
    // A line that went away names the port and its cause.
    PanelFailure::Show(m_panel ? m_panel->Port() : nullptr, m_env->Station, m_status);
    platform::postMessage(this, MsgClose);
}

bool TfmPassw::event(QEvent *e)
{
    // The message number is carried as the event's type, so the kind of event is tested before the
    // number.
    if (platform::MessageEvent::isMessage(e) && int(e->type()) == MsgClose) {
        reject();
        return true;
    }
    return QDialog::event(e);
}

bool TfmPassw::eventFilter(QObject *watched, QEvent *e)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && e->type() == QEvent::KeyPress) {
        const QString key = static_cast<QKeyEvent *>(e)->text();
        // Returning true consumes the key; an accepted one goes on to the base class and then to
        // the field.
        if (!edAdmKeyPress(edit, key))
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

bool TfmPassw::edAdmKeyPress(QLineEdit *edit, const QString &key)
{
    // Keys without text, such as the arrows, and control characters, such as Backspace (8) and
    // Enter (13), are let through for the field to handle.
    if (key.isEmpty() || key.at(0).unicode() < 32)
        return true;
    const QChar c = key.at(0);
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
        ShowMessageId(kNotNumeric);
        return false;
    }
    bool ok = false;
    // The digit is tested as appended to the text: "3276" with 7 gives 32767 and passes, with 8 it
    // gives 32768 and is refused.
    const int value = (edit->text() + c).toInt(&ok);
    if (!ok || value < 0 || value > kMaxPassword) {
        ShowMessageId(kOutOfRange);
        return false;
    }
    return true;
}

// Only the fields change here; the panel keeps its passwords until btTransferClick(). A default of
// 0 appears as "0" and is later sent as an empty field.
void TfmPassw::btCopyDefClick()
{
    QLineEdit *def[] = {eddAdm, eddMan, eddSup, eddOpe};
    for (int i = 0; i < 4; ++i)
        current(i)->setText(def[i]->text());
}

void TfmPassw::btTransferClick()
{
    // Each replacement is exactly five bytes long, so the block keeps its 20 bytes and the later
    // offsets hold.
    for (int i = 0; i < 4; ++i)
        m_block.replace(5 * i, 5, fieldOf(current(i)->text()));
    // The block is already rebuilt at this point: after a refusal PasswordBlock() returns the
    // edited values although the panel was not written.
    if (ShowMessageId(kConfirm) != MrYes)
        return;
    const int status = m_panel ? m_panel->WritePasswords(m_env->Station, m_block) : PanelStatus::NotInitialised;
    // The kNeedsReset message follows only a successful write, and only for a base version below
    // 1200.
    if (status != 0)
        PanelFailure::Show(m_panel ? m_panel->Port() : nullptr, m_env->Station, status);
    else if (m_baseVersion < 1200)
        ShowMessageId(kNeedsReset);
}
