/*
 * Shows the descriptive data of a project for editing, either blank for a new project or filled
 * from an existing descriptor. The constructor builds the fields, translates their texts and then
 * fills them according to newMode. Nothing reaches the caller until OK: BtOkClick validates the
 * fields, stores them in the descriptor and, for a new project, hands back the chosen template
 * path through the string it was given. The descriptor and that string are used through plain
 * pointers, so they must outlive the dialog.
 */
#include "korvel/app/ui/TFmNewPData.h"

#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/app/ProjectDataRules.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/THtmlHelp.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The limit is set before SayLengthLimit, which receives only the edit and no number.
QLineEdit *makeEdit(QWidget *parent, const char *name, int limit)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(limit);
    SayLengthLimit(e);
    return e;
}

} // namespace

// With newMode false and no descriptor the fields simply stay empty.
TFmNewPData::TFmNewPData(QWidget *owner, AppConfigStruct *descriptor, QString *templateText, bool newMode,
                         THtmlHelp *help, const AppPreferences *preferences)
    : QDialog(owner)
    , m_descriptor(descriptor)
    , m_templateText(templateText)
    , m_help(help)
    , m_preferences(preferences)
{
    using namespace ProjectDataRules;
    setObjectName(QStringLiteral("TFmNewPData"));
    setWindowTitle(LoadText(57005));
    setProperty("helpContext", HelpContext);

    EdName = makeEdit(this, "EdName", NameLength);
    // The name is kept in upper case, as the controller shows it.
    connect(EdName, &QLineEdit::textEdited, this, [this](const QString &text) {
        // setText moves the cursor to the end, so its place is kept and restored: an "a" typed
        // after the P of "PLC" gives "PALC" with the cursor still at 2. textEdited reports user
        // edits only, so this setText does not call the handler again.
        const int at = EdName->cursorPosition();
        EdName->setText(text.toUpper());
        EdName->setCursorPosition(at);
    });
    EdDesc = makeEdit(this, "EdDesc", DescriptionLength);
    EdResp = makeEdit(this, "EdResp", ResponsibleLength);
    EdEmp = makeEdit(this, "EdEmp", CompanyLength);
    EdVer = makeEdit(this, "EdVer", VersionLength);
    EdRev = makeEdit(this, "EdRev", RevisionLength);
    EdVer->setMaximumWidth(80);
    EdRev->setMaximumWidth(80);
    LbModel = new QLabel(this);
    LbModel->setObjectName(QStringLiteral("LbModel"));
    CbModel = new QComboBox(this);
    CbModel->setObjectName(QStringLiteral("CbModel"));
    LbModel->setBuddy(CbModel);

    auto *form = new QFormLayout;
    // One table serves two passes: it creates the labels here and finds them again by object name
    // after translation. The model label is kept apart because it is also enabled and disabled.
    const struct {
        const char *label;
        int tag;
        QWidget *field;
    } rows[] = {{"LbName", 46600, EdName}, {"LbDesc", 46601, EdDesc}, {"LbResp", 46602, EdResp},
                {"LbEmp", 46603, EdEmp},   {"LbVer", 46604, EdVer},   {"LbRev", 46605, EdRev}};
    for (const auto &row : rows) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(row.label));
        setComponentTag(label, row.tag);
        label->setBuddy(row.field);
        form->addRow(label, row.field);
    }
    setComponentTag(LbModel, 46606);
    form->addRow(LbModel, CbModel);

    auto *buttons = new QDialogButtonBox(this);
    // The buttons are added without text; their tags, set below, must be in place before the
    // component tree is translated.
    BtOk = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setDefault(true);
    BtCancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    BtHelp = buttons->addButton(QString(), QDialogButtonBox::HelpRole);
    BtHelp->setObjectName(QStringLiteral("BtHelp"));
    setComponentTag(BtOk, 45598);
    setComponentTag(BtCancel, 45599);
    setComponentTag(BtHelp, 45596);
    connect(BtOk, &QPushButton::clicked, this, [this] { BtOkClick(); });
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtHelp, &QPushButton::clicked, this, &TFmNewPData::BtHelpClick);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, &TFmNewPData::BtHelpClick);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    const int translated = TranslateComponentTree(this);
    if (translated != 0)
        ShowMessageId(translated);
    // The colon is added to the translated text, so this must follow the translation.
    for (const auto &row : rows)
        if (auto *label = findChild<QLabel *>(QString::fromLatin1(row.label)))
            label->setText(label->text() + QLatin1Char(':'));
    LbModel->setText(LbModel->text() + QLatin1Char(':'));

    // The enabled state of CbModel also tells BtOkClick later that a template may be chosen.
    LbModel->setEnabled(newMode);
    CbModel->setEnabled(newMode);
    if (newMode) {
        // Entry 0 is a fixed text and stands for no template file, so each file sits one place
        // higher in the box than in m_templates.
        CbModel->addItem(LoadText(40262));
        m_templates = ProjectDataRules::TemplateFiles(m_templateText ? *m_templateText : QString());
        // Only the last suffix is dropped from the name shown: "Pump.v2.abc" is listed as
        // "Pump.v2".
        for (const QString &path : m_templates)
            CbModel->addItem(QFileInfo(path).completeBaseName());
        CbModel->setCurrentIndex(0);
        if (m_preferences) {
            // Defaults are cut to the same limits the edits have.
            EdResp->setText(m_preferences->DefaultResponsible.left(ResponsibleLength));
            EdEmp->setText(m_preferences->DefaultCompany.left(CompanyLength));
        }
        EdVer->setText(QStringLiteral("1"));
        EdRev->setText(QStringLiteral("0"));
    } else if (m_descriptor) {
        const ProjectDataInput in = FromDescriptor(*m_descriptor);
        EdName->setText(in.name);
        EdDesc->setText(in.description);
        EdResp->setText(in.responsible);
        EdEmp->setText(in.company);
        EdVer->setText(in.version);
        EdRev->setText(in.revision);
    }
    // The height is taken once all texts are set, since they affect the size hint.
    resize(480, sizeHint().height());
}

int TFmNewPData::BtOkClick()
{
    // The values are matched by position and are all strings, so a changed order would compile and
    // mix up the fields.
    const ProjectDataInput in{EdName->text(), EdDesc->text(), EdResp->text(),
                              EdEmp->text(),  EdVer->text(),  EdRev->text()};
    const int status = ProjectDataRules::Validate(in);
    // The status is also the message id; the dialog stays open with the descriptor and the
    // template string untouched.
    if (status != 0) {
        ShowMessageId(status);
        return status;
    }
    if (m_descriptor)
        ProjectDataRules::Store(in, *m_descriptor);
    const int index = CbModel->currentIndex();
    // Entry 2 of the box gives m_templates[1]. With entry 0, or when editing an existing project,
    // the caller's string keeps the text it came in with, so it cannot be taken as a chosen path
    // by itself.
    if (m_templateText && !m_templateText->isEmpty() && CbModel->isEnabled() && index > 0
        && index <= m_templates.size())
        *m_templateText = m_templates[index - 1];
    accept();
    return 0;
}

// Reached from the button and from the help shortcut; without a help object it does nothing.
void TFmNewPData::BtHelpClick()
{
    if (m_help)
        m_help->ShowContext(0, HelpContext);
}
