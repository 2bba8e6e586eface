// The program with every personality of the sample installation: what the
// menus list and what closing everything leaves behind.

#include "Main/MenuServices.h"
#include "Utils/Utils.h"
#include "../common/BrickTestEnv.h"

#include <QLabel>
#include <QRegularExpression>
#include <QToolBar>
#include <QtTest>

namespace {
const QString SourceRoot = QStringLiteral(VELTORA_TEST_DATA "/../../dist/root");
const QStringList Folders = {"vizo", "nqc", "nxc", "DuriVedov", "DuriVedov2", "DuriVedov3"};
} // namespace

class TestWindowLooks : public QObject {
    Q_OBJECT

    std::unique_ptr<TBrickTestEnv> m_env;

    void Start()
    {
        m_env = std::make_unique<TBrickTestEnv>(QStringList(), [](const QString& root, const QString&) {
            for (const QString& folder : Folders)
                QVERIFY(QFile::link(SourceRoot + QLatin1Char('/') + folder, root + QLatin1Char('/') + folder));
        });
        QApplication::setActiveWindow(m_env->window.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_env->window.get()));
    }

    QToolBar* ShownToolBar(const QString& name) const
    {
        QToolBar* bar = m_env->window->findChild<QToolBar*>(name);
        return bar && bar->isVisible() ? bar : nullptr;
    }

private slots:
    void cleanup() { m_env.reset(); }

    // "Datei > Neu" offers the project kinds in the order of the welcome page.
    void newMenuFollowsWelcomePage()
    {
        Start();
        const QString page = QString::fromUtf8(ReadFileBytes(SourceRoot + QStringLiteral("/bin/web/index.html")));
        QStringList welcome;
        const QRegularExpression link(QStringLiteral("veltora://actions/ActionFileNew(\\w+)Project"));
        for (auto it = link.globalMatch(page); it.hasNext();)
            welcome << QStringLiteral("MenuFileNew%1Project").arg(it.next().captured(1));
        QCOMPARE(welcome.size(), 6);
        QStringList menu;
        for (TMenuItem* item : m_env->window->MainMenu()->FindItem(QStringLiteral("MenuFileNew"))->Items())
            if (item->objectName().startsWith(QLatin1String("MenuFileNew")) && item->objectName() != "MenuFileNewProject")
                menu << item->objectName();
        QCOMPARE(menu, welcome);
        // And the captions are the welcome page's words.
        QCOMPARE(m_env->Action(QStringLiteral("ActionFileNewvizoProject"))->text(), QStringLiteral("vizo-Projekt"));
        QCOMPARE(m_env->Action(QStringLiteral("ActionFileNewGb2Project"))->text(), QStringLiteral("DuriVedov-2-Projekt"));
        QVERIFY(page.contains(QStringLiteral(">DuriVedov-2-Projekt<")));
        QCOMPARE(m_env->Action(QStringLiteral("ActionFileNewNxcProject"))->text(), QStringLiteral("NXC-Projekt"));
    }

    // "Alles schließen" leaves no personality's tool bar or status text.
    void closeAllLeavesNoPersonality_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("toolBar");
        QTest::newRow("NQC") << "Nqc" << "ToolBarNqc";
        QTest::newRow("vizo") << "vizo" << "ToolBarvizo";
    }
    void closeAllLeavesNoPersonality()
    {
        QFETCH(QString, tag);
        QFETCH(QString, toolBar);
        Start();
        TBrickTestEnv::AnswerNewProjectDialog(QStringLiteral("robot"));
        m_env->Action(QStringLiteral("ActionFileNew%1Project").arg(tag))->trigger();
        QVERIFY(m_env->services->GetActiveProject());
        QVERIFY(ShownToolBar(toolBar));
        QVERIFY(!m_env->window->StatusPanel(2)->text().trimmed().isEmpty());

        m_env->prompt.defaultAnswer = TPromptAnswer::No; // nothing is saved
        m_env->window->UpdateActions();
        QAction* closeAll = m_env->Action(QStringLiteral("ActionFileCloseAll"));
        QVERIFY(closeAll->isEnabled());
        closeAll->trigger();
        QVERIFY(!m_env->group->Opened());
        QTRY_VERIFY(!ShownToolBar(toolBar));
        QCOMPARE(m_env->window->StatusPanel(2)->text().trimmed(), QString());
        QVERIFY2(m_env->prompt.errors.isEmpty(), qPrintable(m_env->prompt.errors.join('\n')));

        // A new project brings them back.
        TBrickTestEnv::AnswerNewProjectDialog(QStringLiteral("robot2"));
        m_env->Action(QStringLiteral("ActionFileNew%1Project").arg(tag))->trigger();
        QVERIFY(ShownToolBar(toolBar));
    }
};

QTEST_MAIN(TestWindowLooks)
#include "tst_windowlooks.moc"
