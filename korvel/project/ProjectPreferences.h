#pragma once

#include <QByteArray>

#include <cstdint>

// Placement and cursor of the ladder editor window (228 bytes). The fields after the
// cursor belong to the editor and are kept as stored.
struct EditorPlacement {
    static constexpr int Size = 228;
    static constexpr int StateSize = Size - 28;

    int32_t Left = 50;
    int32_t Top = 50;
    int32_t Width = 600;
    int32_t Height = 400;
    int32_t TopLine = 0;
    int32_t CursorLine = 0;
    int32_t CursorColumn = 0;
    QByteArray State = QByteArray(StateSize, '\0');
};

// Placement, cursor and display options of the debugger window (632 bytes). The parts
// the debugger owns are kept as stored. The 4-byte reference slot at offset 228 is a
// pointer in the original's memory; it is written as 0 and ignored on reading.
struct DebuggerPlacement {
    static constexpr int Size = 632;
    static constexpr int State1Size = 196; // offset 32
    static constexpr int State2Size = 188; // offset 244
    static constexpr int State3Size = 196; // offset 436

    int32_t Left = 150;
    int32_t Top = 150;
    int32_t Width = 600;
    int32_t Height = 400;
    int32_t Position[3] = {0, 0, 0};
    int32_t PanelHidden = 0;
    QByteArray State1 = QByteArray(State1Size, '\0');
    int32_t SmallRealFormat = 0; // decimals + 1 for reals below 10; 0 default
    int32_t LargeRealFormat = 0; // decimals + 1 for reals of 10 and above; 0 default
    int32_t RefreshMs = 0;       // 500 .. 4000; 0 default
    QByteArray State2 = QByteArray(State2Size, '\0');
    uint32_t FlagsCopy = 0;      // copy of the effective option flags
    QByteArray State3 = QByteArray(State3Size, '\0');
};

// The project preference record (864 bytes): the first record of a ".PFC" body.
struct ProjectPreferences {
    static constexpr int Size = 864;
    static constexpr int EditorOffset = 4;
    static constexpr int DebuggerOffset = 232;
    static constexpr int FlagsCopyOffset = DebuggerOffset + 432;

    int32_t Reserved = 0;
    EditorPlacement Editor;
    DebuggerPlacement Debugger;

    QByteArray toBytes() const;
    // False when `data` is shorter than Size; the record is then unchanged.
    bool fromBytes(const QByteArray &data);
    // Clears the cursor words of both placements (project reset).
    void clearCursors();
};

// The debugger list record (1000 bytes), the second record of a ".PFC" body. Its
// layout belongs to the debugger.
struct DebuggerListRecord {
    static constexpr int Size = 1000;
    QByteArray Data = QByteArray(Size, '\0');

    void clear() { Data.fill('\0', Size); }
};
