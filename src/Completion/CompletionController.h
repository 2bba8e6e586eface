#pragma once
// Completion in one editor: the list after ".", "->", "::" and on
// Strg+Leertaste, the parameter hint while a call's arguments are typed, go
// to definition (F12, Strg+Klick), the declaration under the mouse and the
// file's outline after a pause in typing. What the language knows comes
// from the page's completion source; every answer comes back later and is
// dropped when the text moved on meanwhile, so nothing waits for it.

#include "Core/CompletionIntf.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QTimer;
class TEditorControl;
class TFrameEditor;

class TCompletionController : public QObject {
    Q_OBJECT
public:
    // The source for the file of a page (null: none for this kind of file).
    using TSourceFinder = std::function<std::shared_ptr<ICompletionSource>(TFrameEditor* frame)>;
    static TSourceFinder& SourceFinder();
    // Opens a file at a place (the definition found).
    static std::function<void(const TSourceLocation&)>& LocationOpener();
    // The outline of the active page changed (symbols of file).
    static std::function<void(TFrameEditor* frame, const QList<TOutlineSymbol>&)>& OutlineReceiver();

    explicit TCompletionController(TFrameEditor* frame);
    ~TCompletionController() override;
    static TCompletionController* Of(TFrameEditor* frame);

    void Complete();
    void ShowSignature();
    void GoToDefinition();
    void GoToDefinitionAt(int position);
    void ShowHover(int position);
    void RefreshOutline();

    // The last list shown, as the user sees its lines.
    const QStringList& ListShown() const { return m_shown; }
    // The last parameter hint shown.
    const QString& SignatureShown() const { return m_signature; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<ICompletionSource> Source();
    QString FileName() const;
    QByteArray Text() const;
    TTextPosition PositionOf(int position) const;
    // Where the word that ends at position begins.
    int WordStart(int position) const;
    void CharAdded(int ch);
    void Chosen(const char* text);
    void ShowList(const QList<TCompletionItem>& items, int wordStart);

    TFrameEditor* m_frame;
    TEditorControl* m_editor;
    std::shared_ptr<ICompletionSource> m_source;
    QString m_file; // the name m_source knows the document by
    bool m_sourceLooked = false;
    int m_generation = 0;
    QList<TCompletionItem> m_items;
    QStringList m_shown;
    QString m_signature;
    QTimer* m_outlineTimer;
    int m_hoverPosition = -1;
};
