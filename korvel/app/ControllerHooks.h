#pragma once

#include "korvel/app/TAppProgram.h"

#include <cstdint>

class TController;
class TVelmScpPort;
class TGlobEnv;

// Puts the supervisor and its access objects into the global environment and gives the
// project its station selector and controller program reader; null clears the three
// environment fields (before the supervisor is freed).
void AttachControllerHooks(TGlobEnv &env, TAppProgram &program, TVelmScpPort *supervisor);

// The reader the project object asks whether the controller runs its program: by
// generation, through the access objects of the global environment, at the station the
// port supervisor talks to (the environment's station without one). No access object
// for the generation gives -1.
TAppProgram::ControllerProgramReader MakeControllerProgramReader(TGlobEnv &env);

// Identifies the controller at `station` and maps its device model to a model code of
// the project (TAppProgram::IdentifyControllerModel): the identification's status.
int IdentifyConnectedControllerModel(TController &access, int station, int32_t &modelCode);
