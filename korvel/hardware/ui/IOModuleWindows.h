#pragma once

#include <array>

class QDialog;
class QLabel;
class QWidget;

// Registers the online windows of the modules on an R4N bus with the module-window
// registry the hardware-modules menu opens from. Called once at program start.
void InstallIOModuleWindows();

// Lays a module window out as pages over its buttons over a status bar "StatusBar1" of
// four panels ("StatusBar1Panel0".."3", the last one stretching), which it fills in.
void LayOutModuleWindow(QDialog &window, QWidget *pages, QWidget *buttons, std::array<QLabel *, 4> &panels);
