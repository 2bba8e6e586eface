#pragma once
// The application object: an exception that escapes an event handler ends
// in the error display instead of ending the program. Exceptions of other
// threads are handed to the main thread and shown there.

#include <QApplication>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the exception being handled (call inside a catch block): at once on
// the main thread, else queued to it with the thread's name.
void HandleEventException();
