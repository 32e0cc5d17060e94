/*
 * Gives each kind of project item its own editor on top of TOPEditor. An editor is built from a
 * shared Context and the QTabWidget for its pages, answers through HandlesType which single
 * ItemType it accepts, and receives the item itself through ShowItem. The model, text list,
 * command, macro, tag and field editors add members of their own to that common pattern.
 */
#pragma once

#include "ombrel/ui/OPEditor.h"

#include "ombrel/DataItem.h"

// A forward declaration is enough here because TOPCommand appears only as a pointer parameter;
// code that dereferences it needs the full definition.
class TOPCommand;

// The item editors of the main window, one per item type.

class TPrefEditor : public TOPEditor
{
public:
    TPrefEditor(const Context &c, QTabWidget *pages);
    // The parameter has the common base type, so the compiler cannot reject an item of the wrong
    // kind; HandlesType is the matching test.
    void ShowItem(TCustomDItem *item) override;
    void RowValueChanged(int row) override;
    // The answer depends on no editor state, so it can be asked before any item has been shown.
    bool HandlesType(int type) const override { return type == ItemType::Preferences; }
};

class TProjectEditor : public TOPEditor
{
public:
    TProjectEditor(const Context &c, QTabWidget *pages);
    void ShowItem(TCustomDItem *item) override;
    bool HandlesType(int type) const override { return type == ItemType::Project; }
};

class TProjPrefEditor : public TOPEditor
{
public:
    TProjPrefEditor(const Context &c, QTabWidget *pages);
    void ShowItem(TCustomDItem *item) override;
    bool HandlesType(int type) const override { return type == ItemType::ProjPref; }
};

class TModelEditor : public TOPEditor
{
public:
    // The values do not follow the order of the names: LossQuestion is 55420 but
    // CompatibleQuestion is 55419. Turning the list into an enum with implicit increments would
    // change the ids.
    static constexpr int LossQuestion = 55420, CompatibleQuestion = 55419, ModbusOnly = 55421, FieldsMoved = 55422,
                         ClockWarning = 55423;
    // The link address the chosen model brought in place of the user's.
    static constexpr int AddressTaken = 62409;
    TModelEditor(const Context &c, QTabWidget *pages);
    void ShowItem(TCustomDItem *item) override;
    bool HandlesType(int type) const override { return type == ItemType::Model; }
    void EnterEditor() override;
    // Called after the model changed (the main window rebuilds the tree).
    std::function<void()> OnModelChanged;

private:
    // Only the earlier code is passed in, so the new one has to come from elsewhere.
    // OnModelChanged is empty until assigned, and calling an empty std::function throws
    // std::bad_function_call.
    void modelChosen(int oldCode);
};

class TKeyboardEditor : public TOPEditor
{
public:
    TKeyboardEditor(const Context &c, QTabWidget *pages);
    void ShowItem(TCustomDItem *item) override;
    bool HandlesType(int type) const override { return type == ItemType::Keyboard; }
};

class TOPTextListEditor : public TOPEditor
{
public:
    static constexpr int NoItemToEdit = 40340, NoItemToDelete = 40341;
    TOPTextListEditor(const Context &c, QTabWidget *pages);
    void ShowItem(TCustomDItem *item) override;
    bool HandlesType(int type) const override { return type == ItemType::TextList; }
    int AddText();
    int DeleteText();
};

class TCommandEditor : public TOPEditor
{
public:
    static constexpr int NotAvailable = 40445;
    TCommandEditor(const Context &c, QTabWidget *pages);
    void ShowItem(TCustomDItem *item) override;
    bool HandlesType(int type) const override { return type == ItemType::Command; }

private:
    // Being private and only declared here, its layout can change without touching this header.
    class ParamRows;
    void addFunctionRow(TOPCommand *c, int model);
};

class TMacroEditor : public TOPEditor
{
public:
    TMacroEditor(const Context &c, QTabWidget *pages);
    void ShowItem(TCustomDItem *item) override;
    bool HandlesType(int type) const override { return type == ItemType::Macro; }
    int AddEntry();
    int DeleteEntry();
};

class TTagGroupEditor : public TOPEditor
{
public:
    TTagGroupEditor(const Context &c, QTabWidget *pages);
    void ShowItem(TCustomDItem *item) override;
    bool HandlesType(int type) const override { return type == ItemType::TagGroup; }
};

class TTagEditor : public TOPEditor
{
public:
    TTagEditor(const Context &c, QTabWidget *pages);
    void ShowItem(TCustomDItem *item) override;
    bool HandlesType(int type) const override { return type == ItemType::Tag; }

private:
    // Takes no arguments, so the result rests on state the editor can already reach.
    void refreshVisibility();
};

class TScreenEditor : public TOPEditor
{
public:
    TScreenEditor(const Context &c, QTabWidget *pages);
    void ShowItem(TCustomDItem *item) override;
    bool HandlesType(int type) const override { return type == ItemType::Screen; }
};

class TFieldEditor : public TOPEditor
{
public:
    TFieldEditor(const Context &c, QTabWidget *pages);
    void ShowItem(TCustomDItem *item) override;
    bool HandlesType(int type) const override { return type == ItemType::Field; }

private:
    // Separate from the function of the same name in TTagEditor; a change to one does not carry
    // over to the other.
    void refreshVisibility();
};
