/*
 * Runs the program's single search bar, which Instance creates on demand and Attach moves into the
 * layout of whichever client frame it should serve. DoSearch reads the text and the check boxes
 * and records the text in the combo box's history. It then asks the client to search from its
 * caret, marks the hit, moves the caret and reports a wrap-around or a miss beside the field. An
 * event filter on the child widgets turns F3, Enter and Escape into search and close ahead of
 * window shortcuts. Without a client, DoSearch only records the history.
 */
#include "Editor/FrmeSearch.h"
#include "Core/EditorIntf.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {
// QPointer turns null when the bar is destroyed, for instance together with a frame that was its
// parent. Instance then builds a new one, and Existing answers nullptr.
QPointer<TFrameSearch> g_instance;
}

TFrameSearch* TFrameSearch::Instance()
{
    if (!g_instance)
        g_instance = new TFrameSearch;
    return g_instance;
}

TFrameSearch* TFrameSearch::Existing()
{
    return g_instance;
}

void TFrameSearch::DestroyInstance()
{
    delete g_instance.data();
}

TFrameSearch::TFrameSearch(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameSearch"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_btnClose = new QToolButton(this);
    m_btnClose->setObjectName(QStringLiteral("BtnCloseSearch"));
    m_btnClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_btnClose->setAutoRaise(true);
    m_btnClose->setToolTip(tr("Schließen"));

    m_text = new QComboBox(this);
    m_text->setObjectName(QStringLiteral("ComboBoxSearch"));
    m_text->setEditable(true);
    // NoInsert keeps Enter from adding items, so only DoSearch fills the history, newest first.
    m_text->setInsertPolicy(QComboBox::NoInsert);
    // What is typed is searched: no completion from the history.
    m_text->setCompleter(nullptr);
    m_text->setMinimumContentsLength(20);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_btnSearch = new QPushButton(tr("Suchen    F3"), this);
    m_btnSearch->setObjectName(QStringLiteral("BtnSearch"));
    m_btnSearch->setAutoDefault(false);

    auto newCheckBox = [this](const char* name, const QString& caption) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    m_wholeWords = newCheckBox("CheckBoxWholeWords", tr("Nur ganze &Wörter"));
    m_caseSensitive = newCheckBox("CheckBoxCaseSensitive", tr("&Groß-/Kleinschreibung"));
    m_reverse = newCheckBox("CheckBoxReverseSearch", tr("&Rückwärts suchen"));
    m_loop = newCheckBox("CheckBoxLoop", tr("&Such-Schleife"));
    // Searching on at the other end is what users expect; the bar says when it happened.
    m_loop->setChecked(true);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("LabelSearchMessage"));
    m_message->setTextFormat(Qt::PlainText);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_btnClose);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_btnSearch);
    for (QCheckBox* box : {m_wholeWords, m_caseSensitive, m_reverse, m_loop})
        layout->addWidget(box);
    layout->addWidget(m_message);

    connect(m_btnClose, &QToolButton::clicked, this, &TFrameSearch::Close);
    connect(m_btnSearch, &QPushButton::clicked, this, &TFrameSearch::DoSearch);
    // Any edit removes an old message and the red field, and enables the button only for a
    // non-empty text.
    connect(m_text, &QComboBox::editTextChanged, this, [this] {
        UpdateButtons();
        Say(QString(), false);
    });
    // Covers the children that exist now, the combo box's line edit among them; widgets added
    // later are not filtered.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    UpdateButtons();
}

void TFrameSearch::UpdateButtons()
{
    m_btnSearch->setEnabled(!m_text->currentText().isEmpty());
}

void TFrameSearch::Say(const QString& text, bool notFound)
{
    m_message->setText(text);
    // A light red field, as text fields commonly show a failed search.
    m_text->lineEdit()->setStyleSheet(notFound ? QStringLiteral("background-color: #ffd0d0; color: black;") : QString());
    m_text->setProperty("notFound", notFound);
}

QString TFrameSearch::Message() const
{
    return m_message->text();
}

unsigned TFrameSearch::Options() const
{
    // For example, whole words and loop checked give soWholeWords | soWrapAround; loop starts
    // checked.
    unsigned options = 0;
    if (m_wholeWords->isChecked())
        options |= soWholeWords;
    if (m_caseSensitive->isChecked())
        options |= soCaseSensitive;
    if (m_reverse->isChecked())
        options |= soBackwards;
    if (m_loop->isChecked())
        options |= soWrapAround;
    return options;
}

void TFrameSearch::Attach(ITextSearchClient* client)
{
    QWidget* host = client ? client->GetParentControl() : nullptr;
    if (client == m_client && parentWidget() == host)
        return;
    // Moving to another frame keeps the bar shown or hidden.
    const bool shown = m_client && client && !isHidden();
    // On a first attach, with no previous client, the bar stays hidden.
    m_client = client;
    // setParent makes a widget invisible even if it was shown, which is why the visibility worked
    // out above is restored at the end.
    setParent(host);
    if (!host) {
        hide();
        return;
    }
    // Below the editor, above the frame's status bar.
    if (auto* box = qobject_cast<QBoxLayout*>(host->layout())) {
        // Without a child named StatusBar the bar goes to the end of the layout; a host layout
        // that is not a QBoxLayout leaves the bar unplaced in the host.
        int index = box->count();
        for (int i = 0; i < box->count(); ++i) {
            QWidget* w = box->itemAt(i)->widget();
            if (w && w->objectName() == QLatin1String("StatusBar")) {
                index = i;
                break;
            }
        }
        box->insertWidget(index, this);
    }
    setVisible(shown);
}

void TFrameSearch::Show()
{
    show();
    m_text->setFocus();
    m_text->lineEdit()->selectAll();
}

QPoint TFrameSearch::SearchAgain()
{
    if (!m_btnSearch->isEnabled()) {
        Show();
        return QPoint(-1, -1);
    }
    show();
    return DoSearch();
}

QPoint TFrameSearch::DoSearch()
{
    const QString text = m_text->currentText();
    if (text.isEmpty())
        return QPoint(-1, -1);
    // An exact, case-sensitive match already in the history keeps its place; a new text goes on
    // top and becomes current, so "Foo" after "foo" makes a second entry.
    if (m_text->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        m_text->insertItem(0, text);
        m_text->setCurrentIndex(0);
    }
    if (!m_client)
        return QPoint(-1, -1);
    const unsigned options = Options();
    // The start is the client's caret, which a previous hit left after itself (forward) or at its
    // start (backwards).
    const QPoint from(m_client->GetCaretX(), m_client->GetCaretY());
    const TSearchResult found = m_client->SearchText(text, from, options);
    if (!found.Found()) {
        // A miss removes the old hit marking and colours the field.
        m_client->ClearSearchHit();
        Say(tr("Nicht gefunden"), true);
        return QPoint(-1, -1);
    }
    const int x = found.Start.x();
    const int y = found.Start.y();
    // A hit on the far side of the caret was reached by searching on at the other end.
    const auto before = [](QPoint a, QPoint b) { return a.y() < b.y() || (a.y() == b.y() && a.x() < b.x()); };
    // Example: forward from the caret at (10, 5), a hit at (3, 2) lies before the caret, so the
    // search ran past the end and restarted at the beginning.
    if (options & soBackwards)
        Say(before(from, found.Start) ? tr("Suche am Dateiende fortgesetzt") : QString(), false);
    else
        Say(before(found.Start, from) ? tr("Suche am Dateianfang fortgesetzt") : QString(), false);
    // Inclusive columns on one line: a 4-character hit at column 3 marks columns 3 to 6.
    m_client->SetSearchHit({x, y, x + found.Length - 1, y});
    // Forward, the caret goes past the hit so the next search does not find it again; backwards,
    // it stays at the hit's start, where the next backward search ends.
    if (options & soBackwards)
        m_client->SetCaret(x, y);
    else
        m_client->SetCaret(x + found.Length, y);
    m_client->FocusEditor(true);
    return found.Start;
}

void TFrameSearch::Close()
{
    if (m_client)
        m_client->FocusEditor(false);
    hide();
}

bool TFrameSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Only unmodified keys are handled (a keypad flag is ignored); Shift+F3 or Ctrl+F3 pass on
    // untouched.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Enter searches only in the text field and keeps its normal meaning on a check box or button;
    // F3 and Escape work anywhere in the bar.
    const bool inText = watched == m_text || watched == m_text->lineEdit();
    const bool search = key->key() == Qt::Key_F3
                     || (inText && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter));
    const bool close = key->key() == Qt::Key_Escape;
    if (!search && !close)
        return false;
    // The bar's own keys: no window shortcut (the main window's F3) takes them.
    event->accept();
    // The action runs on KeyPress only, because the accepted ShortcutOverride just claims the key,
    // so each press acts once. A disabled button stands for an empty text, and then F3 does
    // nothing.
    if (event->type() == QEvent::KeyPress) {
        if (close)
            m_btnClose->click();
        else if (m_btnSearch->isEnabled())
            DoSearch();
    }
    return true;
}
