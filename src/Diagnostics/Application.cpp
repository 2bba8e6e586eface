/*
 * Routes exceptions that escape Qt event delivery to the prompt's error display instead of letting
 * them end the program; notify then reports the event as unhandled. Exception tracking runs for
 * the application object's whole lifetime.
 */
#include "Diagnostics/Application.h"
#include "Core/Prompt.h"
#include "Diagnostics/Core/ExceptionTrace.h"

#include <QThread>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    StartExceptionTracking();
}

TApplication::~TApplication()
{
    StopExceptionTracking();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleEventException();
        return false;
    }
}

void HandleEventException()
{
    QThread* thread = QThread::currentThread();
    if (!qApp || thread == qApp->thread()) {
        ShowCurrentException();
        return;
    }
    TExceptionInfo info = CurrentExceptionInfo();
    // An unnamed thread is labelled by its class name and its thread id in hex.
    info.Thread = thread->objectName().isEmpty()
        ? QStringLiteral("%1 (0x%2)").arg(QLatin1String(thread->metaObject()->className()))
              .arg(quintptr(QThread::currentThreadId()), 0, 16)
        : thread->objectName();
    // info is captured by value, so it outlives this catch block and is shown when the main
    // thread's event loop runs the queued call.
    QMetaObject::invokeMethod(qApp, [info] { Prompt().ShowException(info); }, Qt::QueuedConnection);
}
