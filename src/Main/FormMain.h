#pragma once

#include <QMainWindow>

// The main window. For now only the frame with its caption.
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
};
