#pragma once
// Completion for C++ through clangd: a compilation database written from
// the arguments the real build uses (into the program's cache folder, never
// into the pupil's project), the documents kept in step with the editor,
// and the answers turned into the editor's terms. clangd's diagnostics are
// not shown: the real compiler's check stays the authority for errors.

#include "Completion/Core/LspClient.h"
#include "Core/CompletionIntf.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>

struct TCompileCommand {
    QString File;
    QString Directory;
    QStringList Arguments; // the compiler first
};

// Of a compiler's arguments those that shape how a file parses (includes,
// defines, language, controller, warnings), plus the C++ level avr-g++ uses
// when none is given and what hides clang's complaints about avr-libc's
// attributes. Output files, dependency lists and optimisation switches
// clang does not know go.
QStringList ClangdArguments(const QStringList& compilerArguments);

class TClangdSource : public QObject, public ICompletionSource {
    Q_OBJECT
public:
    struct TSetup {
        QString Program;     // clangd
        QString QueryDriver; // the compiler clangd asks for its own folders
        QString Key;         // names the database folder (the project's folder)
        std::function<QList<TCompileCommand>()> Commands;
        QStringList FallbackFlags; // for files the database does not list
        int RequestTimeoutMs = 10000;
    };
    explicit TClangdSource(const TSetup& setup, QObject* parent = nullptr);
    ~TClangdSource() override;

    // Finds clangd: the configured path when it is set, else "clangd" or
    // "clangd-14" on PATH; "" when there is none.
    static QString FindProgram(const QString& configured);
    // The folder of the database and clangd's index for key.
    static QString DatabaseFolder(const QString& key);

    TLspClient* Client() { return &m_client; }
    // Writes the database again (the project's files or options changed).
    void Refresh();

    void Complete(const QString& file, const QByteArray& text, TTextPosition at,
                  std::function<void(const QList<TCompletionItem>&)> done) override;
    void Signature(const QString& file, const QByteArray& text, TTextPosition at,
                   std::function<void(const TSignatureHelp&)> done) override;
    void Definition(const QString& file, const QByteArray& text, TTextPosition at,
                    std::function<void(const TSourceLocation&)> done) override;
    void Hover(const QString& file, const QByteArray& text, TTextPosition at,
               std::function<void(const QString&)> done) override;
    void Outline(const QString& file, const QByteArray& text,
                 std::function<void(const QList<TOutlineSymbol>&)> done) override;
    void Closed(const QString& file) override;

signals:
    // clangd was given up (not found, crashed too often).
    void Failed(const QString& message);

private:
    void EnsureStarted();
    // Runs go once clangd has read the file's headers: before that it
    // completes from its index only, without the members of a class.
    void WhenReady(const QString& file, std::function<void()> go);
    void WriteDatabase();
    QJsonObject Position(const QString& file, const QByteArray& text, TTextPosition at);

    TSetup m_setup;
    TLspClient m_client;
    bool m_started = false;
    QSet<QString> m_ready;
    QHash<QString, QList<std::function<void()>>> m_waiting;
    // The last member list of each object ("file|bobby.").
    QHash<QString, QList<TCompletionItem>> m_members;
};
