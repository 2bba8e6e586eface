#pragma once
// A prompt for tests: records every question and answers from a script.

#include "Core/Prompt.h"

#include <QList>
#include <QQueue>
#include <QString>

struct TRecordedPrompt {
    TPromptKind kind;
    QString title;
    QString text;
    unsigned buttons;
    QList<TPromptCaption> captions; // those of AskWithCaptions
};

class TScriptedPrompt : public IPrompt {
public:
    TScriptedPrompt() { m_previous = SetPrompt(this); }
    ~TScriptedPrompt() override { SetPrompt(m_previous); }

    QList<TRecordedPrompt> asked;
    QStringList errors;                  // "Class: message" of ShowError
    QQueue<TPromptAnswer> answers;       // consumed by Ask; empty → defaultAnswer
    TPromptAnswer defaultAnswer = TPromptAnswer::OK;
    QQueue<QStringList> openAnswers;     // consumed by OpenFileNames
    QQueue<QString> saveAnswers;         // consumed by SaveFileName
    QStringList dialogs;                 // titles of the file dialogs shown
    QStringList filters;                 // their filters, in the same order

    TPromptAnswer Ask(TPromptKind kind, const QString& title, const QString& text, unsigned buttons) override
    {
        asked.append({kind, title, text, buttons, {}});
        return answers.isEmpty() ? defaultAnswer : answers.dequeue();
    }
    TPromptAnswer AskWithCaptions(TPromptKind kind, const QString& title, const QString& text, unsigned buttons,
                                  const QList<TPromptCaption>& captions) override
    {
        asked.append({kind, title, text, buttons, captions});
        return answers.isEmpty() ? defaultAnswer : answers.dequeue();
    }
    void ShowError(const QString& className, const QString& message) override
    {
        errors.append(className + QStringLiteral(": ") + message);
    }
    QStringList OpenFileNames(const QString& title, const QString& filter, const QString&, bool) override
    {
        dialogs.append(title);
        filters.append(filter);
        return openAnswers.isEmpty() ? QStringList() : openAnswers.dequeue();
    }
    QStringList saveDefaultExts;         // the default extension of each save dialog
    QStringList saveDirs;                // the folder each save dialog starts in
    QString SaveFileName(const QString& title, const QString& filter, const QString& dir, const QString&,
                         const QString& defaultExt) override
    {
        saveDirs.append(dir);
        dialogs.append(title);
        filters.append(filter);
        saveDefaultExts.append(defaultExt);
        return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
    }

private:
    IPrompt* m_previous = nullptr;
};
