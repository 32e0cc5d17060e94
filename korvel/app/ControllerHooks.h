#pragma once

#include "korvel/project/TAppProgram.h"

#include <cstdint>

class ControllerSession;
class TController;
class TGlobEnv;

// Gives the project its station selector (the session's supervisor) and controller
// program reader; a null session or one without a supervisor clears both (before the
// supervisor is freed).
void AttachControllerHooks(TGlobEnv &env, TAppProgram &program, const ControllerSession *session);

// The reader the project object asks whether the controller runs its program: by
// generation, through the access objects of the session, at the station its supervisor
// talks to (the environment's station without one). No access object for the generation
// gives -1.
TAppProgram::ControllerProgramReader MakeControllerProgramReader(TGlobEnv &env, const ControllerSession &session);

// Identifies the controller at `station` and maps its device model to a model code of
// the project (TAppProgram::IdentifyControllerModel): the identification's status.
int IdentifyConnectedControllerModel(TController &access, int station, int32_t &modelCode);
