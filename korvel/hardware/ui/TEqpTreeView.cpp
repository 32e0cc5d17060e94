/*
 * Turns a hardware block into tree items and paints their icons by picture number. Rebuild does
 * the whole job: it clears the tree, walks controller, racks, slots and channels, and adds one
 * record to m_records for each item, which keeps that record's index as item data. ManOf goes the
 * other way, from item to record, for the selection signal and for callers. The tree stays empty
 * until Rebuild runs, and the record pointers it hands out hold only until the next Rebuild.
 */
#include "korvel/hardware/ui/TEqpTreeView.h"

#include "korvel/project/CtrlConfigStruct.h"
#include "korvel/project/TPlcDb.h"
#include "support/Texts.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

// The colour family of a picture number: controller, rack, module kinds, channel kinds.
QColor colourOf(int index)
{
    static const QColor palette[] = {QColor(0x5b, 0x6b, 0x7a), QColor(0x2e, 0x7d, 0x32), QColor(0xc6, 0x28, 0x28),
                                     QColor(0x15, 0x65, 0xc0), QColor(0xef, 0x6c, 0x00), QColor(0x6a, 0x1b, 0x9a),
                                     QColor(0x00, 0x83, 0x8f), QColor(0x8d, 0x6e, 0x63)};
    // The index must not be negative. Module kind 5002 has picture 9, and 9 % 8 = 1 gives green.
    return palette[index % 8];
}

// A transparent 20 x 20 picture, sharp at twice the resolution.
QPixmap blank()
{
    QPixmap pix(40, 40);
    // 40 device pixels at ratio 2 give painters a logical area of 20 x 20, which the coordinates
    // below rely on. The ratio has to be set before a painter opens on the pixmap.
    pix.setDevicePixelRatio(2.0);
    pix.fill(Qt::transparent);
    return pix;
}

// The order of the tests matters: 56 and 57 also lie in the channel range 29..68, so the
// controller is tested first. Numbers that match no test are drawn as a module card.
QPixmap drawImage(int index)
{
    QPixmap pix = blank();
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1.5, 2.5, 17, 15);
    if (index == 56 || index == 57) { // controller, with and without one chosen
        p.setPen(QPen(QColor(0x37, 0x47, 0x4f), 1));
        p.setBrush(index == 56 ? QColor(0x90, 0xa4, 0xae) : QColor(0xec, 0xef, 0xf1));
        p.drawRoundedRect(box, 2, 2);
        p.fillRect(QRectF(4, 5, 8, 4), index == 56 ? QColor(0x4c, 0xaf, 0x50) : QColor(0xbd, 0xbd, 0xbd));
        return pix;
    }
    if (index == 0 || index == 1) { // rack, empty or with a code
        p.setPen(QPen(QColor(0x37, 0x47, 0x4f), 1));
        p.setBrush(index == 1 ? QColor(0xcf, 0xd8, 0xdc) : Qt::white);
        p.drawRect(box);
        // Draws four dividers, at x = 4, 8, 12 and 16.
        for (int x = 4; x < 18; x += 4)
            p.drawLine(QPointF(x, 4), QPointF(x, 16));
        return pix;
    }
    if (index == 4) { // free slot
        p.setPen(QPen(QColor(0x90, 0xa4, 0xae), 1, Qt::DashLine));
        p.drawRect(QRectF(5.5, 2.5, 9, 15));
        return pix;
    }
    const QColor c = colourOf(index);
    // 64 is left out of the range because SlotImage gives it to module kind 5016.
    if (index >= 29 && index <= 68 && index != 64) { // channel: a terminal with a lead
        p.setPen(QPen(c.darker(130), 1));
        p.setBrush(c);
        p.drawEllipse(QRectF(3.5, 6.5, 7, 7));
        p.drawLine(QPointF(10.5, 10), QPointF(18, 10));
        return pix;
    }
    // Module: a card with a coloured front.
    p.setPen(QPen(QColor(0x37, 0x47, 0x4f), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 11, 17));
    p.fillRect(QRectF(5, 2, 10, 5), c);
    return pix;
}

QPixmap drawState(int index)
{
    QPixmap pix = blank();
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {Qt::transparent, QColor(0xf9, 0xa8, 0x25), QColor(0xc6, 0x28, 0x28),
                              QColor(0x15, 0x65, 0xc0), QColor(0x42, 0x42, 0x42)};
    p.setPen(Qt::NoPen);
    // State 0 and below paint nothing visible; anything above 4 takes the last colour.
    p.setBrush(colours[std::clamp(index, 0, 4)]);
    p.drawEllipse(QRectF(5, 5, 10, 10));
    return pix;
}

QString text(int id)
{
    return LoadText(id);
}

} // namespace

TEqpTreeView::TEqpTreeView(QWidget *owner, const CtrlConfigStruct *block, const TPlcDb *db)
    : QTreeWidget(owner)
    , m_block(block)
    , m_db(db)
{
    setObjectName(QStringLiteral("TreeView1"));
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(20, 20));
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) {
        // Clearing and refilling the tree also move the current item, while m_records is empty or
        // still growing. Rebuild therefore mutes this handler and emits the signal itself once the
        // records are complete.
        if (!m_rebuilding)
            emit NodeChanged(ManOf(current));
    });
}

int TEqpTreeView::SlotImage(int32_t moduleKind)
{
    static const int images[] = {4, 5, 9, 11, 12, 15, 16, 13, 17, 19, 19, 27, 28, 26, 20, 25, 64};
    return moduleKind >= 5000 && moduleKind <= 5016 ? images[moduleKind - 5000] : 4;
}

int TEqpTreeView::ChannelImage(int32_t channelKind, bool available)
{
    static const int images[] = {29, 35, 36, 44, 45, 49, 48, 48, 50, 51, 30, 32, 33, 34, 31, 66, 67, 68};
    // Availability outranks the kind: a channel of kind 4003 shows 44 when available, otherwise
    // 29.
    if (!available)
        return 29;
    return channelKind >= 4000 && channelKind <= 4017 ? images[channelKind - 4000] : 29;
}

QIcon TEqpTreeView::Image(int index)
{
    // Shared by all views and kept until the program ends, so each number is painted once.
    static QHash<int, QIcon> cache;
    auto it = cache.find(index);
    if (it == cache.end())
        it = cache.insert(index, QIcon(drawImage(index)));
    return *it;
}

QIcon TEqpTreeView::StateImage(int index)
{
    static QHash<int, QIcon> cache;
    auto it = cache.find(index);
    if (it == cache.end())
        it = cache.insert(index, QIcon(drawState(index)));
    return *it;
}

int TEqpTreeView::RackName(int32_t rackCode, QString &name) const
{
    // Without a database every rack code counts as unknown.
    const TCtrlRackSpec *rack = m_db ? m_db->FindRack(rackCode) : nullptr;
    if (!rack) {
        name = text(40241);
        return -1;
    }
    name = rack->Name;
    return 0;
}

const TEqpTreeMan *TEqpTreeView::ManOf(const QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    bool ok = false;
    // An item without the role leaves ok false, and the bounds check rejects an index that no
    // longer has a record; both give null.
    const int i = item->data(0, ManRole).toInt(&ok);
    return ok && i >= 0 && size_t(i) < m_records.size() ? &m_records[size_t(i)] : nullptr;
}

const TEqpTreeMan *TEqpTreeView::Selected() const
{
    return ManOf(currentItem());
}

QTreeWidgetItem *TEqpTreeView::addNode(QTreeWidgetItem *parent, const QString &label, int image, int state,
                                       TEqpTreeMan man)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, label);
    item->setIcon(0, Image(image));
    item->setData(0, ImageRole, image);
    item->setData(0, StateImageRole, state);
    if (state > 0)
        item->setToolTip(0, label);
    man.Node = item;
    // The size before the push is the position the record is about to take, so the root gets 0. An
    // index stays right when the vector grows and moves its records, where a stored pointer would
    // not.
    item->setData(0, ManRole, int(m_records.size()));
    m_records.push_back(man);
    return item;
}

// A request that matches no node leaves the selection null, and NodeChanged then carries null. The
// production statuses in m_statusOfCode survive from one rebuild to the next.
int TEqpTreeView::Rebuild(int nodeType, int rack, int channel, int slot)
{
    m_rebuilding = true;
    clear();
    m_records.clear();
    const CtrlConfigStruct &b = *m_block;
    const QString freeSlot = text(40243), unavailable = text(40247);
    // The empty first entry lets status 1 to 3 index the marks directly.
    const QString marks[] = {QString(), text(40244), text(40245), text(40246)};

    // The root is added even when no controller is chosen; it is then the only node.
    QTreeWidgetItem *root = addNode(nullptr, text(40242), b.modelCode != 0 ? 56 : 57, 0, {0, -1, -1, -1, nullptr});
    QTreeWidgetItem *select = nodeType == 0 && rack == -1 && channel == -1 && slot == -1 ? root : nullptr;
    if (b.modelCode != 0) {
        for (int r = 0; r < b.usedRacks(); ++r) {
            const RackConfigStruct &rk = b.racks[size_t(r)];
            QString name;
            RackName(rk.code, name);
            QTreeWidgetItem *rackNode = addNode(root, name, rk.code != 0 ? 1 : 0, 0, {1, r, -1, -1, nullptr});
            if (nodeType == 1 && rack == r && channel == -1 && slot == -1)
                select = rackNode;
            // A negative slot count gives no slots, and a huge one stops at 1024.
            for (int s = 0; s < std::clamp(rk.slotCount, 0, 1024); ++s) {
                const ModuleConfigStruct *m = nullptr;
                // Modules are matched by their slot number, not their position in the list. If two
                // claim the same slot, the first with a nonzero code is shown.
                for (const ModuleConfigStruct &candidate : rk.modules)
                    if (candidate.code != 0 && candidate.slot == s) {
                        m = &candidate;
                        break;
                    }
                QString label = freeSlot;
                int image = 4, state = 0;
                if (m) {
                    label = m->moduleName();
                    image = SlotImage(m->kind);
                    // The database is read once per module code: it does not change
                    // while the tree lives.
                    auto known = m_statusOfCode.find(m->code);
                    if (known == m_statusOfCode.end()) {
                        ModuleSpecStruct spec;
                        const bool read = m_db && m_db->ReadModuleSpec(m->code, spec) == 0;
                        // A failed read is remembered as -1 too, so it is not tried again for that
                        // code.
                        known = m_statusOfCode.insert(m->code, read ? spec.Status : -1);
                    }
                    // Status -1 gives state 4 with a plain label; status 2 gives state 2 and
                    // appends marks[2]; 0 or anything above 3 leaves the node unmarked.
                    if (*known < 0)
                        state = 4;
                    else if (*known >= 1 && *known <= 3) {
                        state = *known;
                        label += marks[*known];
                    }
                }
                QTreeWidgetItem *slotNode = addNode(rackNode, label, image, state, {2, r, s, -1, nullptr});
                if (nodeType == 2 && rack == r && slot == s && channel == -1)
                    select = slotNode;
                if (!m)
                    continue;
                for (int c = 0; c < m->usedChannels(); ++c) {
                    const ChannelConfigStruct &ch = m->channels[size_t(c)];
                    QTreeWidgetItem *chanNode = addNode(slotNode, ch.isAvailable() ? ch.text() : unavailable,
                                                        ChannelImage(ch.kind, ch.isAvailable()), 0,
                                                        {3, r, m->slot, c, nullptr});
                    // A channel is requested with node type 2, although its record says 3: (2, 0,
                    // 5, 3) selects channel 5 in slot 3 of rack 0.
                    if (nodeType == 2 && rack == r && slot == s && channel == c)
                        select = chanNode;
                }
            }
        }
    }
    // Opens the root and the racks, so slots are visible and their channels stay folded.
    expandToDepth(1);
    if (select) {
        setCurrentItem(select);
        scrollToItem(select);
    }
    // Lowered only after the selection is set, so listeners hear of the rebuild once, through the
    // emit below.
    m_rebuilding = false;
    emit NodeChanged(ManOf(select));
    return 0;
}
