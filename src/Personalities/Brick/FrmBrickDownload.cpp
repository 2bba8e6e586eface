/*
 * The progress form of a compile-and-transfer run and the controller that shows it. ShowProgress
 * starts a run: it blocks input to the main window at once, but shows the form only after
 * ShowDelayMs, so a run that ends sooner never shows it. Compiling, Transferring and Step store
 * the state, and Apply copies it into the form when there is one. HideProgress undoes all of this
 * and is also run by the destructor.
 */
#include "Personalities/Brick/FrmBrickDownload.h"
#include "Core/IDEServices.h"
#include "Utils/Utils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TFormBrickDownload::TFormBrickDownload(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(tr("Kompilieren und Übertragen"));
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LblStatus"));
    // It shows file names, which may look like markup.
    m_status->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(tr("&Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("BtnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addWidget(m_status);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
}

void TFormBrickDownload::closeEvent(QCloseEvent* event)
{
    // Every close request is refused; the form goes only when HideProgress deletes it.
    event->ignore();
}

void TFormBrickDownload::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A form shown before any status gets a placeholder text.
    if (m_status->text().isEmpty())
        m_status->setText(tr("Initialisieren..."));
}

// ------------------------------------------------------------ controller

namespace {

// Keeps user input away from the main window and its tool windows while a
// tool runs; dialogs (error boxes) and the progress window still get theirs.
class TInputBlocker : public QObject {
public:
    // The filter watches the whole application while the blocker lives; the destructor removes it.
    explicit TInputBlocker(QWidget* mainWindow) : m_main(mainWindow) { qApp->installEventFilter(this); }
    ~TInputBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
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
        // Close is blocked too, so the main window cannot be closed while a tool runs.
        case QEvent::Close:
            break;
        default:
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        // Non-widget targets pass, and so does everything once the main window is gone and m_main
        // is null.
        if (!widget || !m_main)
            return false;
        QWidget* window = widget->window();
        if (window == m_main)
            return true;
        // Other top-level windows whose parent lies in the main window are blocked as tool
        // windows, unless they are dialogs or the progress form.
        return !qobject_cast<QDialog*>(window) && window->parentWidget()
               && window->parentWidget()->window() == m_main && !qobject_cast<TFormBrickDownload*>(window);
    }

private:
    QPointer<QWidget> m_main;
};

} // namespace

TBrickProgressWindow::TBrickProgressWindow(TFactory factory, TBrickCompiler* driver)
    : m_factory(std::move(factory)), m_driver(driver)
{
}

TBrickProgressWindow::~TBrickProgressWindow()
{
    HideProgress();
}

void TBrickProgressWindow::ShowProgress(const QString& status)
{
    m_status = status;
    // Only the first call of a run sets up blocking and the timer; later calls just change the
    // status.
    if (!m_busy) {
        m_busy = true;
        if (QWidget* main = MainWindowWidget())
            m_inputBlocker = std::make_unique<TInputBlocker>(main);
        if (!m_showTimer) {
            m_showTimer = std::make_unique<QTimer>();
            m_showTimer->setSingleShot(true);
            QObject::connect(m_showTimer.get(), &QTimer::timeout, [this] { ShowForm(); });
        }
        m_showTimer->start(ShowDelayMs);
    }
    Apply();
}

void TBrickProgressWindow::ShowForm()
{
    // Nothing happens if HideProgress came before the timer, or if the form already exists.
    if (!m_busy || m_form)
        return;
    m_form = m_factory();
    // The form is the connection's context, so the cancel link goes with the form.
    if (m_driver)
        QObject::connect(m_form->BtnCancel(), &QPushButton::clicked, m_form, [driver = m_driver] { driver->Cancel(); });
    if (QWidget* main = MainWindowWidget()) {
        // The main window is disabled as a whole and remembered, so HideProgress can enable it
        // again.
        main->setEnabled(false);
        m_disabled = main;
    }
    m_form->show();
    m_form->raise();
    Apply();
}

void TBrickProgressWindow::Apply()
{
    if (!m_form)
        return;
    if (!m_caption.isEmpty())
        m_form->setWindowTitle(m_caption);
    m_form->LblStatus()->setText(m_status);
    m_form->ProgressBar()->setMaximum(m_maximum);
    m_form->ProgressBar()->setValue(m_position);
    // Processing events here lets pending events, such as repaints of the changed widgets, run
    // before returning to the caller.
    QCoreApplication::processEvents();
}

void TBrickProgressWindow::Compiling(const QString& fileName, const QString& caption)
{
    // Updates outside a run are dropped.
    if (!m_busy)
        return;
    m_caption = caption;
    m_status = QObject::tr("Kompilieren: ") + ExtractFileName(fileName);
    Apply();
}

void TBrickProgressWindow::Transferring(const QString& fileName, const QString& caption)
{
    if (!m_busy)
        return;
    m_caption = caption;
    m_status = QObject::tr("Übertragen: ") + ExtractFileName(fileName);
    Apply();
}

void TBrickProgressWindow::Step(int position, int maximum)
{
    if (!m_busy)
        return;
    m_maximum = maximum;
    m_position = position;
    Apply();
}

void TBrickProgressWindow::HideProgress()
{
    if (m_showTimer)
        m_showTimer->stop();
    m_inputBlocker.reset();
    if (m_disabled) {
        m_disabled->setEnabled(true);
        m_disabled = nullptr;
    }
    // A run that never showed the form has a null pointer here, and deleting null does nothing.
    delete m_form.data();
    m_busy = false;
    // The state is reset, so the next form keeps its own title until Compiling or Transferring
    // sets one.
    m_caption.clear();
    m_status.clear();
    m_position = m_maximum = 0;
}
