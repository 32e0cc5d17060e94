#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>

// The items of the main window's hardware-modules menu for the connected controller:
// one item per module it reports, with its caption, picture, state and the tag the click
// needs (bits 0-7 slot, 8-15 catalogue id, bit 16 the controller was running). Lists read
// from the controller are used only within the bytes received.
namespace HardwareModulesMenu {

constexpr int ItemCount = 24;
constexpr int RunningBit = 0x10000;
// Pictures of the main window's image list.
enum Image { ImageFault = 98, ImageUnusable = 99, ImageEmpty = 100, ImageNormal = 102, ImageNoBase = 103 };

struct Item {
    QString caption;
    int image = ImageEmpty;
    bool enabled = false;
    bool visible = false;
    // Why a shown item is disabled (a text id; 0 for none).
    int reasonId = 0;
    int tag = 0;
};
using Items = std::array<Item, ItemCount>;

// What the menu asks of the controller.
struct Controller {
    bool halted = false;
    int firmwareType = 0;
    int model = 0;
    // Catalogue id of module n of the controller's list (expansion buses).
    std::function<int(int n)> moduleIdAt;
    // The R4N processor module's slot table (model 700): 0 or a status.
    std::function<int(QByteArray &table)> readSlotTable;
    // The third-generation module list (models 720 and 902), a count byte and 4-byte
    // entries {id, slot, status, revision}: 0 or a status.
    std::function<int(QByteArray &list)> readModuleList;
};

// The 24 items; all empty, hidden and disabled for a model without modules or when a
// read fails.
Items Fill(const Controller &controller);

inline int SlotOfTag(int tag) { return tag & 0xFF; }
inline int IdOfTag(int tag) { return (tag >> 8) & 0xFF; }
inline bool RunningOfTag(int tag) { return (tag & RunningBit) != 0; }

} // namespace HardwareModulesMenu
