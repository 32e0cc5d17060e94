#pragma once

#include <span>

class QDialog;
class QLabel;
class QWidget;

// Registers the online windows of the modules on an R4N bus with the module-window
// registry the hardware-modules menu opens from. Called once at program start.
void InstallIOModuleWindows();

// Lays a module window out as pages over its buttons over a status bar "StatusBar1" of
// as many panels as `panels` holds ("StatusBar1Panel0".., the last one stretching),
// which it fills in. The pages scroll where the screen is lower than they are: the
// window opens as large as its content where the screen allows, and fits a 1024x768
// screen whatever it holds.
void LayOutModuleWindow(QDialog &window, QWidget *pages, QWidget *buttons, std::span<QLabel *> panels);
