#pragma once

class QWidget;

// The main window, or none (tests without one): the parent of the
// personalities' dialogs and progress windows.
QWidget* MainWindowWidget();
