#pragma once
// Answering a modal dialog that a command is about to open.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

// Answers the next modal dialog with f (run inside its event loop).
inline void OnNextDialog(std::function<void(QDialog*)> f)
{
    QTimer::singleShot(0, [f] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            OnNextDialog(f);
            return;
        }
        f(dialog);
    });
}
