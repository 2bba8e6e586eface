// The serial monitor: lines and text from what arrives, the plotter's
// numbers, and the monitor on pseudo-terminal pairs (no hardware): receiving,
// sending, the rate, a hang-up and the hand-over to a transfer.
#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Serial/Core/SerialHandOver.h"
#include "Serial/Core/SerialText.h"
#include "Serial/FrmSerialMonitor.h"
#include "Serial/PlotView.h"
#include "Serial/SerialPortSource.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// Registers QList<QByteArray> with Qt's meta-type system so that values of this type can be held
// in a QVariant.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// A pseudo-terminal pair: the test is the board at the master side, the
// monitor opens the slave's path.
struct TPty {
    // The board's file descriptor. It is -1 when openpty failed or after Close, and both Close and
    // Read depend on that value.
    int master = -1;
    // Stays empty when openpty fails, so each test that needs a port can check it before
    // connecting.
    QString path;
    TPty()
    {
        int slave = -1;
        // openpty writes the slave's device path into this buffer, and the monitor later opens
        // that path by name.
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        // The board's side passes bytes as they are.
        termios t{};
        tcgetattr(master, &t);
        // cfmakeraw turns off echo, line buffering and CR/LF translation, so the CR and LF bytes
        // the tests write reach the monitor unchanged.
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
        ::close(slave);
        path = QString::fromLocal8Bit(name);
    }
    // Destroying a TPty closes the master, which is how hangUpAndReconnect makes the board hang
    // up.
    ~TPty() { Close(); }
    void Close()
    {
        if (master >= 0)
            ::close(master);
        // Resetting to -1 makes Close idempotent, so an explicit Close followed by the destructor
        // closes the descriptor only once.
        master = -1;
    }
    // A short or failed write fails the running test. Because this function returns void, QVERIFY
    // only leaves Write and not the calling test.
    void Write(const QByteArray& bytes) const { QVERIFY(::write(master, bytes.constData(), bytes.size()) == bytes.size()); }
    // What the monitor sent, waiting up to a second for count bytes.
    QByteArray Read(int count) const
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        // The master is switched to non-blocking so that an empty read returns at once instead of
        // stalling the loop; the original flags are put back before returning.
        const int flags = fcntl(master, F_GETFL);
        fcntl(master, F_SETFL, flags | O_NONBLOCK);
        // Ends at count bytes or after 1000 ms, whichever comes first. A caller may therefore get
        // fewer bytes, or more if one read brings extra.
        while (got.size() < count && clock.elapsed() < 1000) {
            char buffer[256];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
            else
                QTest::qWait(5);
        }
        fcntl(master, F_SETFL, flags);
        return got;
    }
};

// Turns a sequence of received lines into their texts, keeping their order.
QStringList Texts(const std::deque<TSerialLine>& lines)
{
    QStringList texts;
    for (const TSerialLine& l : lines)
        texts << l.Text;
    return texts;
}

} // namespace

class TestSerial : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Points the settings folder at a temporary folder before the services object is created,
        // so the tests leave the user's own settings alone.
        qputenv("VELTORA_SETTINGS_DIR", m_settings.path().toUtf8());
        m_services = std::make_unique<TIDEServices>(m_settings.path(), &m_options, m_settings.path());
        // Registers the services globally for the forms built in the tests. cleanupTestCase
        // unregisters them before m_services is destroyed.
        SetIDEServices(m_services.get());
    }
    void cleanupTestCase() { SetIDEServices(nullptr); }

    // Every way of splitting the bytes into two reads, and byte by byte,
    // gives the same lines.
    void lineSplitting_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("pending");
        QTest::newRow("LF") << QByteArray("eins\nzwei\n") << QStringList{"eins", "zwei"} << "";
        // CR LF counts as a single line end, not as two.
        QTest::newRow("CR LF") << QByteArray("eins\r\nzwei\r\n") << QStringList{"eins", "zwei"} << "";
        QTest::newRow("CR") << QByteArray("eins\rzwei\r") << QStringList{"eins", "zwei"} << "";
        // Traced: "a\r\n" gives a, "\n" gives an empty line, "b\r" gives b, "\r" gives an empty
        // line, "c\n" gives c, "\r\n" gives an empty line, and "d" stays pending because no end
        // follows it.
        QTest::newRow("mixed, empty lines") << QByteArray("a\r\n\nb\r\rc\n\r\nd") << QStringList{"a", "", "b", "", "c", ""}
                                            << "d";
        // Only CR followed by LF is paired. LF followed by CR ends two lines, so "a\n\rb\n" yields
        // a, an empty line, and b.
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb\n") << QStringList{"a", "", "b"} << "";
        QTest::newRow("no end yet") << QByteArray("Eingabe: ") << QStringList{} << "Eingabe: ";
    }
    void lineSplitting()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(QString, pending);
        auto run = [&](const QList<QByteArray>& reads) {
            // A new splitter for each run, so text left pending by one way of splitting cannot
            // leak into the next.
            TSerialLineSplitter splitter;
            QList<QByteArray> got;
            for (const QByteArray& read : reads)
                splitter.Feed(read, got);
            QStringList texts;
            for (const QByteArray& line : got)
                texts << QString::fromUtf8(line);
            QCOMPARE(texts, lines);
            QCOMPARE(QString::fromUtf8(splitter.Pending()), pending);
        };
        // Cuts from 0 to size give size+1 splits, including an empty first or last read and a cut
        // between CR and LF. That cut checks that a CR LF pair spread over two reads still ends
        // only one line.
        for (int cut = 0; cut <= bytes.size(); ++cut)
            run({bytes.left(cut), bytes.mid(cut)});
        QList<QByteArray> single;
        for (char c : bytes)
            single << QByteArray(1, c);
        run(single);
    }

    // A board that never ends its line does not fill the memory.
    void endlessLineIsCut()
    {
        TSerialLineSplitter splitter;
        QList<QByteArray> lines;
        for (int i = 0; i < 100; ++i)
            splitter.Feed(QByteArray(10000, 'x'), lines);
        // 100 reads of 10000 bytes make 1000000 bytes with no line end. Each full MaxLineBytes
        // becomes one forced line, and the remainder stays pending.
        QCOMPARE(lines.size(), int(1000000 / TSerialLineSplitter::MaxLineBytes));
        QVERIFY(splitter.Pending().size() < TSerialLineSplitter::MaxLineBytes);
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII and tab") << QByteArray("a\tb") << "a\tb";
        QTest::newRow("umlauts, euro, emoji") << QByteArray("H\xc3\xb6he \xe2\x82\xac \xf0\x9f\x98\x80")
                                              << QStringLiteral("Höhe € 😀");
        // Bytes that are not valid UTF-8 are shown as \x with two upper-case hex digits; the bytes
        // around them decode normally.
        QTest::newRow("invalid byte") << QByteArray("a\xff" "b") << "a\\xFFb";
        QTest::newRow("cut character") << QByteArray("a\xc3") << "a\\xC3";
        // Only the lead byte that lacks its continuation is escaped; the following "(" is still
        // read as ASCII.
        QTest::newRow("lead byte before ASCII") << QByteArray("\xe2(x") << "\\xE2(x";
        // Overlong and surrogate encodings are rejected byte by byte, so every byte of the
        // sequence is escaped.
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << "\\xC0\\xAF";
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << "\\xED\\xA0\\x80";
        // Control characters other than tab are escaped even though they are valid UTF-8; here
        // that includes ESC and DEL.
        QTest::newRow("control characters") << QByteArray("\x01\x1b[0m\x7f") << "\\x01\\x1B[0m\\x7F";
        // U+0085 from the C1 control set is escaped as its two UTF-8 bytes, not as a single
        // character.
        QTest::newRow("second control set") << QByteArray("\xc2\x85") << "\\xC2\\x85";
        // The explicit length 3 keeps the NUL byte; without it the array would stop at "a".
        QTest::newRow("NUL") << QByteArray("a\0b", 3) << "a\\x00b";
    }
    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(DecodeSerialBytes(bytes), text);
    }

    // The view keeps the last lines up to the bound; a log file keeps all.
    void boundAndLog()
    {
        QTemporaryDir dir;
        TSerialMonitorModel model;
        model.SetBound(100);
        QString error;
        const QString log = dir.filePath(QStringLiteral("seriell.log"));
        QVERIFY(model.StartLog(log, &error));
        for (int i = 1; i <= 250; ++i)
            model.Receive(QByteArray::number(i) + "\r\n");
        QCOMPARE(int(model.Lines().size()), 100);
        QCOMPARE(model.Lines().front().Text, QStringLiteral("151"));
        // TakeFresh also returns only 100 lines, while LinesReceived still counts all 250 lines
        // that arrived.
        QCOMPARE(model.TakeFresh().size(), 100);
        QCOMPARE(model.LinesReceived(), 250);
        model.StopLog();
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> logged = f.readAll().split('\n');
        // The log ends each line with LF, without CR. Splitting on that LF gives 250 lines plus an
        // empty piece after the final LF.
        QCOMPARE(logged.size(), 251);
        QCOMPARE(logged.first(), QByteArray("1"));
        QCOMPARE(logged.at(249), QByteArray("250"));
    }

    void timeStamps()
    {
        TSerialMonitorModel model;
        model.Receive("ohne\n");
        model.SetTimeStamps(true);
        model.Receive("mit\n");
        // Time stamps are also shown for a line received before they were turned on, in the form
        // hh:mm:ss.zzz -> text.
        const QStringList shown = model.Text().split(QLatin1Char('\n'));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d -> ohne$")).match(shown.at(0)).hasMatch(),
                 qPrintable(shown.at(0)));
        QVERIFY(shown.at(1).endsWith(QStringLiteral(" -> mit")));
    }

    void plotParsing_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields"); // "name=value"; empty: not plotted
        // Numbers without a label are named "Wert N", where N is their position in the line.
        QTest::newRow("plain numbers") << "1 2.5 -3" << QStringList{"Wert 1=1", "Wert 2=2.5", "Wert 3=-3"};
        QTest::newRow("commas and tabs") << "1,2\t3" << QStringList{"Wert 1=1", "Wert 2=2", "Wert 3=3"};
        QTest::newRow("labels") << "links:512, rechts:498" << QStringList{"links=512", "rechts=498"};
        // The position also counts labelled fields, so 7 as the second field becomes "Wert 2", not
        // "Wert 1".
        QTest::newRow("labels and numbers") << "t:1 7" << QStringList{"t=1", "Wert 2=7"};
        QTest::newRow("exponent") << "1e3" << QStringList{"Wert 1=1000"};
        QTest::newRow("text") << "Hallo Welt" << QStringList{};
        // A single word that is neither a number nor label:value rejects the whole line, even when
        // numbers are present.
        QTest::newRow("text with a number") << "Abstand 12" << QStringList{};
        // Label and value must touch; a space after the colon rejects the line.
        QTest::newRow("label without value") << "x: 5" << QStringList{};
        QTest::newRow("value without label") << ":5" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
        // nan and inf are accepted as values and parsed to double.
        QTest::newRow("not a number, infinite") << "nan inf 3" << QStringList{"Wert 1=nan", "Wert 2=inf", "Wert 3=3"};
    }
    void plotParsing()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        QList<TPlotField> got;
        // The return value must be true exactly when fields are expected. For a rejected line, the
        // contents of got are not checked.
        QCOMPARE(ParsePlotLine(line, got), !fields.isEmpty());
        QStringList texts;
        for (const TPlotField& f : got)
            texts << f.Name + QLatin1Char('=') + QString::number(f.Value);
        if (!fields.isEmpty())
            QCOMPARE(texts, fields);
    }

    // The moving window, gaps for values that are no number, and at most
    // eight series.
    void plotSeries()
    {
        TPlotData plot;
        plot.SetWindow(5);
        QList<TPlotField> fields;
        for (int i = 1; i <= 12; ++i) {
            QVERIFY(ParsePlotLine(QStringLiteral("a:%1 b:%2").arg(i).arg(i == 11 ? QStringLiteral("nan") : QString::number(-i)),
                                  fields));
            plot.Add(fields);
        }
        QCOMPARE(int(plot.Series().size()), 2);
        const auto& a = plot.Series()[0].Points;
        QCOMPARE(int(a.size()), 5);
        QCOMPARE(a.front(), (std::pair<qint64, double>(8, 8)));
        QCOMPARE(int(plot.Series()[1].Points.size()), 4);

        QVERIFY(ParsePlotLine(QStringLiteral("1 2 3 4 5 6 7 8 9 10"), fields));
        plot.Add(fields);
        // a and b already exist, so only Wert 1 to Wert 6 of the ten new values find room under
        // the limit; Wert 7 to Wert 10 make up the 4 dropped.
        QCOMPARE(int(plot.Series().size()), TPlotData::MaxSeries);
        QCOMPARE(plot.Dropped(), 4);
    }

    // ---------------------------------------------------- on a pty pair

    void receiveAndShow()
    {
        TPty pty;
        // An empty path means openpty failed, so the test stops before connecting to nothing.
        QVERIFY(!pty.path.isEmpty());
        TFormSerialMonitor form;
        form.show();
        form.PortBox()->setEditText(pty.path);
        QVERIFY(form.Connect());
        QCOMPARE(form.ConnectButton()->text(), QStringLiteral("Trennen"));
        pty.Write("Hallo\r\nH\xc3\xb6he: 12\r\n\xff\nEingabe: ");
        // "Eingabe: " has no line end, so only 3 lines count even though four are shown; Flush
        // brings the view up to date before each check.
        QTRY_COMPARE(form.Model().LinesReceived(), 3);
        form.Flush();
        QCOMPARE(form.TextView()->toPlainText(), QStringLiteral("Hallo\nHöhe: 12\n\\xFF\nEingabe: "));
        // The line begun is completed in place.
        pty.Write("42\n");
        // "42\n" ends the pending line, so it counts as the fourth line and replaces the partial
        // "Eingabe: " instead of adding a row.
        QTRY_COMPARE(form.Model().LinesReceived(), 4);
        form.Flush();
        QCOMPARE(form.TextView()->toPlainText(), QStringLiteral("Hallo\nHöhe: 12\n\\xFF\nEingabe: 42"));
        // Paused, the view stays; on going on it shows what came meanwhile.
        QTest::mouseClick(form.PauseButton(), Qt::LeftButton);
        pty.Write("weiter\n");
        QTRY_COMPARE(form.Model().LinesReceived(), 5);
        form.Flush();
        QVERIFY(!form.TextView()->toPlainText().contains(QStringLiteral("weiter")));
        QTest::mouseClick(form.PauseButton(), Qt::LeftButton);
        // Pressing the button a second time resumes, and the lines held back during the pause
        // appear without a further Flush.
        QVERIFY(form.TextView()->toPlainText().endsWith(QStringLiteral("42\nweiter")));
        QTest::mouseClick(form.ClearButton(), Qt::LeftButton);
        // Clear empties only the view. The received count is unchanged, which is why the next wait
        // is for 5 + 300 = 305 lines.
        QCOMPARE(form.TextView()->toPlainText(), QString());
        // The bound is the user's to set: the view keeps that many lines.
        QCOMPARE(form.LinesBox()->value(), TFormSerialMonitor::DefaultLines);
        form.LinesBox()->setValue(100);
        QByteArray many;
        for (int i = 0; i < 300; ++i)
            many += QByteArray::number(i) + '\n';
        pty.Write(many);
        QTRY_COMPARE(form.Model().LinesReceived(), 305);
        form.Flush();
        QCOMPARE(form.TextView()->document()->blockCount(), 100);
        QVERIFY(form.TextView()->toPlainText().startsWith(QStringLiteral("200\n")));
        form.Disconnect();
        QCOMPARE(form.ConnectButton()->text(), QStringLiteral("Verbinden"));
    }

    void sendWithLineEnd_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("kein") << 0 << QByteArray("go ä");
        QTest::newRow("LF") << 1 << QByteArray("go ä\n");
        QTest::newRow("CR") << 2 << QByteArray("go ä\r");
        QTest::newRow("CR LF") << 3 << QByteArray("go ä\r\n");
    }
    void sendWithLineEnd()
    {
        QFETCH(int, choice);
        QFETCH(QByteArray, sent);
        TPty pty;
        TFormSerialMonitor form;
        form.show();
        form.PortBox()->setEditText(pty.path);
        QVERIFY(form.Connect());
        // The index chosen in the combo box corresponds to the line end: none, LF, CR, CR LF.
        QCOMPARE(form.LineEndBox()->itemText(choice),
                 QStringList({"kein", "LF", "CR", "CR LF"}).at(choice));
        form.LineEndBox()->setCurrentIndex(choice);
        form.SendLine()->setText(QStringLiteral("go ä"));
        QTest::keyClick(form.SendLine(), Qt::Key_Return);
        // "go ä" is 5 bytes in UTF-8. Asking for one byte more than expected lets a stray extra
        // byte show up in the comparison, at the cost of waiting out the one-second limit.
        QCOMPARE(pty.Read(sent.size() + 1), sent);
        QVERIFY(form.SendLine()->text().isEmpty());
    }

    void sendHistory()
    {
        TPty pty;
        TFormSerialMonitor form;
        form.show();
        form.PortBox()->setEditText(pty.path);
        QVERIFY(form.Connect());
        for (const char* text : {"eins", "zwei", "zwei", "drei"}) {
            form.SendLine()->setText(QString::fromLatin1(text));
            // The second "zwei" repeats the one before it, and the expected walk below shows it is
            // stored only once.
            QVERIFY(form.Send());
        }
        // Up goes from the newest entry to the oldest and stays at "eins" when pressed again at
        // the end.
        const QStringList expected{"drei", "zwei", "eins", "eins"};
        for (const QString& text : expected) {
            QTest::keyClick(form.SendLine(), Qt::Key_Up);
            QCOMPARE(form.SendLine()->text(), text);
        }
        QTest::keyClick(form.SendLine(), Qt::Key_Down);
        QCOMPARE(form.SendLine()->text(), QStringLiteral("zwei"));
        QTest::keyClick(form.SendLine(), Qt::Key_Down);
        QTest::keyClick(form.SendLine(), Qt::Key_Down);
        // Down past the newest entry leaves an empty line.
        QCOMPARE(form.SendLine()->text(), QString());
    }

    // A pty takes any rate, so only setting and reading back the rate can
    // be checked here.
    void baudRate_data()
    {
        QTest::addColumn<int>("baud");
        for (int baud : {9600, 115200, 1000000, 2000000})
            QTest::newRow(qPrintable(QString::number(baud))) << baud;
    }
    void baudRate()
    {
        QFETCH(int, baud);
        TPty pty;
        TFormSerialMonitor form;
        QVERIFY(TFormSerialMonitor::BaudRates().contains(baud));
        // A new form offers 9600 baud before anything is chosen.
        QCOMPARE(form.BaudBox()->currentText(), QStringLiteral("9600"));
        form.PortBox()->setEditText(pty.path);
        // The combo box lists the rates in the same order as BaudRates, so an index from that list
        // selects the rate.
        form.BaudBox()->setCurrentIndex(TFormSerialMonitor::BaudRates().indexOf(baud));
        QVERIFY(form.Connect());
        // The cast checks that connecting by path created a real serial port source, whose rate
        // can then be read back.
        auto* source = dynamic_cast<TSerialPortSource*>(form.Source());
        QVERIFY(source);
        QCOMPARE(source->BaudRate(), baud);
        QCOMPARE(form.StatusLabel()->text(), QStringLiteral("Verbunden mit %1 (%2 Baud).").arg(pty.path).arg(baud));
    }

    // The other end hangs up: the port is closed once with a message, and
    // "Verbinden" works again when the device is back (a link that points
    // to a new pty, as a re-plugged adapter gets its old name).
    void hangUpAndReconnect()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyBoard"));
        auto pty = std::make_unique<TPty>();
        // The monitor is given the link, not the pty path, so that after the reconnect the same
        // name leads to a new device.
        QVERIFY(QFile::link(pty->path, link));
        TFormSerialMonitor form;
        form.show();
        form.PortBox()->setEditText(link);
        QVERIFY(form.Connect());
        QSignalSpy lost(form.Source(), &IByteSource::Lost);
        pty->Write("vorher\n");
        QTRY_COMPARE(form.Model().LinesReceived(), 1);
        // Destroying the TPty closes the master, and the monitor sees this as the other end
        // hanging up.
        pty.reset();
        QTRY_VERIFY(!form.IsConnected());
        // The extra wait gives a second Lost signal time to arrive, so the count of 1 shows it is
        // sent only once.
        QTest::qWait(100);
        QCOMPARE(lost.size(), 1);
        QCOMPARE(form.StatusLabel()->text(), QStringLiteral("Die Verbindung zu %1 wurde getrennt.").arg(link));
        QCOMPARE(form.ConnectButton()->text(), QStringLiteral("Verbinden"));

        pty = std::make_unique<TPty>();
        // The link is repointed to the new pty before Verbinden is clicked; opening the same name
        // then reaches the new device.
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(pty->path, link));
        QTest::mouseClick(form.ConnectButton(), Qt::LeftButton);
        QVERIFY(form.IsConnected());
        pty->Write("nachher\n");
        QTRY_COMPARE(form.Model().LinesReceived(), 2);
        QCOMPARE(form.Model().Lines().back().Text, QStringLiteral("nachher"));
    }

    // A transfer takes the monitor's port and gives it back; a transfer to
    // another port leaves the monitor alone.
    void handOver()
    {
        QTemporaryDir dir;
        TPty pty, other;
        const QString link = dir.filePath(QStringLiteral("ttyBoard"));
        QVERIFY(QFile::link(pty.path, link));
        TFormSerialMonitor form;
        form.PortBox()->setEditText(pty.path);
        QVERIFY(form.Connect());
        {
            // A transfer to a different device leaves the monitor connected.
            const TSerialPortHandOver transfer(other.path);
            QVERIFY(form.IsConnected());
        }
        {
            // The link resolves to the monitor's own device, so this transfer disconnects it; the
            // status message shows the path the monitor itself opened.
            const TSerialPortHandOver transfer(link);
            QVERIFY(!form.IsConnected());
            QCOMPARE(form.StatusLabel()->text(), QStringLiteral("Für die Übertragung getrennt: %1").arg(pty.path));
            // The button still reads "Trennen" during the transfer, and the monitor reconnects by
            // itself once the transfer is destroyed.
            QCOMPARE(form.ConnectButton()->text(), QStringLiteral("Trennen"));
        }
        QVERIFY(form.IsConnected());
        pty.Write("wieder da\n");
        QTRY_COMPARE(form.Model().LinesReceived(), 1);
        // Disconnected by hand during the transfer: it stays so.
        {
            const TSerialPortHandOver transfer(pty.path);
            // A disconnect made by hand during the transfer wins, so the end of the transfer does
            // not reconnect.
            form.Disconnect();
        }
        QVERIFY(!form.IsConnected());
    }

    // The plotter draws two labelled series with a legend.
    void plotterDraws()
    {
        TFormSerialMonitor form;
        form.resize(600, 400);
        form.show();
        for (int i = 0; i < 100; ++i)
            form.Model().Receive(QStringLiteral("links:%1 rechts:%2\n").arg(500 + 100 * std::sin(i / 10.0)).arg(i).toUtf8());
        // Tab index 1 is the plotter; Flush makes it draw the lines the model already holds.
        form.Tabs()->setCurrentIndex(1);
        form.Flush();
        const QImage image = form.Plot()->grab().toImage();
        // Counts pixels of exactly this colour, so anti-aliased edges do not count towards the
        // thresholds below.
        auto count = [&image](const QColor& color) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += image.pixelColor(x, y) == color;
            return n;
        };
        QVERIFY(count(TPlotView::SeriesColor(0)) > 50);
        QVERIFY(count(TPlotView::SeriesColor(1)) > 50);
        // Only two series exist, so the third colour must not appear anywhere in the plot.
        QCOMPARE(count(TPlotView::SeriesColor(2)), 0);
    }

private:
    QTemporaryDir m_settings;
    // Declared before m_services, so the options object is destroyed after the services that keep
    // a pointer to it.
    TIDEOptions m_options;
    std::unique_ptr<TIDEServices> m_services;
};

QTEST_MAIN(TestSerial)
#include "tst_serial.moc"
