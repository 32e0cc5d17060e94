#pragma once

struct AppContext;
struct AppPreferences;
struct EditorPlacement;
class ProjectEnv;
class TLadderDocument;
class TAppProgram;
class TCtrlAccess;

// What the owner hands to a ladder viewer (not owned): the settings with the colours,
// the placement record with the last top line and cursor, the program, the project
// and the hardware-configuration queries; the environment (the work folder outside a
// project, the controller generation) and the application context (the open terminal
// display). Without an environment or a context the viewer works without them.
struct ViewerContext {
    AppPreferences *Settings = nullptr;
    EditorPlacement *Placement = nullptr;
    TLadderDocument *Program = nullptr;
    TAppProgram *Project = nullptr;
    TCtrlAccess *Hardware = nullptr;
    ProjectEnv *Env = nullptr;
    AppContext *App = nullptr;
};
