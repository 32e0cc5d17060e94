#pragma once

struct AppPreferences;
struct EditorPlacement;
class TLadderDocument;
class TAppProgram;
class TCtrlAccess;

// What the owner hands to a ladder viewer (not owned): the settings with the colours,
// the placement record with the last top line and cursor, the program, the project
// and the hardware-configuration queries.
struct ViewerContext {
    AppPreferences *Settings = nullptr;
    EditorPlacement *Placement = nullptr;
    TLadderDocument *Program = nullptr;
    TAppProgram *Project = nullptr;
    TCtrlAccess *Hardware = nullptr;
};
