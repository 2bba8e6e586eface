#pragma once

class QWidget;

// The window that docks tool windows (the main window).
class IDockHost {
public:
    virtual ~IDockHost() = default;
    // side: 1 top, 2 bottom, 3 left, 4 right.
    virtual void DockToolWindow(QWidget* form, int side, bool closeButton) = 0;
    // Shows a docked tool window again (its dock panel included).
    virtual void ShowToolWindow(QWidget* form) = 0;
};
