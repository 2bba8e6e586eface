#pragma once
// What the editor asks of a language's completion: a list of names at a
// place, the signature of the call being typed, where a name is defined, a
// name's declaration and the outline of a file. Positions count lines from
// 0 and columns in UTF-8 bytes from 0, as the editor control stores text.
// Answers come through callbacks on the GUI thread, at once or later; a
// source never blocks.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

struct TTextPosition {
    int Line = 0;
    int Column = 0;
};

struct TCompletionItem {
    enum TKind { Function, Variable, Class, Constant, Keyword, Other };
    QString Label;  // the name shown and inserted
    QString Detail; // the signature or type
    TKind Kind = Other;
};

struct TSignatureHelp {
    QString Label; // "void SetMotor(uint8_t motor, int speed)"
    // Each parameter's place in Label (start, length).
    QList<std::pair<int, int>> Parameters;
    int Active = 0;
    bool IsValid() const { return !Label.isEmpty(); }
};

struct TSourceLocation {
    QString File;
    int Line = -1;
    int Column = 0;
    bool IsValid() const { return !File.isEmpty() && Line >= 0; }
};

struct TOutlineSymbol {
    enum TKind { Function, Task, Class, Variable, Other };
    QString Name;
    QString Detail;
    TKind Kind = Other;
    int Line = 0;
    QList<TOutlineSymbol> Children;
};

class ICompletionSource {
public:
    virtual ~ICompletionSource() = default;
    // text: the whole document as it is now (UTF-8).
    virtual void Complete(const QString& file, const QByteArray& text, TTextPosition at,
                          std::function<void(const QList<TCompletionItem>&)> done) = 0;
    virtual void Signature(const QString& file, const QByteArray& text, TTextPosition at,
                           std::function<void(const TSignatureHelp&)> done) = 0;
    virtual void Definition(const QString& file, const QByteArray& text, TTextPosition at,
                            std::function<void(const TSourceLocation&)> done) = 0;
    virtual void Hover(const QString& file, const QByteArray& text, TTextPosition at,
                       std::function<void(const QString&)> done) = 0;
    virtual void Outline(const QString& file, const QByteArray& text,
                         std::function<void(const QList<TOutlineSymbol>&)> done) = 0;
    // The document's page was closed.
    virtual void Closed(const QString& file) { (void)file; }
};
