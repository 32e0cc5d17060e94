/*
 * Edits one PID record of a ladder program through a working copy. The constructor copies the
 * record into m_work and fills the fields from it. On OK, done() lets ReadControls() parse and
 * check the fields, and writes the program's record only if the result differs. A refused input
 * keeps the dialog open, and Cancel leaves the record as it was.
 */
#include "korvel/ladder/ui/TFmPidProp.h"

#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/FormTranslation.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace {

// The object name is more than a label: ReadControls() finds the field again by it through Edit().
QLineEdit *edit(QWidget *parent, QFormLayout *form, const char *name, const QString &label)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    form->addRow(label, e);
    return e;
}

// Writes out only when the whole trimmed text is a number, so an empty field or a stray letter
// returns false and leaves the target unchanged.
bool readInt(const QLineEdit *e, int32_t &out)
{
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    if (ok)
        out = v;
    return ok;
}

// Gives the record in its written form, so two records can be compared by their fields without
// padding bytes in the struct playing a part.
QByteArray pidBytes(const TPidRecord &r)
{
    QByteArray b;
    LadderImage::writePid(b, r);
    return b;
}

} // namespace

// m_record points at the program's own record, so the program must keep it in place while the
// dialog is open. With no program or no such record, the pointer is null and the fields show the
// values of a default m_work.
TFmPidProp::TFmPidProp(QWidget *owner, int identifier, TBaseLadderProg *program)
    : QDialog(owner), m_identifier(identifier), m_program(program)
{
    setObjectName(QStringLiteral("TFmPidProp"));
    setProperty("helpContext", 41105);
    setWindowTitle(LoadText(40453) + QString::number(identifier));
    m_record = program ? program->PidRecord(identifier) : nullptr;
    if (m_record)
        m_work = *m_record;

    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *params = new QGroupBox(LoadText(60932), this);
    auto *pf = new QFormLayout(params);
    QLineEdit *pv = edit(params, pf, "EdPV", QStringLiteral("PV (M):"));
    QLineEdit *sp = edit(params, pf, "EdSP", QStringLiteral("SP (M):"));
    QLineEdit *ov = edit(params, pf, "EdOV", QStringLiteral("OV (M):"));
    auto *gains = new QGroupBox(LoadText(60933), this);
    auto *gf = new QFormLayout(gains);
    QLineEdit *gp = edit(gains, gf, "EdGP", QStringLiteral("GP (D):"));
    QLineEdit *ti = edit(gains, gf, "EdTI", QStringLiteral("TI (D):"));
    QLineEdit *td = edit(gains, gf, "EdTD", QStringLiteral("TD (D):"));
    auto *limits = new QGroupBox(LoadText(60934), this);
    auto *lf = new QFormLayout(limits);
    QLineEdit *ovMin = edit(limits, lf, "EdOvMin", QStringLiteral("OV Min:"));
    QLineEdit *ovMax = edit(limits, lf, "EdOvMax", QStringLiteral("OV Max:"));
    QLineEdit *ovIni = edit(limits, lf, "EdOvIni", QStringLiteral("OV Ini:"));
    row->addWidget(params);
    row->addWidget(gains);
    row->addWidget(limits);
    layout->addLayout(row);
    auto *types = new QHBoxLayout;
    m_ctrl = new TRadioGroup(this);
    m_ctrl->setObjectName(QStringLiteral("RgCtrl"));
    m_ctrl->setTitle(LoadText(60935));
    m_ctrl->setItems({LoadText(60936), LoadText(60937)});
    m_out = new TRadioGroup(this);
    m_out->setObjectName(QStringLiteral("RgOut"));
    m_out->setTitle(LoadText(60938));
    m_out->setItems({LoadText(60937), LoadText(60939)});
    types->addWidget(m_ctrl);
    types->addWidget(m_out);
    layout->addLayout(types);
    m_bump = new QCheckBox(LoadText(60940), this);
    m_bump->setObjectName(QStringLiteral("CbBump"));
    layout->addWidget(m_bump);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    if (const int status = TranslateComponentTree(this))
        ShowMessageId(status);

    pv->setText(QString::number(m_work.PV));
    sp->setText(QString::number(m_work.SP));
    ov->setText(QString::number(m_work.OV));
    gp->setText(QString::number(m_work.GP));
    ti->setText(QString::number(m_work.TI));
    td->setText(QString::number(m_work.TD));
    // The second item stands for a set ControlDirect bit; ReadControls() makes the same link in
    // the other direction.
    m_ctrl->setItemIndex(m_work.ControlWord & TPidRecord::ControlDirect ? 1 : 0);
    // A stored type outside 0 and 1 is shown as the nearer item, so 5 selects the second one.
    m_out->setItemIndex(std::clamp(int(m_work.OutputType), 0, 1));
    m_bump->setChecked(m_work.ControlWord & TPidRecord::ControlBumpless);
    const QLocale locale;
    ovMin->setText(locale.toString(double(m_work.OvMin), 'g', 7));
    ovMax->setText(locale.toString(double(m_work.OvMax), 'g', 7));
    ovIni->setText(locale.toString(double(m_work.OvInit), 'g', 7));
    // Rejecting here would come before the dialog is run and have no lasting effect. The zero
    // timer delays it until the event loop runs, and the dialog then closes by itself.
    if (!m_record)
        QTimer::singleShot(0, this, &QDialog::reject);
}

// An unknown name gives null, which readInt() would dereference, so the names used in
// ReadControls() must match those set in the constructor.
QLineEdit *TFmPidProp::Edit(const char *name) const
{
    return findChild<QLineEdit *>(QLatin1String(name));
}

// Parses into a local copy, so a field that is not a number leaves m_work untouched. Once all
// fields parse, m_work takes the values before the range check; if that check refuses them they
// stay in m_work, but the program's record is not affected.
int TFmPidProp::ReadControls()
{
    TPidRecord r = m_work;
    // The chain stops at the first field that fails; the later ones are then not read, which does
    // no harm because r is thrown away.
    bool ok = readInt(Edit("EdSP"), r.SP) && readInt(Edit("EdPV"), r.PV) && readInt(Edit("EdOV"), r.OV)
              && readInt(Edit("EdGP"), r.GP) && readInt(Edit("EdTI"), r.TI) && readInt(Edit("EdTD"), r.TD);
    r.ControlWord = (m_ctrl->itemIndex() == 1 ? TPidRecord::ControlDirect : 0)
                    | (m_bump->isChecked() ? TPidRecord::ControlBumpless : 0);
    // A group with nothing selected reports -1, which is stored as 0.
    r.OutputType = std::max(m_out->itemIndex(), 0);
    int32_t lo = 0, hi = 0, ini = 0;
    ok = ok && readInt(Edit("EdOvMin"), lo) && readInt(Edit("EdOvMax"), hi) && readInt(Edit("EdOvIni"), ini);
    if (!ok)
        return LadderStatus::InvalidPidParameters;
    r.OvMin = float(lo);
    r.OvMax = float(hi);
    r.OvInit = float(ini);
    m_work = r;
    return TBaseLadderProg::CheckPidParameters(&m_work);
}

void TFmPidProp::done(int result)
{
    // Cancel skips the reading altogether, so unfinished input cannot stop the dialog from
    // closing.
    if (result == QDialog::Accepted && m_record) {
        if (const int status = ReadControls()) {
            ShowMessageId(status);
            // Returning without QDialog::done() keeps the dialog open with the user's texts in
            // place.
            return;
        }
        // Pressing OK without a change leaves the program's record unwritten.
        if (pidBytes(m_work) != pidBytes(*m_record))
            *m_record = m_work;
    }
    QDialog::done(result);
}
