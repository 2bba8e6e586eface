// The environment options dialog with the editor pages, driven like a user:
// tree clicks, check boxes, colour cells, presets and the sample editor.
#include "Core/EditorOptions.h"
#include "Utils/Exceptions.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "DockTools/FormEnvironmentOptions.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Editor/FrmeEditorColorOptions.h"
#include "Editor/FrmeEditorOptions.h"
#include "Editor/FrmeEditorProgrammerHelp.h"
#include "Main/FormMain.h"
#include "Main/Core/ProgramWiring.h"
#include "Pages/PageMan.h"
#include "../common/ScriptedPrompt.h"
#include "../common/TestPersonality.h"

#include <Qsci/qscilexercpp.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using TKeyValues = QList<QPair<QString, QVariant>>;
// Registers the pair list with Qt's meta-type system, so QTest::addColumn and QFETCH can carry
// whole key/value lists as one data column.
Q_DECLARE_METATYPE(TKeyValues)

namespace {

using E = TFrameEditorColorOptions;

// Looks for a descendant with the given object name through findChild, which searches recursively.
// A miss prints a warning that names the object and returns null, so the caller's next check
// points at the missing widget.
template <class T>
T* Child(QObject* parent, const QString& name)
{
    T* child = parent->findChild<T*>(name);
    if (!child)
        qWarning("missing child %s", qPrintable(name));
    return child;
}

// Selects a page the way a user does: a click on its node.
void ClickNode(TFormTreePages& form, const QString& caption)
{
    // The tree widget takes its mouse events on its viewport. So the node is first scrolled into
    // view, and then its visual rectangle gives a point inside that viewport.
    QTreeWidget* tree = form.TreeView();
    QTreeWidgetItem* item = form.FindNode(caption);
    QVERIFY2(item, qPrintable(caption));
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    // Confirms the click really moved the current item. A page is only created and shown when its
    // node becomes current.
    QCOMPARE(tree->currentItem(), item);
}

// A click in the middle; on a check box's indicator.
void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    QVERIFY(w);
    // Other widgets are clicked at their centre; a 100×30 button, for example, is clicked at (50,
    // 15). A check box is clicked at x = 6 instead.
    const int x = qobject_cast<QCheckBox*>(w) ? 6 : w->width() / 2;
    QTest::mouseClick(w, button, {}, QPoint(x, w->height() / 2));
}

// The colour keys as the standard preset stores them.
TKeyValues StandardColorKeys()
{
    // Each call of the lambda appends three entries for one colour class: Foreground, Background
    // and Style, keyed "Editor.Color.<class>.<part>". The background text is the same for every
    // class. Eight classes give 24 entries, and the fixed tail adds 8 more, for 32 in all.
    TKeyValues k;
    auto token = [&k](const char* cls, const char* fg, const char* style) {
        const QString key = QStringLiteral("Editor.Color.") + QLatin1String(cls);
        k << qMakePair(key + ".Foreground", QVariant(QLatin1String(fg)))
          << qMakePair(key + ".Background", QVariant(QStringLiteral("FF000005")))
          << qMakePair(key + ".Style", QVariant(QLatin1String(style)));
    };
    // Style texts have four positions, as the tests bear out: b (bold), i (italic), u (underline),
    // s (strike-out), with "-" for unset. So "-i--" is italic only.
    token("Comment", "00008000", "-i--");
    token("Preproc", "00808000", "----");
    token("Number", "00FF0000", "----");
    token("Strings", "00FF0000", "----");
    token("Symbol", "00000000", "----");
    token("Reserved", "00800000", "b---");
    token("Identifier", "00000000", "----");
    token("PlainText", "FF000008", "----");
    // White space, selection and bracket highlighting have only two colours, and the right margin
    // has one. None of them has a style entry.
    k << qMakePair(QStringLiteral("Editor.Color.WhiteSpace.Foreground"), QVariant(QStringLiteral("FF000008")))
      << qMakePair(QStringLiteral("Editor.Color.WhiteSpace.Background"), QVariant(QStringLiteral("FF000005")))
      << qMakePair(QStringLiteral("Editor.Color.Selection.Foreground"), QVariant(QStringLiteral("00FFFFFF")))
      << qMakePair(QStringLiteral("Editor.Color.Selection.Background"), QVariant(QStringLiteral("00A56D53")))
      << qMakePair(QStringLiteral("Editor.Color.RightMargin"), QVariant(QStringLiteral("00C0C0C0")))
      << qMakePair(QStringLiteral("Editor.Color.BracketHighlighting.Foreground"), QVariant(QStringLiteral("00C0C0C0")))
      << qMakePair(QStringLiteral("Editor.Color.BracketHighlighting.Background"), QVariant(QStringLiteral("00FFFF00")))
      << qMakePair(QStringLiteral("NewColorSettings"), QVariant(1));
    return k;
}

// Works on a copy, so shared sets such as StandardColorKeys stay intact. Every pair with a
// matching key gets the new value. A key that is not present is not added, and the list comes back
// unchanged.
TKeyValues With(TKeyValues keys, const QString& key, const QVariant& value)
{
    for (auto& kv : keys)
        if (kv.first == key)
            kv.second = value;
    return keys;
}

// Drops every pair with the key from a copy, for example to model stored options that lack
// NewColorSettings.
TKeyValues Without(TKeyValues keys, const QString& key)
{
    keys.removeIf([&](const auto& kv) { return kv.first == key; });
    return keys;
}

// What "Dunkle Farben" stores.
const TKeyValues DarkColorKeys = {
    {"Editor.Color.Comment.Foreground", "00008000"},    {"Editor.Color.Comment.Background", "00000000"},
    {"Editor.Color.Comment.Style", "-i--"},             {"Editor.Color.Number.Foreground", "0000FFFF"},
    {"Editor.Color.Number.Background", "00000000"},     {"Editor.Color.Number.Style", "----"},
    {"Editor.Color.Strings.Foreground", "0000FFFF"},    {"Editor.Color.Strings.Background", "00000000"},
    {"Editor.Color.Strings.Style", "----"},             {"Editor.Color.Symbol.Foreground", "00FFFFFF"},
    {"Editor.Color.Symbol.Background", "00000000"},     {"Editor.Color.Symbol.Style", "----"},
    {"Editor.Color.Reserved.Foreground", "0000FFFF"},   {"Editor.Color.Reserved.Background", "00000000"},
    {"Editor.Color.Reserved.Style", "b---"},            {"Editor.Color.Identifier.Foreground", "00C0C0C0"},
    {"Editor.Color.Identifier.Background", "00000000"}, {"Editor.Color.Identifier.Style", "----"},
    {"Editor.Color.Preproc.Foreground", "00808000"},    {"Editor.Color.Preproc.Background", "00000000"},
    {"Editor.Color.Preproc.Style", "----"},             {"Editor.Color.PlainText.Foreground", "00FFFFFF"},
    {"Editor.Color.PlainText.Background", "00000000"},  {"Editor.Color.PlainText.Style", "----"},
    {"Editor.Color.WhiteSpace.Foreground", "00FFFFFF"}, {"Editor.Color.WhiteSpace.Background", "00000000"},
    {"Editor.Color.Selection.Foreground", "00FFFFFF"},  {"Editor.Color.Selection.Background", "00A56D53"},
    {"Editor.Color.RightMargin", "00C0C0C0"},           {"Editor.Color.BracketHighlighting.Foreground", "00C0C0C0"},
    {"Editor.Color.BracketHighlighting.Background", "00008080"},
    {"NewColorSettings", 1},
};

// The program's global objects and a shown main window, on temporary folders.
struct TMainWindowFixture {
    // Members are built in declaration order. The temporary folder must exist before the wiring,
    // whose constructor is handed paths inside it.
    QTemporaryDir dir;
    TScriptedPrompt prompt;
    TProgramWiring wiring;
    // Bound in the initializer list to the wiring's own option store, so the fixture and the main
    // window read and write the same options.
    TIDEOptions& options;
    TProjectGroup* group;
    TIDEServices* services;
    TFormMain* window;

    TMainWindowFixture()
        : wiring(dir.filePath(QStringLiteral("root/bin")), dir.filePath(QStringLiteral("settings"))),
          options(wiring.Options()), group(wiring.Group()), services(&wiring.Services())
    {
        // filePath only builds a path string. This creates the root/bin folder on disk.
        QDir().mkpath(dir.filePath(QStringLiteral("root/bin")));
        // The window must be attached to the wiring before FormCreate runs with the options. The
        // destructor undoes these steps in reverse order.
        window = new TFormMain;
        wiring.AttachWindow(window, window->MenuServices());
        window->FormCreate(&options);
        window->show();
    }

    // The fixture owns the raw window pointer. It calls FormDestroy and detaches the window from
    // the wiring before deleting it.
    ~TMainWindowFixture()
    {
        window->FormDestroy(nullptr);
        wiring.DetachWindow();
        delete window;
    }

    // Writes a two-line C source into the temporary folder and opens it through the main window's
    // page manager. The source has a block comment and a keyword, so those styles appear. It
    // returns null if the file cannot be written or the opened page is not a TFilePage.
    TFrameEditor* Open(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return nullptr;
        f.write("/* x */\nint main() { return 0; }\n");
        f.close();
        IntfRef<IFilePage> page = window->PageManager()->OpenFile(path);
        auto* filePage = dynamic_cast<TFilePage*>(page.get());
        return filePage ? filePage->Frame() : nullptr;
    }
};

// Gives its personality a tree node with one "Compiler" child page.
// personalityPagesFollowTheEditor looks for that child under "Nqc".
class TPagePersonality : public TTestPersonality {
public:
    using TTestPersonality::TTestPersonality;
    TTreePage* CreateEnvironmentPage() override
    {
        auto* page = new TTreePage(Name());
        page->AddChild(new TTreePage(QStringLiteral("Compiler"), this,
                                     TreePageClassOf<TFrameEditorProgrammerHelp>(QStringLiteral("X"))));
        return page;
    }
};

} // namespace

class TestEditorOptions : public QObject {
    Q_OBJECT
private slots:
    // The settings folder is put into the environment before the services are created. The
    // services get the test's option store, and SetIDEServices installs them as the global
    // instance that the dialog uses.
    void initTestCase()
    {
        qputenv("VELTORA_SETTINGS_DIR", QDir(m_settings.path()).absolutePath().toUtf8());
        m_services = std::make_unique<TIDEServices>(m_settings.path(), &m_options, m_settings.path());
        SetIDEServices(m_services.get());
    }

    // Clears the global pointer before m_services is destroyed with the test object, so no global
    // reference outlives the services.
    void cleanupTestCase() { SetIDEServices(nullptr); }

    // Each test starts from an empty, unmodified option store and a fresh dialog. Without this,
    // values written by one test's Complete would leak into the next.
    void init()
    {
        m_options.Options().Clear();
        m_options.SetModified(false);
        m_form = std::make_unique<TFormEnvironmentOptions>();
        m_form->resize(800, 1000); // the whole sample in view
    }

    void cleanup() { m_form.reset(); }

    // Prepare builds the tree and selects the first editor page. Only that page's frame is
    // created; the other pages are built when first visited.
    void openingShowsEditorOptions()
    {
        m_form->Prepare();
        m_form->show();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Umgebungsoptionen"));
        QTreeWidgetItem* editor = m_form->TreeView()->topLevelItem(0);
        QCOMPARE(editor->text(0), QStringLiteral("Editor"));
        QCOMPARE(editor->childCount(), 3);
        QCOMPARE(editor->child(0)->text(0), QStringLiteral("Optionen"));
        QCOMPARE(editor->child(1)->text(0), QStringLiteral("Programmierhilfen"));
        QCOMPARE(editor->child(2)->text(0), QStringLiteral("Farben"));
        QCOMPARE(m_form->TreeView()->currentItem(), editor->child(0));
        QCOMPARE(m_form->CreatedFrames().size(), 1);
        auto* page = qobject_cast<TFrameEditorOptions*>(m_form->CurrentPage());
        QVERIFY(page);
        QVERIFY(page->isVisible());
        QVERIFY(Child<QLineEdit>(page, "eTabStops")->isVisible());
    }

    void personalityPagesFollowTheEditor()
    {
        // Personalities must exist when Prepare runs, because the tree is built from them then.
        // They are freed right afterwards, and the nodes stay.
        CreatePersonality<TPagePersonality>(QStringLiteral("Nqc"), TestIdA);
        CreatePersonality<TTestPersonality>(QStringLiteral("NXC"), TestIdB); // no pages
        m_form->Prepare();
        FreePersonalities();
        // Three top-level nodes: Editor, the "Nqc" personality and "Allgemein". The personality
        // without pages adds no node.
        QCOMPARE(m_form->TreeView()->topLevelItemCount(), 3);
        QCOMPARE(m_form->TreeView()->topLevelItem(1)->text(0), QStringLiteral("Nqc"));
        QCOMPARE(m_form->TreeView()->topLevelItem(1)->child(0)->text(0), QStringLiteral("Compiler"));
        QCOMPARE(m_form->TreeView()->topLevelItem(2)->text(0), QStringLiteral("Allgemein"));
    }

    // Every control with its key: loaded from the options (control values
    // where a key is missing or unreadable), written back on OK.
    void optionsPage_data()
    {
        // "stored" is what goes into the options before the dialog opens. "shown" maps control
        // names to the values the controls must display and that Complete must write back.
        QTest::addColumn<TKeyValues>("stored");
        QTest::addColumn<TKeyValues>("shown");
        const TKeyValues defaults = {
            {"cbAutoIndent", true},         {"cbSmartTab", true},          {"cbBackspaceUnindents", true},
            {"cbGroupUndo", true},          {"cbCursorBeyondEOF", false},  {"cbCurrentLineHighlight", true},
            {"cbUndoAfterSave", false},     {"cbKeepTrailingBlanks", false}, {"cbDoubleClickLine", false},
            {"cbPersistentBlocks", false},  {"cbBlockOverwrite", true},    {"cbSytaxHighlighting", true},
            {"eTabStops", "2 4 6 8"},       {"eIndentSize", 2},            {"eFontName", "Courier New"},
            {"eFontSize", 10},
        };
        // With nothing stored, every control keeps its built-in value, and OK still writes all
        // sixteen keys.
        QTest::newRow("nothing stored") << TKeyValues() << defaults;
        // The indexes follow the order of defaults: 0 cbAutoIndent, 4 cbCursorBeyondEOF, 9
        // cbPersistentBlocks, 12 to 15 the tab stops, indent, font name and font size.
        TKeyValues changed = defaults;
        changed[0].second = false;
        changed[4].second = true;
        changed[9].second = true;
        changed[12].second = QStringLiteral("3 6 9");
        changed[13].second = 4;
        changed[14].second = QStringLiteral("DejaVu Sans Mono");
        changed[15].second = 12;
        // Values are stored as text on purpose: "true" must load as a checked box and "4" as the
        // spin value 4.
        QTest::newRow("stored values")
            << TKeyValues{{"Editor.AutoIndent", false},        {"Editor.CursorBeyondEOF", true},
                          {"Editor.PersistentBlocks", "true"}, {"Editor.TabStops", "3 6 9"},
                          {"Editor.IndentSize", "4"},          {"Editor.FontName", "DejaVu Sans Mono"},
                          {"Editor.FontSize", 12}}
            << changed;
        // Text that cannot be read as a number or a boolean, and an empty font size, fall back to
        // the control values, as in the first row.
        QTest::newRow("unreadable values")
            << TKeyValues{{"Editor.IndentSize", "zwei"}, {"Editor.FontSize", ""}, {"Editor.AutoIndent", "vielleicht"}}
            << defaults;
    }

    void optionsPage()
    {
        QFETCH(TKeyValues, stored);
        QFETCH(TKeyValues, shown);
        // Maps each control name to its option key, for checking what Complete wrote. The control
        // cbSytaxHighlighting writes Editor.SyntaxHighlighting.
        static const QHash<QString, QString> keyOf = {
            {"cbAutoIndent", "Editor.AutoIndent"},
            {"cbSmartTab", "Editor.SmartTab"},
            {"cbBackspaceUnindents", "Editor.BackspaceUnindents"},
            {"cbGroupUndo", "Editor.GroupUndo"},
            {"cbCursorBeyondEOF", "Editor.CursorBeyondEOF"},
            {"cbCurrentLineHighlight", "Editor.CurrentLineHighlight"},
            {"cbUndoAfterSave", "Editor.UndoAfterSave"},
            {"cbKeepTrailingBlanks", "Editor.KeepTrailingBlanks"},
            {"cbDoubleClickLine", "Editor.DoubleClickLine"},
            {"cbPersistentBlocks", "Editor.PersistentBlocks"},
            {"cbBlockOverwrite", "Editor.BlockOverwrite"},
            {"cbSytaxHighlighting", "Editor.SyntaxHighlighting"},
            {"eTabStops", "Editor.TabStops"},
            {"eIndentSize", "Editor.IndentSize"},
            {"eFontName", "Editor.FontName"},
            {"eFontSize", "Editor.FontSize"},
        };
        for (const auto& [key, value] : stored)
            m_options.Options().SetValue(key, value);
        m_form->Prepare();
        QWidget* page = qobject_cast<QWidget*>(m_form->CurrentPage());
        QVERIFY(page);
        for (const auto& [name, value] : shown) {
            QWidget* w = Child<QWidget>(page, name);
            QVERIFY2(w, qPrintable(name));
            QVariant actual;
            // The value is read according to the widget's type. A widget of any other type leaves
            // the QVariant invalid, which prints as an empty string and fails the comparison.
            if (auto* box = qobject_cast<QCheckBox*>(w))
                actual = box->isChecked();
            else if (auto* edit = qobject_cast<QLineEdit*>(w))
                actual = edit->text();
            else if (auto* spin = qobject_cast<QSpinBox*>(w))
                actual = spin->value();
            else if (auto* font = qobject_cast<QFontComboBox*>(w))
                actual = font->currentText();
            // The comparison goes through toString, so true matches "true" and 4 matches "4". The
            // stored type does not matter.
            QVERIFY2(actual.toString() == value.toString(), qPrintable(name + ": " + actual.toString()));
        }
        // Complete(true) acts as OK. Every key is written, the store is marked modified even when
        // the values equal the defaults, and the "nothing stored" row relies on this.
        m_form->Complete(true);
        for (const auto& [name, value] : shown)
            QVERIFY2(m_options.Options().GetValue(keyOf.value(name)).toString() == value.toString(), qPrintable(name));
        QVERIFY(m_options.Modified());
    }

    void optionsPageWritesWhatTheUserChanged()
    {
        // The dialog is shown so that mouse clicks and key presses reach real, visible widgets.
        m_form->Prepare();
        m_form->show();
        QWidget* page = qobject_cast<QWidget*>(m_form->CurrentPage());
        Click(Child<QCheckBox>(page, "cbAutoIndent"));
        Click(Child<QCheckBox>(page, "cbDoubleClickLine"));
        auto* tabs = Child<QLineEdit>(page, "eTabStops");
        // selectAll makes the typed text replace the old tab stops instead of being appended to
        // them.
        tabs->selectAll();
        QTest::keyClicks(tabs, QStringLiteral("4 8"));
        auto* indent = Child<QSpinBox>(page, "eIndentSize");
        indent->setFocus();
        // Focus goes to the spin box first, because QTest::keyClick sends the key to that widget.
        // One step up from the default 2 gives 3.
        QTest::keyClick(indent, Qt::Key_Up);
        auto* size = Child<QSpinBox>(page, "eFontSize");
        size->setFocus();
        // Twenty presses start from the default 10, so the assertion further down shows that the
        // spin box's maximum is reached.
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(size, Qt::Key_Up); // stops at 19
        auto* font = Child<QFontComboBox>(page, "eFontName");
        // The font is only changed if the system has it installed, and its check is skipped in the
        // same case.
        const int mono = font->findText(QStringLiteral("DejaVu Sans Mono"));
        if (mono >= 0)
            font->setCurrentIndex(mono);
        m_form->Complete(true);
        const TOptionList& o = m_options.Options();
        QCOMPARE(o.GetValue("Editor.AutoIndent"), QVariant(false));
        QCOMPARE(o.GetValue("Editor.DoubleClickLine"), QVariant(true));
        QCOMPARE(o.GetValue("Editor.TabStops"), QVariant("4 8"));
        QCOMPARE(o.GetValue("Editor.IndentSize"), QVariant(3));
        QCOMPARE(o.GetValue("Editor.FontSize"), QVariant(19));
        if (mono >= 0)
            QCOMPARE(o.GetValue("Editor.FontName"), QVariant("DejaVu Sans Mono"));
    }

    void programmerHelpPage()
    {
        // Storing false proves that the page loads the stored value rather than its default.
        m_options.Options().SetValue("Editor.HistoryBackups", false);
        m_form->Prepare();
        m_form->show();
        ClickNode(*m_form, QStringLiteral("Programmierhilfen"));
        auto* page = qobject_cast<TFrameEditorProgrammerHelp*>(m_form->CurrentPage());
        QVERIFY(page);
        auto* backups = Child<QCheckBox>(page, "CheckBoxHistoryBackups");
        QCOMPARE(backups->text(), QStringLiteral("Bis zu 15 Backupdateien anlegen"));
        QVERIFY(!backups->isChecked());
        for (const char* name : {"CheckBoxAutoCompleteBrackets", "CheckBoxAutoIndentAfterBrace",
                                 "CheckBoxShowBetweenHighlight", "CheckBoxErrorInsight"})
            QVERIFY2(Child<QCheckBox>(page, name)->isChecked(), name);
        Click(Child<QCheckBox>(page, "CheckBoxErrorInsight"));
        Click(backups);
        // The page writes all five of its keys, including the three that were left untouched,
        // which keep their checked defaults.
        m_form->Complete(true);
        const TOptionList& o = m_options.Options();
        QCOMPARE(o.GetValue("Editor.ErrorInsight"), QVariant(false));
        QCOMPARE(o.GetValue("Editor.HistoryBackups"), QVariant(true));
        QCOMPARE(o.GetValue("Editor.AutoCompleteBrackets"), QVariant(true));
        QCOMPARE(o.GetValue("Editor.AutoIndentAfterBrace"), QVariant(true));
        QCOMPARE(o.GetValue("Editor.ShowBetweenHighlight"), QVariant(true));
    }

    void onlyVisitedPagesSave()
    {
        m_form->Prepare();
        m_form->show();
        // The colour page is visited twice. The frame list holds only two entries, so a page's
        // frame is created once and then reused.
        ClickNode(*m_form, QStringLiteral("Farben"));
        ClickNode(*m_form, QStringLiteral("Optionen"));
        ClickNode(*m_form, QStringLiteral("Farben"));
        const QList<QObject*> frames = m_form->CreatedFrames();
        QCOMPARE(frames.size(), 2);
        QVERIFY(qobject_cast<TFrameEditorOptions*>(frames.at(0)));
        QVERIFY(qobject_cast<TFrameEditorColorOptions*>(frames.at(1)));
        // Complete writes keys only for pages that have frames. The programmer-help page was never
        // opened, so its keys do not exist afterwards.
        m_form->Complete(true);
        const TOptionList& o = m_options.Options();
        QCOMPARE(o.GetValue("Editor.AutoIndent"), QVariant(true));
        QCOMPARE(o.GetValue("NewColorSettings"), QVariant(1));
        QVERIFY(!o.Find("Editor.AutoCompleteBrackets"));
        QVERIFY(!o.Find("Editor.HistoryBackups"));
    }

    void cancelWritesNothing()
    {
        m_options.Options().SetValue("Editor.AutoIndent", true);
        m_options.SetModified(false);
        // The zero-delay timer fires once the modal loop of ExecuteTreePages is running. The
        // lambda then drives the dialog like a user would and ends it with Cancel.
        QTimer::singleShot(0, this, [] {
            auto* form = qobject_cast<TFormTreePages*>(QApplication::activeModalWidget());
            QVERIFY(form);
            auto* options = qobject_cast<QWidget*>(form->CurrentPage());
            Click(Child<QCheckBox>(options, "cbAutoIndent"));
            ClickNode(*form, QStringLiteral("Programmierhilfen"));
            Click(Child<QCheckBox>(qobject_cast<QWidget*>(form->CurrentPage()), "CheckBoxErrorInsight"));
            ClickNode(*form, QStringLiteral("Farben"));
            // Choosing the dark preset changes every colour on the page. Cancel must discard these
            // changes too.
            Child<QComboBox>(form->CurrentPage(), "cbxPresetColor")->setCurrentIndex(E::psDark);
            Click(form->BtnCancel());
        });
        // ExecuteTreePages returns false when the dialog is cancelled.
        QVERIFY(!ExecuteTreePages<TFormEnvironmentOptions>());
        // The one stored key is still the only entry, with its old value, and the modified flag
        // stays false.
        QCOMPARE(m_options.Options().Count(), 1);
        QCOMPARE(m_options.Options().GetValue("Editor.AutoIndent"), QVariant(true));
        QVERIFY(!m_options.Modified());
    }

    // The main window's command: "Dunkle Farben" and OK store the colours
    // and every open editor shows them at once.
    void darkColorsReachOpenEditors()
    {
        TMainWindowFixture f;
        // Two files with different extensions are opened, so that both editors must take the new
        // colours, not only the active one.
        TFrameEditor* c = f.Open(QStringLiteral("a.c"));
        TFrameEditor* nqc = f.Open(QStringLiteral("b.nqc"));
        QVERIFY(c && nqc);
        // Before the change, the caret line background is drawn opaque.
        QCOMPARE(c->Editor()->SendScintilla(QsciScintillaBase::SCI_GETCARETLINEBACKALPHA),
                 long(QsciScintillaBase::SC_ALPHA_NOALPHA));
        bool driven = false;
        // The lambda runs inside the modal dialog that the menu action opens. driven shows
        // afterwards that it actually ran before trigger() returned.
        QTimer::singleShot(0, this, [&] {
            auto* form = qobject_cast<TFormTreePages*>(QApplication::activeModalWidget());
            QVERIFY(form);
            ClickNode(*form, QStringLiteral("Farben"));
            auto* presets = Child<QComboBox>(form->CurrentPage(), "cbxPresetColor");
            QCOMPARE(presets->currentText(), QStringLiteral("Benutzerdefinierte Farben"));
            presets->setFocus();
            QTest::keyClick(presets, Qt::Key_Down); // "Standardfarben"
            QTest::keyClick(presets, Qt::Key_Down); // "Dunkle Farben"
            QCOMPARE(presets->currentText(), QStringLiteral("Dunkle Farben"));
            Click(form->BtnOk());
            driven = true;
        });
        // trigger() returns only after the dialog has closed, so the options and the editors can
        // be checked straight away.
        f.window->Action(QStringLiteral("ActionToolsEnvironmentOptions"))->trigger();
        QVERIFY(driven);

        const TOptionList& o = f.options.Options();
        // Every dark colour key is compared as text, so the message shows which key differs and
        // what it holds.
        for (const auto& [key, value] : DarkColorKeys)
            QVERIFY2(o.GetValue(key).toString() == value.toString(), qPrintable(key + ": " + o.GetValue(key).toString()));
        QVERIFY(f.options.Modified());

        for (TFrameEditor* frame : {c, nqc}) {
            TEditorControl* ed = frame->Editor();
            // SendScintilla returns Scintilla colours as integers in its 0xBBGGRR order, and they
            // are compared against those integers.
            auto style = [ed](int msg, int style) { return ed->SendScintilla(msg, style); };
            QCOMPARE(style(QsciScintillaBase::SCI_STYLEGETBACK, QsciScintillaBase::STYLE_DEFAULT), 0L);
            QCOMPARE(style(QsciScintillaBase::SCI_STYLEGETBACK, QsciLexerCPP::Comment), 0L);
            QCOMPARE(style(QsciScintillaBase::SCI_STYLEGETFORE, QsciLexerCPP::Comment), 0x008000L);
            QCOMPARE(style(QsciScintillaBase::SCI_STYLEGETFORE, QsciLexerCPP::Keyword), 0x00FFFFL);
            QVERIFY(ed->lexer()->font(QsciLexerCPP::Keyword).bold());
            QCOMPARE(style(QsciScintillaBase::SCI_STYLEGETFORE, QsciLexerCPP::Identifier), 0xC0C0C0L);
            QCOMPARE(ed->SendScintilla(QsciScintillaBase::SCI_GETEDGECOLOUR), 0xC0C0C0L);
            // The light caret line only tints a dark line, so light text stays readable.
            QVERIFY(ed->SendScintilla(QsciScintillaBase::SCI_GETCARETLINEBACKALPHA) < QsciScintillaBase::SC_ALPHA_NOALPHA);
        }
    }

    // Only the standard preset is recognised, and only when every colour matches.
    void presetRecognition_data()
    {
        // "shown" is the preset name the combo box must display after the colour page is opened.
        QTest::addColumn<TKeyValues>("stored");
        QTest::addColumn<QString>("shown");
        const QString custom = QStringLiteral("Benutzerdefinierte Farben");
        const QString standard = QStringLiteral("Standardfarben");
        const TKeyValues std = StandardColorKeys();
        QTest::newRow("no colour keys") << TKeyValues() << custom;
        QTest::newRow("standard") << std << standard;
        // Hex digits are compared regardless of case, so lower-case digits still match the
        // standard preset.
        QTest::newRow("lower-case digits") << With(std, "Editor.Color.Comment.Background", "ff000005") << standard;
        QTest::newRow("black instead of window text")
            << With(std, "Editor.Color.PlainText.Foreground", "00000000") << custom;
        QTest::newRow("bracket fill olive")
            << With(std, "Editor.Color.BracketHighlighting.Background", "00008080") << custom;
        QTest::newRow("comment bold and italic") << With(std, "Editor.Color.Comment.Style", "bi--") << custom;
        QTest::newRow("strike-out") << With(std, "Editor.Color.Symbol.Style", "---s") << custom;
        QTest::newRow("dark") << DarkColorKeys << custom;
        // Older versions kept the system's selection colours.
        QTest::newRow("old selection colours")
            << Without(With(With(std, "Editor.Color.Selection.Foreground", "FF00000E"),
                            "Editor.Color.Selection.Background", "FF00000D"),
                       "NewColorSettings")
            << standard;
        QTest::newRow("old selection colours kept")
            << With(With(std, "Editor.Color.Selection.Foreground", "FF00000E"), "Editor.Color.Selection.Background",
                    "FF00000D")
            << custom;
    }

    void presetRecognition()
    {
        QFETCH(TKeyValues, stored);
        QFETCH(QString, shown);
        // Keys are stored before Prepare, because the colour page reads them when it is created.
        for (const auto& [key, value] : stored)
            m_options.Options().SetValue(key, value);
        m_form->Prepare();
        ClickNode(*m_form, QStringLiteral("Farben"));
        QCOMPARE(Child<QComboBox>(m_form->CurrentPage(), "cbxPresetColor")->currentText(), shown);
    }

    // Marks of the cells, the default and style boxes, and what they write
    // into the sample, starting from the standard colours.
    void colourCells()
    {
        m_form->Prepare();
        m_form->show();
        ClickNode(*m_form, QStringLiteral("Farben"));
        auto* page = qobject_cast<TFrameEditorColorOptions*>(m_form->CurrentPage());
        QVERIFY(page);
        auto* presets = Child<QComboBox>(page, "cbxPresetColor");
        // Starting from the standard preset makes the marks and token values known at every step
        // below.
        presets->setCurrentIndex(E::psStandard);
        auto* elements = Child<QListWidget>(page, "lbElements");
        auto* defFore = Child<QCheckBox>(page, "cbDefForeground");
        auto* defBack = Child<QCheckBox>(page, "cbDefBackground");
        auto* bold = Child<QCheckBox>(page, "cbBold");
        auto* italic = Child<QCheckBox>(page, "cbItalic");
        const TEditorSettings& s = page->Sample()->Settings();
        // Collects the text of all 16 cells that carry a mark, as "cell:text". "VG" marks the
        // foreground, "HG" the background, and "FB" a cell that holds both.
        auto marks = [page] {
            QStringList m;
            for (int i = 0; i < 16; ++i)
                if (!page->FindCell(i)->text().isEmpty())
                    m << QStringLiteral("%1:%2").arg(i).arg(page->FindCell(i)->text());
            return m.join(QLatin1Char(' '));
        };
        // Clicks an element's row in its list, like a user. The caption must match exactly one
        // row.
        auto select = [&](const char* caption) {
            const QList<QListWidgetItem*> found = elements->findItems(QString::fromUtf8(caption), Qt::MatchExactly);
            QCOMPARE(found.size(), 1);
            QTest::mouseClick(elements->viewport(), Qt::LeftButton, {}, elements->visualItemRect(found[0]).center());
        };

        select("Kommentare");
        QCOMPARE(marks(), QStringLiteral("2:VG"));
        QVERIFY(!defFore->isChecked());
        QVERIFY(defBack->isChecked());
        QVERIFY(italic->isChecked() && italic->isEnabled());
        QVERIFY(!bold->isChecked());

        // A left click sets the foreground. The colours no longer equal the standard set, so the
        // preset shown becomes custom.
        Click(page->FindCell(9)); // red
        QCOMPARE(marks(), QStringLiteral("9:VG"));
        QCOMPARE(s.Tokens[tcComment].Foreground, ColorValues::Red);
        QCOMPARE(presets->currentText(), QStringLiteral("Benutzerdefinierte Farben"));
        // A right click on the foreground's cell sets the background to the same colour. This
        // unchecks the default box, and the cell is then marked "FB".
        Click(page->FindCell(9), Qt::RightButton);
        QCOMPARE(marks(), QStringLiteral("9:FB"));
        QVERIFY(!defBack->isChecked());
        QCOMPARE(s.Tokens[tcComment].Background, ColorValues::Red);
        Click(page->FindCell(4));
        QCOMPARE(marks(), QStringLiteral("4:VG 9:HG"));
        // Checking the default foreground removes its mark and sets the foreground to WindowText.
        Click(defFore);
        QCOMPARE(marks(), QStringLiteral("9:HG"));
        QCOMPARE(s.Tokens[tcComment].Foreground, ColorValues::WindowText);
        Click(bold);
        QCOMPARE(s.Tokens[tcComment].Style, (TFontStyle{true, true, false, false}));
        // Back to the standard colours: recognised again.
        Click(page->FindCell(2));
        Click(defBack);
        Click(bold);
        QCOMPARE(marks(), QStringLiteral("2:VG"));
        QCOMPARE(s.Tokens[tcComment], (TTokenColors{ColorValues::Green, ColorValues::Window, {false, true, false, false}}));
        QCOMPARE(presets->currentText(), QStringLiteral("Standardfarben"));
        // Unchecking a default with no cell marked gives black.
        Click(defBack);
        QCOMPARE(s.Tokens[tcComment].Background, ColorValues::Black);

        // The selection has no style, so the style boxes are disabled. It starts with no marks,
        // because both defaults are checked.
        select("Markierter Block");
        QCOMPARE(marks(), QString());
        QVERIFY(defFore->isChecked() && defBack->isChecked());
        QVERIFY(!bold->isEnabled());
        // The right click on cell 15 leaves both selection colours white, as the two checks show.
        Click(page->FindCell(15), Qt::RightButton);
        QCOMPARE(s.SelectionBackground, ColorValues::White);
        QCOMPARE(s.SelectionForeground, ColorValues::White);

        // The right margin has a single colour, so the default foreground box is disabled.
        select("Rechter Rand");
        QCOMPARE(marks(), QStringLiteral("7:VG"));
        QVERIFY(!defFore->isChecked() && !defFore->isEnabled());
        Click(page->FindCell(12));
        QCOMPARE(s.RightMarginColor, ColorValues::Blue);

        select("Klammern-Highlighting");
        QCOMPARE(marks(), QStringLiteral("7:VG 14:HG"));
        // A right click sets only the bracket fill. The frame keeps its colour from cell 7.
        Click(page->FindCell(3), Qt::RightButton);
        QCOMPARE(s.BracketFill, ColorValues::Olive);
        QCOMPARE(s.BracketFrame, ColorValues::Silver);

        // The text colour is shown but left alone; the background changes.
        select("Leerzeichen");
        QVERIFY(defFore->isChecked() && defBack->isChecked());
        Click(page->FindCell(0));
        Click(page->FindCell(11), Qt::RightButton);
        QCOMPARE(marks(), QStringLiteral("0:VG 11:HG"));
        QCOMPARE(s.TextColor, ColorValues::WindowText);
        QCOMPARE(s.Background, ColorValues::Yellow);
        // The sample editor picks up the new background at once, as the Scintilla default style's
        // back colour.
        QCOMPARE(page->Sample()->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, QsciScintillaBase::STYLE_DEFAULT),
                 0x00FFFFL);

        // The valid cells are 0 to 15. Asking for 16 throws EVeltoraError with a "Zelle nicht
        // gefunden" message.
        try {
            page->FindCell(16);
            QFAIL("no error");
        } catch (const EVeltoraError& e) {
            QVERIFY(e.Message().contains(QStringLiteral("Zelle nicht gefunden")));
        }
    }

    void sampleClickSelectsElement_data()
    {
        // A row whose text is empty clicks below the last line instead.
        QTest::addColumn<QString>("near");   // text in the sample; the click goes on its first character
        QTest::addColumn<int>("beyond");     // else this column of its line
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("element");    // -1: the selection stays
        QTest::newRow("selected first line") << "Beispiel" << 0 << int(Qt::LeftButton) << int(E::elSelection);
        QTest::newRow("block comment") << "des Editors" << 0 << int(Qt::LeftButton) << int(E::elComment);
        QTest::newRow("include line") << "avr/io.h" << 0 << int(Qt::LeftButton) << int(E::elPreproc);
        QTest::newRow("string") << "Hallo" << 0 << int(Qt::LeftButton) << int(E::elStrings);
        QTest::newRow("number") << "42" << 0 << int(Qt::LeftButton) << int(E::elNumber);
        QTest::newRow("reserved word") << "static" << 0 << int(Qt::LeftButton) << int(E::elReserved);
        QTest::newRow("identifier") << "zaehler" << 0 << int(Qt::LeftButton) << int(E::elIdentifier);
        QTest::newRow("symbol") << "= 42" << 0 << int(Qt::LeftButton) << int(E::elSymbol);
        QTest::newRow("line comment") << "alle Werte" << 0 << int(Qt::LeftButton) << int(E::elComment);
        QTest::newRow("highlighted bracket") << "(int werte" << 0 << int(Qt::LeftButton) << int(E::elBrackets);
        QTest::newRow("blank between tokens") << " zaehler" << 0 << int(Qt::LeftButton) << int(E::elWhiteSpace);
        QTest::newRow("beyond the line end") << "int zaehler" << 40 << int(Qt::LeftButton) << int(E::elWhiteSpace);
        // Clicks in the margin's own column and one column past it both choose the right margin.
        QTest::newRow("right margin") << "int zaehler" << TJvSampleViewer::SampleRightMargin << int(Qt::LeftButton)
                                      << int(E::elRightMargin);
        QTest::newRow("after the right margin") << "int zaehler" << TJvSampleViewer::SampleRightMargin + 1
                                                << int(Qt::LeftButton) << int(E::elRightMargin);
        QTest::newRow("right button") << "static" << 0 << int(Qt::RightButton) << -1;
        QTest::newRow("below the last line") << "" << 0 << int(Qt::LeftButton) << -1;
    }

    void sampleClickSelectsElement()
    {
        QFETCH(QString, near);
        QFETCH(int, beyond);
        QFETCH(int, button);
        QFETCH(int, element);
        m_form->Prepare();
        m_form->show();
        ClickNode(*m_form, QStringLiteral("Farben"));
        auto* page = qobject_cast<TFrameEditorColorOptions*>(m_form->CurrentPage());
        QVERIFY(page);
        auto* elements = Child<QListWidget>(page, "lbElements");
        // A known start row makes the rows with -1 checkable: the selection must stay on plain
        // text.
        elements->setCurrentRow(E::elPlainText);
        TJvSampleViewer* sample = page->Sample();
        // The point calculations below need the sample's real geometry, so the test waits until
        // the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QVERIFY(sample->focusPolicy() == Qt::NoFocus);
        using B = QsciScintillaBase;
        const long height = sample->SendScintilla(B::SCI_TEXTHEIGHT, 0L);
        // Cells are fractions of a pixel wide.
        const double width = sample->SendScintilla(B::SCI_TEXTWIDTH, B::STYLE_DEFAULT,
                                                   QByteArray(100, ' ').constData()) / 100.0;
        QPoint at;
        if (near.isEmpty()) {
            // The click lands half a line below the last line, 60 px from the left. The check
            // makes sure that this point is still inside the viewport.
            at = QPoint(60, int(height * sample->LineCount() + height / 2));
            QVERIFY2(at.y() < sample->viewport()->height(), "sample too small");
        } else {
            const int index = sample->Text().indexOf(near);
            QVERIFY(index >= 0);
            // Scintilla positions count bytes, so the UTF-8 length of the preceding text gives the
            // position. An "ä" counts as 2 bytes.
            const long pos = sample->Text().left(index).toUtf8().size();
            const int line = int(sample->SendScintilla(B::SCI_LINEFROMPOSITION, pos));
            const long x0 = sample->SendScintilla(B::SCI_POINTXFROMPOSITION, 0L,
                                                  sample->SendScintilla(B::SCI_POSITIONFROMLINE, line));
            // A column is hit at its middle. With a width of 7.25 px, column 40 lies at x0 + 40.5
            // × 7.25 = x0 + 293.6 px. Text is hit half a character to the right of its first
            // character.
            const long x = beyond > 0 ? long(x0 + (beyond + 0.5) * width)
                                      : sample->SendScintilla(B::SCI_POINTXFROMPOSITION, 0L, pos) + long(width / 2);
            at = QPoint(int(x), int(sample->SendScintilla(B::SCI_POINTYFROMPOSITION, 0L, pos) + height / 2));
        }
        QTest::mouseClick(sample->viewport(), Qt::MouseButton(button), {}, at);
        // Compares the list's current row with the expected element. The rows with -1 must leave
        // it on plain text.
        QCOMPARE(elements->currentRow(), element < 0 ? int(E::elPlainText) : element);
        // The sample keeps its first line selected.
        int lineFrom, indexFrom, lineTo, indexTo;
        sample->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        QCOMPARE(QList<int>({lineFrom, indexFrom, lineTo, indexTo}), QList<int>({0, 0, 1, 0}));
    }

    // Colour and style texts survive a visit of the colour page unchanged;
    // a style of another length leaves the class's style.
    void colourTextsRoundTrip_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");
        // "written" is the text that Complete stores after the page has been viewed.
        QTest::newRow("window colour") << "Editor.Color.Number.Background" << "FF000005" << "FF000005";
        QTest::newRow("window-text colour") << "Editor.Color.WhiteSpace.Foreground" << "FF000008" << "FF000008";
        QTest::newRow("no cell colour") << "Editor.Color.Strings.Foreground" << "00123456" << "00123456";
        // Colour texts are written back with upper-case hex digits.
        QTest::newRow("lower case") << "Editor.Color.Selection.Background" << "00abcdef" << "00ABCDEF";
        // A short colour text comes back padded with leading zeros to eight digits.
        QTest::newRow("short text") << "Editor.Color.RightMargin" << "FF" << "000000FF";
        QTest::newRow("italic underline") << "Editor.Color.Identifier.Style" << "-iu-" << "-iu-";
        QTest::newRow("strike-out") << "Editor.Color.Symbol.Style" << "b--s" << "b--s";
        // A style text that is not four characters long is replaced by the class's own style. The
        // Reserved class uses "b---" and Comment uses "-i--".
        QTest::newRow("three characters") << "Editor.Color.Reserved.Style" << "-i-" << "b---";
        QTest::newRow("empty style") << "Editor.Color.Comment.Style" << "" << "-i--";
    }

    void colourTextsRoundTrip()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, written);
        m_options.Options().SetValue(key, stored);
        m_form->Prepare();
        ClickNode(*m_form, QStringLiteral("Farben"));
        // Looking at every element changes nothing.
        auto* elements = Child<QListWidget>(m_form->CurrentPage(), "lbElements");
        // Making each row current loads every element into the controls. Viewing alone must not
        // change any stored text.
        for (int i = 0; i < elements->count(); ++i)
            elements->setCurrentRow(i);
        m_form->Complete(true);
        QCOMPARE(m_options.Options().GetValue(key).toString(), written);
    }

    // A stored strike-out survives changing the class's other styles.
    void strikeOutKept()
    {
        // The page has no strike-out box, so the stored "s" must be carried through when only the
        // underline box is clicked.
        m_options.Options().SetValue("Editor.Color.Symbol.Style", "---s");
        m_form->Prepare();
        m_form->show();
        ClickNode(*m_form, QStringLiteral("Farben"));
        Child<QListWidget>(m_form->CurrentPage(), "lbElements")->setCurrentRow(E::elSymbol);
        Click(Child<QCheckBox>(m_form->CurrentPage(), "cbUnderline"));
        m_form->Complete(true);
        // The stored strike-out and the clicked underline combine into "--us".
        QCOMPARE(m_options.Options().GetValue("Editor.Color.Symbol.Style").toString(), QStringLiteral("--us"));
    }

private:
    // Members are destroyed in reverse order: the form, then the services, then the options, and
    // the temporary folder last. So the services never outlive the option store they point to.
    QTemporaryDir m_settings;
    TIDEOptions m_options;
    std::unique_ptr<TIDEServices> m_services;
    std::unique_ptr<TFormEnvironmentOptions> m_form;
};

// QTEST_MAIN provides main, which creates the application object and runs each private slot as a
// test function, with init and cleanup around each one.
QTEST_MAIN(TestEditorOptions)
#include "tst_editoroptions.moc"
