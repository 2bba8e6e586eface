// The "Historie" page of an editor frame on real files saved through the
// page manager: its revision lists, the merged view, the steps between
// differences, reverting, revisions that cannot be read, and following
// saves while it is shown.
#include "../common/ScriptedPrompt.h"
#include "../common/TestHelpers.h"
#include "Editor/Core/HistoryRevisions.h"
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/ProjectMan.h"
#include "Editor/EditorControl.h"
#include "Editor/FrmeEditor.h"
#include "Editor/FrmeEditorHistory.h"
#include "Pages/PageMan.h"

#include <QAction>
#include <QLabel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

QStringList Rows(const QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(1);
    return rows;
}

QString Current(const QTreeWidget* list)
{
    return list->currentItem() ? list->currentItem()->text(1) : QString();
}

void Choose(QTreeWidget* list, const QString& caption)
{
    const QList<QTreeWidgetItem*> found = list->findItems(caption, Qt::MatchExactly, 1);
    QVERIFY2(found.size() == 1, qPrintable(caption));
    list->setCurrentItem(found.first());
}

bool WaitShown(TFrameEditorHistory* h)
{
    return QTest::qWaitFor([h] { return !h->IsComparing(); }, 10000);
}

// The display as "line|-removed|+added", read from the editor control and
// its markers (a line whose colour and gutter image disagree shows "?").
QString Shown(TFrameEditorHistory* h)
{
    TEditorControl* d = h->Display();
    QStringList out;
    const int count = d->LineCount() + (d->text().endsWith(QLatin1Char('\n')) ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        const long m = d->SendScintilla(QsciScintillaBase::SCI_MARKERGET, long(i));
        const bool added = m & (1L << TFrameEditorHistory::AddedLineMarker);
        const bool removed = m & (1L << TFrameEditorHistory::RemovedLineMarker);
        const bool addedImage = m & (1L << TFrameEditorHistory::AddedImageMarker);
        const bool removedImage = m & (1L << TFrameEditorHistory::RemovedImageMarker);
        QString prefix;
        if (added != addedImage || removed != removedImage || (added && removed))
            prefix = QStringLiteral("?");
        else if (added)
            prefix = QStringLiteral("+");
        else if (removed)
            prefix = QStringLiteral("-");
        out << prefix + d->LineText(i);
    }
    return out.join(QLatin1Char('|'));
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("VELTORA_SETTINGS_DIR", QDir(m_settings.path()).absolutePath().toUtf8());
        m_services = std::make_unique<TIDEServices>(m_settings.path(), &m_options, m_settings.path());
        SetIDEServices(m_services.get());
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_base = QDir(m_dir->path()).absolutePath() + QLatin1Char('/');
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        auto* host = new QWidget(m_window.get());
        layout->addWidget(host);
        m_window->resize(900, 700);
        m_window->show();
        m_pm = new TPageManager(host);
        m_prompt = std::make_unique<TScriptedPrompt>();
        m_group = new TProjectGroup;
        SetProjectGroup(m_group);
    }

    void cleanup()
    {
        m_page.reset();
        m_pm->Release();
        m_pm = nullptr;
        m_group->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_window.reset();
        m_prompt.reset();
        m_dir.reset();
    }

    // Saved three times, the second backup deleted since: the quick saves
    // share their time stamps, the numbers still order them.
    void revisionLists()
    {
        MakeHistory({"a\nb\n", "a\nb\nc\n", "a\nB\nc\n", "a\nB\nc\nd\n"});
        QVERIFY(QFile::remove(m_base + QStringLiteral(".history/robot.c.~2~")));
        Editor()->SetText(QStringLiteral("a\nX\nc\nd\n"));
        TFrameEditorHistory* h = ShowHistory();
        QCOMPARE(Rows(h->ListLeft()), (QStringList{"Datei", "~3~", "~1~"}));
        QCOMPARE(Rows(h->ListRight()), (QStringList{"Puffer", "Datei", "~3~", "~1~"}));
        QCOMPARE(Current(h->ListLeft()), QStringLiteral("Datei"));
        QCOMPARE(Current(h->ListRight()), QStringLiteral("Puffer"));
        QCOMPARE(h->ListLeft()->topLevelItem(1)->data(0, TFrameEditorHistory::PathRole).toString(),
                 m_base + QStringLiteral(".history/robot.c.~3~"));
        QCOMPARE(Shown(h), QStringLiteral("a|-B|+X|c|d"));
        QVERIFY(!h->Message()->isVisible());

        Choose(h->ListLeft(), QStringLiteral("~1~"));
        QVERIFY(WaitShown(h));
        QCOMPARE(Shown(h), QStringLiteral("a|-b|+X|+c|+d"));
        Choose(h->ListRight(), QStringLiteral("~3~"));
        QVERIFY(WaitShown(h));
        QCOMPARE(Shown(h), QStringLiteral("a|-b|+B|+c"));
    }

    void sameRevisionAndEmptyFile()
    {
        MakeHistory({"", "x\ny\n"});
        TFrameEditorHistory* h = ShowHistory();
        QCOMPARE(Shown(h), QStringLiteral("x|y"));
        // Double click on a left row: that revision's whole text, unmarked.
        Choose(h->ListLeft(), QStringLiteral("~1~"));
        QVERIFY(WaitShown(h));
        QCOMPARE(Shown(h), QStringLiteral("+x|+y"));
        emit h->ListLeft()->itemDoubleClicked(h->ListLeft()->currentItem(), 1);
        QCOMPARE(Current(h->ListRight()), QStringLiteral("~1~"));
        QVERIFY(WaitShown(h));
        QCOMPARE(Shown(h), QString());
        Choose(h->ListLeft(), QStringLiteral("Datei"));
        QVERIFY(WaitShown(h));
        QCOMPARE(Shown(h), QStringLiteral("-x|-y"));
        QVERIFY(h->Display()->isReadOnly());
    }

    // A file that is not on disk yet: everything in the buffer is new.
    void unsavedFile()
    {
        m_page = m_pm->OpenFile(m_base + QStringLiteral("new.c"));
        Editor()->SetText(QStringLiteral("int x;\n"));
        TFrameEditorHistory* h = ShowHistory();
        QCOMPARE(Rows(h->ListLeft()), QStringList{"Datei"});
        QCOMPARE(Shown(h), QStringLiteral("+int x;"));
        QVERIFY(!h->Message()->isVisible());
    }

    void stepsThroughDifferences()
    {
        MakeHistory({"1\n2\n3\n4\n5\n6\n7\n8\n"});
        Editor()->SetText(QStringLiteral("0\n1\n2\n3\n4x\n5\n6\n7\n"));
        TFrameEditorHistory* h = ShowHistory();
        QCOMPARE(Shown(h), QStringLiteral("+0|1|2|3|-4|+4x|5|6|7|-8"));
        QVERIFY(h->ActionNextDiff()->isEnabled());
        QList<int> lines;
        for (int i = 0; i < 4; ++i) {
            h->ActionNextDiff()->trigger();
            lines << h->Display()->CaretY();
        }
        // From line 0 (a difference itself) on to the next ones; past the
        // last the caret stays.
        QCOMPARE(lines, (QList<int>{4, 9, 9, 9}));
        lines.clear();
        for (int i = 0; i < 3; ++i) {
            h->ActionPrevDiff()->trigger();
            lines << h->Display()->CaretY();
        }
        QCOMPARE(lines, (QList<int>{4, 0, 0}));

        Choose(h->ListRight(), QStringLiteral("Datei"));
        QVERIFY(WaitShown(h));
        QVERIFY(!h->ActionNextDiff()->isEnabled());
        QVERIFY(!h->ActionPrevDiff()->isEnabled());
    }

    void revert_data()
    {
        QTest::addColumn<TPromptAnswer>("answer");
        QTest::addColumn<QString>("buffer");
        QTest::newRow("no") << TPromptAnswer::No << "a\nnew\nz\n";
        QTest::newRow("yes") << TPromptAnswer::Yes << "a\nold\nz\n";
    }

    void revert()
    {
        QFETCH(TPromptAnswer, answer);
        QFETCH(QString, buffer);
        MakeHistory({"a\nold\nz\n", "a\nnew\nz\n"});
        Editor()->SetModified(false);
        Editor()->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        Editor()->setCursorPosition(2, 1);
        TFrameEditorHistory* h = ShowHistory();
        Choose(h->ListLeft(), QStringLiteral("~1~"));
        QVERIFY(WaitShown(h));
        QCOMPARE(Shown(h), QStringLiteral("a|-old|+new|z"));
        m_prompt->answers.enqueue(answer);
        h->ActionRevert()->trigger();
        QCOMPARE(m_prompt->asked.size(), 1);
        QCOMPARE(m_prompt->asked.first().text,
                 QStringLiteral("Sind Sie sicher, dass Sie den aktuellen Pufferinhalt durch die ausgewählte Revision "
                                "ersetzen wollen?"));
        QCOMPARE(m_prompt->asked.first().buttons, unsigned(pbYes | pbNo));
        QCOMPARE(Editor()->Text(), buffer);
        if (answer == TPromptAnswer::No) {
            QVERIFY(!Editor()->isUndoAvailable());
            return;
        }
        QVERIFY(Editor()->IsModified());
        QCOMPARE(Editor()->CaretY(), 2);
        // The buffer is the right revision: compared again at once.
        QVERIFY(WaitShown(h));
        QCOMPARE(Shown(h), QStringLiteral("a|old|z"));
        // One step undoes it all.
        Editor()->undo();
        QCOMPARE(Editor()->Text(), QStringLiteral("a\nnew\nz\n"));
        QVERIFY(!Editor()->isUndoAvailable());
    }

    void revertWithRevisionGone()
    {
        MakeHistory({"old\n", "new\n"});
        TFrameEditorHistory* h = ShowHistory();
        Choose(h->ListLeft(), QStringLiteral("~1~"));
        QVERIFY(WaitShown(h));
        QVERIFY(QFile::remove(m_base + QStringLiteral(".history/robot.c.~1~")));
        m_prompt->answers.enqueue(TPromptAnswer::Yes);
        h->ActionRevert()->trigger();
        QCOMPARE(m_prompt->asked.size(), 2);
        QCOMPARE(m_prompt->asked.at(1).kind, TPromptKind::Error);
        const QString error = m_prompt->asked.at(1).text;
        QVERIFY2(error.startsWith(QStringLiteral("Die Revision ~1~ kann nicht wiederhergestellt werden; der Puffer "
                                                 "bleibt unverändert.")),
                 qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("robot.c.~1~")), qPrintable(error));
        QCOMPARE(Editor()->Text(), QStringLiteral("new\n"));
        QVERIFY(!Editor()->IsModified());
    }

    void unreadableRevision_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("deleted meanwhile") << "delete" << "kann nicht gelesen werden";
        QTest::newRow("binary") << "binary" << "enthält Binärdaten und ist keine Textdatei.";
        // Reading fails even with every right: the memory of the process
        // at address 0.
        QTest::newRow("read fails") << "proc" << "kann nicht gelesen werden";
    }

    void unreadableRevision()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        MakeHistory({"one\n", "two\n", "three\n"});
        const QString backup = m_base + QStringLiteral(".history/robot.c.~1~");
        TFrameEditorHistory* h = ShowHistory();
        if (how == QLatin1String("delete")) {
            QVERIFY(QFile::remove(backup));
        } else if (how == QLatin1String("binary")) {
            WriteText(backup, QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0", 10));
        } else {
            QVERIFY(QFile::remove(backup));
            QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), backup));
        }
        Choose(h->ListLeft(), QStringLiteral("~1~"));
        QVERIFY(WaitShown(h));
        QVERIFY(h->Message()->isVisible());
        const QString message = h->Message()->text();
        QVERIFY2(message.startsWith(QStringLiteral("Die Revision ~1~ kann nicht angezeigt werden. Die Datei \"")
                                    + backup + QLatin1Char('"')),
                 qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        QCOMPARE(Shown(h), QString());
        QVERIFY(!h->ActionNextDiff()->isEnabled());
        QVERIFY(m_prompt->asked.isEmpty());

        // The other revisions still compare, and the message goes.
        Choose(h->ListLeft(), QStringLiteral("~2~"));
        QVERIFY(WaitShown(h));
        QVERIFY(!h->Message()->isVisible());
        QCOMPARE(Shown(h), QStringLiteral("-two|+three"));
        // On the right the same.
        Choose(h->ListRight(), QStringLiteral("~1~"));
        QVERIFY(WaitShown(h));
        QVERIFY(h->Message()->isVisible());
        QCOMPARE(Editor()->Text(), QStringLiteral("three\n"));
    }

    // Saved while shown: the new backup appears, the chosen rows stay.
    void followsSaves()
    {
        MakeHistory({"a\n", "b\n"});
        Editor()->SetText(QStringLiteral("c\n"));
        TFrameEditorHistory* h = ShowHistory();
        Choose(h->ListRight(), QStringLiteral("~1~"));
        QVERIFY(WaitShown(h));
        QCOMPARE(Shown(h), QStringLiteral("-b|+a"));
        m_page->SaveToFile(m_base + QStringLiteral("robot.c"));
        QVERIFY(WaitShown(h));
        QCOMPARE(Rows(h->ListLeft()), (QStringList{"Datei", "~2~", "~1~"}));
        QCOMPARE(Current(h->ListLeft()), QStringLiteral("Datei"));
        QCOMPARE(Current(h->ListRight()), QStringLiteral("~1~"));
        QCOMPARE(Shown(h), QStringLiteral("-c|+a"));

        // Refresh keeps the rows as well, and finds new backups.
        WriteText(m_base + QStringLiteral(".history/robot.c.~7~"), "seven\n");
        h->ActionRefresh()->trigger();
        QVERIFY(WaitShown(h));
        QCOMPARE(Rows(h->ListLeft()), (QStringList{"Datei", "~7~", "~2~", "~1~"}));
        QCOMPARE(Current(h->ListRight()), QStringLiteral("~1~"));

        // Saved under another name: that file's history.
        const QString other = m_base + QStringLiteral("other.c");
        m_page->SetFileName(other);
        m_page->SaveToFile(other);
        QVERIFY(WaitShown(h));
        QCOMPARE(h->FileName(), other);
        QCOMPARE(Rows(h->ListLeft()), QStringList{"Datei"});
        QCOMPARE(h->ListLeft()->topLevelItem(0)->data(0, TFrameEditorHistory::PathRole).toString(), other);
        QCOMPARE(Shown(h), QStringLiteral("c"));
    }

    // Choices made faster than the comparisons run: the last one shows.
    // Back on "Code", the page empties and a late result stays away.
    void newestChoiceWinsAndDetachEmpties()
    {
        MakeHistory({"1\n", "2\n", "3\n", "4\n"});
        TFrameEditorHistory* h = ShowHistory();
        for (const char* r : {"~1~", "~2~", "~3~", "~1~", "~2~"})
            Choose(h->ListLeft(), QLatin1String(r));
        QVERIFY(WaitShown(h));
        QCOMPARE(Shown(h), QStringLiteral("-2|+4"));

        Choose(h->ListLeft(), QStringLiteral("~1~"));
        Frame()->TabSetMode()->setCurrentIndex(0);
        QVERIFY(!h->Frame());
        // The comparison still running ends, and its result is delivered.
        QVERIFY(h->WaitForWorker(10000));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(h->ListLeft()->topLevelItemCount(), 0);
        QCOMPARE(h->ListRight()->topLevelItemCount(), 0);
        QCOMPARE(Shown(h), QString());
        QVERIFY(h->Marks().empty());
    }

private:
    TFrameEditor* Frame() { return dynamic_cast<TFilePage*>(m_page->GetInstance())->Frame(); }
    TEditorControl* Editor() { return Frame()->Editor(); }

    // Writes robot.c with the first text, opens it and saves each further
    // text: backups ~1~ ... hold all but the last text, which is the file's.
    void MakeHistory(std::initializer_list<const char*> texts)
    {
        const QString name = m_base + QStringLiteral("robot.c");
        auto it = texts.begin();
        WriteText(name, *it);
        m_page = m_pm->OpenFile(name);
        for (++it; it != texts.end(); ++it) {
            Editor()->SetText(QString::fromUtf8(*it));
            m_page->SaveToFile(name);
        }
    }

    TFrameEditorHistory* ShowHistory()
    {
        Frame()->TabSetMode()->setCurrentIndex(1);
        TFrameEditorHistory* h = Frame()->History();
        [&] { QVERIFY(WaitShown(h)); }();
        return h;
    }

    QTemporaryDir m_settings;
    TIDEOptions m_options;
    std::unique_ptr<TIDEServices> m_services;
    TProjectGroup* m_group = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_base;
    std::unique_ptr<QWidget> m_window;
    TPageManager* m_pm = nullptr;
    IntfRef<IFilePage> m_page;
    std::unique_ptr<TScriptedPrompt> m_prompt;
};

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
