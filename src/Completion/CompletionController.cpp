/*
 * Connects one editor page to a completion source. Typed characters, Ctrl+Space, F12, Ctrl+click
 * and mouse dwells start requests for the list, the parameter hint, the definition and the hover
 * text, and a typing pause starts an outline request. Each reply arrives later through a callback.
 * Every request first calls Source(), which refreshes the shared source and the name the document
 * is known by. List, hint and definition replies carry a generation number and are dropped unless
 * it still equals m_generation; hover replies are checked against the last dwell position instead.
 * A list goes to Scintilla as one string cut at a separator byte, and the chosen line is mapped
 * back through m_shown to its item.
 */
#include "Completion/CompletionController.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Utils/Utils.h"

#include <QCollator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

namespace {

// The list's separator: no character a name or signature holds.
constexpr char Separator = '\x04';
// Waits after typing before the outline is asked again.
constexpr int OutlinePauseMs = 700;

// Bytes from 0x80 up count as word bytes, so every byte of a UTF-8 encoded non-ASCII letter stays
// inside a word; all positions here are byte offsets into Scintilla's buffer.
bool IsWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
        || (uchar(c) >= 0x80);
}

// What a list line shows: the name, the rest of the signature and the type
// behind it, so that typing on still matches the name.
QString Shown(const TCompletionItem& item)
{
    // Example: Label "OnFwd" and Detail "void OnFwd(byte outputs, char pwr)". The label is found
    // at 5 and the rest starts with "(", so the type before it is "void" and the line reads
    // "OnFwd(byte outputs, char pwr)  : void". A detail without the label followed by "(" is
    // appended whole after "  : ".
    const int at = item.Detail.indexOf(item.Label);
    if (item.Detail.isEmpty() || item.Detail == item.Label)
        return item.Label;
    if (at >= 0 && item.Detail.mid(at + item.Label.size()).startsWith(QLatin1Char('('))) {
        const QString type = item.Detail.left(at).trimmed();
        return item.Label + item.Detail.mid(at + item.Label.size()) + (type.isEmpty() ? QString() : QStringLiteral("  : ") + type);
    }
    return item.Label + QStringLiteral("  : ") + item.Detail;
}

} // namespace

TCompletionController::TSourceFinder& TCompletionController::SourceFinder()
{
    // A function-local static shared by every controller and assigned from outside. While the
    // finder is empty, Source() yields null and every request returns at once. An empty opener or
    // receiver likewise leaves definition and outline replies unused.
    static TSourceFinder finder;
    return finder;
}

std::function<void(const TSourceLocation&)>& TCompletionController::LocationOpener()
{
    static std::function<void(const TSourceLocation&)> opener;
    return opener;
}

std::function<void(TFrameEditor*, const QList<TOutlineSymbol>&)>& TCompletionController::OutlineReceiver()
{
    static std::function<void(TFrameEditor*, const QList<TOutlineSymbol>&)> receiver;
    return receiver;
}

TCompletionController::TCompletionController(TFrameEditor* frame)
    : QObject(frame), m_frame(frame), m_editor(frame->Editor())
{
    setObjectName(QStringLiteral("CompletionController"));
    // Both the editor (for keys) and its viewport (for mouse presses) are filtered, because a Qt
    // scroll area receives mouse events on its viewport.
    m_editor->installEventFilter(this);
    m_editor->viewport()->installEventFilter(this);
    m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETIGNORECASE, 1);
    m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETORDER, 1); // sorted by Scintilla for matching
    m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETMAXHEIGHT, 12);
    m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETMAXWIDTH, 90);
    m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETDROPRESTOFWORD, 1);
    connect(m_editor, &QsciScintillaBase::SCN_CHARADDED, this, &TCompletionController::CharAdded);
    // Only the chosen line's text is used; Chosen looks it up in m_shown.
    connect(m_editor, qOverload<const char*, int, int, int>(&QsciScintillaBase::SCN_AUTOCSELECTION), this,
            [this](const char* text, int, int, int) { Chosen(text); });
    // A dwell while a tooltip is already shown starts no new request, and a negative position
    // means the mouse is not over text.
    connect(m_editor, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int position, int, int) {
        if (position >= 0 && !QToolTip::isVisible())
            ShowHover(position);
    });
    // The timer is single-shot and restarted by every text change, so the outline is asked only
    // after edits pause for 700 ms; steady typing keeps pushing it back.
    m_outlineTimer = new QTimer(this);
    m_outlineTimer->setSingleShot(true);
    m_outlineTimer->setInterval(OutlinePauseMs);
    connect(m_outlineTimer, &QTimer::timeout, this, &TCompletionController::RefreshOutline);
    connect(m_editor, &TEditorControl::TextChanged, m_outlineTimer, qOverload<>(&QTimer::start));
}

TCompletionController::~TCompletionController()
{
    // The frame is being destroyed: only what was kept is used.
    if (m_source)
        m_source->Closed(m_file);
}

TCompletionController* TCompletionController::Of(TFrameEditor* frame)
{
    // Finds the controller by the object name the constructor sets, among the frame's direct
    // children only; a null frame or a frame without one gives null.
    return frame ? frame->findChild<TCompletionController*>(QStringLiteral("CompletionController"),
                                                            Qt::FindDirectChildrenOnly)
                 : nullptr;
}

QString TCompletionController::FileName() const
{
    // A page not saved yet still needs a name the language knows it by.
    const QString name = m_frame->GetFileName();
    if (IsAbsolutePath(name))
        return name;
    // The temporary folder lookup may throw, and then the name is returned as it is. An empty name
    // gets a fixed default file name; otherwise the bare file name is placed in that folder.
    try {
        return PrivateTempDir() + QLatin1Char('/') + (name.isEmpty() ? QStringLiteral("unbenannt.cc") : ExtractFileName(name));
    } catch (...) {
        return name;
    }
}

std::shared_ptr<ICompletionSource> TCompletionController::Source()
{
    // Asked each time: the file may have been saved under another name or
    // added to a project since.
    std::shared_ptr<ICompletionSource> source = SourceFinder() ? SourceFinder()(m_frame) : nullptr;
    const QString file = FileName();
    // The old source is told the document closed, under its old name, when either the source
    // object or the name changed. Both are then replaced, by null too.
    if (m_source && (source != m_source || file != m_file))
        m_source->Closed(m_file);
    m_source = source;
    m_file = file;
    return m_source;
}

QByteArray TCompletionController::Text() const
{
    // Scintilla's GETTEXT writes a terminating zero, hence the buffer one byte longer than the
    // document, of which only length bytes are kept. An empty document yields an empty array.
    const long length = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    QByteArray text(length, '\0');
    if (length > 0) {
        QByteArray buffer(length + 1, '\0');
        m_editor->SendScintilla(QsciScintillaBase::SCI_GETTEXT, length + 1, buffer.data());
        text = buffer.left(length);
    }
    return text;
}

int TCompletionController::WordStart(int position) const
{
    // Walks left one byte at a time while the previous byte is a word byte. When no word ends at
    // position, position itself is returned.
    while (position > 0 && IsWordByte(char(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, position - 1))))
        --position;
    return position;
}

TTextPosition TCompletionController::PositionOf(int position) const
{
    // Line and column both count from zero, and the column is a byte offset from the line's start,
    // as Scintilla positions are.
    const int line = int(m_editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, position));
    const int start = int(m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    return {line, position - start};
}

void TCompletionController::CharAdded(int ch)
{
    if (m_editor->isReadOnly())
        return;
    const int pos = int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    // pos is after the typed character, so before(1) is that character and before(2) the one ahead
    // of it; before the document start it answers NUL.
    const auto before = [&](int back) {
        return pos - back >= 0 ? char(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, pos - back)) : '\0';
    };
    // The list opens after ".", after "->" and after "::"; a lone "-" or ":" opens nothing.
    if (ch == '.' || (ch == '>' && before(2) == '-') || (ch == ':' && before(2) == ':')) {
        // Not inside a number ("3.5"), but after "motor2.".
        if (ch == '.') {
            // Example: in "x = 3." the word before the dot starts with the digit "3", so no list
            // opens. In "motor2." it starts with "m", so the list opens. With no word before the
            // dot, first is a space and the list opens.
            const int start = WordStart(pos - 1);
            const char first = start < pos - 1 ? char(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, start)) : ' ';
            if (first >= '0' && first <= '9')
                return;
        }
        Complete();
    } else if (ch == '(' || ch == ',') {
        // "(" starts an argument list and "," moves to the next argument, so the hint is asked
        // anew for the caret.
        ShowSignature();
    } else if (ch == ')') {
        m_editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPCANCEL);
        if (m_editor->SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE) == 0)
            ShowSignature(); // an outer call may go on
    }
}

void TCompletionController::Complete()
{
    const std::shared_ptr<ICompletionSource> source = Source();
    if (!source)
        return;
    const int pos = int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    // The word typed so far, which the list starts from.
    const int start = WordStart(pos);
    // List, hint and definition requests all raise the same counter, so any newer one of them
    // drops a pending reply of another. The QPointer makes a reply that arrives after the
    // controller is gone do nothing.
    const int generation = ++m_generation;
    QPointer<TCompletionController> self(this);
    // start is captured now; the reply pairs it with the caret position at reply time.
    source->Complete(FileName(), Text(), PositionOf(pos), [self, generation, start](const QList<TCompletionItem>& items) {
        if (!self || generation != self->m_generation)
            return; // the user typed on: a newer request is under way
        self->ShowList(items, start);
    });
}

void TCompletionController::ShowList(const QList<TCompletionItem>& all, int wordStart)
{
    const int pos = int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    // No list appears when the caret moved before the word's start or the editor lost focus
    // meanwhile.
    if (pos < wordStart || !m_editor->hasFocus())
        return;
    // The bytes from the word start to the caret are what was typed. Both the filter and the
    // length passed to AUTOCSHOW rely on them: wordStart 10 and caret 13 after typing "mot" give
    // prefix "mot" and length 3.
    QByteArray typed(pos - wordStart, '\0');
    for (int i = wordStart; i < pos; ++i) {
        const char c = char(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, i));
        if (!IsWordByte(c))
            return; // the caret left the word meanwhile
        typed[i - wordStart] = c;
    }
    const QString prefix = QString::fromUtf8(typed);
    QList<TCompletionItem> items;
    // The prefix match ignores case. Labels holding the separator byte are dropped because they
    // would split into two list lines.
    for (const TCompletionItem& item : all)
        if (item.Label.startsWith(prefix, Qt::CaseInsensitive) && !item.Label.contains(QChar(Separator)))
            items << item;
    if (items.isEmpty())
        return;
    // One line per name and signature; overloads stay apart.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps the source's order among labels that compare equal, so overloads stay in
    // the order they came.
    std::stable_sort(items.begin(), items.end(), [&](const TCompletionItem& a, const TCompletionItem& b) {
        return collator.compare(a.Label, b.Label) < 0;
    });
    m_items.clear();
    m_shown.clear();
    // m_shown and m_items stay parallel, since Chosen maps the index of a shown line to the item
    // at that index. Of two items with the same line, only the first is kept.
    for (const TCompletionItem& item : items) {
        const QString line = Shown(item);
        if (m_shown.contains(line))
            continue;
        m_shown << line;
        m_items << item;
    }
    // The separator must be set before AUTOCSHOW, which splits the list at it. The length argument
    // tells Scintilla how many typed bytes before the caret the list stands for.
    m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETSEPARATOR, long(Separator));
    const QByteArray list = m_shown.join(QChar(Separator)).toUtf8();
    m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSHOW, pos - wordStart, list.constData());
}

void TCompletionController::Chosen(const char* text)
{
    const QString line = QString::fromUtf8(text);
    const int index = m_shown.indexOf(line);
    // A text not found in m_shown is ignored.
    if (index < 0)
        return;
    const TCompletionItem item = m_items.at(index);
    // The name alone goes in, not the signature shown with it.
    m_editor->SendScintilla(QsciScintillaBase::SCI_AUTOCCANCEL);
    const int pos = int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    // The whole word around the caret is replaced, including word bytes after it, so choosing
    // inside "moXYZ" replaces all five bytes.
    const int start = WordStart(pos);
    int end = pos;
    const int length = int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    while (end < length && IsWordByte(char(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, end))))
        ++end;
    // Only functions get "()", and only when no "(" follows the word already.
    const bool call = item.Kind == TCompletionItem::Function
        && char(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, end)) != '(';
    const QByteArray insert = item.Label.toUtf8() + (call ? "()" : "");
    // The replacement, the caret move and the indicator form one undo step.
    m_editor->beginUndoAction();
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, start, end);
    m_editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, insert.size(), insert.constData());
    // The caret lands between the parentheses: Label "OnFwd" replaced from start 40 puts it at 40
    // + 5 + 1 = 46.
    const int caret = start + int(item.Label.toUtf8().size()) + (call ? 1 : 0);
    m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, caret);
    if (call) {
        // Typing ")" steps over it, as over a bracket the editor closed.
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, TEditorControl::AutoClosedIndicator);
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORVALUE, 1L);
        m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, caret, 1L);
    }
    m_editor->endUndoAction();
    if (call)
        ShowSignature();
}

void TCompletionController::ShowSignature()
{
    const std::shared_ptr<ICompletionSource> source = Source();
    if (!source)
        return;
    const int pos = int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    // pos is captured so that a reply for a caret that has moved since is dropped.
    const int generation = ++m_generation;
    QPointer<TCompletionController> self(this);
    source->Signature(FileName(), Text(), PositionOf(pos), [self, generation, pos](const TSignatureHelp& help) {
        if (!self || generation != self->m_generation)
            return;
        TEditorControl* e = self->m_editor;
        // A reply without valid help closes any open hint. A valid one for an old caret or an
        // unfocused editor is dropped and leaves the current hint alone.
        if (!help.IsValid() || int(e->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)) != pos || !e->hasFocus()) {
            if (!help.IsValid())
                e->SendScintilla(QsciScintillaBase::SCI_CALLTIPCANCEL);
            return;
        }
        // Kept for SignatureShown().
        self->m_signature = help.Label;
        const QByteArray tip = help.Label.toUtf8();
        e->SendScintilla(QsciScintillaBase::SCI_CALLTIPSHOW, pos, tip.constData());
        // Parameters hold an offset and a length in QString characters, while Scintilla highlights
        // byte offsets, so both ends are converted through the UTF-8 size of the label's prefix.
        // For "f(ä, b)" with parameter (5, 1), the prefix "f(ä, " is 6 bytes, so 6 to 7 is
        // highlighted. An Active index out of range highlights nothing.
        if (help.Active >= 0 && help.Active < help.Parameters.size()) {
            const auto [from, length] = help.Parameters.at(help.Active);
            const int start = int(help.Label.left(from).toUtf8().size());
            const int end = int(help.Label.left(from + length).toUtf8().size());
            e->SendScintilla(QsciScintillaBase::SCI_CALLTIPSETHLT, start, end);
        }
    });
}

void TCompletionController::GoToDefinition()
{
    GoToDefinitionAt(int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)));
}

void TCompletionController::GoToDefinitionAt(int position)
{
    const std::shared_ptr<ICompletionSource> source = Source();
    if (!source)
        return;
    const int generation = ++m_generation;
    QPointer<TCompletionController> self(this);
    source->Definition(FileName(), Text(), PositionOf(position), [self, generation](const TSourceLocation& where) {
        // Invalid locations are dropped, and with no opener assigned the found place is not used.
        if (!self || generation != self->m_generation || !where.IsValid())
            return;
        if (LocationOpener())
            LocationOpener()(where);
    });
}

void TCompletionController::ShowHover(int position)
{
    const std::shared_ptr<ICompletionSource> source = Source();
    if (!source)
        return;
    // Only the latest dwell position counts. Hover replies do not use m_generation, so list and
    // hint requests never drop them.
    m_hoverPosition = position;
    QPointer<TCompletionController> self(this);
    source->Hover(FileName(), Text(), PositionOf(position), [self, position](const QString& text) {
        if (!self || self->m_hoverPosition != position || text.isEmpty() || QToolTip::isVisible())
            return;
        TEditorControl* e = self->m_editor;
        // The tip appears one text line below the hovered position, mapped from viewport to screen
        // coordinates.
        const int x = int(e->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, position));
        const int y = int(e->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, position));
        QToolTip::showText(e->viewport()->mapToGlobal(QPoint(x, y + e->textHeight(0))), text, e);
    });
}

void TCompletionController::RefreshOutline()
{
    const std::shared_ptr<ICompletionSource> source = Source();
    // Nothing is asked while no receiver is assigned. The reply goes to the receiver with this
    // page's frame, without any generation check.
    if (!source || !OutlineReceiver())
        return;
    QPointer<TCompletionController> self(this);
    source->Outline(FileName(), Text(), [self](const QList<TOutlineSymbol>& symbols) {
        if (self && OutlineReceiver())
            OutlineReceiver()(self->m_frame, symbols);
    });
}

bool TCompletionController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == m_editor) {
        auto* e = static_cast<QKeyEvent*>(event);
        // Ctrl+Space with neither Alt nor Shift opens the list, and the key press is consumed so
        // the editor never sees it.
        if (e->key() == Qt::Key_Space && (e->modifiers() & Qt::ControlModifier)
            && !(e->modifiers() & (Qt::AltModifier | Qt::ShiftModifier))) {
            Complete();
            return true;
        }
        if (e->key() == Qt::Key_F12 && e->modifiers() == Qt::NoModifier) {
            GoToDefinition();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress && watched == m_editor->viewport()) {
        auto* e = static_cast<QMouseEvent*>(event);
        // A Ctrl+left click moves the caret to the clicked place and asks for the definition
        // there. POSITIONFROMPOINTCLOSE answers -1 away from text, and then the press goes on to
        // the editor unchanged.
        if (e->button() == Qt::LeftButton && e->modifiers() == Qt::ControlModifier) {
            const int position = int(m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE,
                                                             e->position().toPoint().x(), e->position().toPoint().y()));
            if (position >= 0) {
                m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, position);
                GoToDefinitionAt(position);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
