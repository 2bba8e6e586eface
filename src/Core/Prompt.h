#pragma once
// Every message box, confirmation and file dialog that code without widgets
// needs goes through this interface. The UI installs a QMessageBox-based
// implementation; tests install a scripted one.

#include "Utils/ExceptionInfo.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>

enum class TPromptAnswer { None, OK, Cancel, Yes, No, YesToAll, NoToAll, Ignore };

enum TPromptButton : unsigned {
    pbOK = 1u << 0, pbCancel = 1u << 1, pbYes = 1u << 2, pbNo = 1u << 3,
    pbYesToAll = 1u << 4, pbNoToAll = 1u << 5, pbIgnore = 1u << 6,
};

enum class TPromptKind { Information, Warning, Error, Confirmation };

// A caption of our own for one of a box's buttons; the answer stays the
// button's ("Board-Set wechseln und neu übertragen" on pbYes answers Yes).
struct TPromptCaption {
    TPromptButton Button;
    QString Text;
    bool operator==(const TPromptCaption&) const = default;
};

class IPrompt {
public:
    virtual ~IPrompt() = default;
    // A modal box; answers one of the given buttons (Cancel when dismissed).
    virtual TPromptAnswer Ask(TPromptKind kind, const QString& title, const QString& text,
                              unsigned buttons) = 0;
    // The same with captions of our own for some of the buttons (a prompt
    // that shows no buttons asks as Ask does).
    virtual TPromptAnswer AskWithCaptions(TPromptKind kind, const QString& title, const QString& text,
                                          unsigned buttons, const QList<TPromptCaption>& captions)
    {
        Q_UNUSED(captions);
        return Ask(kind, title, text, buttons);
    }
    // The application's display of an error that a command did not handle.
    virtual void ShowError(const QString& className, const QString& message) = 0;
    // The same with what is known of where it was raised.
    virtual void ShowException(const TExceptionInfo& info) { ShowError(info.ClassName, info.Message); }
    // File dialogs; an empty result means cancelled.
    virtual QStringList OpenFileNames(const QString& title, const QString& filter,
                                      const QString& dir, bool multiple) = 0;
    // defaultExt (without dot) is appended to a name typed without one; the
    // dialog's overwrite question is asked for the final name.
    virtual QString SaveFileName(const QString& title, const QString& filter, const QString& dir,
                                 const QString& fileName, const QString& defaultExt) = 0;
};

// The installed prompt (a silent one answering Cancel until one is installed).
IPrompt& Prompt();
// Installs p (not owned; nullptr restores the silent one); returns the previous.
IPrompt* SetPrompt(IPrompt* p);

// Convenience wrappers.
void ShowMessage(const QString& text);
void ShowErrorBox(const QString& title, const QString& text);
TPromptAnswer Confirm(const QString& text, unsigned buttons);

// Shows the exception being handled through the error display. Call inside a catch block.
void ShowCurrentException();

// Runs f; an exception is shown and swallowed. Answers false when one was raised.
template <class F>
bool Guarded(F&& f)
{
    try {
        f();
        return true;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}
