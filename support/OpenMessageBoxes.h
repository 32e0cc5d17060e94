#pragma once

// The message boxes open now (shown by ShowMessageBox and not yet answered), nested ones
// counted: a command that waits for the user's answer waits for nothing else.
int MessageBoxesOpen();
