#pragma once

#include <QHash>
#include <QTreeWidget>

#include <cstdint>
#include <vector>

struct CtrlConfigStruct;
class TPlcDb;

// What one node of the equipment tree stands for: node type (0 controller, 1 rack,
// 2 slot, 3 channel), rack index, slot and channel index (-1 where they do not apply).
struct TEqpTreeMan {
    enum Type { ControllerNode = 0, RackNode = 1, SlotNode = 2, ChannelNode = 3 };
    int NodeType = ControllerNode;
    int Rack = -1;
    int Slot = -1;
    int Channel = -1;
    QTreeWidgetItem *Node = nullptr;
};

// The hardware block as a four-level tree: controller, racks, slots, channels. Each node
// carries its TEqpTreeMan record (item data role ManRole holds its index) and the
// numbers of its picture and state picture (ImageRole, StateImageRole). Read-only; the
// block and the database are not owned.
class TEqpTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    static constexpr int ManRole = Qt::UserRole + 1;
    static constexpr int ImageRole = Qt::UserRole + 2;
    static constexpr int StateImageRole = Qt::UserRole + 3;

    TEqpTreeView(QWidget *owner, const CtrlConfigStruct *block, const TPlcDb *db);

    // Rebuilds the whole tree and selects the node of (type, rack, channel, slot): the
    // root for (0, -1, -1, -1), a rack for (1, rack, -1, -1), a slot for
    // (2, rack, -1, slot), a channel for (2, rack, channel, slot). Returns 0.
    int Rebuild(int nodeType, int rack, int channel, int slot);
    // 0 and the rack's name, or -1 with "Controlador não identificado".
    int RackName(int32_t rackCode, QString &text) const;

    // The record of a node, null for none.
    const TEqpTreeMan *ManOf(const QTreeWidgetItem *item) const;
    const TEqpTreeMan *Selected() const;
    const std::vector<TEqpTreeMan> &Records() const { return m_records; }

    // Picture numbers of the nodes.
    static int SlotImage(int32_t moduleKind);
    static int ChannelImage(int32_t channelKind, bool available);
    // The drawn picture of a number (20 x 20) and of a state number (1..4).
    static QIcon Image(int index);
    static QIcon StateImage(int index);

signals:
    // The selected node changed (null: nothing selected).
    void NodeChanged(const TEqpTreeMan *node);

private:
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text, int image, int state, TEqpTreeMan man);

    const CtrlConfigStruct *m_block;
    const TPlcDb *m_db;
    std::vector<TEqpTreeMan> m_records;
    bool m_rebuilding = false;
    QHash<int32_t, int> m_statusOfCode; // production status by module code, -1 not readable
};
