// The board libraries of the built installation against the real AVR tool
// chain: the new-project templates and the slave programs build for every
// board set as the IDE compiles them, example programs on the libraries run
// in the simulator (simavr) and do what they should, and the LCD firmware
// fits its controller.

#include "../common/ChildProcesses.h"
#include "../common/TestHelpers.h"

#include "Personalities/Avr/Core/AvrBoardSets.h"
#include "Personalities/Avr/Core/AvrCompiler.h"
#include "Utils/Utils.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One board library of the installation, as its personality compiles with it.
struct Library {
    const char* name;
    const char* folder;  // below the installation: sets.xml, include/, src/
    const char* archive; // below folder
    const char* define;
    const char* mainHeader;
    const char* slaveSource; // below folder
    const char* slaveTarget;
    const char* example;     // beside this test
};

const Library libraries[] = {
    {"vizo", "vizo/vizolib", "lib/vizolib.a", "VIZO", "", "src/vizoi2cSlave.cc", "vizoi2cSlave", "vizoExample.cc"},
    {"DuriVedov", "DuriVedov/lib", "lib/Gblib.a", "DURIVEDOV", "DuriVedov.h", "src/GbI2cSlave.cc", "GbI2cSlave",
     "gbExample.cc"},
    {"DuriVedov2", "DuriVedov2/lib", "lib/Gblib.a", "DURIVEDOV", "DuriVedov.h", "src/GbI2cSlave.cc", "GbI2cSlave",
     "gbExample.cc"},
    {"DuriVedov3", "DuriVedov3/lib", "lib/Gblib.a", "DURIVEDOV", "DuriVedov3.h", "src/GbI2cSlave3.cc", "GbI2cSlave",
     "gbExample.cc"},
};

QString Folder(const Library& lib)
{
    return QStringLiteral(VELTORA_ROOT_DIR "/") + lib.folder;
}

// The main file a new project of the personality gets.
QByteArray Template(const Library& lib)
{
    if (QByteArray(lib.name) == "vizo")
        return "#include \"vizoRazuzIvoze.h\"\n#include \"vizoTimer.h\"\n\n/* Boards instanzieren */\nRazuzIvoze bobby;\n"
               "//LCD lcd;\n\nint main()\n{\n  while (true)\n  {\n    /* Hier den Code einfügen */\n  }\n}\n\n";
    return "#include \"" + QByteArray(lib.mainHeader)
        + "\"\n#include \"gbTimer.h\"\n\n/* Boards instanzieren */\nBoard board;\n\nint main()\n{\n  while (true)\n"
          "  {\n    /* Hier den Code einfügen */\n  }\n}\n\n";
}

std::unique_ptr<TBoardSetList> LoadSets(const Library& lib)
{
    auto sets = std::make_unique<TBoardSetList>();
    sets->LoadFromFile(Folder(lib) + "/sets.xml");
    return sets;
}

// Rows "library/set" with the library's index and the set's name, for every
// active set (those the personality offers).
void AddSetRows()
{
    QTest::addColumn<int>("library");
    QTest::addColumn<QString>("set");
    for (int i = 0; i < int(std::size(libraries)); ++i) {
        const auto sets = LoadSets(libraries[i]);
        for (int s = 0; s < sets->SetCount(); ++s) {
            if (sets->Sets(s)->Active())
                QTest::addRow("%s/%s", libraries[i].name, qPrintable(sets->Sets(s)->Name())) << i << sets->Sets(s)->Name();
        }
    }
}

// The device signature avr-libc knows for mmcu, in the form of sets.xml.
QString Signature(const QString& mmcu)
{
    QProcess p;
    p.start(QStringLiteral("avr-c++"), {"-mmcu=" + mmcu, "-E", "-dM", "-x", "c++", "-"});
    p.write("#include <avr/io.h>\n");
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    QString id = QStringLiteral("0x");
    const QString defines = QString::fromUtf8(p.readAllStandardOutput());
    for (int i = 0; i < 3; ++i) {
        const QRegularExpression re(QStringLiteral("#define SIGNATURE_%1 0x([0-9A-Fa-f]{2})").arg(i));
        id += re.match(defines).captured(1).toLower();
    }
    return id;
}

// The lines a simulated program wrote to its serial port: simavr prints them
// in colour, with a dot for every control character.
QStringList SerialLines(const QByteArray& output)
{
    QStringList lines;
    for (QString line : QString::fromUtf8(output).split('\n')) {
        if (!line.contains(QLatin1String("\x1b[32m")))
            continue;
        line.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9;]*m")));
        while (line.endsWith('.'))
            line.chop(1);
        lines << line;
    }
    return lines;
}

} // namespace

class TestAvrLibs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void boardSets_data();
    void boardSets();
    void templateBuilds_data();
    void templateBuilds();
    void slaveProgram_data();
    void slaveProgram();
    void runsInSimulator_data();
    void runsInSimulator();
    void lcdFirmware();

private:
    // Builds sources (the board set's files among them) as the IDE does:
    // the library's include folder, its archive, the personality's define.
    bool Build(const Library& lib, TBoardSet* set, const QStringList& sources, const QStringList& defines,
               const QString& target);

    QTemporaryDir m_settings;
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_output;
};

void TestAvrLibs::initTestCase()
{
    qputenv("VELTORA_SETTINGS_DIR", QDir(m_settings.path()).absolutePath().toUtf8());
    qputenv("LC_ALL", "C"); // the compiler's messages in plain English
    QVERIFY2(!QStandardPaths::findExecutable("avr-c++").isEmpty(), "avr-c++ (gcc-avr) is needed");
    QVERIFY2(!QStandardPaths::findExecutable("simavr").isEmpty(), "simavr is needed");
}

void TestAvrLibs::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_output.clear();
}

void TestAvrLibs::cleanup()
{
    if (QTest::currentTestFailed() && !m_output.isEmpty())
        qInfo().noquote() << m_output.join('\n');
    QCOMPARE(ChildPids(), QList<int>());
}

bool TestAvrLibs::Build(const Library& lib, TBoardSet* set, const QStringList& sources, const QStringList& defines,
                        const QString& target)
{
    TAvrCompiler c(set);
    c.WorkDir = m_dir->path();
    c.ObjOutDir = m_dir->path() + "/obj";
    c.BinOutDir = m_dir->path() + "/bin";
    c.IncludeDirs = QStringList{Folder(lib) + "/include"};
    c.Defines = defines;
    c.Libraries = QStringList{Folder(lib) + '/' + lib.archive};
    c.SourceFiles = sources;
    const bool ok = c.Build(target, true);
    m_output = c.Output;
    return ok;
}

void TestAvrLibs::boardSets_data()
{
    QTest::addColumn<int>("library");
    for (int i = 0; i < int(std::size(libraries)); ++i)
        QTest::newRow(libraries[i].name) << i;
}

// Every board's id is the signature of its controller, and there is a
// default set for projects that name none.
void TestAvrLibs::boardSets()
{
    QFETCH(int, library);
    const Library& lib = libraries[library];
    std::unique_ptr<TBoardSetList> sets;
    try {
        sets = LoadSets(lib);
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    QVERIFY(sets->DefaultSet());
    QVERIFY(sets->DefaultSet()->Active());
    for (int i = 0; i < sets->BoardCount(); ++i) {
        const TBoard* board = sets->Boards(i);
        QCOMPARE(board->Id, Signature(board->Mmcu));
    }
    if (QByteArray(lib.name) == "vizo") {
        // The LCD flow knows its controller by this name.
        const TBoard* lcd = sets->FindBoardById(QStringLiteral("0x1E9307"));
        QVERIFY(lcd);
        QCOMPARE(lcd->Name, QStringLiteral("atmega8"));
        QVERIFY(!lcd->SlaveBoard);
    }
}

void TestAvrLibs::templateBuilds_data()
{
    AddSetRows();
}

// A new project compiles and links without a warning for every set.
void TestAvrLibs::templateBuilds()
{
    QFETCH(int, library);
    QFETCH(QString, set);
    const Library& lib = libraries[library];
    const auto sets = LoadSets(lib);
    TBoardSet* boardSet = sets->FindSet(set);

    const QString main = m_dir->path() + "/Robot.cc";
    WriteText(main, Template(lib));
    QStringList sources{main};
    boardSet->AddSourceFiles(Folder(lib), sources);
    QVERIFY(Build(lib, boardSet, sources, {lib.define}, QStringLiteral("Robot")));
    QVERIFY2(!m_output.join('\n').contains(QLatin1String("warning")), qPrintable(m_output.join('\n')));
    QVERIFY(QFileInfo(m_dir->path() + "/bin/Robot.bin").size() > 0);
    QVERIFY(QFileInfo::exists(m_dir->path() + "/bin/Robot.hex"));
}

void TestAvrLibs::slaveProgram_data()
{
    QTest::addColumn<int>("library");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("slaveId");
    QTest::addColumn<QString>("error");
    for (int i = 0; i < int(std::size(libraries)); ++i) {
        const auto sets = LoadSets(libraries[i]);
        for (int s = 0; s < sets->SetCount(); ++s) {
            const QString name = sets->Sets(s)->Name();
            if (sets->Sets(s)->Active() && sets->Sets(s)->Board()->SlaveBoard)
                QTest::addRow("%s/%s", libraries[i].name, qPrintable(name)) << i << name << "7" << "";
        }
        const QString def = sets->DefaultSet()->Name();
        QTest::addRow("%s without id", libraries[i].name) << i << def << "" << "SLAVE_ID fehlt";
        QTest::addRow("%s id 200", libraries[i].name) << i << def << "200" << "zwischen 5 und 127";
    }
}

// The slave program builds with the set's files and the chosen slave ID,
// and says so clearly when the ID is missing or no I2C address.
void TestAvrLibs::slaveProgram()
{
    QFETCH(int, library);
    QFETCH(QString, set);
    QFETCH(QString, slaveId);
    QFETCH(QString, error);
    const Library& lib = libraries[library];
    const auto sets = LoadSets(lib);
    TBoardSet* boardSet = sets->FindSet(set);

    QStringList sources;
    boardSet->AddSourceFiles(Folder(lib), sources);
    sources << Folder(lib) + '/' + lib.slaveSource;
    QStringList defines{lib.define};
    if (!slaveId.isEmpty())
        defines << "SLAVE_ID=" + slaveId;
    const bool ok = Build(lib, boardSet, sources, defines, lib.slaveTarget);
    if (error.isEmpty()) {
        QVERIFY(ok);
        QVERIFY2(!m_output.join('\n').contains(QLatin1String("warning")), qPrintable(m_output.join('\n')));
        QVERIFY(QFileInfo(m_dir->path() + "/bin/" + lib.slaveTarget + ".bin").size() > 0);
    } else {
        QVERIFY(!ok);
        QVERIFY2(m_output.join('\n').contains(error), qPrintable(m_output.join('\n')));
    }
}

void TestAvrLibs::runsInSimulator_data()
{
    AddSetRows();
}

// An example program on the library, built like a project, runs in simavr;
// what it writes to the serial port shows what the library did.
void TestAvrLibs::runsInSimulator()
{
    QFETCH(int, library);
    QFETCH(QString, set);
    const Library& lib = libraries[library];
    const auto sets = LoadSets(lib);
    TBoardSet* boardSet = sets->FindSet(set);

    QStringList sources{QStringLiteral(VELTORA_TEST_DATA "/") + lib.example};
    boardSet->AddSourceFiles(Folder(lib), sources);
    QVERIFY(Build(lib, boardSet, sources, {lib.define}, QStringLiteral("example")));

    QProcess sim;
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start(QStringLiteral("simavr"), {"-m", boardSet->Board()->Mmcu, "-f", "16000000", m_dir->path() + "/bin/example.hex"});
    // The program stops the simulator by sleeping with interrupts off.
    const bool stopped = sim.waitForFinished(30000);
    if (!stopped) {
        sim.kill();
        sim.waitForFinished();
    }
    const QByteArray output = sim.readAll();
    m_output = QString::fromUtf8(output).split('\n');
    QVERIFY2(stopped, "simavr did not stop");
    QCOMPARE(sim.exitCode(), 0);

    QStringList lines = SerialLines(output);
    // Durations in ms, measured by the tick, of waits counted in cycles
    // (a wrong prescaler or tone period is far off), and of Wait.
    const QHash<QString, QPair<int, int>> limits{
        {"delay30", {29, 31}}, {"beep10", {9, 11}}, {"wait20", {20, 21}}};
    for (QString& line : lines) {
        const QString name = line.section('=', 0, 0);
        if (!limits.contains(name))
            continue;
        const int ms = line.section('=', 1).toInt();
        QVERIFY2(ms >= limits[name].first && ms <= limits[name].second, qPrintable(line));
        line = name;
    }
    QStringList expected;
    if (QByteArray(lib.name) == "vizo") {
        expected = QStringList{"vizo", "numbers=-1234 0 4000000000 -2147483648", "delay30", "wait20", "led3=1,0",
                               "motor1=127,r", "button1=open", "lcd=0 slave=0", "end"};
    } else {
        expected = QStringList{"DuriVedov", "numbers=-1234 0 4000000000 -2147483648", "delay30", "wait20"};
        if (QByteArray(lib.mainHeader) == "DuriVedov3.h")
            expected << "beep10";
        expected << QStringList{"led3=1,0", "motor1=128,r", "button1=open", "i2c=0", "end"};
    }
    QCOMPARE(lines, expected);
}

// The LCD firmware is built for its ATmega8 and fits it.
void TestAvrLibs::lcdFirmware()
{
    const QByteArray bin = ReadFileBytes(QStringLiteral(VELTORA_ROOT_DIR "/vizo/firmware/firmware-lcddisplay-4x20-small.bin"));
    QVERIFY(bin.size() > 64);
    QVERIFY(bin.size() <= 8192);
    // An ATmega8's reset vector is an rjmp (0xCxxx); bigger controllers have jmp.
    QCOMPARE(quint8(bin.at(1)) & 0xF0, 0xC0);
}

QTEST_GUILESS_MAIN(TestAvrLibs)
#include "tst_avrlibs.moc"
