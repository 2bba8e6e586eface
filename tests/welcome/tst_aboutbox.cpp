// The hint mark-up and the hint window, the about box with its labels and
// memory figures, and the licence notices behind its extra button.

#include "Core/IDEServices.h"
#include "Help/AboutDlg.h"
#include "Help/AboutLabels.h"
#include "Help/HintWindow.h"
#include "Main/FormMain.h"
#include "../common/ScriptedPrompt.h"
#include "UrlRecorder.h"

#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolTip>
#include <QtTest>

#include <sys/sysinfo.h>

namespace {

// "[bi#ff0000]text" per run, "|" between runs, "¶" between lines.
QString Describe(const QList<THintLine>& lines)
{
    // Within a run, the tag letters come in the fixed order b, i, u and then the colour as
    // #rrggbb. Untagged runs are bare text, so an empty line shows as nothing between two ¶.
    QStringList out;
    for (const THintLine& line : lines) {
        QStringList runs;
        for (const THintRun& run : line) {
            QString tags;
            if (run.bold)
                tags += QLatin1Char('b');
            if (run.italic)
                tags += QLatin1Char('i');
            if (run.underline)
                tags += QLatin1Char('u');
            if (run.color.isValid())
                tags += run.color.name();
            runs << (tags.isEmpty() ? run.text : QStringLiteral("[%1]%2").arg(tags, run.text));
        }
        out << runs.join(QLatin1Char('|'));
    }
    return out.join(QStringLiteral("¶"));
}

// Qt shows tool tips in a top-level QLabel of the internal class QTipLabel. The first visible one
// is returned, or null when no tip is up.
QLabel* VisibleTip()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return qobject_cast<QLabel*>(w);
    return nullptr;
}

// If box is given, it receives the smallest rectangle around the matches, built by uniting
// one-pixel rectangles. It stays a null QRect when nothing matches.
int CountPixels(const QImage& image, const std::function<bool(QColor)>& match, QRect* box = nullptr)
{
    int n = 0;
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixelColor(x, y))) {
                ++n;
                r |= QRect(x, y, 1, 1);
            }
    if (box)
        *box = r;
    return n;
}

// The thresholds are loose so that slightly blended pixels of a drawn colour still count. The red
// ranges of IsRed and IsBlack do not overlap, so no pixel is both.
bool IsRed(QColor c)
{
    return c.red() > 200 && c.green() < 70 && c.blue() < 70;
}

bool IsBlack(QColor c)
{
    return c.red() < 70 && c.green() < 70 && c.blue() < 70;
}

// What a shown about box looked like.
struct TAboutShot {
    QString caption;
    QSize size;
    // visible, text and hint are keyed by objectName; widgets without a name are skipped.
    QMap<QString, bool> visible;
    QMap<QString, QString> text;
    QMap<QString, QString> hint;
    // Geometry of PicturePaintBox within its parent widget.
    QRect pictureBox;
    int panelLeftWidth = 0;
    // x of LblVersion in form coordinates, that is, where the text column starts.
    int textLeft = 0;
};

// Runs dlg (through run, if given) and notes what its form showed; inside
// runs with the form before it is closed.
TAboutShot Shoot(TAboutDlg& dlg, const std::function<void(TAboutForm*)>& inside = {},
                 const std::function<void()>& run = {})
{
    TAboutShot shot;
    // OnCustomize only hands over the form; the snapshot is queued on it so that it runs inside
    // the form's own modal loop.
    dlg.OnCustomize = [&](TAboutDlg*, TAboutForm* form) {
        // A zero-delay single shot fires once that loop is processing events. Clicking BtnOK at
        // the end closes the loop, so Execute or run returns with shot, captured by reference,
        // already filled.
        QTimer::singleShot(0, form, [&, form] {
            shot.caption = form->windowTitle();
            shot.size = form->size();
            for (QWidget* w : form->findChildren<QWidget*>()) {
                if (w->objectName().isEmpty())
                    continue;
                shot.visible[w->objectName()] = w->isVisible();
                shot.hint[w->objectName()] = w->toolTip();
                if (auto* l = qobject_cast<QLabel*>(w))
                    shot.text[w->objectName()] = l->text();
                if (auto* b = qobject_cast<QPushButton*>(w))
                    shot.text[w->objectName()] = b->text();
            }
            // LblAppName is read through Caption(), since the loop above takes text only from
            // QLabel and QPushButton widgets.
            shot.text[QStringLiteral("LblAppName")] = form->LblAppName->Caption();
            shot.pictureBox = form->PicturePaintBox->geometry();
            shot.panelLeftWidth = form->PanelLeft->width();
            shot.textLeft = form->LblVersion->mapTo(form, QPoint(0, 0)).x();
            if (inside)
                inside(form);
            form->BtnOK->click();
        });
    };
    // run lets a caller reach the dialog another way, such as through a menu action. That path
    // must still end in the dialog's OnCustomize for the snapshot to be taken.
    if (run)
        run();
    else
        dlg.Execute();
    return shot;
}

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Settings go to a folder under the temp path for the whole test.
        qputenv("VELTORA_SETTINGS_DIR", QDir::tempPath().toUtf8() + "/veltora-tst-aboutbox");
    }

    // ------------------------------------------------------------ hints

    void hintMarkup_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("runs");
        QTest::newRow("name in bold, then a line") << "<b>Motor</b>\r\nDreht das Rad" << "[b]Motor¶Dreht das Rad";
        QTest::newRow("tags ignore case") << "<B>a</B><I>b</i><U>c</u>d" << "[b]a|[i]b|[u]c|d";
        QTest::newRow("styles overlap") << "<b>f<i>fk</b>k</i>" << "[b]f|[bi]fk|[i]k";
        QTest::newRow("colour by name") << "<c:Red>rot<c:navy>blau" << "[#ff0000]rot|[#000080]blau";
        // Numbers after $ are read in blue-green-red order, so $0000FF yields #ff0000.
        QTest::newRow("colour number is blue-green-red") << "<c:$0000FF>r<c:$FF0000>b<c:$00ff00>g"
                                                        << "[#ff0000]r|[#0000ff]b|[#00ff00]g";
        // An unknown name, a bad number, an empty value and the "clRed" form all leave the
        // previous colour in force.
        QTest::newRow("unreadable colour keeps the last") << "<c:Red>a<c:Rosa>b<c:$xyz>c<c:>d<c:clRed>e"
                                                          << "[#ff0000]a|[#ff0000]b|[#ff0000]c|[#ff0000]d|[#ff0000]e";
        QTest::newRow("colour and style together") << "<b><c:Green>ok</b>!" << "[b#008000]ok|[#008000]!";
        // Only the b, i, u and c: tags are mark-up. Everything else, including a lone '<' at the
        // end, stays as text.
        QTest::newRow("other < is text") << "a < b <x> <br> <bb> </c> <" << "a < b <x> <br> <bb> </c> <";
        QTest::newRow("unclosed colour tag is text") << "x <c:Red y" << "x <c:Red y";
        QTest::newRow("line breaks of every kind") << "1\n2\r3\r\n4" << "1¶2¶3¶4";
        QTest::newRow("empty lines stay") << "a\n\nb" << "a¶¶b";
        // Tags that enclose nothing produce no run at all.
        QTest::newRow("empty runs vanish") << "<b></b>x<i></i>" << "x";
        QTest::newRow("empty") << "" << "";
    }

    void hintMarkup()
    {
        QFETCH(QString, hint);
        QFETCH(QString, runs);
        QCOMPARE(Describe(ParseHintMarkup(hint)), runs);
    }

    void hintHtmlEscapesText()
    {
        // The HTML form escapes & and unknown tags as entities, turns the line break into <br> and
        // keeps runs of spaces. Qt must still detect it as rich text.
        const QString html = HintMarkupToHtml(QStringLiteral("<b>a&b</b>\n<x>  zwei"));
        QVERIFY(html.contains(QLatin1String("<span style=\"font-weight:bold\">a&amp;b</span><br>&lt;x&gt;  zwei")));
        QVERIFY(Qt::mightBeRichText(html));
    }

    void hintWindowShowsMarkup()
    {
        // Installed before the tip is triggered; the QHelpEvent then takes Qt's usual tool-tip
        // path.
        THtHintWindow::Install();
        QWidget w;
        w.resize(300, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString hint = QStringLiteral("<b>Motor</b>\r\nDreht <c:Red>rechts herum");
        w.setToolTip(hint);
        QHelpEvent event(QEvent::ToolTip, QPoint(10, 10), w.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(&w, &event);
        // The tip appears asynchronously, so QTRY polls for it. The width check shows the label is
        // at least as wide as its text needs, and red pixels show the <c:Red> run was drawn.
        QTRY_VERIFY(VisibleTip());
        QLabel* tip = VisibleTip();
        QCOMPARE(tip->text(), HintMarkupToHtml(hint));
        QCOMPARE(tip->textFormat(), Qt::RichText);
        QVERIFY(tip->width() >= tip->sizeHint().width());
        QVERIFY(CountPixels(tip->grab().toImage(), IsRed) > 10);

        // The tip shown again with another text takes the mark-up too.
        const QString plain = QStringLiteral("a < b\nzwei");
        // showText reuses the label already shown, so QTRY waits for its text to change.
        QToolTip::showText(w.mapToGlobal(QPoint(40, 40)), plain, &w);
        QTRY_COMPARE(tip->text(), HintMarkupToHtml(plain));
        QCOMPARE(CountPixels(tip->grab().toImage(), IsRed), 0);
        QToolTip::hideText();
    }

    // ------------------------------------------------------------ about box

    void programAboutBox()
    {
        TScriptedPrompt prompt;
        // The box's title comes from the application's name, as main() sets it.
        const QString appName = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("Veltora"));
        // Restores the name when the scope ends, even if a check fails first.
        const auto restore = qScopeGuard([&] { QCoreApplication::setApplicationName(appName); });
        TFormMain window;
        TAboutDlg* dlg = window.AboutDlg();
        QCOMPARE(dlg->objectName(), QStringLiteral("AboutDlg"));
        QString boxName, notices, gpl, scintilla;
        QStringList tabs;
        // First a look at the next modal box is queued. Clicking BtnCustom then opens the licence
        // box modally, so the queued call runs inside that box's loop, reads its tabs and closes
        // it, and Shoot can click OK.
        const auto inside = [&](TAboutForm* form) {
            QTimer::singleShot(0, form, [&] {
                QWidget* box = QApplication::activeModalWidget();
                boxName = box ? box->objectName() : QString();
                if (boxName == QLatin1String("LicenceNotices")) {
                    auto* tabWidget = box->findChild<QTabWidget*>();
                    for (int i = 0; i < tabWidget->count(); ++i)
                        tabs << tabWidget->tabText(i);
                    notices = box->findChild<QTextBrowser*>()->toPlainText();
                    // Tabs 1 and 2 are plain-text editors holding the GPL and the library licence;
                    // the notices are in the text browser.
                    gpl = qobject_cast<QPlainTextEdit*>(tabWidget->widget(1))->toPlainText();
                    scintilla = qobject_cast<QPlainTextEdit*>(tabWidget->widget(2))->toPlainText();
                }
                if (box)
                    box->close();
            });
            form->BtnCustom->click();
        };
        const TAboutShot shot =
            Shoot(*dlg, inside, [&] { window.Action(QStringLiteral("ActionHelpAbout"))->trigger(); });
        QCOMPARE(boxName, QStringLiteral("LicenceNotices"));
        QCOMPARE(shot.caption, QStringLiteral("Info zu Veltora"));
        QCOMPARE(shot.text["LblAppName"], QStringLiteral("Veltora"));
        QCOMPARE(shot.text["LblVersion"], QStringLiteral("Version %1").arg(QLatin1String(VeltoraVersion)));
        QCOMPARE(shot.text["LblDescription"], QStringLiteral("Veltora ist eine Integrierte Entwicklungsumgebung zum "
                                                             "Entwickeln von Programmen für DuriVedov, vizo, RCX und NXT."));
        QCOMPARE(shot.text["LblCopyright"], QString::fromUtf8(VeltoraCopyright));
        QVERIFY(!shot.visible["LblJump"]);
        QVERIFY(shot.visible["BtnCustom"]);
        QCOMPARE(shot.text["BtnCustom"], QStringLiteral("Lizenzen..."));
        QCOMPARE(shot.text["BtnOK"], QStringLiteral("&OK"));
        // The application's icon in the standard picture column.
        QCOMPARE(shot.pictureBox.size(), QSize(32, 32));
        // A 32x32 icon in a 48-pixel column with no free-paint panel, unlike the default layout
        // checked in aboutLayout.
        QCOMPARE(shot.panelLeftWidth, 48);
        QVERIFY(!shot.visible["PanelFreePaint"]);
        // Memory as the system reports it.
        QCOMPARE(shot.text["LblArbeitsspeicher"], QStringLiteral("Arbeitsspeicher:"));
        // The expected total comes from sysinfo, where totalram counts units of mem_unit bytes.
        // The product is rounded with the same BytesToMiB.
        struct sysinfo info {};
        QCOMPARE(sysinfo(&info), 0);
        QCOMPARE(shot.text["LblFreeMem"],
                 QStringLiteral("%1 MB").arg(BytesToMiB(quint64(info.totalram) * info.mem_unit)));
        QCOMPARE(shot.text["LblSystemresourcen"], QStringLiteral("Aktuelle Speicherbelegung:"));
        // The usage figure must be one to three digits, a space and a percent sign.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{1,3} %$")).match(shot.text["LblSysRes"]).hasMatch(),
                 qPrintable(shot.text["LblSysRes"]));
        // The licence notices of the program and the two libraries.
        QCOMPARE(tabs, QStringList({"Hinweise", "GNU GPL 3", "Scintilla"}));
        QVERIFY(notices.contains(QString::fromUtf8(VeltoraCopyright)));
        QVERIFY(notices.contains(QLatin1String("GPL-3.0-or-later")));
        QVERIFY(notices.contains(QStringLiteral("ohne jede Gewährleistung")));
        QVERIFY(notices.contains(QStringLiteral("Qt %1").arg(QLatin1String(qVersion()))));
        QVERIFY(notices.contains(QLatin1String("LGPL-3.0")));
        QVERIFY(notices.contains(QLatin1String("QScintilla 2.13.3")));
        QVERIFY(gpl.trimmed().startsWith(QLatin1String("GNU GENERAL PUBLIC LICENSE")));
        QVERIFY(gpl.contains(QLatin1String("Version 3, 29 June 2007")));
        QVERIFY(gpl.contains(QLatin1String("END OF TERMS AND CONDITIONS")));
        QVERIFY(scintilla.contains(QLatin1String("Permission to use, copy, modify, and distribute")));
        // No prompt may be asked anywhere in this run.
        QVERIFY(prompt.asked.isEmpty());
    }

    void aboutLayout_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("gone");     // the control that disappears
        QTest::addColumn<int>("shorterBy");    // at least; -1: same height
        QTest::newRow("no version") << "version" << "LblVersion" << 8;
        QTest::newRow("no description") << "description" << "LblDescription" << 8;
        QTest::newRow("no copyright") << "copyright" << "LblCopyright" << 1;
        QTest::newRow("address without link text") << "jumptext" << "LblJump" << 3;
        QTest::newRow("no picture column") << "isNone" << "PanelLeft" << -1;
    }

    void aboutLayout()
    {
        QFETCH(QString, change);
        QFETCH(QString, gone);
        QFETCH(int, shorterBy);
        // Both dialogs get identical fields, so any size difference comes from the one change.
        const auto setUp = [](TAboutDlg& d) {
            d.AppName = QStringLiteral("Robo");
            d.Version = QStringLiteral("Version 2");
            d.Description = QStringLiteral("Beschreibung");
            d.Copyright = QStringLiteral("Copyright");
            d.JumpText = QStringLiteral("Webseite");
            d.Jump = QStringLiteral("https://example.org/");
            // The checks below expect Hints[0] as BtnOK's tool tip and Hints[2] as the picture's.
            d.Hints = QStringList{QStringLiteral("Schließen"), QString(), QStringLiteral("Bild")};
        };
        TAboutDlg full;
        setUp(full);
        const TAboutShot before = Shoot(full);
        QVERIFY(before.visible[gone]);
        QVERIFY(before.visible["PanelFreePaint"]);
        // The default picture is 113 pixels square, with the free-paint panel shown.
        QCOMPARE(before.pictureBox.size(), QSize(113, 113));
        QCOMPARE(before.hint["BtnOK"], QStringLiteral("Schließen"));
        QCOMPARE(before.hint["PicturePaintBox"], QStringLiteral("Bild"));
        QCOMPARE(before.caption, QStringLiteral("Info zu %1").arg(QCoreApplication::applicationName()));

        TAboutDlg less;
        setUp(less);
        if (change == QLatin1String("version"))
            less.Version.clear();
        else if (change == QLatin1String("description"))
            less.Description.clear();
        else if (change == QLatin1String("copyright"))
            less.Copyright.clear();
        else if (change == QLatin1String("jumptext"))
            less.JumpText.clear();
        else
            less.IconStyle = TAboutIconStyle::isNone;
        const TAboutShot after = Shoot(less);
        QVERIFY(!after.visible[gone]);
        // Without the picture column, the text moves to x 8 and the box loses at least 100 pixels
        // of width. Every other row requires the box to be at least shorterBy pixels lower.
        if (shorterBy < 0) {
            // The text column moves to the left edge; the box narrows.
            QCOMPARE(after.textLeft, 8);
            QVERIFY2(before.size.width() - after.size.width() >= 100,
                     qPrintable(QStringLiteral("%1 -> %2").arg(before.size.width()).arg(after.size.width())));
        } else {
            QVERIFY2(before.size.height() - after.size.height() >= shorterBy,
                     qPrintable(QStringLiteral("%1 -> %2").arg(before.size.height()).arg(after.size.height())));
        }
    }

    void memoryRoundsToNearestMiB_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<quint64>("mib");
        const quint64 MiB = 1024 * 1024;
        // Rounding goes to the nearest MiB, with halves going up: MiB/2 - 1 bytes gives 0 and
        // MiB/2 gives 1. In the kernel row, 8056208 kB is 8056208/1024 = 7867.39 MiB, so 7867.
        QTest::newRow("nothing") << quint64(0) << quint64(0);
        QTest::newRow("just under half") << MiB / 2 - 1 << quint64(0);
        QTest::newRow("half") << MiB / 2 << quint64(1);
        QTest::newRow("8 GiB") << 8192 * MiB << quint64(8192);
        QTest::newRow("8 GiB less a byte") << 8192 * MiB - 1 << quint64(8192);
        QTest::newRow("8 GiB and a little") << 8192 * MiB + MiB / 2 - 1 << quint64(8192);
        QTest::newRow("kernel's 8 GiB") << quint64(8056208) * 1024 << quint64(7867);
    }

    void memoryRoundsToNearestMiB()
    {
        QFETCH(quint64, bytes);
        QFETCH(quint64, mib);
        QCOMPARE(BytesToMiB(bytes), mib);
    }

    void memInfo_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<quint64>("available");
        QTest::newRow("usual") << QByteArray("MemTotal:        8056208 kB\nMemFree:          123 kB\n"
                                             "MemAvailable:    4028104 kB\nBuffers: 1 kB\n")
                               << quint64(8056208) * 1024 << quint64(4028104) * 1024;
        // Values are in kB and are multiplied by 1024; a missing MemAvailable yields 0.
        QTest::newRow("old kernel") << QByteArray("MemTotal: 2048 kB\nMemFree: 1024 kB\n") << quint64(2048 * 1024)
                                    << quint64(0);
        QTest::newRow("garbage") << QByteArray("MemTotal: viel\n\n:::\nMemAvailable") << quint64(0) << quint64(0);
    }

    void memInfo()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint64, total);
        QFETCH(quint64, available);
        // Both start at 1, so the rows show that ParseMemInfo always sets both outputs, to 0 when
        // a field is missing or unreadable.
        quint64 t = 1, a = 1;
        ParseMemInfo(text, t, a);
        QCOMPARE(t, total);
        QCOMPARE(a, available);
    }

    // ------------------------------------------------------------ labels

    void shadowLabel_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pos");
        QTest::addColumn<QPoint>("offset"); // (0, 0): no shadow
        QTest::newRow("2 to the lower right") << true << 2 << int(TShadowLabel::spRightBottom) << QPoint(2, 2);
        QTest::newRow("1 to the upper left") << true << 1 << int(TShadowLabel::spLeftTop) << QPoint(-1, -1);
        QTest::newRow("3 to the upper right") << true << 3 << int(TShadowLabel::spRightTop) << QPoint(3, -3);
        QTest::newRow("2 to the lower left") << true << 2 << int(TShadowLabel::spLeftBottom) << QPoint(-2, 2);
        QTest::newRow("none") << true << 0 << int(TShadowLabel::spRightBottom) << QPoint(0, 0);
        // A disabled label draws a highlight in the palette's active Light colour, red here, one
        // pixel down and to the right even with shadow size 0. The red-pixel check therefore
        // measures it like a shadow.
        QTest::newRow("disabled without shadow") << false << 0 << int(TShadowLabel::spLeftTop) << QPoint(1, 1);
    }

    void shadowLabel()
    {
        QFETCH(bool, enabled);
        QFETCH(int, size);
        QFETCH(int, pos);
        QFETCH(QPoint, offset);
        QWidget host;
        host.resize(300, 100);
        auto* label = new TShadowLabel(&host);
        // A white background, black text in both states and red for shadow and highlight keep the
        // two pixel classes apart.
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        pal.setColor(QPalette::Disabled, QPalette::WindowText, Qt::black);
        pal.setColor(QPalette::Active, QPalette::Light, Qt::red); // a disabled label's highlight
        label->setPalette(pal);
        QFont font = label->font();
        font.setPixelSize(24);
        // Without antialiasing, glyph pixels are drawn in full colour, so the counts and bounding
        // boxes do not depend on blending.
        font.setStyleStrategy(QFont::NoAntialias);
        label->SetLabelFont(font);
        label->SetCaption(QStringLiteral("HIH"));
        label->SetShadowColor(Qt::red);
        label->SetShadowSize(size);
        label->SetShadowPos(TShadowLabel::TShadowPosition(pos));
        label->setEnabled(enabled);
        label->AdjustBounds();
        const QImage image = label->grab().toImage();
        QRect text, shadow;
        QVERIFY(CountPixels(image, IsBlack, &text) > 20);
        const int red = CountPixels(image, IsRed, &shadow);
        // No shadow means no red pixel at all.
        if (offset.isNull()) {
            QCOMPARE(red, 0);
            return;
        }
        QVERIFY(red > 10);
        // The side the shadow falls to shows it exactly that far out.
        if (offset.x() > 0)
            QCOMPARE(shadow.right() - text.right(), offset.x());
        else
            QCOMPARE(text.left() - shadow.left(), -offset.x());
        if (offset.y() > 0)
            QCOMPARE(shadow.bottom() - text.bottom(), offset.y());
        else
            QCOMPARE(text.top() - shadow.top(), -offset.y());
        // Nothing is cut off.
        QVERIFY(QRect(QPoint(0, 0), image.size()).contains(text | shadow));
        // Both begin right of column 0: the label's bounds leave a margin even on the side a
        // shadow falls to.
        QVERIFY(text.left() > 0 && shadow.left() > 0);
    }

    void urlLabelClick_data()
    {
        // With no address the caption itself is opened. A local file that is not a document is not
        // opened; one prompt is asked instead.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened");
        QTest::newRow("no address: the caption") << "https://example.org/info" << "" << "https://example.org/info";
        QTest::newRow("address") << "Unsere Seite" << "https://example.org/" << "https://example.org/";
        QTest::newRow("mail") << "Schreib uns" << "mailto:team@example.org" << "mailto:team@example.org";
        QTest::newRow("local non-document refused") << "Datei" << "file:///etc/passwd" << "";
    }

    void urlLabelClick()
    {
        QFETCH(QString, caption);
        QFETCH(QString, address);
        QFETCH(QString, opened);
        TScriptedPrompt prompt;
        // The recorder catches every openUrl for the four schemes, so nothing is really opened.
        TUrlRecorder urls;
        TURLLabel label;
        // From construction on, the label looks like a link, with a pointing-hand cursor and an
        // underlined font.
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(label.font().underline());
        label.setText(caption);
        label.SetAddress(address);
        label.resize(label.sizeHint());
        QSignalSpy clicked(&label, &TURLLabel::Clicked);
        QTest::mouseClick(&label, Qt::LeftButton);
        // Clicked is emitted once per click, whether or not the address is opened.
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(urls.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
        // A refused address produces exactly one prompt; an opened one produces none.
        QCOMPARE(prompt.asked.size(), opened.isEmpty() ? 1 : 0);
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
