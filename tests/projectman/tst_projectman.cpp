/*
 * Drives the project-manager dock form and the new-project dialog against a real project group,
 * checking that the tree mirrors the group's model and that the form's commands and in-place edits
 * change it. initTestCase registers one minimal personality, with settings pointed into a
 * temporary folder, and cleanupTestCase frees it. Each test makes its own group, builds the form
 * in an inner scope so the form is destroyed first, and releases the group after that. A
 * TScriptedPrompt declared in a test gets its answers queued before a command fires, and the
 * questions and file filters it saw are checked afterwards.
 */
#include "Core/IDEServices.h"
#include "Core/Personalities.h"
#include "Core/ProjectMan.h"
#include "DockTools/FrmProjectMan.h"
#include "DockTools/NewProjectDlg.h"
#include "../common/ScriptedPrompt.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Every hook does nothing except ShowProjectOptions, which records each call so projectContextMenu
// can check which project's options were shown and when.
class TTestPersonality : public TPersonality {
public:
    TTestPersonality() : TPersonality(QStringLiteral("Test")) {}
    QString GetId() override { return QStringLiteral("{TEST}"); }
    // The projects whose options were shown, and whether each was active then.
    QList<QPair<IProject*, bool>> optionsShown;
    bool ShowProjectOptions(IProject* project) override
    {
        // Stores whether this personality was the active one at the moment of the call, which
        // shows whether the form activated the project before asking for its options.
        optionsShown.append({project, ActivePersonality() == this});
        return false;
    }
    TTreePage* CreateEnvironmentPage() override { return nullptr; }
    void InitNewProject(IProject*) override {}
    void ProjectOpened(IProject*) override {}
    void Compile(IProject*, bool) override {}
};

// Collects the column-0 texts of a node's direct children in order, so a whole level of the tree
// can be compared in one QCOMPARE; a node without children gives an empty list.
QStringList Texts(QTreeWidgetItem* node)
{
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

} // namespace

class TestProjectMan : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so every test can put its files here; it also holds the
    // settings folder set in initTestCase.
    QTemporaryDir m_dir;
    // Never deleted here; cleanupTestCase ends it through FreePersonalities.
    TTestPersonality* m_personality = nullptr;

private slots:
    void initTestCase()
    {
        // Set before any settings are read, so the tests write settings only into m_dir and not
        // into the user's own settings folder.
        qputenv("VELTORA_SETTINGS_DIR", m_dir.filePath(QStringLiteral("settings")).toUtf8());
        // This is the personality passed to every NewProject call below.
        m_personality = CreatePersonality<TTestPersonality>();
    }

    void cleanupTestCase() { FreePersonalities(); }

    void noGroupOpen()
    {
        // The group is created with new and ended with Release, and the release comes after the
        // form's scope closes so the form is gone before its model.
        TProjectGroup* group = new TProjectGroup;
        {
            TFormProjectMan form(group);
            QTreeWidget* tree = form.TreeView();
            QCOMPARE(tree->topLevelItemCount(), 1);
            // With no project open the root shows this placeholder text and cannot be renamed.
            QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("kein Projekt geöffnet"));
            QVERIFY(!form.CanEdit(tree->topLevelItem(0)));
            tree->setCurrentItem(tree->topLevelItem(0));
            // Even with the placeholder current, none of the four add and remove commands may be
            // enabled.
            for (QAction* a : {form.ActionProjectAdd(), form.ActionProjectRemove(), form.ActionFileAdd(),
                               form.ActionFileRemove()})
                QVERIFY(!a->isEnabled());
        }
        group->Release();
    }

    void treeFollowsModel()
    {
        TScriptedPrompt prompt;
        TProjectGroup* group = new TProjectGroup;
        {
            TFormProjectMan form(group);
            QTreeWidget* tree = form.TreeView();
            IntfRef<IProject> a = group->NewProject(m_personality);
            a->SetDisplayName(QStringLiteral("Alpha"));
            IntfRef<IProject> b = group->NewProject(m_personality);
            b->SetDisplayName(QStringLiteral("Beta"));
            QTreeWidgetItem* root = tree->topLevelItem(0);
            // Both new projects appear as children of the single root node, in the order they were
            // made.
            QCOMPARE(Texts(root), QStringList({"Alpha", "Beta"}));

            // Files and libraries added in one go through the command.
            QTreeWidgetItem* beta = form.NodeOf(b.get());
            tree->setCurrentItem(beta);
            // With a project node current, adding files is allowed but adding a project is not.
            QVERIFY(form.ActionFileAdd()->isEnabled());
            QVERIFY(!form.ActionProjectAdd()->isEnabled());
            // One dialog answer holds both paths and the form sorts them by kind: motor.A, with
            // its upper-case extension, becomes a library and main.cpp becomes a file.
            prompt.openAnswers.enqueue({m_dir.filePath(QStringLiteral("motor.A")),
                                        m_dir.filePath(QStringLiteral("main.cpp"))});
            form.ActionFileAdd()->trigger();
            // A personality without file kinds of its own keeps the C++ kinds.
            QCOMPARE(prompt.filters.last(),
                     QStringLiteral("C++-Dateien (*.cpp;*.cc;*.c)|*.cpp;*.cc;*.c|Header-Dateien (*.h;*.hpp)|*.h;*.hpp|"
                                    "Bibliotheken (*.a;*.lib)|*.a;*.lib|Alle Dateien (*.*)|*.*"));
            // The library is kept by its full path, while the tree shows only its file name.
            QCOMPARE(b->Libraries(), QStringList({m_dir.filePath(QStringLiteral("motor.A"))}));
            QCOMPARE(b->FileCount(), 1);
            // The libraries folder node comes before the files and holds one node per library.
            QCOMPARE(Texts(beta), QStringList({"Bibliotheken", "main.cpp"}));
            QCOMPARE(Texts(beta->child(0)), QStringList({"motor.A"}));

            // Removing the last library drops the folder; declining changes nothing.
            tree->setCurrentItem(beta->child(0)->child(0));
            // The first removal is declined with No and must leave the library in place; the
            // second, answered Yes, removes it.
            prompt.answers.enqueue(TPromptAnswer::No);
            form.ActionFileRemove()->trigger();
            QCOMPARE(b->Libraries().size(), 1);
            prompt.answers.enqueue(TPromptAnswer::Yes);
            form.ActionFileRemove()->trigger();
            QVERIFY(b->Libraries().isEmpty());
            QCOMPARE(Texts(beta), QStringList({"main.cpp"}));
            // The question names the library by its file name, not its full path.
            QCOMPARE(prompt.asked.last().text,
                     QStringLiteral("Sind Sie sicher, dass Sie die Bibliothek \"motor.A\" entfernen wollen?"));

            // A file of the project that is not the active one.
            group->SetActiveProject(a.get());
            // A file of Beta is made current while Alpha is active, so the removal has to act on
            // the file's own project rather than on the active one.
            tree->setCurrentItem(form.NodeOf(b->GetFile(0).get()));
            prompt.answers.enqueue(TPromptAnswer::Yes);
            form.ActionFileRemove()->trigger();
            QCOMPARE(b->FileCount(), 0);
            // With its only file gone and no libraries, Beta's node has no children left.
            QVERIFY(Texts(beta).isEmpty());

            // Display names follow the model; removing a project drops its node.
            a->SetDisplayName(QStringLiteral("Alpha 2"));
            // The node text follows the model's rename without any command on the form.
            QCOMPARE(form.NodeOf(a.get())->text(0), QStringLiteral("Alpha 2"));
            tree->setCurrentItem(form.NodeOf(b.get()));
            prompt.answers.enqueue(TPromptAnswer::Yes);
            // After the confirmation the project is removed, and NodeOf then returns null for it.
            form.ActionProjectRemove()->trigger();
            QCOMPARE(Texts(tree->topLevelItem(0)), QStringList({"Alpha 2"}));
            QVERIFY(!form.NodeOf(b.get()));

            // Closing empties the group, and the root goes back to the placeholder.
            group->Close();
            QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("kein Projekt geöffnet"));
        }
        group->Release();
    }

    // A file's name in the tree is the same after saving the group as after
    // reopening it (relative to the group's folder).
    void fileNamesFollowTheGroupsPlace()
    {
        TScriptedPrompt prompt;
        TProjectGroup* group = new TProjectGroup;
        {
            TFormProjectMan form(group);
            IntfRef<IProject> a = group->NewProject(m_personality);
            a->SetDisplayName(QStringLiteral("Blinker"));
            group->MakePersistent();
            QDir().mkpath(m_dir.filePath(QStringLiteral("Blinker")));
            const QString source = m_dir.filePath(QStringLiteral("Blinker/Blinker.cc"));
            // Opening for writing creates the empty file on disk; the temporary QFile closes it
            // when the statement ends.
            QFile(source).open(QIODevice::WriteOnly);
            a->AddFile(source);
            // Before the group has a file name, the node shows only the file's name.
            QCOMPARE(form.NodeOf(a->GetFile(0).get())->text(0), QStringLiteral("Blinker.cc"));
            const QString tpr = m_dir.filePath(QStringLiteral("klasse.tpr"));
            // The group now sits in m_dir, so the file lies under the group's folder and its node
            // is expected to read Blinker/Blinker.cc.
            group->SetFileName(tpr);
            group->SaveToFile(tpr);
            // Read after saving, so the checks below fix both the saved text and the text after
            // reloading.
            const QString saved = form.NodeOf(a->GetFile(0).get())->text(0);
            group->Close();
            // Loading builds the projects anew, so the file is reached again through Project(0)
            // and not through a.
            group->LoadFromFile(tpr);
            QCOMPARE(form.NodeOf(group->Project(0)->GetFile(0).get())->text(0), saved);
            QCOMPARE(saved, QStringLiteral("Blinker/Blinker.cc"));
            group->Close();
        }
        group->Release();
    }

    // Double-clicking a project makes it active, expands it and shows it in bold; in-place
    // renaming works on the unsaved group and on projects, never on files, and an empty name is
    // ignored.
    void doubleClickAndRename()
    {
        TProjectGroup* group = new TProjectGroup;
        {
            TFormProjectMan form(group);
            QTreeWidget* tree = form.TreeView();
            IntfRef<IProject> a = group->NewProject(m_personality);
            IntfRef<IProject> b = group->NewProject(m_personality);
            // x.cc is never created; the file is still added and gets a node.
            b->AddFile(m_dir.filePath(QStringLiteral("x.cc")));
            group->SetActiveProject(a.get());
            QTreeWidgetItem* nodeB = form.NodeOf(b.get());
            // Collapsed first, so the check below proves that the double click expanded it.
            nodeB->setExpanded(false);
            form.NodeDoubleClicked(nodeB);
            QCOMPARE(group->ActiveProject().get(), b.get());
            QVERIFY(nodeB->isExpanded());
            QVERIFY(nodeB->font(0).bold());
            // Only the active project is bold; the one active before loses the bold font.
            QVERIFY(!form.NodeOf(a.get())->font(0).bold());

            QTreeWidgetItem* root = tree->topLevelItem(0);
            QVERIFY(form.CanEdit(root)); // never saved
            QVERIFY(form.CanEdit(nodeB));
            QVERIFY(!form.CanEdit(form.NodeOf(b->GetFile(0).get())));
            const QString old = root->text(0);
            // An empty name is refused and the root keeps its old text.
            form.NodeEdited(root, QString());
            QCOMPARE(root->text(0), old);
            form.NodeEdited(root, QStringLiteral("Robo"));
            QCOMPARE(group->Name(), QStringLiteral("Robo"));
            form.NodeEdited(nodeB, QStringLiteral("Greifer"));
            QCOMPARE(b->DisplayName(), QStringLiteral("Greifer"));

            group->SaveToFile(m_dir.filePath(QStringLiteral("Robo.tpr")));
            QVERIFY(!form.CanEdit(tree->topLevelItem(0))); // stored on disk
        }
        group->Release();
    }

    // The context menu of a project: make it active, rename it in place
    // (with the rules of a new project's name), show its options.
    void projectContextMenu()
    {
        TScriptedPrompt prompt;
        TProjectGroup* group = new TProjectGroup;
        {
            TFormProjectMan form(group);
            form.resize(300, 400);
            // The form is shown and exposed because the rename command opens an editor inside the
            // tree, and that editor has to become visible.
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTreeWidget* tree = form.TreeView();
            IntfRef<IProject> a = group->NewProject(m_personality);
            IntfRef<IProject> b = group->NewProject(m_personality);
            a->SetDisplayName(QStringLiteral("Greifer"));
            b->SetDisplayName(QStringLiteral("Linie"));
            group->SetActiveProject(a.get());
            QTreeWidgetItem* nodeB = form.NodeOf(b.get());

            QStringList entries;
            // Separators are written as a dash so the menu's layout can be compared as text; only
            // the first six entries are checked.
            for (QAction* action : form.PopupMenu()->actions())
                entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
            QCOMPARE(entries.mid(0, 6), QStringList({"Datei hinzufügen", "Datei entfernen", "-", "Als aktives Projekt",
                                                     "Umbenennen", "Projektoptionen..."}));
            tree->setCurrentItem(nodeB);
            QVERIFY(form.ActionProjectActivate()->isEnabled());
            form.ActionProjectActivate()->trigger();
            QCOMPARE(group->ActiveProject().get(), b.get());
            QVERIFY(nodeB->font(0).bold());
            // The command is disabled once the current project is already the active one.
            QVERIFY(!form.ActionProjectActivate()->isEnabled()); // already active

            // Renaming opens the editor in the tree; Enter takes the name.
            form.ActionProjectRename()->trigger();
            // The editor that the rename command opens is a QLineEdit found as a child of the tree
            // widget.
            auto* editor = tree->findChild<QLineEdit*>();
            QVERIFY(editor);
            // QTRY_VERIFY because the editor becomes visible only after the event loop runs.
            QTRY_VERIFY(editor->isVisible());
            // The blanks around the name are trimmed when it is taken, which gives Linienfolger.
            editor->setText(QStringLiteral("  Linienfolger "));
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_COMPARE(b->DisplayName(), QStringLiteral("Linienfolger"));
            QCOMPARE(nodeB->text(0), QStringLiteral("Linienfolger"));
            // A valid name is taken without any question.
            QVERIFY(prompt.asked.isEmpty());

            // Names the group could not tell apart or a file could not carry
            // are refused with a message; the old name stays.
            for (const QString& bad : {QStringLiteral("greifer"), QStringLiteral("a/b"), QStringLiteral("  ")}) {
                // greifer differs from the existing Greifer only in case, a/b holds a path
                // separator, and the blanks-only name trims to empty; each must be refused.
                form.NodeEdited(nodeB, bad);
                QCOMPARE(b->DisplayName(), QStringLiteral("Linienfolger"));
                QCOMPARE(nodeB->text(0), QStringLiteral("Linienfolger"));
            }
            // One message per refused name, three in all.
            QCOMPARE(prompt.asked.size(), 3);
            QCOMPARE(prompt.asked.at(0).text, QStringLiteral("Es gibt schon ein Projekt namens \"greifer\"."));
            // Only the opening words of the message for a/b are fixed.
            QVERIFY(prompt.asked.at(1).text.startsWith(QStringLiteral("Ein Projektname darf nicht leer sein")));

            // The options of a project not active: it becomes the active one first.
            tree->setCurrentItem(form.NodeOf(a.get()));
            // The options command is enabled on a project that is not the active one.
            QVERIFY(form.ActionProjectOptions()->isEnabled());
            // Triggering it first makes Alpha active, so the personality records true for Alpha.
            form.ActionProjectOptions()->trigger();
            QCOMPARE(group->ActiveProject().get(), a.get());
            QCOMPARE(m_personality->optionsShown.size(), 1);
            QCOMPARE(m_personality->optionsShown.at(0).first, a.get());
            QVERIFY(m_personality->optionsShown.at(0).second);

            // Other nodes offer none of the three.
            tree->setCurrentItem(tree->topLevelItem(0));
            for (QAction* action : {form.ActionProjectActivate(), form.ActionProjectRename(), form.ActionProjectOptions()})
                QVERIFY(!action->isEnabled());
            // Cleared so the record does not reach other tests; the group is left with no active
            // project before it is released.
            m_personality->optionsShown.clear();
            group->SetActiveProject(nullptr);
        }
        group->Release();
    }

    // Rows for the name check of the new-project dialog: a name is valid when it is non-empty
    // after trimming and holds none of nine characters, each put between a and b in its own row.
    void newProjectName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "Roboter" << true;
        QTest::newRow("blanks around") << "  Robo  " << true;
        QTest::newRow("only blanks") << "   " << false;
        QTest::newRow("empty") << "" << false;
        // Each row is named after the character it tests.
        for (const char* c : {"/", "\\", "*", "?", ":", "\"", "<", ">", "|"})
            QTest::newRow(c) << QStringLiteral("a%1b").arg(QLatin1String(c)) << false;
    }

    void newProjectName()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        TNewProjectDlgForm dlg;
        // The name is typed key by key, so the dialog updates its buttons as it would for a user.
        QTest::keyClicks(dlg.EdtProjectName(), name);
        // The create action and the OK button must both follow the same validity.
        QCOMPARE(dlg.ActCreateProject()->isEnabled(), valid);
        QCOMPARE(dlg.BtnOk()->isEnabled(), valid);
    }

    void newProjectDialogReturnsTrimmedName()
    {
        // Execute runs the dialog modally and does not return until it closes, so the typing is
        // scheduled with a zero timer that fires inside the modal loop, when the dialog is the
        // active modal widget.
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<TNewProjectDlgForm*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            // The name passed to Execute is the field's starting text.
            QCOMPARE(dlg->EdtProjectName()->text(), QStringLiteral("Start"));
            dlg->EdtProjectName()->setText(QStringLiteral("  Robo "));
            QTest::mouseClick(dlg->BtnOk(), Qt::LeftButton);
        });
        QString name = QStringLiteral("Start");
        // Execute returns true after OK and writes the trimmed name back into its argument.
        QVERIFY(TNewProjectDlgForm::Execute(name));
        QCOMPARE(name, QStringLiteral("Robo"));
    }
};

// QTEST_MAIN gives the test a main function that creates the application object the widgets need.
QTEST_MAIN(TestProjectMan)
#include "tst_projectman.moc"
