/*
 * Builds a fixed-size form with a status row, a compile bar and an optional transfer row, plus
 * TToolProgressWindow, which implements IToolProgress on top of it. Begin marks the run busy,
 * blocks input to the main window through an application-wide event filter, and shows the form at
 * once or after a single-shot delay. Later calls only store their values while busy, and Apply
 * copies them into the form whenever it exists, so values sent before it appears are shown when it
 * does. End undoes all of this and clears the stored state for the next run.
 */
#include "Personalities/Common/FrmToolProgress.h"
#include "Personalities/Common/MainWindowWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* StatusLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // File names and tool output are no markup.
    label->setTextFormat(Qt::PlainText);
    // A long text is cut off rather than widening the fixed window.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Keeps the row's height even while the label is empty.
    label->setMinimumHeight(label->fontMetrics().height());
    return label;
}

QProgressBar* Bar(const char* name, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setTextVisible(false);
    return bar;
}

} // namespace

TFormToolProgress::TFormToolProgress(QWidget* parent, bool withData)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(tr("Kompilieren und Übertragen"));
    m_status = StatusLabel("LblStatus", this);
    m_bar = Bar("ProgressBar", this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_bar);
    if (withData) {
        m_dataStatus = StatusLabel("LblDataStatus", this);
        m_dataBar = Bar("ProgressBarData", this);
        // The data bar is always a percentage; TransferProgress clamps its values to match.
        m_dataBar->setRange(0, 100);
        m_dataBar->setValue(0);
        layout->addSpacing(6);
        layout->addWidget(m_dataStatus);
        layout->addWidget(m_dataBar);
    }
    m_cancel = new QPushButton(tr("&Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // With no OnCancel set, a click does nothing.
        if (OnCancel)
            OnCancel();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // The width is fixed at 420 and the height comes from the layout, so long status texts cannot
    // resize the window.
    setFixedSize(420, sizeHint().height());
}

void TFormToolProgress::closeEvent(QCloseEvent* event)
{
    // Every close request is ignored; the form goes away only when it is deleted.
    event->ignore();
}

void TFormToolProgress::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored by the window system keeps what it shows.
    if (event->spontaneous())
        return;
    m_status->setText(tr("Initialisieren..."));
    if (m_dataStatus)
        m_dataStatus->clear();
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

// ------------------------------------------------------------ controller

namespace {

// Keeps user input away from the main window and its tool windows while a
// tool runs; dialogs (error boxes) and the progress window still get theirs.
class TInputBlocker : public QObject {
public:
    // Installed on the whole application, so events to every object pass through it until it is
    // destroyed.
    explicit TInputBlocker(QWidget* mainWindow) : m_main(mainWindow) { qApp->installEventFilter(this); }
    ~TInputBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only input events and Close are judged; every other event passes.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Drop:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        // Once the main window is destroyed, the QPointer is null and nothing is blocked.
        if (!widget || !m_main)
            return false;
        QWidget* window = widget->window();
        if (window == m_main)
            return true;
        // Blocks the main window itself and any top-level window whose parent lies in it, except
        // dialogs and the progress form.
        return !qobject_cast<QDialog*>(window) && window->parentWidget()
               && window->parentWidget()->window() == m_main && !qobject_cast<TFormToolProgress*>(window);
    }

private:
    QPointer<QWidget> m_main;
};

} // namespace

TToolProgressWindow::TToolProgressWindow(TFactory factory, int showDelayMs)
    : m_factory(std::move(factory)), m_showDelayMs(showDelayMs)
{
}

TToolProgressWindow::~TToolProgressWindow()
{
    End();
}

void TToolProgressWindow::Begin(const std::function<void()>& cancel)
{
    // A Begin during a run is ignored, and the first run's cancel stays in place.
    if (m_busy)
        return;
    m_busy = true;
    m_cancel = cancel;
    if (QWidget* main = MainWindowWidget())
        m_inputBlocker = std::make_unique<TInputBlocker>(main);
    // A delay of zero or less shows the form at once.
    if (m_showDelayMs <= 0) {
        ShowForm();
        return;
    }
    if (!m_showTimer) {
        m_showTimer = std::make_unique<QTimer>();
        m_showTimer->setSingleShot(true);
        // The timer is created once and reused; it is owned here, so its handler cannot fire after
        // this object is destroyed.
        QObject::connect(m_showTimer.get(), &QTimer::timeout, [this] { ShowForm(); });
    }
    m_showTimer->start(m_showDelayMs);
}

void TToolProgressWindow::ShowForm()
{
    // Does nothing outside a run or when a form already exists.
    if (!m_busy || m_form)
        return;
    m_form = m_factory();
    // The form's cancel button goes through m_cancel, which is read at click time.
    m_form->OnCancel = [this] {
        if (m_cancel)
            m_cancel();
    };
    if (QWidget* main = MainWindowWidget()) {
        // The main window is disabled only once the form shows; m_disabled is a QPointer, so End
        // skips re-enabling a window that is already gone.
        main->setEnabled(false);
        m_disabled = main;
    }
    m_form->show();
    m_form->raise();
    // Shows the values that were sent before the form existed.
    Apply();
}

void TToolProgressWindow::Apply()
{
    if (!m_form)
        return;
    // An empty caption or status keeps the form's own text, such as the title or
    // "Initialisieren...".
    if (!m_caption.isEmpty())
        m_form->setWindowTitle(m_caption);
    if (!m_status.isEmpty())
        m_form->LblStatus()->setText(m_status);
    if (m_hasProgress) {
        m_form->ProgressBar()->setMaximum(m_maximum);
        m_form->ProgressBar()->setValue(m_position);
    }
    // The transfer row is filled only on forms built withData.
    if (m_hasTransfer && m_form->ProgressBarData()) {
        m_form->LblDataStatus()->setText(m_dataStatus);
        m_form->ProgressBarData()->setValue(m_dataPercent);
    }
}

void TToolProgressWindow::Caption(const QString& caption)
{
    if (!m_busy)
        return;
    m_caption = caption;
    Apply();
}

void TToolProgressWindow::Status(const QString& text)
{
    if (!m_busy)
        return;
    m_status = text;
    Apply();
}

void TToolProgressWindow::CompileProgress(int position, int maximum)
{
    if (!m_busy)
        return;
    m_hasProgress = true;
    m_position = position;
    m_maximum = maximum;
    Apply();
}

void TToolProgressWindow::TransferProgress(const QString& text, int percent)
{
    if (!m_busy)
        return;
    m_hasTransfer = true;
    // During a transfer the main status always reads this fixed text.
    m_status = QObject::tr("Übertragen...");
    m_dataStatus = text;
    // Example: 130 is shown as 100 and -5 as 0.
    m_dataPercent = qBound(0, percent, 100);
    Apply();
}

void TToolProgressWindow::End()
{
    if (m_showTimer)
        m_showTimer->stop();
    // Destroying the blocker removes its application-wide filter.
    m_inputBlocker.reset();
    if (m_disabled) {
        m_disabled->setEnabled(true);
        m_disabled = nullptr;
    }
    // The QPointer is null if the form is already gone, and deleting null does nothing.
    delete m_form.data();
    m_busy = m_hasProgress = m_hasTransfer = false;
    m_cancel = nullptr;
    m_caption.clear();
    m_status.clear();
    m_dataStatus.clear();
    m_position = m_maximum = m_dataPercent = 0;
}
