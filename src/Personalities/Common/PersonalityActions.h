#pragma once
// The actions a personality adds to the main window, and their removal.

#include <QString>

class QAction;
class QObject;
class TPersonality;

// An action owned by p's owner component, with the image at imageIndex of
// the menu services' image list (none when there is no such image).
QAction* CreatePersonalityAction(TPersonality* p, const QString& name, const QString& caption, const QString& hint,
                                 int imageIndex);

// Hides it at once and destroys it once its handlers have returned (a
// command of the action may still be running).
void DisposeLater(QObject* object);
