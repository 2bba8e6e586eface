#pragma once
// Completion without a language server, from a catalogue of names (the
// NQC compiler's API, our NXC list, a board library's headers) and from the
// file itself: keywords, functions with their parameters, constants, the
// members of a class after "object." or "Class::", the file's own names;
// parameter hints, definitions, the outline.

#include "Completion/Core/ApiCatalog.h"
#include "Core/CompletionIntf.h"

#include <QObject>
#include <functional>
#include <memory>

class TApiSource : public ICompletionSource {
public:
    // catalog: what the language knows (may be null or still empty while it
    // is being read).
    explicit TApiSource(std::function<std::shared_ptr<const TApiCatalog>()> catalog);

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

private:
    const TApiEntry* Lookup(const TApiCatalog& own, const TApiCatalog* api, const QByteArray& text, const QString& name,
                            const QString& object, const QString& separator) const;
    std::function<std::shared_ptr<const TApiCatalog>()> m_catalog;
};

// The parameter places of a signature "void f(int a, int b)".
TSignatureHelp SignatureOf(const QString& signature, int active);

// The NQC compiler's own API ("nqc -api"), read once per compiler program
// (kept in the cache folder as a header F12 can open) and answered from
// then on; while nqc runs, or when it cannot tell, an empty catalogue.
// loaded is called once the API is there.
std::shared_ptr<const TApiCatalog> NqcApi(const QString& nqcProgram, QObject* context, std::function<void()> loaded);

// The NQC and NXC keywords.
QStringList NqcKeywords();
