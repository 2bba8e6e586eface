#pragma once
// The prompt of the running program: message boxes and file dialogs.

#include "Core/Prompt.h"

class QWidget;

class TQtPrompt : public IPrompt {
public:
    TPromptAnswer Ask(TPromptKind kind, const QString& title, const QString& text, unsigned buttons) override;
    TPromptAnswer AskWithCaptions(TPromptKind kind, const QString& title, const QString& text, unsigned buttons,
                                  const QList<TPromptCaption>& captions) override;
    // Both go to the error dialog.
    void ShowError(const QString& className, const QString& message) override;
    void ShowException(const TExceptionInfo& info) override;
    QStringList OpenFileNames(const QString& title, const QString& filter, const QString& dir,
                              bool multiple) override;
    QString SaveFileName(const QString& title, const QString& filter, const QString& dir, const QString& fileName,
                         const QString& defaultExt) override;
};

// "Text|*.a;*.b|Other|*.c" → "Text (*.a *.b);;Other (*.c)".
QString ToQtFileFilter(const QString& filter);
