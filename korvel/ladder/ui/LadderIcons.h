#pragma once

#include <QIcon>

// The pictures of the ladder editor, drawn here at any device-pixel ratio: the 82
// images of the editor's buttons (20 x 20) and the 16 operand-state icons of the
// description and find tables.
namespace LadderIcons {

constexpr int EditorImageCount = 82;

// Image `index` of the editor's list (element symbols and command pictures).
QIcon EditorImage(int index);
// Operand state: bit 0 described, bit 1 used, 4 retentive, 8 missing channel.
QIcon OperandState(int index);

} // namespace LadderIcons
