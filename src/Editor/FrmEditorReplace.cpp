/*
 * Shows the replace dialog, turns its fields into a TReplaceRequest, and runs that request on a
 * QScintilla control. The dialog only collects input: m_all keeps which of its two replace buttons
 * closed it, and Request reads every field after exec returns. ReplaceText first collects the hits
 * and then walks them in search order. Before each one it asks the user through the client, until
 * "Yes to all", and it turns the collected positions into current ones as the text changes.
 */
#include "Editor/FrmEditorReplace.h"
#include "Core/EditorIntf.h"
#include "Core/Prompt.h"
#include "Editor/TextSearch.h"

#include <Qsci/qsciscintillabase.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QComboBox* NewTextField(const char* name, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumContentsLength(30);
    return combo;
}

QCheckBox* NewCheckBox(const char* name, const QString& caption, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

TFormEditorReplace::TFormEditorReplace(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormEditorReplace"));
    setWindowTitle(tr("Ersetzen"));

    auto* fields = new QGridLayout;
    m_search = NewTextField("ComboBoxSearch", this);
    m_replace = NewTextField("ComboBoxReplace", this);
    auto* searchLabel = new QLabel(tr("&Suchen nach:"), this);
    searchLabel->setBuddy(m_search);
    auto* replaceLabel = new QLabel(tr("Ersetzen &durch:"), this);
    replaceLabel->setBuddy(m_replace);
    fields->addWidget(searchLabel, 0, 0);
    fields->addWidget(m_search, 0, 1);
    fields->addWidget(replaceLabel, 1, 0);
    fields->addWidget(m_replace, 1, 1);

    auto* options = new QGroupBox(tr(" Optionen "), this);
    options->setObjectName(QStringLiteral("GroupBoxOptions"));
    auto* ol = new QVBoxLayout(options);
    m_wholeWords = NewCheckBox("CheckBoxWholeWords", tr("Nur ganze &Wörter"), options);
    m_caseSensitive = NewCheckBox("CheckBoxCaseSensitive", tr("&Groß-/Kleinschreibung"), options);
    m_reverse = NewCheckBox("CheckBoxReverseSearch", tr("&Rückwärts suchen"), options);
    m_loop = NewCheckBox("CheckBoxLoop", tr("&Such-Schleife"), options);
    for (QCheckBox* box : {m_wholeWords, m_caseSensitive, m_reverse, m_loop})
        ol->addWidget(box);

    auto* origin = new QGroupBox(tr(" Suchen ab "), this);
    origin->setObjectName(QStringLiteral("RadioGroupOrigin"));
    auto* rl = new QVBoxLayout(origin);
    auto* fromStart = new QRadioButton(tr("Textanfang"), origin);
    fromStart->setObjectName(QStringLiteral("RadioButtonTextStart"));
    // Searching from the text start is the default; only m_fromCaret is kept as a member, because
    // the other choice is simply its negation.
    fromStart->setChecked(true);
    m_fromCaret = new QRadioButton(tr("Cursorposition"), origin);
    m_fromCaret->setObjectName(QStringLiteral("RadioButtonCaret"));
    rl->addWidget(fromStart);
    rl->addWidget(m_fromCaret);
    rl->addStretch(1);

    auto* groups = new QHBoxLayout;
    groups->addWidget(options, 1);
    groups->addWidget(origin, 1);

    m_btnReplace = new QPushButton(tr("&Ersetzen"), this);
    m_btnReplace->setObjectName(QStringLiteral("BtnReplace"));
    m_btnReplace->setDefault(true);
    m_btnReplaceAll = new QPushButton(tr("&Alle ersetzen"), this);
    m_btnReplaceAll->setObjectName(QStringLiteral("BtnReplaceAll"));
    auto* cancel = new QPushButton(tr("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnReplace);
    buttons->addWidget(m_btnReplaceAll);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(groups);
    layout->addLayout(buttons);

    connect(m_search, &QComboBox::editTextChanged, this, &TFormEditorReplace::UpdateButtons);
    // Both buttons close the dialog through accept, after recording which one was pressed so that
    // Request can report it.
    connect(m_btnReplace, &QPushButton::clicked, this, [this] {
        m_all = false;
        accept();
    });
    connect(m_btnReplaceAll, &QPushButton::clicked, this, [this] {
        m_all = true;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateButtons();
    m_search->setFocus();
}

void TFormEditorReplace::UpdateButtons()
{
    // An empty search text disables both buttons; an empty replacement is allowed and deletes the
    // hits.
    const bool any = !m_search->currentText().isEmpty();
    m_btnReplace->setEnabled(any);
    m_btnReplaceAll->setEnabled(any);
}

TReplaceRequest TFormEditorReplace::Request() const
{
    TReplaceRequest r;
    r.Text = m_search->currentText();
    r.Replacement = m_replace->currentText();
    // Each checked box adds its TSearchOption bit; an unchecked box leaves that bit at 0.
    if (m_wholeWords->isChecked())
        r.Options |= soWholeWords;
    if (m_caseSensitive->isChecked())
        r.Options |= soCaseSensitive;
    if (m_reverse->isChecked())
        r.Options |= soBackwards;
    if (m_loop->isChecked())
        r.Options |= soWrapAround;
    r.FromCaret = m_fromCaret->isChecked();
    r.All = m_all;
    return r;
}

std::optional<TReplaceRequest> TFormEditorReplace::Execute(QWidget* parent)
{
    TFormEditorReplace dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Request();
}

// ------------------------------------------------------------------ the run

void ReplaceText(QsciScintillaBase* editor, ITextSearchClient* client, const TReplaceRequest& request)
{
    // A case-sensitive hit is exactly the search text, so replacing it with the same text would
    // change nothing. Without case sensitivity a hit may differ in case, so it is still replaced.
    if ((request.Options & soCaseSensitive) && request.Replacement == request.Text)
        return;
    const TTextSearch search(editor, request.Text, request.Options);
    const QPoint caret(client->GetCaretX(), client->GetCaretY());
    const QPoint start = request.FromCaret ? caret : QPoint(0, 0);
    QList<TTextSearch::TCollected> hits;
    if (request.All) {
        // "Replace all" collects every hit in one search; a single replace takes only the first
        // hit and marks it as not wrapped.
        hits = search.FindAll(start.x(), start.y());
    } else if (const TTextMatch m = search.Find(start.x(), start.y()); m.Found()) {
        hits.append({m, false});
    }
    if (hits.isEmpty()) {
        ShowMessage(QObject::tr("\"%1\" wurde nicht gefunden.").arg(request.Text));
        return;
    }

    // The hits are byte positions of the text before the run. A replacement
    // moves every later position by its change of length. The order is the
    // search order: forward each part (before and after wrapping around)
    // ascends and lies wholly before or after the other; backwards each
    // descends and the wrapped part lies after the first.
    const bool backwards = search.Backwards();
    const QByteArray replacement = request.Replacement.toUtf8();
    long shift[2] = {0, 0};     // by part: what the replacements before it in the text moved
    long lastReplaced[2][2] = {{-1, -1}, {-1, -1}}; // by part: start and end of the latest replaced hit
    long firstReplaced[2] = {-1, -1};                // start and end of the first replaced hit of the first part
    bool ask = true;
    bool stopped = false;
    int count = 0;
    long caretAfter = -1;

    editor->SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
    for (const TTextSearch::TCollected& hit : std::as_const(hits)) {
        const TTextMatch m = hit.Match;
        const int part = hit.Wrapped ? 1 : 0;
        // Forward a hit may overlap the one before it (after "No" the next
        // search starts one character further), and one found after
        // wrapping around may reach into the first part's first hit: a
        // replaced text is never searched again.
        const long* last = lastReplaced[part];
        // Forward with "aaaa" and "aa", hits at 0 and 1: once 0..2 is replaced, the hit at 1 is
        // skipped, but after "No" on the first hit it is still offered. Backwards the test is
        // whether the hit ends beyond the start of the hit replaced just before it, which lies
        // later in the text.
        if (last[0] >= 0 && (backwards ? m.End > last[0] : m.Start < last[1]))
            continue;
        // A wrapped hit is also skipped where it reaches into the first part's first replaced hit:
        // from below when going forward, from above when going backwards.
        if (part == 1 && firstReplaced[0] >= 0
            && (backwards ? m.Start < firstReplaced[1] : m.End > firstReplaced[0]))
            continue;
        // For example, replacing "ab" with "xyz" forward at 2 and 10: the first replacement adds 1
        // to shift[0], so the second hit is replaced at 11..13.
        const long from = m.Start + shift[part];
        const long to = m.End + shift[part];
        // While the user is asked, the caret sits at the hit's start and a search-hit mark covers
        // its columns, with an inclusive right edge: a 3-column hit spans at.x() to at.x()+2.
        if (ask) {
            const QPoint at = search.PointOf(from);
            const int columns = search.Columns(from, to);
            client->SetCaret(at.x(), at.y());
            client->SetSearchHit({at.x(), at.y(), at.x() + columns - 1, at.y()});
            client->FocusEditor(true);
            // Only "Replace all" offers Cancel and "Yes to all"; a single replace offers just Yes
            // and No.
            const TPromptAnswer answer = Confirm(QObject::tr("Soll der Text ersetzt werden?"),
                                                 request.All ? pbYes | pbNo | pbCancel | pbYesToAll : pbYes | pbNo);
            client->ClearSearchHit();
            if (answer == TPromptAnswer::No)
                continue;
            if (answer == TPromptAnswer::YesToAll) {
                ask = false;
            } else if (answer != TPromptAnswer::Yes) {
                stopped = true;
                break;
            }
        }
        editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, (unsigned long)from, to);
        editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, (unsigned long)replacement.size(),
                              replacement.constData());
        // The change is measured against the hit's collected length, so 5 bytes put in place of a
        // 3-byte hit move later positions by +2.
        const long change = replacement.size() - (m.End - m.Start);
        // Later hits of the same part move forward; backwards the
        // wrapped part lies after every hit of the first part.
        if (!backwards)
            shift[part] += change;
        else if (part == 0)
            shift[1] += change;
        // The collected positions are stored, not the shifted ones, because the overlap tests
        // above compare collected hits with each other.
        lastReplaced[part][0] = m.Start;
        lastReplaced[part][1] = m.End;
        if (part == 0 && firstReplaced[0] < 0) {
            firstReplaced[0] = m.Start;
            firstReplaced[1] = m.End;
        }
        // The caret ends behind the latest replacement, in current positions.
        caretAfter = from + replacement.size();
        ++count;
    }
    // The undo step is closed even when the loop stopped early, so the replacements already made
    // are undone together.
    editor->SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
    client->ClearSearchHit();
    // With nothing replaced, the caret returns to where it was before the run.
    const QPoint end = caretAfter >= 0 ? search.PointOf(caretAfter) : caret;
    client->SetCaret(end.x(), end.y());
    // A single replace and a cancelled run end without a message.
    if (stopped || !request.All)
        return;
    // Occurrences that were all declined are no "not found".
    ShowMessage(QObject::tr("\"%1\" wurde %2 Mal ersetzt.").arg(request.Text).arg(count));
}
