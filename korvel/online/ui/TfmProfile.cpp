/*
 * Builds the profile setup window around a tree of panels and channels and keeps the edits apart
 * from the profile until the window closes. BuildTree turns the channel counts into a flat list of
 * item types, has a TProjectInterface build the tree from it and files the panels in m_panels by
 * kind, where deletion, page setup and write-back look them up. The item source has to be set
 * before the tree is built and is cleared after the tree is freed. Closing ends in done, where
 * FormClose copies the changed panels back once.
 */
#include "korvel/online/ui/TfmProfile.h"

#include "korvel/online/ProfileItems.h"
#include "support/ItemTypeRegistry.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/TDynamicPViewEditor.h"
#include "support/ui/TProjectInterface.h"
#include "support/ui/TTreePanel.h"

#include <QAction>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QSplitter>

namespace {

constexpr int TxRefusedOutsideRange = 65311;
constexpr int TxRefusedNotANumber = 65312;

// Panel types are two apart with a channel type between them, so half the distance from DigReads
// is the panel's index: DigReads gives 0, the panel type 4 above it gives 2. The result indexes
// m_panels, so a type outside the eight item types must not reach it.
int panelKind(int type)
{
    return (type - ProfileItemType::DigReads) / 2;
}

bool isPanel(int type)
{
    return type >= ProfileItemType::DigReads && type <= ProfileItemType::AnaWrites && type % 2 == 0;
}

bool isChannel(int type)
{
    return type >= ProfileItemType::DigRead && type <= ProfileItemType::AnaWrite && type % 2 == 1;
}

// A changed panel's channels, in tree order, become its block's with empty slots behind;
// the profile is then modified.
template <class Item, class Block>
void writeBack(TProfilePanelItem *panel, Block &block, uint8_t &modified)
{
    // An untouched panel leaves both its block and the modified flag alone.
    if (!panel || !panel->IsModified())
        return;
    modified = 1;
    // Clearing first matters after a deletion: with 5 slots used before and 3 channels now, slots
    // 3 and 4 end up empty instead of keeping their old records.
    for (auto &slot : block.Channels)
        slot = {};
    block.Count = panel->ChildCount();
    for (int i = 0; i < panel->ChildCount() && i < int(block.Channels.size()); ++i) {
        if (auto *c = dynamic_cast<Item *>(panel->GetChild(i)))
            block.Channels[size_t(i)] = c->Record();
    }
}

} // namespace

QList<QIcon> TfmProfile::TreeImages()
{
    const QColor colours[4] = {QColor(0x2e, 0x7d, 0x32), QColor(0xc6, 0x28, 0x28), QColor(0x15, 0x65, 0xc0),
                               QColor(0xef, 0x6c, 0x00)};
    QList<QIcon> icons;
    for (int i = 0; i < 10; ++i) {
        QPixmap pix(40, 40);
        // 40 pixels at a ratio of 2 make 20 by 20 logical units, which the coordinates below count
        // in.
        pix.setDevicePixelRatio(2.0);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        if (i < 4) {
            // Panels: a framed board with a row of lamps.
            p.setPen(QPen(colours[i].darker(140), 1.2));
            p.setBrush(colours[i].lighter(170));
            p.drawRoundedRect(QRectF(1.5, 3.5, 17, 13), 2, 2);
            p.setBrush(colours[i]);
            for (int k = 0; k < 3; ++k)
                p.drawEllipse(QRectF(4 + 4.5 * k, 8, 3, 3));
        } else if (i < 8) {
            // Channels: a lamp (digital) or a gauge (analog).
            p.setPen(QPen(colours[i - 4].darker(140), 1.2));
            // A channel takes the colour of its panel four images earlier: image 6 uses
            // colours[2], as image 2 does.
            p.setBrush(colours[i - 4]);
            if (i < 6) {
                p.drawEllipse(QRectF(4, 4, 12, 12));
            } else {
                p.setBrush(Qt::white);
                // QPainter counts angles in sixteenths of a degree, so this is the upper half
                // circle from 0 to 180 degrees.
                p.drawPie(QRectF(2, 5, 16, 16), 0, 180 * 16);
                p.drawLine(QPointF(10, 13), QPointF(14, 7));
            }
        } else {
            p.setPen(QPen(i == 8 ? QColor(0xc6, 0x28, 0x28) : QColor(0x2e, 0x7d, 0x32), 3, Qt::SolidLine, Qt::RoundCap));
            // Both action images share this bar; image 9 gets a vertical one as well and becomes a
            // plus.
            p.drawLine(QPointF(4, 10), QPointF(16, 10));
            if (i == 9)
                p.drawLine(QPointF(10, 4), QPointF(10, 16));
        }
        icons << QIcon(pix);
    }
    return icons;
}

TfmProfile::TfmProfile(QWidget *owner, ProfileConfigStruct &profile, const QString &profileFile)
    : QDialog(owner), m_profile(profile), m_file(profileFile)
{
    setObjectName(QStringLiteral("fmProfile"));
    setProperty("helpContext", HelpContext);
    setComponentTag(this, 47049);
    resize(689, 364);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    layout->addWidget(Splitter1);
    Panel1 = new QFrame(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel2 = new QFrame(Splitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(Panel2);
    Splitter1->setSizes({217, 472});
    Splitter1->setStretchFactor(1, 1);

    // The actions take their icons from this list and BuildTree hands it to the interface, so it
    // has to be filled before both.
    ilTreeView = TreeImages();
    acAdd = new QAction(ilTreeView[9], LoadText(60770), this);
    acAdd->setObjectName(QStringLiteral("acAdd"));
    acDel = new QAction(ilTreeView[8], LoadText(60771), this);
    acDel->setObjectName(QStringLiteral("acDel"));
    connect(acAdd, &QAction::triggered, this, &TfmProfile::acAddExecute);
    connect(acDel, &QAction::triggered, this, &TfmProfile::acDelExecute);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(acAdd);
    PopupMenu1->addAction(acDel);

    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
    // A %s in the window text becomes the file name without its path, or text 47048 when the
    // profile has no file.
    QString caption = LoadText(47049);
    caption.replace(QStringLiteral("%s"),
                    m_file.isEmpty() ? LoadText(47048) : QFileInfo(m_file).fileName());
    setWindowTitle(caption);

    // The channels the tree builds copy the slots of this window's profile.
    SetProfileItemSource(&m_profile);
    m_buildResult = BuildTree();
}

TfmProfile::~TfmProfile()
{
    // The tree goes first, while the item source still points at this window's profile.
    FreeTree();
    SetProfileItemSource(nullptr);
}

// Returns 0, the code of a failed Build, or -1 when the first refresh fails. After a failed Build
// there is no interface and m_panels stays null, which the actions and the write-back check for.
int TfmProfile::BuildTree()
{
    using namespace ProfileItemType;
    QList<int> types;
    // Two digital reads become DigReads, OpenChildren, DigRead, DigRead, CloseChildren. A panel
    // without channels is its type alone, with no brackets behind it.
    const auto add = [&types](int panel, int count) {
        types << panel;
        if (count > 0) {
            types << TProjectInterface::OpenChildren;
            for (int i = 0; i < count; ++i)
                types << panel + 1;
            types << TProjectInterface::CloseChildren;
        }
    };
    add(DigReads, ProfileChannelCount(m_profile.Di));
    add(DigWrites, ProfileChannelCount(m_profile.Do));
    add(AnaReads, ProfileChannelCount(m_profile.Ai));
    add(AnaWrites, ProfileChannelCount(m_profile.Ao));
    types << TProjectInterface::EndOfList;

    m_interface = new TProjectInterface(this, Panel1, Panel2);
    m_interface->Images = ilTreeView;
    // Set before Build, so that an editor created during the build already reaches PageCreated.
    m_interface->OnEditorCreated = [this](TDynamicPViewEditor *editor, int itemId) { PageCreated(editor, itemId); };
    const int rc = m_interface->Build(types, Panel1, Panel2);
    if (rc != 0) {
        delete m_interface;
        m_interface = nullptr;
        return rc;
    }
    for (int id : m_interface->RootIds()) {
        auto *panel = dynamic_cast<TProfilePanelItem *>(FindXItem(id));
        if (!panel)
            continue;
        // Filed by kind and not by position among the roots, since FormClose pairs each index with
        // a fixed block of the profile.
        m_panels[panelKind(panel->TypeId())] = panel;
        panel->DuplicateNames = false;
        for (int i = 0; i < panel->ChildCount(); ++i) {
            TCustomXItem *child = panel->GetChild(i);
            // The suffix is the channel's position counted from 0, which tells channels of the
            // same name apart.
            child->Rename(child->Name() + FormatItemNumber(QStringLiteral("_%02d"), i));
        }
    }
    if (TTreeviewPanel *tree = m_interface->TreeView()) {
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        // The entries are set for the current selection first; if both end up hidden, no empty
        // menu is opened.
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint &at) {
            Panel1ContextPopup();
            if (acAdd->isVisible() || acDel->isVisible())
                PopupMenu1->popup(tree->viewport()->mapToGlobal(at));
        });
    }
    return m_interface->Refresh(DigRead) < 0 ? -1 : 0;
}

void TfmProfile::FreeTree()
{
    delete m_interface;
    m_interface = nullptr;
    for (auto &p : m_panels)
        p = nullptr;
}

// Null for a type that is neither a panel nor a channel. A channel type is one above its panel's,
// so it is lowered by 1 before the lookup.
TProfilePanelItem *TfmProfile::panelOfType(int type) const
{
    if (!isPanel(type) && !isChannel(type))
        return nullptr;
    return m_panels[panelKind(type - (isChannel(type) ? 1 : 0))];
}

void TfmProfile::Panel1ContextPopup()
{
    // Without a tree the type is -1, which is neither panel nor channel, so both entries are
    // hidden.
    const int type = m_interface && m_interface->TreeView() ? m_interface->TreeView()->GetSelectedType() : -1;
    acAdd->setVisible(isPanel(type));
    acDel->setVisible(isChannel(type));
}

void TfmProfile::acAddExecute()
{
    TCustomXItem *selected =
        m_interface && m_interface->TreeView() ? FindXItem(m_interface->TreeView()->GetSelectedItemId()) : nullptr;
    if (!selected) {
        ShowMessageId(45384);
        return;
    }
    auto *panel = dynamic_cast<TProfilePanelItem *>(selected);
    TCustomXItem *child = nullptr;
    // A selected channel, a full panel and a failed creation leave child null and end in the same
    // message.
    if (panel && panel->ChildCount() < panel->MaxChannels())
        child = panel->CreateNamedChild(panel->TypeId() + 1, panel->Level());
    if (!child) {
        ShowMessageId(45306);
        return;
    }
    m_interface->Refresh(child->TypeId());
    m_profile.Modified = 1;
}

void TfmProfile::acDelExecute()
{
    TCustomXItem *selected =
        m_interface && m_interface->TreeView() ? FindXItem(m_interface->TreeView()->GetSelectedItemId()) : nullptr;
    // This code stands when nothing is selected and also when a panel is: panels cannot be deleted
    // here.
    int rc = 45384;
    int type = 0;
    if (selected && isChannel(selected->TypeId())) {
        // Taken before the delete, because the page removal and the refresh below need the type
        // once the channel is gone.
        type = selected->TypeId();
        TProfilePanelItem *panel = panelOfType(type);
        // The channel selected, whatever other channel shares its name.
        rc = panel ? panel->DeleteChild(selected) : XItemStatus::NotFound;
    }
    if (rc != 0) {
        ShowMessageId(rc);
        return;
    }
    // The page goes before the refresh, so that it does not stay up for a channel that no longer
    // exists.
    if (TPropertyPanel *pages = m_interface->PropertyPanel())
        pages->RemovePage(type);
    m_interface->Refresh(type);
    m_profile.Modified = 1;
}

void TfmProfile::PageCreated(TDynamicPViewEditor *editor, int itemId)
{
    // A refused entry is said with its row and range; the row keeps its value.
    editor->OnRefused = [editor](const TPropEditorField *field, const QString &typed) {
        QString text;
        // Equal limits mean that the field has no range; the entry is then reported as not being a
        // number.
        if (field->Kind == PropKind::Integer && field->IntMin != field->IntMax)
            text = LoadText(TxRefusedOutsideRange)
                       .arg(field->CaptionText(), typed.trimmed(), QString::number(field->IntMin),
                            QString::number(field->IntMax));
        else if (field->Kind == PropKind::Real && field->RealMin != field->RealMax)
            text = LoadText(TxRefusedOutsideRange)
                       .arg(field->CaptionText(), typed.trimmed(), PropRealText(field->RealMin),
                            PropRealText(field->RealMax));
        else
            text = LoadText(TxRefusedNotANumber).arg(field->CaptionText(), typed.trimmed());
        // Said once the in-place editor has put the old value back: a box opened while it
        // still commits would take its focus and make it commit again.
        QMetaObject::invokeMethod(
            editor, [text] { ShowMessageBox(text, MkErw, MbFlags::DefButton1); }, Qt::QueuedConnection);
    };
    TCustomXItem *item = FindXItem(itemId);
    auto *panel = item ? dynamic_cast<TProfilePanelItem *>(item->Parent()) : nullptr;
    // The caption width and the preselected field belong to the panel, so they are applied just to
    // pages of channels under one of this window's own panels.
    if (!panel || panelOfType(panel->TypeId()) != panel)
        return;
    editor->SetCaptionWidth(panel->Settings().GridCaptionWidth);
    if (panel->Settings().GridSelectField)
        editor->SelectField(panel->Settings().GridSelectField);
}

void TfmProfile::FormClose()
{
    // A second call must not copy the panels into the profile again.
    if (m_closed)
        return;
    m_closed = true;
    writeBack<TDigRead>(m_panels[0], m_profile.Di, m_profile.Modified);
    writeBack<TDigWrite>(m_panels[1], m_profile.Do, m_profile.Modified);
    writeBack<TAnaRead>(m_panels[2], m_profile.Ai, m_profile.Modified);
    writeBack<TAnaWrite>(m_panels[3], m_profile.Ao, m_profile.Modified);
}

void TfmProfile::done(int result)
{
    // QDialog brings Escape and the window's close button here through reject, so the profile is
    // up to date before the dialog reports its result.
    FormClose();
    QDialog::done(result);
}
