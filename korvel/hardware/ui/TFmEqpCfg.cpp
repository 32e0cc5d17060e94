/*
 * Edits the controller, its racks and their modules in the configuration held by m_editor, which
 * the tree and m_access also work on. Selecting a tree node runs TreeChange, which fills the pages
 * down to the level of that node. The change handlers of the combo boxes ask and check first, then
 * edit through m_editor and rebuild the tree. Module addresses are assigned again after module
 * edits and rack removal. OK validates the configuration, applies it to the project's descriptor
 * and MMI data and posts a message.
 */
#include "korvel/hardware/ui/TFmEqpCfg.h"

#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/hardware/ui/ModuleWindows.h"
#include "korvel/hardware/ui/TEqpTreeView.h"
#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/ModelPicture.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Posted together to the main window by FormCloseQuery once the project has been updated.
constexpr int MsgProjectChanged = 51262;
constexpr qint64 PartDescriptor = 8;
constexpr int KindProcessor = 5001, KindProcessorIo = 5002, KindNetworkInterface = 5016;

QLabel *valueLabel(const char *name)
{
    auto *l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setWordWrap(true);
    return l;
}

// The minimum size equals the 200 x 130 box that the pictures are scaled to or drawn in, so a
// change here belongs in picture and ShowController too.
QLabel *pictureLabel(const char *name)
{
    auto *l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumSize(200, 130);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::StyledPanel);
    return l;
}

QWidget *page(const char *name)
{
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Asked both for the button on the module page and for the popup menu, so the two offer the
// properties under the same condition.
bool modelWithoutProperties(int32_t model)
{
    return model == 700 || model == 720;
}

} // namespace

// m_access keeps working on the configuration inside m_editor, so m_editor has to be constructed
// first. The controller list is filled after buildForm has made the combo box, and the first
// setPages call adds the tabs.
TFmEqpCfg::TFmEqpCfg(QWidget *mainWindow, TAppProgram *program, TPlcDb *db, const QString &pictureFolder)
    : QDialog(mainWindow)
    , m_main(mainWindow)
    , m_program(program)
    , m_db(db)
    , m_pictureFolder(pictureFolder)
    , m_editor(program->Descriptor().ctrl, *db)
    , m_access(std::make_unique<TCtrlAccess>(&m_editor.Config(), &program->Mmi(), db))
{
    setObjectName(QStringLiteral("FmEqpCfg"));
    setWindowTitle(LoadText(60520));
    setProperty("helpContext", HelpContext);
    buildForm();
    if (const int status = TranslateComponentTree(this))
        ShowMessageId(status);
    fillControllers();
    setPages(0);
}

// Defined here, where TCtrlAccess is a complete type, as the unique_ptr needs in order to delete
// it.
TFmEqpCfg::~TFmEqpCfg() = default;

// PcProp is left without tabs here; setPages adds them. buildActions comes last because it
// connects the tree, the button and the combo boxes made before it.
void TFmEqpCfg::buildForm()
{
    TreeView1 = new TEqpTreeView(this, &m_editor.Config(), m_db);
    TreeView1->setMinimumWidth(260);
    connect(TreeView1, &TEqpTreeView::NodeChanged, this, &TFmEqpCfg::TreeChange);

    PcProp = new QTabWidget;
    PcProp->setObjectName(QStringLiteral("PcProp"));
    buildControllerPage();
    buildRackPage();
    buildModulePage();
    buildChannelPage();

    auto *buttons = new QDialogButtonBox;
    BitBtn3 = buttons->addButton(QDialogButtonBox::Ok);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn4 = buttons->addButton(QDialogButtonBox::Cancel);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *splitter = new QSplitter;
    splitter->addWidget(TreeView1);
    splitter->addWidget(PcProp);
    splitter->setStretchFactor(1, 1);
    auto *main = new QVBoxLayout(this);
    main->addWidget(splitter, 1);
    main->addWidget(buttons);
    resize(780, 480);
    buildActions();
}

void TFmEqpCfg::buildControllerPage()
{
    TsCtrl = page("TsCtrl");
    CbCtrl = new QComboBox;
    CbCtrl->setObjectName(QStringLiteral("CbCtrl"));
    // Keeps a long description in the list from widening the whole dialog.
    CbCtrl->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CbCtrl->setMinimumContentsLength(30);
    StCtDesc = valueLabel("StCtDesc");
    StCtPower = valueLabel("StCtPower");
    StCCode = valueLabel("StCCode");
    StMaxIO = valueLabel("StMaxIO");
    StCtMaxRacks = valueLabel("StCtMaxRacks");
    StUsedRacks = valueLabel("StUsedRacks");
    StMaxSlots = valueLabel("StMaxSlots");
    ImCtrl = pictureLabel("ImCtrl");
    {
        auto *form = new QFormLayout;
        form->addRow(LoadText(60521), CbCtrl);
        form->addRow(LoadText(60522), StCtDesc);
        form->addRow(LoadText(60523), StCCode);
        form->addRow(LoadText(60524), StCtPower);
        form->addRow(LoadText(60525), StMaxIO);
        form->addRow(LoadText(60526), StCtMaxRacks);
        form->addRow(LoadText(60527), StUsedRacks);
        form->addRow(LoadText(60528), StMaxSlots);
        auto *v = new QVBoxLayout(TsCtrl);
        v->addLayout(form);
        v->addWidget(ImCtrl, 1);
    }
}

void TFmEqpCfg::buildRackPage()
{
    TsRack = page("TsRack");
    LbRack = new QLabel(QStringLiteral("Rack:"));
    LbRack->setObjectName(QStringLiteral("LbRack"));
    CbRack = new QComboBox;
    CbRack->setObjectName(QStringLiteral("CbRack"));
    StDesc = valueLabel("StDesc");
    StDim = valueLabel("StDim");
    StRCode = valueLabel("StRCode");
    StMaxMod = valueLabel("StMaxMod");
    StUsedMod = valueLabel("StUsedMod");
    ImRack = pictureLabel("ImRack");
    {
        auto *form = new QFormLayout;
        form->addRow(LbRack, CbRack);
        form->addRow(LoadText(60522), StDesc);
        form->addRow(LoadText(60523), StRCode);
        form->addRow(LoadText(60529), StDim);
        form->addRow(LoadText(60530), StMaxMod);
        form->addRow(LoadText(60531), StUsedMod);
        auto *v = new QVBoxLayout(TsRack);
        v->addLayout(form);
        v->addWidget(ImRack, 1);
    }
}

void TFmEqpCfg::buildModulePage()
{
    TsMod = page("TsMod");
    GbMod = new QGroupBox;
    GbMod->setObjectName(QStringLiteral("GbMod"));
    CbMod = new QComboBox;
    CbMod->setObjectName(QStringLiteral("CbMod"));
    CbMod->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CbMod->setMinimumContentsLength(30);
    StCode = valueLabel("StCode");
    MeDesc = new QPlainTextEdit;
    MeDesc->setObjectName(QStringLiteral("MeDesc"));
    MeDesc->setReadOnly(true);
    MeDesc->setMaximumHeight(70);
    StChan = valueLabel("StChan");
    StRev = valueLabel("StRev");
    StStatus = valueLabel("StStatus");
    LbAdd = new QLabel(LoadText(60532));
    LbAdd->setObjectName(QStringLiteral("LbAdd"));
    StAdd = valueLabel("StAdd");
    btConfig = new QPushButton(LoadText(60533));
    btConfig->setObjectName(QStringLiteral("btConfig"));
    {
        auto *g = new QVBoxLayout(GbMod);
        g->addWidget(CbMod);
        auto *form = new QFormLayout;
        form->addRow(LoadText(60523), StCode);
        form->addRow(LoadText(60522), MeDesc);
        form->addRow(LoadText(60534), StChan);
        form->addRow(LoadText(60535), StRev);
        form->addRow(LoadText(60536), StStatus);
        form->addRow(LbAdd, StAdd);
        auto *v = new QVBoxLayout(TsMod);
        v->addWidget(GbMod);
        v->addLayout(form);
        auto *h = new QHBoxLayout;
        h->addStretch();
        h->addWidget(btConfig);
        v->addLayout(h);
        v->addStretch();
    }
}

void TFmEqpCfg::buildChannelPage()
{
    TsChan = page("TsChan");
    StType = valueLabel("StType");
    StName = valueLabel("StName");
    StChanDesc = valueLabel("StChanDesc");
    StChanAddr = valueLabel("StChanAddr");
    {
        auto *form = new QFormLayout(TsChan);
        form->addRow(LoadText(60537), StType);
        form->addRow(LoadText(60538), StName);
        // The operand the program uses for the channel: the only thing that tells apart
        // the channels of one kind on a module.
        form->addRow(LoadText(60532), StChanAddr);
        form->addRow(LoadText(60522), StChanDesc);
    }
}

// The actions of the tree's popup menu and the selection handlers.
void TFmEqpCfg::buildActions()
{
    // The action is passed as a reference to the member pointer, so the call both creates the
    // action and fills the member. The dialog is the parent, which lets the menu be emptied
    // without losing the actions.
    auto makeAction = [this](QAction *&a, const char *name, int caption, void (TFmEqpCfg::*slot)()) {
        a = new QAction(LoadText(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    makeAction(acInsCtrl, "acInsCtrl", 60539, &TFmEqpCfg::acInsCtrlExecute);
    makeAction(acDelCtrl, "acDelCtrl", 60540, &TFmEqpCfg::acDelCtrlExecute);
    makeAction(acInsRack, "acInsRack", 58700, &TFmEqpCfg::acInsRackExecute);
    makeAction(acDelRack, "acDelRack", 60541, &TFmEqpCfg::acDelRackExecute);
    makeAction(acInsMod, "acInsMod", 60542, &TFmEqpCfg::acInsModExecute);
    makeAction(acDelMod, "acDelMod", 60543, &TFmEqpCfg::acDelModExecute);
    makeAction(acProperties, "acProperties", 60544, &TFmEqpCfg::acPropertiesExecute);
    PmMenu = new QMenu(this);
    PmMenu->setObjectName(QStringLiteral("PmMenu"));
    // A right click beside the nodes leaves the selection alone, and the menu is then built for
    // the node already selected.
    connect(TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (QTreeWidgetItem *item = TreeView1->itemAt(at))
            TreeView1->setCurrentItem(item); // a right click selects
        // The menu is refilled just before it opens, since its entries depend on the node and on
        // the present configuration. With no entries nothing pops up.
        PmMenuPopup();
        if (!PmMenu->isEmpty())
            PmMenu->popup(TreeView1->viewport()->mapToGlobal(at));
    });
    connect(btConfig, &QPushButton::clicked, this, &TFmEqpCfg::acPropertiesExecute);

    // activated reports choices by the user; m_quiet additionally shuts the handler out while the
    // lists are being rebuilt.
    connect(CbCtrl, &QComboBox::activated, this, [this](int i) {
        if (!m_quiet)
            CbCtrlChange(i);
    });
    connect(CbRack, &QComboBox::activated, this, [this](int i) {
        if (!m_quiet)
            CbRackChange(i);
    });
    connect(CbMod, &QComboBox::activated, this, [this](int i) {
        if (!m_quiet)
            CbModChange(i);
    });
}

// Restores the earlier state of m_quiet rather than clearing it, so a call from inside a quiet
// section does not end that section early.
void TFmEqpCfg::setComboQuietly(QComboBox *combo, int index)
{
    const bool was = m_quiet;
    m_quiet = true;
    combo->setCurrentIndex(index);
    m_quiet = was;
}

// Takes the status of a call directly: 0 means success and shows nothing, anything else is used as
// the message number.
void TFmEqpCfg::report(int status)
{
    if (status != 0)
        ShowMessageId(status);
}

// m_ctrlModels receives one entry for each line added to CbCtrl, so an index in the list finds its
// model. Skipping a record in one but not the other would select the wrong controller.
void TFmEqpCfg::fillControllers()
{
    const CtrlConfigStruct &b = m_editor.Config();
    const auto &ctrls = m_db->Controllers();
    m_quiet = true;
    CbCtrl->clear();
    m_ctrlModels.clear();
    m_ctrlIndex = -1;
    // From the last record down to the second; the first is not offered.
    for (std::size_t i = ctrls.size(); i-- > 1;) {
        const TControllerSpec &c = ctrls[i];
        // If the project's controller is one of the records left out here, m_ctrlIndex stays -1
        // and the list shows no selection, although ShowController can still show its data.
        if (c.ProductionStatus == 3 || c.ExpansionRacks == -1)
            continue;
        CbCtrl->addItem(c.PartNumber + QStringLiteral(" - ") + c.Description);
        m_ctrlModels.push_back(c.Model);
        // Both the code and the model number must match for a line to count as the project's
        // controller.
        if (c.Code == b.modelCode && c.Model == b.modelNumber)
            m_ctrlIndex = CbCtrl->count() - 1;
    }
    CbCtrl->setCurrentIndex(m_ctrlIndex);
    m_quiet = false;
}

void TFmEqpCfg::FormShow()
{
    rebuild(0, -1, -1, -1);
}

// Mind the argument order: the channel comes before the slot. A call for slot 3 of rack 1 is
// rebuild(2, 1, -1, 3), where -1 stands for no channel.
void TFmEqpCfg::rebuild(int type, int rack, int channel, int slot)
{
    TreeView1->Rebuild(type, rack, channel, slot);
}

// Shows the pages from the controller down to lastPage and brings that one to the front: 2 shows
// controller, rack and module, and hides the channel page. The tabs are added once, on the first
// call, and afterwards only shown or hidden.
void TFmEqpCfg::setPages(int lastPage)
{
    QWidget *pages[] = {TsCtrl, TsRack, TsMod, TsChan};
    if (PcProp->count() == 0)
        for (int i = 0; i < 4; ++i)
            PcProp->addTab(pages[i], LoadText(60545 + i)); // controller, racks, modules, channels
    for (int i = 0; i < 4; ++i)
        PcProp->setTabVisible(i, i <= lastPage);
    PcProp->setCurrentIndex(lastPage);
}

// The node types rise from controller through rack and slot to channel and double as page indexes,
// which is why they can be compared and passed to setPages. A deeper node also fills the pages
// above it. Without a node just the controller page remains.
void TFmEqpCfg::TreeChange(const TEqpTreeMan *node)
{
    if (!node) {
        setPages(0);
        ShowController();
        return;
    }
    ShowController();
    if (node->NodeType >= TEqpTreeMan::RackNode)
        ShowRack(node->Rack);
    if (node->NodeType >= TEqpTreeMan::SlotNode)
        ShowModule(node->Rack, node->Slot);
    if (node->NodeType == TEqpTreeMan::ChannelNode)
        ShowChannel(node->Rack, node->Slot, node->Channel);
    setPages(node->NodeType);
}

// Code 700 looks for CT700.JPG in the picture folder. If there is no folder, no such file or the
// file cannot be loaded, the picture is drawn from the name, the code and the slot count.
QPixmap TFmEqpCfg::picture(int32_t code, const QString &name, int slotCount) const
{
    // A delivered picture at its documented name wins over the drawing.
    const QString file = QStringLiteral("CT%1.JPG").arg(code);
    const QString found = m_pictureFolder.isEmpty() ? QString() : platform::FilePaths::findNoCase(m_pictureFolder, file);
    QPixmap pix = found.isEmpty() ? QPixmap() : QPixmap(found);
    if (!pix.isNull())
        return pix.scaled(QSize(200, 130), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ModelPicture::ModelFacts facts;
    facts.name = name;
    facts.modelNumber = code;
    facts.slotCount = slotCount;
    return ModelPicture::Controller(facts, QSize(200, 130), devicePixelRatioF());
}

// A model code of 0 means that no controller is chosen. That case and a model the database does
// not know are shown alike, with substitute texts and the general product picture.
void TFmEqpCfg::ShowController()
{
    const CtrlConfigStruct &b = m_editor.Config();
    const TControllerSpec *c = b.modelCode != 0 ? m_db->FindControllerByModel(b.modelNumber) : nullptr;
    if (!c) {
        setComboQuietly(CbCtrl, -1);
        CbCtrl->setPlaceholderText(LoadText(40214));
        StCtDesc->setText(LoadText(40215));
        for (QLabel *l : {StCtPower, StCtMaxRacks, StMaxIO, StMaxSlots})
            l->setText(LoadText(40216));
        StUsedRacks->clear();
        StCCode->setText(LoadText(40217));
        const QString product = m_pictureFolder.isEmpty()
                                    ? QString()
                                    : platform::FilePaths::findNoCase(m_pictureFolder, QStringLiteral("KORVEL.JPG"));
        const QPixmap file = product.isEmpty() ? QPixmap() : QPixmap(product);
        ImCtrl->setPixmap(file.isNull() ? ModelPicture::Product(QStringLiteral("KORVEL"), QSize(200, 130),
                                                                devicePixelRatioF())
                                        : file.scaled(QSize(200, 130), Qt::KeepAspectRatio));
        ImCtrl->setToolTip(QString());
        return;
    }
    // The choice is set quietly from m_ctrlIndex, so the handlers must keep that member up to date
    // before this runs.
    setComboQuietly(CbCtrl, m_ctrlIndex);
    StCtDesc->setText(c->Description);
    StCtPower->setText(c->Power);
    StCCode->setText(c->PartNumber);
    StMaxIO->setText(c->MaxIo);
    // These limits and counts come from the edited configuration; the descriptive texts come from
    // the database.
    StCtMaxRacks->setText(QString::number(b.maxRacks));
    StUsedRacks->setText(QString::number(b.rackCount));
    StMaxSlots->setText(QString::number(b.maxSlots));
    ImCtrl->setPixmap(picture(b.modelCode, c->Name, c->MaxSlots));
    ImCtrl->setToolTip(c->Name);
}

void TFmEqpCfg::ShowRack(int rack)
{
    const CtrlConfigStruct &b = m_editor.Config();
    if (rack < 0 || rack >= b.usedRacks())
        return;
    const RackConfigStruct &rk = b.racks[size_t(rack)];
    // The list of racks belongs to the main rack's page, where a choice adds a further rack. On
    // the pages of the other racks it is hidden.
    const bool main = rack == 0;
    LbRack->setVisible(main);
    CbRack->setVisible(main);
    if (main) {
        m_quiet = true;
        CbRack->clear();
        m_rackCodes.clear();
        if (const TControllerSpec *c = m_db->FindControllerByModel(b.modelNumber)) {
            for (int32_t code : c->RackCodes) {
                // Empty places are skipped for the list and for m_rackCodes alike, which keeps
                // their indexes equal.
                if (code == 0)
                    continue;
                // A rack code without a database record is still listed, by its bare number.
                const TCtrlRackSpec *r = m_db->FindRack(code);
                CbRack->addItem(r ? r->PartNumber + QStringLiteral(" - ") + r->Name : QString::number(code));
                m_rackCodes.push_back(code);
            }
        } else {
            // This line is a notice and not a choice: m_rackCodes stays empty, so CbRackChange
            // turns it down.
            CbRack->addItem(LoadText(40219).replace(QStringLiteral("%d"), QString::number(b.modelNumber)));
        }
        CbRack->setCurrentIndex(0);
        m_quiet = false;
    }
    // Without a database record the texts stay blank, while the counts and the picture still come
    // from the configuration.
    const TCtrlRackSpec *r = m_db->FindRack(rk.code);
    StDesc->setText(r ? r->Description : QString());
    StDim->setText(r ? r->Dimensions : QString());
    StRCode->setText(r ? r->PartNumber : QString());
    StMaxMod->setText(QString::number(rk.slotCount));
    StUsedMod->setText(QString::number(rk.moduleCount));
    ImRack->setPixmap(picture(rk.code, r ? r->Name : QString(), rk.slotCount));
    ImRack->setToolTip(r ? r->Name : QString());
}

void TFmEqpCfg::ShowModule(int rack, int slot)
{
    const CtrlConfigStruct &b = m_editor.Config();
    if (rack < 0 || rack >= b.usedRacks())
        return;
    const RackConfigStruct &rk = b.racks[size_t(rack)];
    // Certain slots of the main rack hold a module that goes with the controller. The choice is
    // hidden for them, and PmMenuPopup offers neither insert nor delete.
    const bool fixed = rack == 0 && m_editor.FixedModuleCode(slot) != 0;
    CbMod->setVisible(!fixed);
    GbMod->setTitle(LoadText(fixed ? 30116 : 30115));

    // at is the position in the rack's module array, which need not equal the slot number;
    // negative means that the slot is empty.
    const int at = EqpConfigEditor::ModuleAtSlot(rk, slot);
    const ModuleConfigStruct *m = at >= 0 ? &rk.modules[size_t(at)] : nullptr;
    m_quiet = true;
    CbMod->clear();
    m_modCodes.clear();
    m_modIndex = -1;
    QStringList allowed;
    // A failed read is reported and treated as an empty list, so the rest of the page is still
    // filled.
    if (const int status = m_db->ReadAllowedModules(rk.code, allowed)) {
        allowed.clear();
        ShowMessageId(status);
    }
    const auto &racks = m_db->Racks();
    const int perRack = size_t(rack) < racks.size() ? racks[size_t(rack)].MaxModules : 0;
    // Numbers the slots through all racks and maps them onto the 32 bits of SlotMask. With 16
    // modules per rack, slot 3 of rack 1 gives 19, and slot 3 of rack 2 gives 35 and so bit 3.
    // Adding 32 before the second remainder keeps a negative slot in range, -1 becoming 31.
    const int bit = ((perRack * rack + slot) % 32 + 32) % 32;
    for (const QString &text : allowed) {
        ModuleSpecStruct spec;
        // A module is offered if its data can be read and its mask has the bit of this slot.
        // Skipped ones enter neither CbMod nor m_modCodes, so the indexes stay equal.
        if (m_db->ReadModuleSpec(text.toInt(), spec) != 0 || !((spec.SlotMask >> bit) & 1))
            continue;
        CbMod->addItem(QStringLiteral("%1 : %2").arg(spec.Name, spec.Description));
        m_modCodes.push_back(spec.Code);
        // Remembered so that CbModChange can put the list back. If the present module is not among
        // those offered, the index stays -1 and the placeholder text shows.
        if (m && spec.Code == m->code)
            m_modIndex = CbMod->count() - 1;
    }
    CbMod->setCurrentIndex(m_modIndex);
    CbMod->setPlaceholderText(LoadText(40224));
    m_quiet = false;

    // For an empty slot the fields of the previous module must be cleared or hidden, as the page
    // is shared by all slots.
    if (!m) {
        StCode->clear();
        MeDesc->clear();
        StChan->setText(LoadText(40225));
        StRev->clear();
        StStatus->clear();
        LbAdd->hide();
        StAdd->hide();
        btConfig->hide();
        return;
    }
    ModuleSpecStruct spec;
    const int status = m_db->ReadModuleSpec(m->code, spec);
    StCode->setText(TPlcDb::FormatPartNumber(m->code, QStringLiteral("301.")));
    MeDesc->setPlainText(status == 0 ? spec.Description : QString());
    StChan->setText(QString::number(m->channelCount));
    StRev->setText(status == 0 ? QString::number(spec.Revision) : QString());
    // The status picks one of four consecutive texts: 0 gives 40220 and 3 gives 40223. Any other
    // value leaves the field blank.
    StStatus->setText(m->status >= 0 && m->status <= 3 ? LoadText(40220 + m->status) : QString());
    // An address of 0 means that the module has none, and the switch settings are hidden.
    const bool addressed = m->address != 0;
    LbAdd->setVisible(addressed);
    StAdd->setVisible(addressed);
    // Bits 3, 4 and 5 of the address are shown as switches S1 to S3, with a set bit meaning OFF.
    // Address 40 has bits 3 and 5 set and reads S1=OFF, S2=ON, S3=OFF.
    auto sw = [m](int bitNo) { return (m->address >> bitNo) & 1 ? QStringLiteral("OFF") : QStringLiteral("ON"); };
    StAdd->setText(QStringLiteral("S1=%1, S2=%2, S3=%3").arg(sw(3), sw(4), sw(5)));
    btConfig->setVisible(m->kind == KindNetworkInterface && !modelWithoutProperties(b.modelCode));
}

void TFmEqpCfg::ShowChannel(int rack, int slot, int channel)
{
    const CtrlConfigStruct &b = m_editor.Config();
    if (rack < 0 || rack >= b.usedRacks())
        return;
    const RackConfigStruct &rk = b.racks[size_t(rack)];
    const int at = EqpConfigEditor::ModuleAtSlot(rk, slot);
    // The tree may name a channel that the module does not use; the page then keeps its old
    // content.
    if (at < 0 || channel < 0 || channel >= rk.modules[size_t(at)].usedChannels())
        return;
    const ModuleConfigStruct &m = rk.modules[size_t(at)];
    ModuleSpecStruct spec;
    ChannelSpecStruct kind;
    int status = m_db->ReadModuleSpec(m.code, spec);
    // The kind is looked up within the range of ChannelKinds; a higher channel number keeps the
    // default kind and raises no error.
    if (status == 0 && channel < ModuleSpecStruct::MaxChannels)
        status = m_db->ReadChannelSpec(spec.ChannelKinds[size_t(channel)], kind);
    if (status != 0) {
        ShowMessageId(status);
        return;
    }
    StType->setText(kind.Name);
    StName->setText(m.channels[size_t(channel)].text());
    // Bit n of the mask marks channel n as unavailable: a mask of 4 stands for channel 2, whose
    // description is then replaced by a fixed text.
    StChanDesc->setText((spec.UnavailableMask >> channel) & 1 ? LoadText(40226) : kind.Description);
    // Unavailable channels and kinds without an operand have no address.
    const QString operand = m_access->ChannelOperandName(rack, at, channel);
    StChanAddr->setText(operand.isEmpty() ? QStringLiteral("-") : operand);
}

// Status 1 needs a yes from the user, 2 and 3 are refused with a message, and other values pass
// silently. A rack that is missing from the database counts as status 0.
bool TFmEqpCfg::rackStatusAccepted(int32_t rackCode)
{
    const TCtrlRackSpec *r = m_db->FindRack(rackCode);
    const int status = r ? r->ProductionStatus : 0;
    if (status == 1)
        return ShowMessageId(40235) == MrYes;
    if (status == 2 || status == 3) {
        ShowMessageId(status == 2 ? 40236 : 40237);
        return false;
    }
    return true;
}

// Same scheme as rackStatusAccepted, with texts of its own.
bool TFmEqpCfg::moduleStatusAccepted(int status)
{
    if (status == 1)
        return ShowMessageId(40238) == MrYes;
    if (status == 2 || status == 3) {
        ShowMessageId(status == 2 ? 40239 : 40240);
        return false;
    }
    return true;
}

// The list already shows the new line when this runs, so each refusal puts the old one back from
// m_ctrlIndex. All questions come before SetController, and a no leaves the configuration as it
// was.
void TFmEqpCfg::CbCtrlChange(int index)
{
    if (index < 0 || size_t(index) >= m_ctrlModels.size())
        return;
    // The question is asked when there is a controller to replace; the first choice goes through
    // without it.
    if (m_editor.Config().modelCode != 0 && ShowMessageId(40227) != MrYes) {
        setComboQuietly(CbCtrl, m_ctrlIndex);
        return;
    }
    const TControllerSpec *spec = m_db->FindControllerByModel(m_ctrlModels[size_t(index)]);
    if (!spec) {
        setComboQuietly(CbCtrl, m_ctrlIndex);
        return;
    }
    // The first rack code of a controller is its main rack, which comes with it, so its status is
    // checked as well.
    if (!rackStatusAccepted(spec->RackCodes[0])) {
        setComboQuietly(CbCtrl, m_ctrlIndex);
        return;
    }
    // Set before the tree is rebuilt, because ShowController selects the line by this index.
    m_ctrlIndex = index;
    report(m_editor.SetController(*spec));
    rebuild(2, 0, -1, 0);
    // The rebuild asks for slot 0 of the main rack, whose selection would open the module page;
    // this call brings the controller page back.
    setPages(0);
}

void TFmEqpCfg::acInsCtrlExecute()
{
    // The page has to be in front before its list can drop down.
    setPages(0);
    CbCtrl->showPopup();
}

void TFmEqpCfg::acDelCtrlExecute()
{
    if (ShowMessageId(40232) != MrYes)
        return;
    m_editor.DeleteController();
    // Without this, a later refusal in CbCtrlChange would put the deleted controller's line back
    // into the list.
    m_ctrlIndex = -1;
    rebuild(0, -1, -1, -1);
    setPages(0);
    ShowController();
}

void TFmEqpCfg::acInsRackExecute()
{
    // Fills and shows the rack list, which would be hidden if the page last showed another rack.
    ShowRack(0);
    setPages(1);
    CbRack->showPopup();
}

void TFmEqpCfg::CbRackChange(int index)
{
    CtrlConfigStruct &b = m_editor.Config();
    if (index < 0 || size_t(index) >= m_rackCodes.size())
        return;
    if (b.rackCount >= b.maxRacks) {
        ShowMessageId(40228);
        setComboQuietly(CbRack, 0);
        return;
    }
    if (index == 0) {
        ShowMessageId(40229);
        return;
    }
    if (!rackStatusAccepted(m_rackCodes[size_t(index)])) {
        setComboQuietly(CbRack, 0);
        return;
    }
    const int status = m_editor.AddRack(m_rackCodes[size_t(index)]);
    // A positive status is a message number. A negative one also ends the action, but without a
    // message.
    if (status > 0)
        ShowMessageId(status);
    setComboQuietly(CbRack, 0);
    if (status != 0)
        return;
    // b refers to the live configuration and already counts the new rack: with two racks now
    // present, the new one has index 1.
    const int added = b.rackCount - 1;
    rebuild(1, added, -1, -1);
    ShowRack(added);
    setPages(1);
}

void TFmEqpCfg::acDelRackExecute()
{
    const TEqpTreeMan *node = TreeView1->Selected();
    CtrlConfigStruct &b = m_editor.Config();
    // The last rack is the one that can be removed, so the indexes of the others do not move. The
    // main rack goes with its controller and is refused here.
    if (!node || node->NodeType != TEqpTreeMan::RackNode || node->Rack != b.usedRacks() - 1 || node->Rack == 0)
        return;
    if (ShowMessageId(40233) != MrYes)
        return;
    m_editor.DeleteLastRack();
    // Read after the deletion, so it is the index of the rack that is now last.
    const int previous = b.usedRacks() - 1;
    rebuild(1, previous, -1, -1);
    ShowRack(previous);
    setPages(1);
    // The modules of the removed rack are gone, so the addresses are assigned again for what
    // remains.
    m_access->AssignModuleAddresses();
}

// ShowModule has filled the list for the selected slot when that node was chosen.
void TFmEqpCfg::acInsModExecute()
{
    CbMod->showPopup();
}

int TFmEqpCfg::selectedRack() const
{
    const TEqpTreeMan *n = TreeView1->Selected();
    return n ? n->Rack : -1;
}

// Gives a slot for slot nodes alone; on a channel node the result is -1. A result of 0 or more
// also means that a node is selected, so the callers test the slot before they use the rack as an
// index.
int TFmEqpCfg::selectedSlot() const
{
    const TEqpTreeMan *n = TreeView1->Selected();
    return n && n->NodeType == TEqpTreeMan::SlotNode ? n->Slot : -1;
}

// Checks run from cheap to final: the selection, the module's data, its production status, its
// kind and the replacement question. PlaceModule comes last, and until it succeeds each way out
// restores the list from m_modIndex.
void TFmEqpCfg::CbModChange(int index)
{
    const int rack = selectedRack(), slot = selectedSlot();
    if (slot < 0 || index < 0 || size_t(index) >= m_modCodes.size()) {
        setComboQuietly(CbMod, m_modIndex);
        return;
    }
    ModuleSpecStruct spec;
    const int read = m_db->ReadModuleSpec(m_modCodes[size_t(index)], spec);
    if (read != 0) {
        ShowMessageId(read);
        setComboQuietly(CbMod, m_modIndex);
        return;
    }
    if (!moduleStatusAccepted(spec.Status)) {
        setComboQuietly(CbMod, m_modIndex);
        return;
    }
    int32_t kind = 0;
    TPlcDb::ModuleKindCode(spec.Kind, kind);
    // A processor may be placed in slot 0 alone, and the processor's I/O part cannot be chosen by
    // hand in any slot.
    if ((kind == KindProcessor && slot != 0) || kind == KindProcessorIo) {
        ShowMessageId(40230);
        setComboQuietly(CbMod, m_modIndex);
        return;
    }
    const RackConfigStruct &rk = m_editor.Config().racks[size_t(rack)];
    // Asked when the slot is occupied, since placing the module replaces what is there.
    if (EqpConfigEditor::ModuleAtSlot(rk, slot) >= 0 && ShowMessageId(40231) != MrYes) {
        setComboQuietly(CbMod, m_modIndex);
        return;
    }
    const int placed = m_editor.PlaceModule(rack, spec, slot);
    if (placed != 0) {
        ShowMessageId(placed);
        setComboQuietly(CbMod, m_modIndex);
        return;
    }
    // The addresses depend on the modules present, so they are assigned before the check. A
    // problem found by Validate is just reported here and the module stays; FormCloseQuery is
    // where it blocks OK.
    m_access->AssignModuleAddresses();
    report(m_access->Validate());
    rebuild(2, rack, -1, slot);
}

void TFmEqpCfg::acDelModExecute()
{
    const int rack = selectedRack(), slot = selectedSlot();
    // The slot test comes first and keeps a rack of -1 from being used as an index.
    if (slot < 0 || EqpConfigEditor::ModuleAtSlot(m_editor.Config().racks[size_t(rack)], slot) < 0)
        return;
    if (ShowMessageId(40234) != MrYes)
        return;
    m_editor.DeleteModule(rack, slot);
    m_access->AssignModuleAddresses();
    report(m_access->Validate());
    rebuild(2, rack, -1, slot);
    // The rebuild asks for the slot that is now empty; the rack page is brought to the front after
    // it.
    setPages(1);
}

void TFmEqpCfg::acPropertiesExecute()
{
    // The network-interface window, working on the project's configuration without the
    // controller.
    const ModuleWindows::Opener *open = ModuleWindows::Find(ModuleWindows::Bus::SerialUnit, 3);
    // Without an opener for this window the command does nothing.
    if (!open)
        return;
    ModuleWindows::Request r;
    r.owner = this;
    r.slot = selectedSlot();
    r.id = 3;
    // The window gets the address of the configuration being edited here, so its changes are not
    // in the project until OK applies them.
    r.hardware = &m_editor.Config();
    r.flags = 0;
    r.mode = 1;
    report((*open)(r));
}

// Offers what suits the selected node, under the conditions that the actions test again or rely
// on. The menu may end up empty, in which case the caller does not open it.
void TFmEqpCfg::PmMenuPopup()
{
    PmMenu->clear();
    const TEqpTreeMan *n = TreeView1->Selected();
    if (!n)
        return;
    const CtrlConfigStruct &b = m_editor.Config();
    switch (n->NodeType) {
    case TEqpTreeMan::ControllerNode:
        // A main rack with a code shows that a controller is present; without one, inserting a
        // controller is the single entry.
        if (b.racks[0].code != 0) {
            PmMenu->addAction(acDelCtrl);
            if (b.rackCount < b.maxRacks)
                PmMenu->addAction(acInsRack);
        } else {
            PmMenu->addAction(acInsCtrl);
        }
        break;
    case TEqpTreeMan::RackNode:
        // Matches the test in acDelRackExecute: the last rack, and not the main one.
        if (n->Rack == b.usedRacks() - 1 && n->Rack != 0 && b.racks[size_t(n->Rack)].code != 0)
            PmMenu->addAction(acDelRack);
        break;
    case TEqpTreeMan::SlotNode: {
        const RackConfigStruct &rk = b.racks[size_t(n->Rack)];
        const int at = EqpConfigEditor::ModuleAtSlot(rk, n->Slot);
        if (at >= 0 && rk.modules[size_t(at)].kind == KindNetworkInterface && !modelWithoutProperties(b.modelCode))
            PmMenu->addAction(acProperties);
        // Comes after the properties entry, so a built-in network interface can still be
        // configured although it cannot be deleted.
        if (n->Rack == 0 && m_editor.FixedModuleCode(n->Slot) != 0)
            break;
        PmMenu->addAction(at >= 0 ? acDelMod : acInsMod);
        break;
    }
    default:
        break;
    }
}

// Assigns the addresses once more, so that Validate and Apply see the final ones. A status other
// than 0 keeps the dialog open and the project unwritten. The message goes out after Apply, and it
// is posted even if nothing was edited.
bool TFmEqpCfg::FormCloseQuery()
{
    m_access->AssignModuleAddresses();
    if (const int status = m_access->Validate()) {
        ShowMessageId(status);
        return false;
    }
    m_editor.Apply(m_program->Descriptor(), m_program->Mmi());
    if (m_main)
        platform::postMessage(m_main, MsgProjectChanged, PartDescriptor);
    return true;
}

void TFmEqpCfg::done(int result)
{
    // Cancel skips the check and the transfer, so the project keeps its configuration. A refused
    // OK returns without the base call, and the dialog stays open.
    if (result == QDialog::Accepted && !FormCloseQuery())
        return;
    QDialog::done(result);
}
