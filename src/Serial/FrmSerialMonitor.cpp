/*
 * Shows what a port or an attached byte source delivers, as text and as a plot, and sends typed
 * lines back. Received only hands bytes to the model. Flush, run by m_timer while a source is set,
 * moves the model's fresh lines and the unfinished line into the text view and repaints the plot
 * when new samples came. The unfinished line is kept as the view's last block and replaced on each
 * flush. Host() and SourceFactory() are static, so every monitor shares them. SuspendForTransfer
 * gives the port up, and ResumeAfterTransfer connects again.
 */
#include "Serial/FrmSerialMonitor.h"
#include "Core/Prompt.h"
#include "Serial/PlotView.h"
#include "Serial/SerialPortSource.h"
#include "Utils/Exceptions.h"
#include "Utils/Utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// About 20 pictures a second, however fast the line is.
constexpr int FlushMs = 50;

// Indexed by the line-end box, whose items are added in the same order: none, LF, CR, CR LF.
const char* const LineEnds[] = {"", "\n", "\r", "\r\n"};

} // namespace

// The constructor selects DefaultBaud by its index in this list, so that rate has to stay in it.
const QList<int>& TFormSerialMonitor::BaudRates()
{
    static const QList<int> rates{300,    600,    1200,   2400,   4800,   9600,   14400,   19200,   28800,
                                  38400,  57600,  76800,  115200, 230400, 250000, 460800,  500000,  921600,
                                  1000000, 2000000};
    return rates;
}

// One host for every monitor; each of its functions may be empty, and every use checks it before
// calling.
TSerialMonitorHost& TFormSerialMonitor::Host()
{
    static TSerialMonitorHost host;
    return host;
}

// Connect calls this for every connection, so assigning another function changes the source of
// every monitor from then on. The caller owns what it returns.
std::function<IByteSource*(const QString&, qint32)>& TFormSerialMonitor::SourceFactory()
{
    static std::function<IByteSource*(const QString&, qint32)> factory = [](const QString& port, qint32 baud) {
        return new TSerialPortSource(port, baud);
    };
    return factory;
}

TFormSerialMonitor::TFormSerialMonitor(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormSerialMonitor"));
    setWindowTitle(tr("Serielle Konsole"));

    m_port = new QComboBox(this);
    m_port->setEditable(true);
    m_port->setMinimumContentsLength(14);
    m_baud = new QComboBox(this);
    for (int rate : BaudRates())
        m_baud->addItem(QString::number(rate), rate);
    // Refresh later replaces this with the host's remembered rate, if there is one.
    m_baud->setCurrentIndex(BaudRates().indexOf(DefaultBaud));
    m_connect = new QPushButton(tr("Verbinden"), this);
    m_autoScroll = new QCheckBox(tr("Automatisch scrollen"), this);
    m_autoScroll->setChecked(true);
    m_timeStamps = new QCheckBox(tr("Zeitstempel"), this);
    m_pause = new QPushButton(tr("Anhalten"), this);
    m_pause->setCheckable(true);
    m_clear = new QPushButton(tr("Leeren"), this);
    m_save = new QPushButton(tr("Speichern unter..."), this);
    m_logButton = new QPushButton(tr("Mitschreiben..."), this);
    m_lines = new QSpinBox(this);
    m_lines->setRange(100, 1000000);
    m_lines->setSingleStep(1000);
    m_lines->setValue(DefaultLines);
    m_lines->setToolTip(tr("So viele Zeilen zeigt die Konsole; ältere verschwinden aus der Anzeige, "
                           "nicht aus einer Datei, in die mitgeschrieben wird."));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Port:"), this));
    top->addWidget(m_port, 1);
    top->addWidget(new QLabel(tr("Baudrate:"), this));
    top->addWidget(m_baud);
    top->addWidget(m_connect);
    top->addSpacing(12);
    top->addWidget(m_autoScroll);
    top->addWidget(m_timeStamps);
    top->addWidget(m_pause);
    top->addWidget(m_clear);
    top->addWidget(new QLabel(tr("Zeilen:"), this));
    top->addWidget(m_lines);
    top->addWidget(m_save);
    top->addWidget(m_logButton);

    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setUndoRedoEnabled(false);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The view drops its oldest blocks at the same bound the model keeps.
    m_text->setMaximumBlockCount(m_model.Bound());
    QFont fixed(QStringLiteral("Monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    m_text->setFont(fixed);

    auto* plotPage = new QWidget(this);
    m_plot = new TPlotView(&m_model.Plot(), plotPage);
    m_fixedRange = new QCheckBox(tr("Fester Bereich"), plotPage);
    m_low = new QDoubleSpinBox(plotPage);
    m_high = new QDoubleSpinBox(plotPage);
    for (QDoubleSpinBox* box : {m_low, m_high}) {
        box->setRange(-1e9, 1e9);
        box->setDecimals(2);
        box->setEnabled(false);
    }
    m_high->setValue(1023);
    m_window = new QSpinBox(plotPage);
    m_window->setRange(10, 100000);
    m_window->setValue(m_model.Plot().Window());
    auto* plotBar = new QHBoxLayout;
    plotBar->addWidget(m_fixedRange);
    plotBar->addWidget(new QLabel(tr("von"), plotPage));
    plotBar->addWidget(m_low);
    plotBar->addWidget(new QLabel(tr("bis"), plotPage));
    plotBar->addWidget(m_high);
    plotBar->addSpacing(12);
    plotBar->addWidget(new QLabel(tr("Punkte:"), plotPage));
    plotBar->addWidget(m_window);
    plotBar->addStretch(1);
    auto* plotLayout = new QVBoxLayout(plotPage);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    plotLayout->addLayout(plotBar);
    plotLayout->addWidget(m_plot, 1);

    m_tabs = new QTabWidget(this);
    m_tabs->addTab(m_text, tr("Text"));
    m_tabs->addTab(plotPage, tr("Plotter"));

    m_sendLine = new QLineEdit(this);
    m_sendLine->setPlaceholderText(tr("Text an das Board"));
    // The filter lets Up and Down walk the send history.
    m_sendLine->installEventFilter(this);
    m_lineEnd = new QComboBox(this);
    m_lineEnd->addItems({tr("kein"), QStringLiteral("LF"), QStringLiteral("CR"), QStringLiteral("CR LF")});
    m_lineEnd->setCurrentIndex(1);
    m_send = new QPushButton(tr("Senden"), this);
    m_status = new QLabel(tr("Nicht verbunden."), this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_sendLine, 1);
    bottom->addWidget(new QLabel(tr("Zeilenende:"), this));
    bottom->addWidget(m_lineEnd);
    bottom->addWidget(m_send);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(bottom);
    layout->addWidget(m_status);

    // The timer runs only from SetSource until a disconnect, a loss or a suspension; Flush is
    // called directly at each of these ends.
    m_timer = new QTimer(this);
    m_timer->setInterval(FlushMs);
    connect(m_timer, &QTimer::timeout, this, &TFormSerialMonitor::Flush);

    connect(m_connect, &QPushButton::clicked, this, [this] {
        // While suspended there is no open source but the button reads "Trennen"; a click then
        // clears the suspension through Disconnect instead of connecting.
        if (IsConnected() || m_suspended)
            Disconnect();
        else
            Connect();
    });
    // activated comes only from the user's choice, so setting the index in Refresh neither
    // remembers the rate nor reconnects.
    connect(m_baud, &QComboBox::activated, this, [this] {
        if (Host().RememberBaud)
            Host().RememberBaud(m_baud->currentData().toInt());
        // A new rate takes effect by connecting again.
        if (IsConnected()) {
            // Disconnect also restores the port field after an attached source, so Connect then
            // opens that port with the new rate.
            Disconnect();
            Connect();
        }
    });
    // Time stamps change how every line is shown, so the whole text is built again.
    connect(m_timeStamps, &QCheckBox::toggled, this, [this](bool on) {
        m_model.SetTimeStamps(on);
        Rerender();
    });
    // While paused, Flush takes nothing and the fresh lines wait in the model. On resume Rerender
    // draws from the model's kept lines instead of appending the waiting ones.
    connect(m_pause, &QPushButton::toggled, this, [this](bool paused) {
        m_pause->setText(paused ? tr("Fortsetzen") : tr("Anhalten"));
        if (!paused)
            Rerender();
    });
    // The pending state is reset too, or the next Flush would try to remove an unfinished line
    // that is no longer there.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_model.Clear();
        m_text->clear();
        m_pendingShown = false;
        m_shownPending.clear();
        m_plot->update();
    });
    // Model and view get the same bound, so both drop lines at the same count.
    connect(m_lines, &QSpinBox::valueChanged, this, [this](int lines) {
        m_model.SetBound(lines);
        m_text->setMaximumBlockCount(lines);
        if (Host().RememberLines)
            Host().RememberLines(lines);
    });
    connect(m_save, &QPushButton::clicked, this, &TFormSerialMonitor::SaveAs);
    connect(m_logButton, &QPushButton::clicked, this, &TFormSerialMonitor::ToggleLog);
    connect(m_send, &QPushButton::clicked, this, &TFormSerialMonitor::Send);
    connect(m_sendLine, &QLineEdit::returnPressed, this, &TFormSerialMonitor::Send);
    connect(m_fixedRange, &QCheckBox::toggled, this, &TFormSerialMonitor::ApplyRange);
    connect(m_low, &QDoubleSpinBox::valueChanged, this, &TFormSerialMonitor::ApplyRange);
    connect(m_high, &QDoubleSpinBox::valueChanged, this, &TFormSerialMonitor::ApplyRange);
    connect(m_window, &QSpinBox::valueChanged, this, [this](int points) {
        m_model.Plot().SetWindow(points);
        m_plot->update();
    });
    RegisterSerialPortUser(this);
    UpdateButtons();
}

// Unregistering comes first, so no transfer reaches a half-destroyed monitor. m_source may already
// be null, and deleting null does nothing.
TFormSerialMonitor::~TFormSerialMonitor()
{
    UnregisterSerialPortUser(this);
    delete m_source.data();
}

void TFormSerialMonitor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A connected monitor keeps its fields, because the port in use must stay as it is.
    if (!IsConnected())
        Refresh();
}

// The typed port wins, then the configured one, then the first port found. Example: nothing typed,
// configured "A", ports ["B"] gives the list ["A", "B"] with "A" in the field.
void TFormSerialMonitor::Refresh()
{
    const QString typed = m_port->currentText();
    QStringList ports = Host().Ports ? Host().Ports() : QStringList();
    const QString configured = Host().ConfiguredPort ? Host().ConfiguredPort() : QString();
    if (!configured.isEmpty() && !ports.contains(configured))
        ports.prepend(configured);
    // Clearing the box also clears its edit text, which is why the typed text was read first.
    m_port->clear();
    m_port->addItems(ports);
    m_port->setEditText(!typed.isEmpty() ? typed : !configured.isEmpty() ? configured : ports.value(0));
    const int lines = Host().Lines ? Host().Lines() : 0;
    if (lines > 0 && lines != m_lines->value()) {
        // Blocking the signal keeps RememberLines from being called with the value just read from
        // the host, so the bound is set on model and view by hand.
        const QSignalBlocker block(m_lines);
        m_lines->setValue(lines);
        m_model.SetBound(m_lines->value());
        m_text->setMaximumBlockCount(m_lines->value());
    }
    const int baud = Host().Baud ? Host().Baud() : 0;
    const int index = BaudRates().indexOf(baud > 0 ? baud : DefaultBaud);
    // A rate that is not in the list gives -1 and leaves the box as it is.
    if (index >= 0)
        m_baud->setCurrentIndex(index);
}

// An old source stays until the new one has opened, because SetSource disconnects it only then. A
// failed open leaves the connection as it was.
bool TFormSerialMonitor::Connect()
{
    const QString port = m_port->currentText().trimmed();
    if (port.isEmpty()) {
        m_status->setText(tr("Bitte einen Port angeben."));
        return false;
    }
    IByteSource* source = SourceFactory()(port, m_baud->currentData().toInt());
    QString error;
    if (!source->Open(&error)) {
        delete source;
        m_status->setText(tr("%1 lässt sich nicht öffnen: %2").arg(port, error));
        UpdateButtons();
        return false;
    }
    SetSource(source);
    m_status->setText(tr("Verbunden mit %1 (%2 Baud).").arg(port, m_baud->currentText()));
    return true;
}

void TFormSerialMonitor::Attach(IByteSource* source)
{
    QString error;
    // A source may come already open. One that cannot be opened is deleted here, since the monitor
    // owns it.
    if (!source->IsOpen() && !source->Open(&error)) {
        m_status->setText(tr("%1 lässt sich nicht öffnen: %2").arg(source->Name(), error));
        delete source;
        return;
    }
    SetSource(source);
    // The port field names the source while it is attached, and gets the
    // port back afterwards.
    m_portBeforeAttach = m_port->currentText();
    m_port->setEditText(source->Name());
    m_status->setText(tr("Verbunden mit %1.").arg(source->Name()));
}

void TFormSerialMonitor::ForgetAttached()
{
    // Null means no source is attached, and then the port field is left alone.
    if (m_portBeforeAttach.isNull())
        return;
    m_port->setEditText(m_portBeforeAttach);
    m_portBeforeAttach = QString();
}

void TFormSerialMonitor::SetSource(IByteSource* source)
{
    // The previous source is dropped first. Being this window's child, the new one dies with the
    // window. The QPointer goes null when the source is deleted elsewhere, as Lost does.
    Disconnect();
    m_source = source;
    source->setParent(this);
    connect(source, &IByteSource::Received, this, &TFormSerialMonitor::Received);
    connect(source, &IByteSource::Lost, this, &TFormSerialMonitor::Lost);
    m_suspended = false;
    m_timer->start();
    UpdateButtons();
}

// A disconnect always ends a suspension.
void TFormSerialMonitor::Disconnect()
{
    m_suspended = false;
    if (m_source) {
        const QString name = m_source->Name();
        delete m_source.data();
        // Only an existing source changes the status text.
        m_status->setText(tr("Getrennt von %1.").arg(name));
    }
    ForgetAttached();
    m_timer->stop();
    // The timer stops first; the one Flush after it brings the last received bytes into the view.
    Flush();
    UpdateButtons();
}

bool TFormSerialMonitor::IsConnected() const
{
    // A source may exist and still be closed; only an open one counts.
    return m_source && m_source->IsOpen();
}

void TFormSerialMonitor::Received(const QByteArray& bytes)
{
    // Nothing is drawn here. The timer draws, so a fast line costs one redraw per tick.
    m_model.Receive(bytes);
}

void TFormSerialMonitor::Lost(const QString& why)
{
    const QString name = m_source ? m_source->Name() : QString();
    // Lost is emitted from inside the source, so it is deleted later and not while its own call is
    // still running.
    if (m_source)
        m_source->deleteLater();
    // Cleared at once, so IsConnected is false from here on.
    m_source = nullptr;
    m_timer->stop();
    Flush();
    m_status->setText(tr("Die Verbindung zu %1 wurde getrennt.").arg(name));
    m_status->setToolTip(why);
    ForgetAttached();
    UpdateButtons();
}

void TFormSerialMonitor::UpdateButtons()
{
    // A suspension counts as connected for the button and the port field, so no other port can be
    // picked while a transfer holds this one. Sending still needs an open source.
    const bool connected = IsConnected() || m_suspended;
    m_connect->setText(connected ? tr("Trennen") : tr("Verbinden"));
    m_port->setEnabled(!connected);
    m_send->setEnabled(IsConnected());
}

bool TFormSerialMonitor::Send()
{
    const QString text = m_sendLine->text();
    if (!IsConnected())
        return false;
    // The index is clamped to the table's range. Example: "ping" with CR LF (index 3) sends
    // "ping\r\n".
    const QByteArray bytes = text.toUtf8() + LineEnds[qBound(0, m_lineEnd->currentIndex(), 3)];
    // A failed write keeps the text in the send line.
    if (!m_source->Write(bytes)) {
        m_status->setText(tr("Der Text konnte nicht gesendet werden."));
        return false;
    }
    // Empty texts and a repeat of the newest entry are not added; on an empty history value(-1) is
    // an empty string.
    if (!text.isEmpty() && m_history.value(m_history.size() - 1) != text)
        m_history.append(text);
    // One past the newest entry, so the first Up shows the newest.
    m_historyAt = m_history.size();
    m_sendLine->clear();
    return true;
}

bool TFormSerialMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_sendLine && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && !m_history.isEmpty()) {
            // Clamped to 0..size; size is past the end, where value() gives an empty string.
            // Example: history ["a","b"] at 2: Up shows "b", Up shows "a", Up stays on "a"; Down,
            // Down brings "b", then an empty line.
            m_historyAt = qBound(0, m_historyAt + (key == Qt::Key_Up ? -1 : 1), int(m_history.size()));
            m_sendLine->setText(m_history.value(m_historyAt));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------ drawing

void TFormSerialMonitor::RemovePendingLine()
{
    // The unfinished line is always the last block; it goes together with the line break before
    // it.
    if (!m_pendingShown)
        return;
    m_pendingShown = false;
    QTextDocument* doc = m_text->document();
    // With one block there is no break before the line to take, so the whole document is cleared.
    if (doc->blockCount() <= 1) {
        m_text->clear();
        return;
    }
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    // One character past the block's start is the line break that ends the previous block.
    c.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

// Works only when lines arrived or the unfinished text changed. Example: "tem" is shown and
// "p=3\nhu" arrives: fresh is ["temp=3"] and pending is "hu"; "tem" is removed and "temp=3\nhu"
// appended, so the unfinished part stays last.
void TFormSerialMonitor::Flush()
{
    if (m_pause->isChecked())
        return;
    const QList<TSerialLine> fresh = m_model.TakeFresh();
    const QString pending = m_model.PendingText();
    if (!fresh.isEmpty() || pending != m_shownPending) {
        QScrollBar* bar = m_text->verticalScrollBar();
        const int position = bar->value();
        RemovePendingLine();
        QStringList lines;
        lines.reserve(fresh.size() + 1);
        for (const TSerialLine& line : fresh)
            lines << m_model.Shown(line);
        if (!pending.isEmpty()) {
            lines << pending;
            m_pendingShown = true;
        }
        m_shownPending = pending;
        if (!lines.isEmpty())
            m_text->appendPlainText(lines.join(QLatin1Char('\n')));
        // Without auto-scroll the old position comes back, since the append and the removal move
        // the scroll bar.
        bar->setValue(m_autoScroll->isChecked() ? bar->maximum() : position);
    }
    // The plot is repainted only for new samples and only when the text tab is not the one shown;
    // m_plotDrawn remembers the last sample drawn.
    if (m_plotDrawn != m_model.Plot().Last() && m_tabs->currentWidget() != m_text) {
        m_plotDrawn = m_model.Plot().Last();
        m_plot->update();
    }
}

void TFormSerialMonitor::Rerender()
{
    // Fresh lines are dropped so the Flush below does not append lines the full text already
    // holds.
    m_model.TakeFresh();
    m_pendingShown = false;
    m_shownPending.clear();
    QString text = m_model.Text();
    // Removes the final line end, or the view would end with an empty block.
    text.chop(1);
    m_text->setPlainText(text);
    if (m_text->document()->isEmpty())
        m_text->clear();
    // Brings the unfinished line back, since the pending state was reset above.
    Flush();
    QScrollBar* bar = m_text->verticalScrollBar();
    if (m_autoScroll->isChecked())
        bar->setValue(bar->maximum());
    m_plot->update();
}

void TFormSerialMonitor::ApplyRange()
{
    m_low->setEnabled(m_fixedRange->isChecked());
    m_high->setEnabled(m_fixedRange->isChecked());
    // The view orders the two values itself, so low may be above high here.
    m_plot->SetFixedRange(m_fixedRange->isChecked(), m_low->value(), m_high->value());
}

// ------------------------------------------------------------------- files

void TFormSerialMonitor::SaveAs()
{
    // Saves the kept lines and the unfinished one with a line end; an empty name means the dialog
    // was cancelled.
    const QString name = Prompt().SaveFileName(tr("Serielle Ausgabe speichern"), tr("Textdateien (*.txt);;Alle Dateien (*)"),
                                               QString(), QStringLiteral("seriell.txt"), QStringLiteral("txt"));
    if (name.isEmpty())
        return;
    try {
        QString text = m_model.Text();
        if (!m_model.PendingText().isEmpty())
            text += m_model.PendingText() + QLatin1Char('\n');
        WriteFileAtomic(name, text.toUtf8());
        m_status->setText(tr("Gespeichert in %1.").arg(name));
    } catch (const EVeltoraError& e) {
        // Write errors come as this exception and are shown in a box; the status stays as it was.
        ShowErrorBox(tr("Serielle Konsole"), e.Message());
    }
}

void TFormSerialMonitor::ToggleLog()
{
    // The same button starts and stops the log, and its text tells which it will do.
    if (m_model.Logging()) {
        m_model.StopLog();
        m_logButton->setText(tr("Mitschreiben..."));
        return;
    }
    const QString name = Prompt().SaveFileName(tr("Mitschreiben in Datei"), tr("Textdateien (*.txt);;Alle Dateien (*)"),
                                               QString(), QStringLiteral("seriell.log"), QStringLiteral("log"));
    if (name.isEmpty())
        return;
    QString error;
    if (!m_model.StartLog(name, &error)) {
        ShowErrorBox(tr("Serielle Konsole"), tr("In %1 kann nicht geschrieben werden: %2").arg(name, error));
        return;
    }
    m_logButton->setText(tr("Mitschreiben beenden"));
}

// ----------------------------------------------------------------- transfer

QString TFormSerialMonitor::PortInUse() const
{
    // Empty when nothing is open.
    return IsConnected() ? m_source->Name() : QString();
}

void TFormSerialMonitor::SuspendForTransfer()
{
    const QString port = PortInUse();
    // Deleting the source releases the port for the transfer; m_suspended lets ResumeAfterTransfer
    // know to connect again.
    delete m_source.data();
    m_timer->stop();
    Flush();
    m_suspended = true;
    m_status->setText(tr("Für die Übertragung getrennt: %1").arg(port));
    UpdateButtons();
}

void TFormSerialMonitor::ResumeAfterTransfer()
{
    // A disconnect during the transfer clears the flag, and then nothing is reopened.
    if (!m_suspended)
        return;
    m_suspended = false;
    Connect();
}
