/*
 * Edits the project's terminal model and its options on a working copy, m_copy. ShowModel puts the
 * copy into the widgets and CollectOptions reads them back. StoreOptions, shared by Apply and OK,
 * then assigns the whole copy to the project if m_modified is set. Until then nothing reaches the
 * project, so Cancel drops whatever was not applied.
 */
#include "korvel/terminal/ui/TFmMmi.h"

#include "korvel/app/TGlobEnv.h"
#include "korvel/project/MmiModelSpecs.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/terminal/ui/TFmIHM1.h"
#include "platform/FilePaths.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/ModelPicture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Numbers of message texts. ErrUnknownModel and ErrRotation are also the non-zero results of
// ShowModel and CollectOptions, which their callers pass on to ShowMessageId.
constexpr int ErrUnknownModel = 30908;
constexpr int ErrIncompatible = 30912;
constexpr int ErrRotation = 30914;
constexpr int AskModelChange = 40490;
constexpr int OutOfProduction = 40236;
constexpr int InDevelopment = 40237;

// The captions contain accented letters, so the literals are read as UTF-8 before a language is
// selected.
QString lang(const char *text) { return SelectLanguageText(QString::fromUtf8(text)); }

// The model's picture: the file the model table names in the images folder of `env`,
// else a drawing of a terminal of the model's display and keys.
QPixmap modelPicture(const TGlobEnv *env, const MmiModelSpec &spec, int modelId, const QSize &size)
{
    // A null env, a file that is not found and one that does not load all fall through to the
    // drawing below.
    if (env) {
        const QString name = modelId == 0 ? env->ControllerImage : spec.MMIPicFileName;
        const QString file = platform::FilePaths::findNoCase(env->ProgramFolder() + env->ImagesDir, name);
        QPixmap pix;
        // The picture is stretched to the given size without keeping its proportions: a 400 by 400
        // image becomes 200 by 150 in ImMmi.
        if (!file.isEmpty() && pix.load(file))
            return pix.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Model 0 has no display or keys to draw, so it gets the product picture instead.
    if (modelId == 0)
        return ModelPicture::Product(QStringLiteral("KORVEL"), size);
    ModelPicture::ModelFacts facts;
    facts.name = spec.MMIName;
    facts.displayColumns = spec.DspCols;
    facts.displayRows = spec.DspLines;
    facts.keys = spec.TotalKeys;
    return ModelPicture::Controller(facts, size);
}

} // namespace

TFmMmi::TFmMmi(QWidget *owner, TAppProgram *program, const TGlobEnv *env)
    : QDialog(owner), m_program(program), m_env(env), m_copy(std::make_unique<MmiConfigStruct>(program->Mmi()))
{
    setObjectName(QStringLiteral("FmMmi"));
    setWindowTitle(lang("Configuração da IHM||HMI Setup"));
    setProperty("helpContext", 41560);
    MmiApiProfile profile;
    profile.line1 = program->Env()->MmiLine1Message;
    // m_api changes the working copy and has no receiver to notify, so a model picked here stays
    // inside the dialog until StoreOptions runs. It is given a raw pointer to the copy, so m_copy
    // must stay the same object while m_api is in use.
    m_api = std::make_unique<TMmiApi>(m_copy.get(), nullptr, profile);

    auto *gbModel = new QGroupBox(lang(" Interface Homem Máquina || Human Machine Interface "), this);
    CbMmi = new QComboBox(gbModel);
    CbMmi->setObjectName(QStringLiteral("CbMmi"));
    (new QVBoxLayout(gbModel))->addWidget(CbMmi);

    auto *gbRef = new QGroupBox(lang(" Intervalo de Atualização || Refresh Interval "), this);
    LbRef = new QLabel(lang("Intervalo:||Interval:"), gbRef);
    CbRef = new QComboBox(gbRef);
    CbRef->setObjectName(QStringLiteral("CbRef"));
    // The row in this list is the value kept in refreshIndex: text 30918 is row 2. The order of
    // the texts must not change without converting stored blocks.
    for (int id = 30916; id <= 30920; ++id)
        CbRef->addItem(LoadText(id));
    auto *refLayout = new QHBoxLayout(gbRef);
    refLayout->addWidget(LbRef);
    refLayout->addWidget(CbRef, 1);

    auto *gbSpec = new QGroupBox(lang(" Especificação da IHM || HMI Specification "), this);
    auto *specLayout = new QFormLayout(gbSpec);
    // The captions, the Characteristics labels and the values array in ShowModel share one order
    // and must be changed together.
    const char *captions[] = {"Linhas:||Lines:", "Colunas:||Columns:", "Nro de Teclas:||Keys:",
                              "Led´s Programáveis:||Programmable LEDs:", "Teclas de Função:||Function keys:",
                              "Número de Telas:||Screens:", "Campos por Tela:||Fields per screen:"};
    for (size_t i = 0; i < Characteristics.size(); ++i) {
        Characteristics[i] = new QLabel(gbSpec);
        Characteristics[i]->setObjectName(QStringLiteral("StSpec%1").arg(i));
        Characteristics[i]->setMinimumWidth(40);
        specLayout->addRow(lang(captions[i]), Characteristics[i]);
    }
    ImMmi = new QLabel(this);
    ImMmi->setObjectName(QStringLiteral("ImMmi"));
    ImMmi->setFixedSize(200, 150);
    ImMmi->setFrameShape(QFrame::StyledPanel);

    GbMode = new QGroupBox(lang(" Modo de Apresentação || Presentation Mode "), this);
    rbPrior = new QRadioButton(lang("Prioridade||Priority"), GbMode);
    rbPrior->setObjectName(QStringLiteral("rbPrior"));
    rbRound = new QRadioButton(lang("Rotativo||Rotating"), GbMode);
    rbRound->setObjectName(QStringLiteral("rbRound"));
    LbTRot = new QLabel(lang(" Tempo de Tela || Screen Time "), GbMode);
    EdTRot = new QLineEdit(GbMode);
    EdTRot->setObjectName(QStringLiteral("EdTRot"));
    EdTRot->setMaximumWidth(50);
    LbSeg = new QLabel(lang("Segundos||Seconds"), GbMode);
    auto *modeLayout = new QGridLayout(GbMode);
    modeLayout->addWidget(rbPrior, 0, 0);
    modeLayout->addWidget(rbRound, 1, 0);
    modeLayout->addWidget(LbTRot, 0, 1, 1, 2);
    modeLayout->addWidget(EdTRot, 1, 1);
    modeLayout->addWidget(LbSeg, 1, 2);

    GbConfig = new QGroupBox(lang(" Configuração || Setup "), this);
    cbDisMenu = new QCheckBox(lang("Dasabilita acesso ao menu da IHM||Disable access to the HMI menu"), GbConfig);
    cbDisMenu->setObjectName(QStringLiteral("cbDisMenu"));
    (new QVBoxLayout(GbConfig))->addWidget(cbDisMenu);

    BtOption = new QPushButton(lang("&Opções||&Options"), this);
    BtOption->setObjectName(QStringLiteral("BtOption"));
    BtAply = new QPushButton(lang("&Aplica||&Apply"), this);
    BtAply->setObjectName(QStringLiteral("BtAply"));
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->addButton(BtOption, QDialogButtonBox::ActionRole);
    Buttons->addButton(BtAply, QDialogButtonBox::ApplyRole);

    auto *grid = new QGridLayout(this);
    grid->addWidget(gbModel, 0, 0);
    grid->addWidget(gbRef, 1, 0);
    grid->addWidget(gbSpec, 2, 0, 2, 1);
    grid->addWidget(ImMmi, 0, 1, 2, 1, Qt::AlignCenter);
    grid->addWidget(GbMode, 2, 1);
    grid->addWidget(GbConfig, 3, 1);
    grid->addWidget(Buttons, 4, 0, 1, 2);

    connect(Buttons, &QDialogButtonBox::accepted, this, &TFmMmi::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &TFmMmi::reject);
    // A button with the apply role does not make the button box emit accepted, so Apply needs its
    // own connection.
    connect(BtAply, &QPushButton::clicked, this, &TFmMmi::BtAplyClick);
    connect(BtOption, &QPushButton::clicked, this, &TFmMmi::BtOptionClick);
    connect(CbMmi, qOverload<int>(&QComboBox::activated), this, &TFmMmi::CbMmiClick);
    // The two radio buttons exclude each other, so watching rbPrior covers both. Qt updates the
    // other button before it emits toggled, so rbRound already has its new state here.
    connect(rbPrior, &QRadioButton::toggled, this, [this] {
        EdTRot->setEnabled(rbRound->isChecked() && rbRound->isEnabled());
        updateRotationLabels();
    });

    TranslateForm(this);
    formCreate();
}

TFmMmi::~TFmMmi() = default;

// Fills the model list and shows the model of the copy. It runs last in the constructor because
// ShowModel touches nearly every widget.
void TFmMmi::formCreate()
{
    m_rowIds.fill(-1);
    const MmiModelTable &table = MmiModelSpecs();
    int row = 0;
    for (int id = 0; id <= 8; ++id) {
        const MmiModelSpec &spec = FindMmiModelSpec(id);
        // The lookup answers with a spec even for an id it does not have, so the ids are compared
        // and gaps skipped. Rows and ids can therefore differ: if only model 6 were missing, model
        // 7 would be in row 6.
        if (spec.MMIId != id)
            continue;
        CbMmi->addItem(spec.MMIName);
        m_rowIds[size_t(row++)] = id;
    }
    Q_UNUSED(table);
    const int rc = ShowModel(m_copy->modelId);
    // ShowModel marks the dialog as modified when it succeeds, so the mark is cleared here;
    // otherwise opening the dialog and pressing OK would count as a change.
    m_modified = false;
    if (rc)
        ShowMessageId(rc);
}

// Shows the row of a model, or row 0 when no row has it. setCurrentIndex does not emit activated,
// so CbMmiClick is not called again.
void TFmMmi::selectModelRow(int modelId)
{
    for (int r = 0; r < CbMmi->count(); ++r)
        if (RowModel(r) == modelId) {
            CbMmi->setCurrentIndex(r);
            return;
        }
    CbMmi->setCurrentIndex(0);
}

void TFmMmi::updateRotationLabels()
{
    LbTRot->setEnabled(EdTRot->isEnabled());
    LbSeg->setEnabled(EdTRot->isEnabled());
}

void TFmMmi::updateOptionButton()
{
    // This tests the model stored in the project, not the one in the copy. With model 0 in the
    // project and model 3 just picked, the button stays off until Apply has stored the 3.
    const int stored = m_program->Mmi().modelId;
    BtOption->setEnabled(stored >= 1 && stored <= 5 && (m_copy->modelType == 1 || m_copy->modelType == 2));
}

// Loads the widgets from the copy and the model's spec, and returns 0 or ErrUnknownModel. The
// options come from m_copy, so a new model must be set in the copy before this is called.
int TFmMmi::ShowModel(int modelId)
{
    int rc = 0;
    const MmiModelSpec &spec = FindMmiModelSpec(modelId);
    // The lookup may return the spec of another model; only a matching id proves that the model is
    // in the table. For an unknown model the characteristics stay blank and the list goes to row
    // 0.
    const bool known = spec.MMIId == modelId;
    auto clearOptions = [this] {
        CbRef->setCurrentIndex(-1);
        CbRef->setEnabled(false);
        LbRef->setEnabled(false);
        GbMode->setEnabled(false);
        // Qt does not let the checked button of an auto-exclusive set be unchecked. Taking rbPrior
        // out of the set for a moment allows it, and leaves rbRound alone so that it can be
        // cleared too.
        rbPrior->setAutoExclusive(false);
        rbPrior->setChecked(false);
        rbRound->setChecked(false);
        rbPrior->setAutoExclusive(true);
        EdTRot->clear();
        EdTRot->setEnabled(false);
        cbDisMenu->setChecked(false);
        cbDisMenu->setEnabled(false);
        GbConfig->setEnabled(false);
        BtOption->setEnabled(false);
    };
    if (modelId == 0) {
        for (QLabel *l : Characteristics)
            l->clear();
        clearOptions();
    } else {
        const int values[] = {spec.DspLines, spec.DspCols, spec.TotalKeys, spec.TotalPLeds, spec.TotalFKeys, spec.Screen, spec.Tags};
        for (size_t i = 0; i < Characteristics.size(); ++i)
            Characteristics[i]->setText(known ? QString::number(values[i]) : QString());
        if (m_copy->modelType == 1 || m_copy->modelType == 2) {
            // An index outside the list is brought to its nearest end: with five intervals, a
            // stored 9 shows row 4.
            CbRef->setCurrentIndex(std::clamp<int>(m_copy->refreshIndex, 0, CbRef->count() - 1));
            CbRef->setEnabled(true);
            LbRef->setEnabled(true);
            // The mode can be chosen only when the model has both attribute bits, as with 0x03.
            // With one bit the stored mode is still shown, but the group is disabled.
            const bool both = (spec.Atributes & 0x01) && (spec.Atributes & 0x02);
            GbMode->setEnabled(both);
            rbPrior->setChecked(m_copy->presentationMode == 0);
            rbRound->setChecked(m_copy->presentationMode == 1);
            EdTRot->setText(QString::number(m_copy->rotationSeconds));
            // Set after the radio buttons, because their toggled handler also enables or disables
            // this field and the last call decides.
            EdTRot->setEnabled(m_copy->presentationMode != 0 && both);
            cbDisMenu->setChecked(m_copy->flags & 1);
            cbDisMenu->setEnabled(true);
            GbConfig->setEnabled(true);
            updateOptionButton();
        } else {
            clearOptions();
        }
    }
    if (!known && modelId != 0)
        rc = ErrUnknownModel;
    selectModelRow(known ? modelId : -1);
    // A picture that cannot be read is drawn instead, so the model never fails on it.
    ImMmi->setPixmap(modelPicture(m_env, spec, modelId, ImMmi->size()));
    ImMmi->setToolTip(spec.MMIName);
    updateRotationLabels();
    // Every successful call marks the dialog as modified; formCreate is the one caller that takes
    // the mark back.
    if (rc == 0)
        m_modified = true;
    return rc;
}

// The list already shows the new row when this runs, so each refusal has to put back the row of
// the copy's model. The copy is changed only after all the checks have passed.
void TFmMmi::CbMmiClick(int row)
{
    const int id = RowModel(row);
    const MmiModelSpec &spec = FindMmiModelSpec(id);
    auto revert = [this] { selectModelRow(m_copy->modelId); };
    if (spec.MMIProdStatus == 2) {
        ShowMessageId(OutOfProduction);
        return revert();
    }
    if (spec.MMIProdStatus == 3) {
        ShowMessageId(InDevelopment);
        return revert();
    }
    if (!TAppProgram::IsMmiTypeSupported(m_program->GetControllerConfig()->modelCode, id)) {
        ShowMessageId(ErrIncompatible);
        return revert();
    }
    // ShowModel reloads the widgets from the copy, so option edits not yet collected are replaced
    // by the copy's values.
    if (id == m_copy->modelId) {
        // The model that is set already: the working copy stays as it is.
        ShowModel(id);
        return;
    }
    // The question is asked only when one terminal replaces another: going from 3 to 5 asks, while
    // going from 0 to 3 or from 3 to 0 does not.
    if (id != 0 && m_copy->modelId != 0 && ShowMessageId(AskModelChange) != MrYes)
        return revert();
    // The copy must change first, since ShowModel reads the model type and the options from it.
    m_api->SetModel(id);
    const int rc = ShowModel(id);
    if (rc)
        ShowMessageId(rc);
}

// Moves the widget values into the copy, sets m_modified for each real difference and returns 0 or
// ErrRotation. The screen time is checked before any option is written, so a refusal leaves the
// copy's options unchanged.
int TFmMmi::CollectOptions()
{
    if (m_copy->modified)
        m_modified = true;
    // For other model types ShowModel has cleared the option widgets, and reading them would store
    // those empty values.
    if (m_copy->modelType != 1 && m_copy->modelType != 2)
        return 0;
    if (rbRound->isChecked()) {
        bool ok = false;
        const int seconds = EdTRot->text().trimmed().toInt(&ok);
        // Whole seconds from 1 to 10 are taken: " 7 " passes because it is trimmed, while "0",
        // "11", "2.5" and an empty field are refused. In priority mode the field is not read and
        // the stored time stays.
        if (!ok || seconds < 1 || seconds > 10)
            return ErrRotation;
        if (seconds != m_copy->rotationSeconds) {
            m_copy->rotationSeconds = seconds;
            m_modified = true;
        }
    }
    auto take = [this](int32_t &field, int value) {
        if (field != value) {
            field = value;
            m_modified = true;
        }
    };
    take(m_copy->presentationMode, rbPrior->isChecked() ? 0 : 1);
    // currentIndex is -1 when no row is selected; that is stored as interval 0.
    take(m_copy->refreshIndex, std::max(0, CbRef->currentIndex()));
    // Only bit 0 belongs to the check box and the other flags are kept: 6 becomes 7 when it is
    // ticked.
    const uint32_t flags = (m_copy->flags & ~1u) | (cbDisMenu->isChecked() ? 1u : 0u);
    if (flags != m_copy->flags) {
        m_copy->flags = flags;
        m_modified = true;
    }
    return 0;
}

// Collects the options and gives them to the project when they changed; false, with
// the refusal shown, when an option does not fit.
bool TFmMmi::StoreOptions()
{
    const int rc = CollectOptions();
    if (rc) {
        ShowMessageId(rc);
        return false;
    }
    if (m_modified) {
        // The block is assigned before SetModified runs, so a receiver told of the change finds
        // the new values in the project. This second TMmiApi is needed because m_api works on the
        // copy and has no receiver.
        m_program->Mmi() = *m_copy;
        TMmiApi(&m_program->Mmi(), m_program->NotifyReceiver()).SetModified(true);
        m_modified = false;
    }
    return true;
}

void TFmMmi::BtAplyClick()
{
    // Storing may have changed the project's model, on which the Options button depends.
    if (StoreOptions())
        updateOptionButton();
}

void TFmMmi::BtOptionClick()
{
    // The options dialog writes to the working copy, so its OK reaches the project only through
    // Apply or OK here.
    TFmIHM1 options(this, m_copy.get());
    if (options.exec() == QDialog::Accepted)
        m_modified = true;
}

void TFmMmi::accept()
{
    // When an option is refused the dialog stays open, so the value can be corrected.
    if (StoreOptions())
        QDialog::accept();
}
