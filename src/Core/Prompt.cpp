/*
 * Routes every message box and dialog of non-widget code to one replaceable IPrompt. Until
 * SetPrompt installs one, Prompt() falls back to a built-in prompt that writes each message to the
 * Qt warning log and opens no dialog. The wrappers below look up Prompt() on each call, so they
 * follow whatever is installed at that moment.
 */
#include "Core/Prompt.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

class TSilentPrompt : public IPrompt {
public:
    TPromptAnswer Ask(TPromptKind, const QString& title, const QString& text, unsigned buttons) override
    {
        qWarning().noquote() << title << text;
        // The silent answer depends on the offered buttons, in this order: Cancel when offered,
        // else No, else OK. So Yes|No|Cancel answers Cancel and Yes|No answers No.
        if (buttons & pbCancel) return TPromptAnswer::Cancel;
        if (buttons & pbNo) return TPromptAnswer::No;
        return TPromptAnswer::OK;
    }
    void ShowError(const QString& className, const QString& message) override
    {
        qWarning().noquote() << className << message;
    }
    QStringList OpenFileNames(const QString&, const QString&, const QString&, bool) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&, const QString&, const QString&) override
    {
        return {};
    }
};

TSilentPrompt g_silent;
// Not owned: SetPrompt swaps it without deleting the old one, so the installer keeps the object
// alive while it is installed.
IPrompt* g_prompt = nullptr;

} // namespace

IPrompt& Prompt()
{
    return g_prompt ? *g_prompt : g_silent;
}

IPrompt* SetPrompt(IPrompt* p)
{
    IPrompt* old = g_prompt;
    g_prompt = p;
    return old;
}

void ShowMessage(const QString& text)
{
    Prompt().Ask(TPromptKind::Information, QCoreApplication::applicationName(), text, pbOK);
}

void ShowErrorBox(const QString& title, const QString& text)
{
    Prompt().Ask(TPromptKind::Error, title, text, pbOK);
}

TPromptAnswer Confirm(const QString& text, unsigned buttons)
{
    return Prompt().Ask(TPromptKind::Confirmation, QCoreApplication::applicationName(), text, buttons);
}

void ShowCurrentException()
{
    Prompt().ShowException(CurrentExceptionInfo());
}
