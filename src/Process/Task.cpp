/*
 * Backs TWaitLoop with a QEventLoop and a flag, so a Quit that comes before Exec makes Exec return
 * at once instead of blocking.
 */
#include "Process/Task.h"

#include <QEventLoop>

struct TaskDetail::TWaitLoop::TImpl {
    QEventLoop loop;
    bool quit = false;
};

TaskDetail::TWaitLoop::TWaitLoop() : m_impl(new TImpl) {}

TaskDetail::TWaitLoop::~TWaitLoop()
{
    delete m_impl;
}

void TaskDetail::TWaitLoop::Quit()
{
    m_impl->quit = true;
    m_impl->loop.quit();
}

void TaskDetail::TWaitLoop::Exec()
{
    if (!m_impl->quit)
        m_impl->loop.exec();
}
