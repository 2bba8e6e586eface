/*
 * Tests the error display: the message text of the exception dialog, its details button and
 * heights, the report it builds after the first paint, and Ctrl+C copying that report. Other tests
 * cover how the throw site and its stack are recorded, how module maps and processor info become
 * report lines, and how exceptions from commands, event handlers and worker threads reach the
 * prompt. The last tests cover the crash report that the crash_child program writes when it ends
 * on a fatal signal. initTestCase points VELTORA_SETTINGS_DIR at one temporary folder for this
 * process, and each child process gets a folder of its own. Modal dialogs are answered by polling
 * timers, because their exec blocks the test until they close.
 */
#include "Core/Prompt.h"
#include "Diagnostics/Application.h"
#include "Diagnostics/Core/ErrorReport.h"
#include "Diagnostics/ExceptionDialog.h"
#include "Main/QtPrompt.h"
#include "Utils/Exceptions.h"
#include "../common/ScriptedPrompt.h"

#include <QClipboard>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>

// Public, so that the recorded stack can name it.
__attribute__((noinline)) void ThrowFromHere(const QString& message)
{
    // The throw happens inside this function of its own, and throwSiteIsRecorded checks that the
    // first entry of the recorded stack names it.
    throw EPersonalityError(message);
}

namespace {

// Records what reached the error display, with everything it was told.
class TRecordingPrompt : public TScriptedPrompt {
public:
    // Each info passed to ShowException is kept in order, so tests can count and inspect the infos
    // instead of answering a dialog.
    QList<TExceptionInfo> shown;
    void ShowException(const TExceptionInfo& info) override { shown << info; }
};

// Runs f on every modal widget of type T that appears while the test waits.
template <class T>
QTimer* OnModal(QObject* context, std::function<void(T*)> f)
{
    // The timer is parented to context and polls every 20 ms. Its slot also runs inside the nested
    // event loop of a modal exec, which is how a test answers a dialog that blocks it.
    auto* timer = new QTimer(context);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, context, [f] {
        // Only the active modal widget is looked at; when it has another type, that tick does
        // nothing.
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()))
            f(w);
    });
    timer->start();
    return timer;
}

TExceptionInfo Info(const QString& message)
{
    // The info carries only a class name and a message, with no address and no stack, so reports
    // built from it have no address line and no stack block.
    TExceptionInfo info;
    info.ClassName = QStringLiteral("EOSError");
    info.Message = message;
    return info;
}

// An object that fails on every event of its own.
class TFailingObject : public QObject {
public:
    bool event(QEvent* e) override
    {
        // The exception escapes event delivery in whichever thread owns the object;
        // eventHandlerExceptions uses this for a worker thread. All other events go to the base
        // class.
        if (e->type() == QEvent::User)
            throw EOSError(QStringLiteral("im Hintergrund"));
        return QObject::event(e);
    }
};

} // namespace

class TestErrorDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_settings;

private slots:
    // This runs before any test, so anything in this process that writes to the settings folder
    // writes into m_settings, which is removed with the test object.
    void initTestCase() { qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8()); }

    void messageText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The rows cover these cases: a full stop is added unless the text already ends in one or
        // a question mark, CR LF and a lone CR both become LF before the stop is added, and empty
        // text stays empty.
        QTest::newRow("full stop appended") << "Datei fehlt" << "Datei fehlt.";
        QTest::newRow("no second full stop") << "Datei fehlt." << "Datei fehlt.";
        QTest::newRow("question ends the sentence") << "Wirklich?" << "Wirklich?";
        QTest::newRow("line breaks unified") << "Zeile 1\r\nZeile 2\rZeile 3" << "Zeile 1\nZeile 2\nZeile 3.";
        QTest::newRow("empty") << "" << "";
    }
    void messageText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(TExceptionDialog::MessageText(message), shown);
    }

    void detailsButtonAndHeights()
    {
        // No focused control is passed, so the report gets no controls hierarchy.
        TExceptionDialog dialog(Info(QStringLiteral("Datei fehlt")), nullptr);
        QCOMPARE(dialog.windowTitle(), QApplication::applicationName() + QStringLiteral(" - application error"));
        QCOMPARE(dialog.TextLabel->toPlainText(), QStringLiteral("Datei fehlt."));
        QCOMPARE(dialog.DetailsBtn->text(), QStringLiteral("&Details >>"));
        QVERIFY(!dialog.DetailsBtn->isEnabled());
        QVERIFY(dialog.OkBtn->isDefault());
        dialog.show();
        QVERIFY(!dialog.DetailsBtn->isEnabled()); // the report is built after the first paint
        QTRY_VERIFY(dialog.ReportBuilt());
        QVERIFY(dialog.DetailsBtn->isEnabled());
        QVERIFY(dialog.OkBtn->hasFocus());

        // Hidden: the message part only, not resizable in height.
        const int small = dialog.height();
        QCOMPARE(dialog.minimumHeight(), small);
        QCOMPARE(dialog.maximumHeight(), small);
        QVERIFY(!dialog.DetailsMemo->isVisible());
        QTest::mouseClick(dialog.DetailsBtn, Qt::LeftButton);
        QCOMPARE(dialog.DetailsBtn->text(), QStringLiteral("<< &Details"));
        QVERIFY(dialog.DetailsMemo->isVisible() && dialog.DetailsMemo->isEnabled());
        // Showing the details raises the minimum height by 100 pixels and leaves at least 3 pixels
        // below the memo.
        QCOMPARE(dialog.minimumHeight(), small + 100);
        QVERIFY(dialog.height() >= small + 100);
        QVERIFY(dialog.DetailsMemo->geometry().bottom() <= dialog.height() - 3);
        // Here the user enlarges the dialog to small + 300. Hiding the details returns it to
        // small, and showing them again restores 300, so the dialog remembers the expanded height.
        dialog.resize(dialog.width(), small + 300);
        QTest::mouseClick(dialog.DetailsBtn, Qt::LeftButton);
        QCOMPARE(dialog.DetailsBtn->text(), QStringLiteral("&Details >>"));
        QCOMPARE(dialog.height(), small);
        // Shown again at the height the user gave it.
        QTest::mouseClick(dialog.DetailsBtn, Qt::LeftButton);
        QCOMPARE(dialog.height(), small + 300);
    }

    void reportBlocks()
    {
        QWidget form;
        // The form, panel and edit have object names, so the hierarchy lines can be compared
        // exactly, running from the focused control up to its window.
        form.setObjectName(QStringLiteral("FormTest"));
        auto* panel = new QFrame(&form);
        panel->setObjectName(QStringLiteral("PanelEdit"));
        auto* edit = new QLineEdit(panel);
        edit->setObjectName(QStringLiteral("EditName"));
        TExceptionInfo info = Info(QStringLiteral("Kaputt"));
        info.Address = 0x1234;
        TExceptionDialog dialog(info, edit);
        dialog.show();
        QTRY_VERIFY(dialog.ReportBuilt());
        const QStringList lines = dialog.DetailsMemo->toPlainText().split(QLatin1Char('\n'));
        // The separator is a line of 100 dashes, both between blocks and at the end of the report.
        const QString separator(100, QLatin1Char('-'));
        QCOMPARE(lines.value(0), QStringLiteral("Exception class: EOSError"));
        QCOMPARE(lines.value(1), QStringLiteral("Exception address: ") + HexAddress(0x1234));
        QCOMPARE(lines.value(2), separator);
        QVERIFY(lines.filter(QStringLiteral("Stack list")).isEmpty()); // no stack recorded
        QVERIFY(lines.value(3).startsWith(QStringLiteral("System   : ")));
        QVERIFY(lines.filter(QRegularExpression(QStringLiteral("^Display  : \\d+x\\d+ pixels, \\d+ bpp$"))).size() == 1);
        // Modules by base address, each with its version line.
        const qsizetype modules = lines.indexOf(QStringLiteral("List of loaded modules:"));
        QVERIFY(modules > 0);
        QCOMPARE(lines.value(modules - 1), separator);
        const qsizetype qtCore = lines.indexOf(QRegularExpression(QStringLiteral("^\\[[0-9A-F]+\\] .*/libQt6Core\\.so\\..*")));
        QVERIFY(qtCore > modules);
        QVERIFY2(QRegularExpression(QStringLiteral("^ +6\\.\\d+\\.\\d+\\.0 - 6\\.\\d+\\.\\d+$")).match(lines.value(qtCore + 1)).hasMatch(),
                 qPrintable(lines.value(qtCore + 1)));
        // The focus chain up to the window.
        const qsizetype controls = lines.indexOf(QStringLiteral("Active Controls hierarchy:"));
        QVERIFY(controls > qtCore);
        QCOMPARE(lines.mid(controls + 1, 4),
                 (QStringList{QStringLiteral("QLineEdit \"EditName\""), QStringLiteral("QFrame \"PanelEdit\""),
                              QStringLiteral("QWidget \"FormTest\""), separator}));
        // ReportText is the message with its full stop, a newline, and then the whole memo; this
        // is the text that Ctrl+C copies.
        QCOMPARE(dialog.ReportText(), QStringLiteral("Kaputt.\n") + lines.join(QLatin1Char('\n')));
    }

    void focusedControlGoneBeforeTheReport()
    {
        auto* edit = new QLineEdit;
        TExceptionDialog dialog(Info(QStringLiteral("x")), edit);
        // The focused control is deleted before the report is built, so the report has to leave
        // out the hierarchy instead of walking a widget that no longer exists.
        delete edit;
        dialog.show();
        QTRY_VERIFY(dialog.ReportBuilt());
        QVERIFY(!dialog.DetailsMemo->toPlainText().contains(QStringLiteral("Active Controls hierarchy:")));
    }

    void ctrlCCopiesTheReport()
    {
        TExceptionDialog dialog(Info(QStringLiteral("Kopierbar")), nullptr);
        dialog.show();
        QTRY_VERIFY(dialog.ReportBuilt());
        // The details are shown so that the memo can take the focus in the loop.
        dialog.DetailsBtnClick();
        // Wherever the focus is, even in a text field that copies on its own.
        for (QWidget* target : {static_cast<QWidget*>(dialog.OkBtn), static_cast<QWidget*>(dialog.DetailsMemo),
                                static_cast<QWidget*>(dialog.TextLabel)}) {
            // The clipboard is cleared first, so text left from an earlier round cannot pass the
            // comparison.
            QGuiApplication::clipboard()->clear();
            target->setFocus();
            QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(), dialog.ReportText());
        }
        QVERIFY(dialog.ReportText().startsWith(QStringLiteral("Kopierbar.\nException class: EOSError\n")));
    }

    void throwSiteIsRecorded()
    {
        // Tracking has to be running when the throw happens; CurrentExceptionInfo is read inside
        // the catch. The address equals the first stack entry, and StackTime must lie within a
        // minute of now.
        StartExceptionTracking();
        TExceptionInfo info;
        try {
            ThrowFromHere(QStringLiteral("von hier"));
        } catch (...) {
            info = CurrentExceptionInfo();
        }
        QCOMPARE(info.ClassName, QStringLiteral("EPersonalityError"));
        QCOMPARE(info.Message, QStringLiteral("von hier"));
        QVERIFY(info.Address != 0);
        QCOMPARE(info.Address, info.Stack.value(0));
        QVERIFY(qAbs(info.StackTime.secsTo(QDateTime::currentDateTime())) < 60);
        // SymbolizeStack gives one line per address. The first line names the throwing function
        // with its demangled signature, and a later line names main.
        const QStringList stack = SymbolizeStack(info.Stack);
        QVERIFY2(stack.value(0).contains(QStringLiteral("ThrowFromHere(QString const&)")), qPrintable(stack.join('\n')));
        // Further out: the test's own code (unnamed where it is not public), then main.
        QVERIFY(stack.value(1).contains(QStringLiteral("tst_errordialog")));
        QVERIFY(!stack.filter(QRegularExpression(QStringLiteral("\\] main \\+ 0x"))).isEmpty());
        const QStringList block = StackBlock(info);
        // StackBlock is a heading line followed by the same symbol lines, in the same order.
        QVERIFY(block.value(0).startsWith(QStringLiteral("Stack list, generated ")));
        QCOMPARE(block.mid(1, stack.size()), stack);

        // Another exception thrown and caught meanwhile leaves this one without a stack.
        try {
            ThrowFromHere(QStringLiteral("erste"));
        } catch (...) {
            try {
                throw std::runtime_error("zweite");
            } catch (...) {
            }
            info = CurrentExceptionInfo();
        }
        QCOMPARE(info.Message, QStringLiteral("erste"));
        QVERIFY(info.Stack.isEmpty());
        QCOMPARE(info.Address, quintptr(0));

        // With tracking stopped, the class name and message still come from the standard
        // exception, but there is no stack, and StackBlock is empty.
        StopExceptionTracking();
        try {
            throw std::out_of_range("außerhalb");
        } catch (...) {
            info = CurrentExceptionInfo();
        }
        QCOMPARE(info.ClassName, QStringLiteral("std::out_of_range"));
        QCOMPARE(info.Message, QStringLiteral("außerhalb"));
        QVERIFY(info.Stack.isEmpty());
        QVERIFY(StackBlock(info).isEmpty());
        StartExceptionTracking(); // as the application had it
    }

    void modulesFromMaps()
    {
        // The sample contains two mappings of the program, a locale archive, two mappings of Qt
        // core, a deleted plugin, the heap and vdso. The expected result keeps one entry per file
        // at its lowest address, drops the archive, heap and vdso, and strips the deleted suffix.
        const QByteArray maps =
            "55d0c0a00000-55d0c0a10000 r--p 00000000 fe:00 11 /opt/my app/bin/veltora\n"
            "55d0c0a10000-55d0c0b00000 r-xp 00010000 fe:00 11 /opt/my app/bin/veltora\n"
            "7f0000000000-7f0000100000 r--p 00000000 fe:00 12 /usr/lib/locale/locale-archive\n"
            "7f1000000000-7f1000010000 r--p 00000000 fe:00 13 /usr/lib/libQt6Core.so.6.4.2\n"
            "7f1000010000-7f1000200000 r-xp 00010000 fe:00 13 /usr/lib/libQt6Core.so.6.4.2\n"
            "7f2000000000-7f2000010000 r-xp 00000000 fe:00 14 /tmp/plugin.so (deleted)\n"
            "7f3000000000-7f3000001000 rw-p 00000000 00:00 0 [heap]\n"
            "7ffd00000000-7ffd00002000 r-xp 00000000 00:00 0 [vdso]\n";
        QList<TModuleInfo> modules = ParseModules(maps);
        QStringList names;
        for (const TModuleInfo& m : modules)
            names << QStringLiteral("%1 %2 %3").arg(m.Base, 0, 16).arg(m.FileName, m.Version);
        QCOMPARE(names, (QStringList{QStringLiteral("55d0c0a00000 /opt/my app/bin/veltora "),
                                     QStringLiteral("7f1000000000 /usr/lib/libQt6Core.so.6.4.2 6.4.2"),
                                     QStringLiteral("7f2000000000 /tmp/plugin.so ")}));
        // A module whose preferred base differs from its load base gets a second line that starts
        // with that base in angle brackets. The other modules get blanks as wide as a hex address
        // plus 3: on 64 bits that is 16 + 3 = 19 spaces.
        modules[0].PreferredBase = 0x400000;    // moved away from where it asked to be
        modules[1].PreferredBase = modules[1].Base;
        const QString blanks(int(sizeof(void*) * 2) + 3, QLatin1Char(' '));
        QCOMPARE(ModuleBlock(modules),
                 (QStringList{QStringLiteral("List of loaded modules:"),
                              QStringLiteral("[%1] /opt/my app/bin/veltora").arg(HexAddress(0x55d0c0a00000)),
                              QStringLiteral("<%1> (no version info)").arg(HexAddress(0x400000)),
                              QStringLiteral("[%1] /usr/lib/libQt6Core.so.6.4.2").arg(HexAddress(0x7f1000000000)),
                              blanks + QStringLiteral("6.4.2.0 - 6.4.2"),
                              QStringLiteral("[%1] /tmp/plugin.so").arg(HexAddress(0x7f2000000000)),
                              blanks + QStringLiteral("(no version info)"), ReportSeparator()}));
        // The modules of this process: position-independent, so no preferred base.
        const QList<TModuleInfo> loaded = LoadedModules();
        // Every module loaded in this process must have a preferred base of zero or one equal to
        // its load base.
        QVERIFY(loaded.size() > 3);
        for (const TModuleInfo& m : loaded)
            QVERIFY2(m.PreferredBase == 0 || m.PreferredBase == m.Base, qPrintable(m.FileName));
    }

    void processorLine_data()
    {
        QTest::addColumn<QByteArray>("cpuinfo");
        QTest::addColumn<QString>("line");
        // Only the first processor block is read. 2599.998 MHz is printed as 2600, and mmx in the
        // flags adds MMX.
        QTest::newRow("x86, first processor only")
            << QByteArray("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R)\n"
                          "cpu MHz\t\t: 2599.998\nflags\t\t: fpu mmx sse\n\nprocessor\t: 1\nvendor_id\t: Other\n")
            << "Processor: GenuineIntel, Intel(R) Xeon(R), 2600 MHz MMX";
        // With only fpu in the flags and fdiv_bug set to yes, the line ends in 75 MHz, two spaces
        // and [FDIV Bug].
        QTest::newRow("old x86 with the division fault")
            << QByteArray("vendor_id : GenuineIntel\nmodel name : Pentium 75\ncpu MHz : 75.0\nfdiv_bug : yes\nflags : fpu\n")
            << "Processor: GenuineIntel, Pentium 75, 75 MHz  [FDIV Bug]";
        // With no vendor, model or speed known, the result is an empty string.
        QTest::newRow("nothing known") << QByteArray("processor : 0\nBogoMIPS : 50.00\n") << "";
    }
    void processorLine()
    {
        QFETCH(QByteArray, cpuinfo);
        QFETCH(QString, line);
        QCOMPARE(ProcessorLine(cpuinfo), line);
    }

    // Errors of commands reach the error dialog, with the stack of the throw.
    void commandErrorEndsInTheDialog()
    {
        // The real Qt prompt is installed so that a real dialog opens, and SetPrompt's returned
        // previous prompt is restored afterwards. Guarded returns false when its call threw.
        TQtPrompt prompt;
        IPrompt* previous = SetPrompt(&prompt);
        QString message, details;
        QTimer* user = OnModal<TExceptionDialog>(this, [&](TExceptionDialog* d) {
            // The texts are read only once the report is built, so the details contain the stack;
            // until then each tick waits.
            if (!d->ReportBuilt())
                return;
            message = d->TextLabel->toPlainText();
            details = d->DetailsMemo->toPlainText();
            d->accept();
        });
        QVERIFY(!Guarded([] { ThrowFromHere(QStringLiteral("Befehl misslungen")); }));
        delete user;
        SetPrompt(previous);
        QCOMPARE(message, QStringLiteral("Befehl misslungen."));
        QVERIFY(details.startsWith(QStringLiteral("Exception class: EPersonalityError\nException address: ")));
        QVERIFY2(details.contains(QStringLiteral("ThrowFromHere(QString const&)")), qPrintable(details));
    }

    void errorWhileTheDialogIsOpenGetsAPlainBox()
    {
        QStringList seen;
        bool nested = false;
        // Two players: a timer does not fire again while its own handler waits.
        QTimer* boxes = OnModal<QMessageBox>(this, [&](QMessageBox* box) {
            seen << QStringLiteral("box: ") + box->text();
            box->accept();
        });
        // On its first tick the dialog handler records the dialog's text and then, while that
        // dialog is still open, reports a second error, which must arrive as a plain QMessageBox
        // that the other timer accepts. On a later tick nested is true and the first dialog is
        // accepted.
        QTimer* dialogs = OnModal<TExceptionDialog>(this, [&](TExceptionDialog* dialog) {
            if (nested) {
                dialog->accept();
                return;
            }
            nested = true;
            seen << QStringLiteral("dialog: ") + dialog->TextLabel->toPlainText();
            ShowExceptionReport(Info(QStringLiteral("Zweiter Fehler")));
        });
        ShowExceptionReport(Info(QStringLiteral("Erster Fehler")));
        delete boxes;
        delete dialogs;
        QCOMPARE(seen, (QStringList{QStringLiteral("dialog: Erster Fehler."), QStringLiteral("box: Zweiter Fehler.")}));
    }

    // What escapes an event handler is shown, not fatal; from another
    // thread it is handed to the main thread with the thread's name.
    void eventHandlerExceptions()
    {
        TRecordingPrompt prompt;
        QPushButton button;
        // The exception thrown by the clicked handler ends up in prompt.shown, and its empty
        // Thread marks the main thread.
        QObject::connect(&button, &QPushButton::clicked, [] { ThrowFromHere(QStringLiteral("Knopf")); });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(prompt.shown.size(), 1);
        QCOMPARE(prompt.shown.at(0).Message, QStringLiteral("Knopf"));
        QVERIFY(prompt.shown.at(0).Thread.isEmpty());

        QThread worker;
        worker.setObjectName(QStringLiteral("Arbeiter"));
        TFailingObject failing;
        failing.moveToThread(&worker);
        worker.start();
        // The event is handled in the worker, where TFailingObject throws. QTRY waits until the
        // exception has been handed to the main thread as the second shown entry.
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        QTRY_COMPARE(prompt.shown.size(), 2);
        // The worker is stopped and joined before the checks and before the locals go out of
        // scope, since failing lives in its thread.
        worker.quit();
        worker.wait();
        QCOMPARE(prompt.shown.at(1).Message, QStringLiteral("im Hintergrund"));
        QCOMPARE(prompt.shown.at(1).Thread, QStringLiteral("Arbeiter"));
        QCOMPARE(ExceptionBlock(prompt.shown.at(1)).value(1), QStringLiteral("Thread: Arbeiter"));
    }

    void fatalSignalWritesAReport_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("address"); // "" = no address line
        QTest::addColumn<QString>("frame");   // a function the stack names
        QTest::newRow("segmentation fault") << "segv" << "SIGSEGV (signal 11)" << HexAddress(0x10) << "CrashHere";
        // For a stack overflow an address line must be present, but its value is not fixed, which
        // the question mark marks.
        QTest::newRow("stack overflow") << "overflow" << "SIGSEGV (signal 11)" << "?" << "OverflowHere";
        QTest::newRow("abort") << "abort" << "SIGABRT (signal 6)" << "" << "abort";
    }
    void fatalSignalWritesAReport()
    {
        QFETCH(QString, mode);
        QFETCH(QString, signal);
        QFETCH(QString, address);
        QFETCH(QString, frame);
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("settings"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Each child writes into a settings path of its own, so exactly one report can be counted
        // per row.
        env.insert(QStringLiteral("VELTORA_SETTINGS_DIR"), settings);
        child.setProcessEnvironment(env);
        // CRASH_CHILD is a macro giving the path of the crash_child program, which takes the mode
        // as its only argument.
        child.start(QStringLiteral(CRASH_CHILD), {mode});
        QVERIFY(child.waitForFinished(60000));
        // CrashExit means the child was ended by the signal itself and not by a return from main.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QStringList reports = QDir(settings).entryList({QStringLiteral("Absturzbericht-*.txt")}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        const QString fileName = QDir(settings).filePath(reports.first());
        QVERIFY(QString::fromLocal8Bit(child.readAllStandardError()).contains(fileName));
        // The report must be readable neither by the group nor by others.
        QCOMPARE(QFileInfo(fileName).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        const QString separator(100, QLatin1Char('-'));
        // The report is laid out as the title the child passed, the class line, an optional
        // address line, a separator, and then the stack heading.
        QCOMPARE(lines.value(0), QStringLiteral("Testabsturz (%1)").arg(mode));
        QCOMPARE(lines.value(1), QStringLiteral("Exception class: ") + signal);
        int next = 2;
        if (address.isEmpty()) {
            QVERIFY(!lines.value(2).startsWith(QStringLiteral("Exception address")));
        } else {
            QVERIFY(lines.value(2).startsWith(QStringLiteral("Exception address: ")));
            if (address != QLatin1String("?"))
                QCOMPARE(lines.value(2), QStringLiteral("Exception address: ") + address);
            ++next;
        }
        QCOMPARE(lines.value(next), separator);
        QVERIFY(lines.value(next + 1).startsWith(QStringLiteral("Stack list, generated 20")));
        const qsizetype system = lines.indexOf(QRegularExpression(QStringLiteral("^System   : .*")));
        QVERIFY(system > next + 2);
        // The expected function must appear somewhere between the stack heading and the system
        // line.
        QVERIFY2(!lines.mid(next + 2, system - next - 2).filter(frame).isEmpty(), qPrintable(lines.join('\n')));
        const qsizetype modules = lines.indexOf(QStringLiteral("List of loaded modules:"));
        QVERIFY(modules > system);
        QVERIFY(!lines.mid(modules).filter(QStringLiteral("libQt6Core.so")).isEmpty());
        QVERIFY(!lines.mid(modules).filter(QStringLiteral("crash_child")).isEmpty());
        // The file ends with a newline, so after the split the last element is empty and the
        // separator is second to last.
        QCOMPARE(lines.value(lines.size() - 2), separator);
    }

    void normalEndWritesNoReport()
    {
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELTORA_SETTINGS_DIR"), dir.path());
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(CRASH_CHILD), {QStringLiteral("none")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // The crash handler is installed in this mode too, yet a normal end leaves no file at all
        // in the folder.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
};

int main(int argc, char** argv)
{
    // The tests run under the program's TApplication instead of the application object that
    // QTEST_MAIN would create, so QTEST_SET_MAIN_SOURCE_PATH is called here by hand.
    TApplication app(argc, argv);
    TestErrorDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errordialog.moc"
