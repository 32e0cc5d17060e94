/*
 * Converts the project preference record to and from its fixed 864-byte little-endian layout: 4
 * reserved bytes, 228 for the editor, 632 for the debugger. toBytes and fromBytes walk the fields
 * in the same order with no tags between them, so a field added, moved or resized in one must
 * change in the other too.
 */
#include "korvel/project/ProjectPreferences.h"

#include "support/ByteBuffer.h"

namespace {

// Cuts or zero-fills a state block to its exact size, because a block of another length would
// shift every field after it: 190 bytes for a size of 196 gain 6 zeros.
QByteArray fixed(const QByteArray &state, int size)
{
    QByteArray out = state.left(size);
    if (out.size() < size)
        out.append(size - out.size(), '\0');
    return out;
}

} // namespace

QByteArray ProjectPreferences::toBytes() const
{
    QByteArray out;
    out.reserve(Size);
    LeWriter w(out);
    w.i32(Reserved);

    w.i32(Editor.Left).i32(Editor.Top).i32(Editor.Width).i32(Editor.Height);
    w.i32(Editor.TopLine).i32(Editor.CursorLine).i32(Editor.CursorColumn);
    w.bytes(fixed(Editor.State, EditorPlacement::StateSize));

    const DebuggerPlacement &d = Debugger;
    w.i32(d.Left).i32(d.Top).i32(d.Width).i32(d.Height);
    w.i32(d.Position[0]).i32(d.Position[1]).i32(d.Position[2]);
    w.i32(d.PanelHidden);
    w.bytes(fixed(d.State1, DebuggerPlacement::State1Size));
    w.u32(0); // reference slot
    w.i32(d.SmallRealFormat).i32(d.LargeRealFormat).i32(d.RefreshMs);
    w.bytes(fixed(d.State2, DebuggerPlacement::State2Size));
    // Lands at offset 664, which is FlagsCopyOffset: 232 for the debugger's start plus 432 within
    // it.
    w.u32(d.FlagsCopy);
    w.bytes(fixed(d.State3, DebuggerPlacement::State3Size));
    return out;
}

bool ProjectPreferences::fromBytes(const QByteArray &data)
{
    // Checked before the first assignment, so short data changes no field; bytes beyond Size are
    // ignored.
    if (data.size() < Size)
        return false;
    LeReader r(data);
    Reserved = r.i32();

    Editor.Left = r.i32();
    Editor.Top = r.i32();
    Editor.Width = r.i32();
    Editor.Height = r.i32();
    Editor.TopLine = r.i32();
    Editor.CursorLine = r.i32();
    Editor.CursorColumn = r.i32();
    Editor.State = r.bytes(EditorPlacement::StateSize);

    DebuggerPlacement &d = Debugger;
    d.Left = r.i32();
    d.Top = r.i32();
    d.Width = r.i32();
    d.Height = r.i32();
    for (int32_t &p : d.Position)
        p = r.i32();
    d.PanelHidden = r.i32();
    d.State1 = r.bytes(DebuggerPlacement::State1Size);
    // The slot must still be stepped over, or the formats after it would be read 4 bytes early.
    r.skip(4); // reference slot
    d.SmallRealFormat = r.i32();
    d.LargeRealFormat = r.i32();
    d.RefreshMs = r.i32();
    d.State2 = r.bytes(DebuggerPlacement::State2Size);
    d.FlagsCopy = r.u32();
    d.State3 = r.bytes(DebuggerPlacement::State3Size);
    return r.ok();
}

void ProjectPreferences::clearCursors()
{
    Editor.TopLine = Editor.CursorLine = Editor.CursorColumn = 0;
    Debugger.Position[0] = Debugger.Position[1] = Debugger.Position[2] = 0;
}
