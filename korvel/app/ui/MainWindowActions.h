#pragma once

#include <QString>

#include <vector>

// The actions of Korvel's main window as data: object name, menu, caption
// ("pt||en"), help context, shortcut and whether its command exists in this build.
// Commands that do not exist yet are shown disabled, their tooltip saying so.
// The shell's table holds its own commands and, for a command a tool runs, only its
// place (name and menu, no caption): the tool brings the row itself through
// ShellContext::AddActions, and until then the menu has nothing there.
struct MainWindowActionRow
{
    const char *name;
    const char *menu;     // object name of the menu that lists it
    const char *caption;  // Portuguese||English
    int helpContext;      // 0: none
    const char *shortcut; // empty: none
    bool available;
};

const std::vector<MainWindowActionRow> &MainWindowActionTable();
// The menus in their order: object name and caption.
struct MainWindowMenuRow
{
    const char *name;
    const char *caption;
};
const std::vector<MainWindowMenuRow> &MainWindowMenuTable();

// Text id of the tooltip of an action whose command is not built yet.
constexpr int NotAvailableTextId = 40995;
