#pragma once

class QObject;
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
