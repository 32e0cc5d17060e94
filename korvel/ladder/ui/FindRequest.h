#pragma once

class QObject;
struct AppContext;
class TBaseLadderProg;
class TOperandDescription;
class TMmiApi;
class TCtrlAccess;

// The find dialog's parameter record: what it is given and what it answers.
struct FindRequest {
    QObject *Owner = nullptr; // receives 51279 after each replacement
    TBaseLadderProg *Program = nullptr;
    TOperandDescription *Descriptions = nullptr;
    TMmiApi *Mmi = nullptr;
    TCtrlAccess *Hardware = nullptr;
    AppContext *App = nullptr; // its open terminal display hears of renumbered operands
    int Result = 0;
    int OperandNumber = 0;
    int OperandType = 0;
    int TypeIndex = 0;
    int FoundLine = -1;
    int FoundColumn = -1;
    bool Replaced = false;
    bool ReplaceAllowed = false;
    bool Advanced = false;
};
