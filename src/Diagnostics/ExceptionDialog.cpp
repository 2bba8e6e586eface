/*
 * Implements the modal error dialog and its entry point ShowExceptionReport. The constructor fills
 * in the message and the exception block; the slower blocks (stack, system, modules, focus chain)
 * are gathered once in BuildReport, started from the first showEvent, and only then is the Details
 * button enabled. UpdateDetails switches between a collapsed dialog of fixed height and a
 * resizable detailed one, remembering the heights of both, while LayoutControls places every
 * widget by hand on each resize. An event filter on the child widgets, plus keyPressEvent, turns
 * Ctrl+C into copying the whole report text.
 */
#include "Diagnostics/ExceptionDialog.h"
#include "Diagnostics/Core/ErrorReport.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QTimer>

namespace {

// With these values the message starts at x = 8 + 32 + 15 = 55, and paintEvent draws the icon back
// at 55 - 15 - 32 = 8.
constexpr int Margin = 8;
constexpr int IconSize = 32;
constexpr int IconGap = 15; // between the icon's right edge and the message

// Set while a dialog from ShowExceptionReport is open; a nested report then falls back to a
// message box.
bool g_showing = false;

QStringList ActiveControlsBlock(QWidget* focus)
{
    if (!focus)
        return {};
    QStringList lines = {QStringLiteral("Active Controls hierarchy:")};
    // Walks from the focused control through its parents and stops after the first window, one
    // line per control.
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        lines << QStringLiteral("%1 \"%2\"").arg(QLatin1String(w->metaObject()->className()), w->objectName());
        if (w->isWindow())
            break;
    }
    lines << ReportSeparator();
    return lines;
}

// The button's caption without the arrows.
QString BareCaption(const QString& caption)
{
    QString text = caption;
    // Stripping the arrows lets UpdateDetails rebuild the caption without stacking them: "&Details
    // >>" becomes "&Details", then "<< &Details".
    text.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    return text.trimmed();
}

} // namespace

QString TExceptionDialog::MessageText(const QString& message)
{
    QString text = message;
    // "\r\n" is replaced first; doing the lone '\r' first would turn each such break into two line
    // breaks. An empty message stays empty.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A sentence that already ends gets no full stop after its mark.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!'))
        && !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    return text;
}

TExceptionDialog::TExceptionDialog(const TExceptionInfo& info, QWidget* focus, QWidget* parent)
    : QDialog(parent), m_info(info), m_focus(focus)
{
    setObjectName(QStringLiteral("ExceptionDialog"));
    setWindowTitle(QStringLiteral("ExceptionDialog"));
    setModal(true);

    TextLabel = new QPlainTextEdit(this);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    TextLabel->setReadOnly(true);
    TextLabel->setFrameShape(QFrame::NoFrame);
    TextLabel->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TextLabel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextLabel->setToolTip(QStringLiteral("Use Ctrl+C to copy the report to the clipboard"));
    // Looks like a label: the dialog's own background.
    TextLabel->viewport()->setAutoFillBackground(false);
    // Click focus only, so Tab never lands on the message.
    TextLabel->setFocusPolicy(Qt::ClickFocus);

    OkBtn = new QPushButton(QStringLiteral("&OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);

    DetailsBtn = new QPushButton(QStringLiteral("&Details"), this);
    DetailsBtn->setObjectName(QStringLiteral("DetailsBtn"));
    // Stays disabled until BuildReport has filled in the details.
    DetailsBtn->setEnabled(false);
    DetailsBtn->setToolTip(QStringLiteral("Show or hide additional information"));
    connect(DetailsBtn, &QPushButton::clicked, this, &TExceptionDialog::DetailsBtnClick);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    DetailsMemo = new QPlainTextEdit(this);
    DetailsMemo->setObjectName(QStringLiteral("DetailsMemo"));
    DetailsMemo->setReadOnly(true);
    DetailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DetailsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DetailsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::TypeWriter);
    // Falls back to the system's fixed-width font when Courier New is not installed.
    if (!QFontDatabase::hasFamily(fixed.family()))
        fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    DetailsMemo->setFont(fixed);

    // Ctrl+C copies the report wherever the focus is in the dialog.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);

    setMinimumWidth(200);
    // Because m_detailsVisible starts true, the UpdateDetails call below records this height of
    // 255 as the detailed height.
    resize(432, 255);

    // FormCreate: details hidden, the caption names the application.
    UpdateDetails(false);
    setWindowTitle(QStringLiteral("%1 - application error").arg(QApplication::applicationName()));

    // True only when built on the application's thread for an error that names no thread;
    // showEvent uses it to decide whether the build is deferred.
    m_mainThread = QThread::currentThread() == qApp->thread() && m_info.Thread.isEmpty();
    TextLabel->setPlainText(MessageText(m_info.Message));
    // Only the exception block for now; BuildReport appends the rest.
    DetailsMemo->setPlainText(ExceptionBlock(m_info).join(QLatin1Char('\n')));
}

QString TExceptionDialog::ReportText() const
{
    return TextLabel->toPlainText() + QLatin1Char('\n') + DetailsMemo->toPlainText();
}

void TExceptionDialog::LayoutControls()
{
    const int w = width();
    // Both buttons share one width: the Details caption plus 16, at least 100 pixels.
    const int buttonWidth = qMax(100, DetailsBtn->sizeHint().width() + 16);
    const int buttonHeight = OkBtn->sizeHint().height();
    const int buttonX = w - Margin - buttonWidth;
    OkBtn->setGeometry(buttonX, Margin, buttonWidth, buttonHeight);
    DetailsBtn->setGeometry(buttonX, Margin + buttonHeight + 6, buttonWidth, buttonHeight);
    const int textX = Margin + IconSize + IconGap;
    // Room for five lines of the message; longer ones scroll.
    const int textHeight = qMax(DetailsBtn->geometry().bottom() + 1 - Margin,
                                TextLabel->fontMetrics().lineSpacing() * 5 + 8);
    TextLabel->setGeometry(textX, Margin, qMax(20, buttonX - Margin - textX), textHeight);
    // The bevel sits one margin below the message; UpdateDetails takes its top as the collapsed
    // height, so the collapsed dialog ends just above it.
    const int bevelTop = Margin + textHeight + Margin;
    Bevel1->setGeometry(4, bevelTop, w - 8, 2);
    const int memoTop = bevelTop + 6;
    // The memo fills the rest down to 3 pixels from the bottom; in the collapsed dialog its height
    // clamps to 0.
    DetailsMemo->setGeometry(4, memoTop, w - 8, qMax(0, height() - memoTop - 3));
}

void TExceptionDialog::UpdateDetails(bool show)
{
    // Laid out first so that Bevel1's geometry is current when the collapsed height is read from
    // it.
    LayoutControls();
    const QString text = BareCaption(DetailsBtn->text());
    if (show) {
        // Expanded: at least 100 pixels taller than collapsed, at most the screen's available
        // height, back at the last expanded height.
        setMinimumHeight(m_nonDetailedHeight + 100);
        const QScreen* screen = this->screen();
        setMaximumHeight(screen ? screen->availableGeometry().height() : QWIDGETSIZE_MAX);
        DetailsBtn->setText(QStringLiteral("<< ") + text);
        resize(width(), qMax(m_detailedHeight, m_nonDetailedHeight + 100));
    } else {
        // The expanded height is remembered only when leaving the expanded state, so a resized
        // detail view comes back at that size.
        if (m_detailsVisible)
            m_detailedHeight = height();
        DetailsBtn->setText(text + QStringLiteral(" >>"));
        // Measured at the first collapse only, then reused.
        if (!m_nonDetailedHeight)
            m_nonDetailedHeight = Bevel1->geometry().top();
        // Equal minimum and maximum fix the collapsed height; only the width can change.
        setMinimumHeight(m_nonDetailedHeight);
        setMaximumHeight(m_nonDetailedHeight);
        resize(width(), m_nonDetailedHeight);
    }
    m_detailsVisible = show;
    DetailsMemo->setEnabled(show);
    DetailsMemo->setVisible(show);
    // Laid out again for the new height.
    LayoutControls();
}

void TExceptionDialog::DetailsBtnClick()
{
    UpdateDetails(!m_detailsVisible);
}

void TExceptionDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only the first show gathers the report; later shows keep it.
    if (m_buildPosted || m_reportBuilt)
        return;
    // Set before posting, so a second show before the timer fires posts nothing more; off the main
    // thread the build runs right here.
    m_buildPosted = true;
    QApplication::beep();
    // Gathering modules and symbols takes a moment: show the dialog first.
    if (m_mainThread)
        QTimer::singleShot(0, this, &TExceptionDialog::BuildReport);
    else
        BuildReport();
}

void TExceptionDialog::BuildReport()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The memo repaints only once all text is in, and the cursor shows the wait meanwhile.
    DetailsMemo->setUpdatesEnabled(false);
    QStringList lines;
    // Blocks are appended one by one, so when one throws, those before it are kept.
    try {
        lines << StackBlock(m_info);
        lines << SystemReportBlock();
        lines << ModuleBlock(LoadedModules());
        lines << ActiveControlsBlock(m_focus.data());
    } catch (...) {
        // What was gathered is shown; the dialog must stay closable.
    }
    // Skipped when empty, so no blank line is appended.
    if (!lines.isEmpty())
        DetailsMemo->appendPlainText(lines.join(QLatin1Char('\n')));
    // Scrolled back to the start, so the details open at the exception class rather than at the
    // last module.
    DetailsMemo->moveCursor(QTextCursor::Start);
    DetailsMemo->ensureCursorVisible();
    DetailsMemo->setUpdatesEnabled(true);
    OkBtn->setEnabled(true);
    DetailsBtn->setEnabled(true);
    OkBtn->setFocus();
    QApplication::restoreOverrideCursor();
    m_reportBuilt = true;
}

void TExceptionDialog::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    QPainter painter(this);
    // Drawn in the gap left of the message and top-aligned with it: with the constants above at
    // (8, 8), 32 pixels square.
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this);
    const QRect text = TextLabel->geometry();
    icon.paint(&painter, QRect(text.left() - IconGap - IconSize, text.top(), IconSize, IconSize));
}

void TExceptionDialog::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // Every resize places the controls again, as no layout manager is used.
    LayoutControls();
}

void TExceptionDialog::CopyReport()
{
    QGuiApplication::clipboard()->setText(ReportText());
    // The beep confirms the copy.
    QApplication::beep();
}

void TExceptionDialog::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy)) {
        CopyReport();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TExceptionDialog::eventFilter(QObject* watched, QEvent* e)
{
    // Ctrl+C is claimed at ShortcutOverride so no shortcut takes it, and copied only on KeyPress,
    // once per press; returning true keeps a child text edit from copying just its own selection.
    if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->matches(QKeySequence::Copy)) {
            if (e->type() == QEvent::KeyPress)
                CopyReport();
            e->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void ShowExceptionReport(const TExceptionInfo& info)
{
    // A report raised while a dialog is open gets a plain-text message box with the same message,
    // over the active window.
    if (g_showing) {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), TExceptionDialog::MessageText(info.Message),
                        QMessageBox::Ok, QApplication::activeWindow());
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    g_showing = true;
    // The destructor clears the flag on every exit, also when exec throws.
    struct TReset {
        ~TReset() { g_showing = false; }
    } reset;
    // Focus widget and active window are taken now, before the new dialog takes them over.
    TExceptionDialog dialog(info, QApplication::focusWidget(), QApplication::activeWindow());
    dialog.exec();
}

QString SystemReportBlock()
{
    QStringList lines = SystemLines();
    // The display line is added only when there is a primary screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        lines << QStringLiteral("Display  : %1x%2 pixels, %3 bpp")
                     .arg(screen->geometry().width())
                     .arg(screen->geometry().height())
                     .arg(screen->depth());
    lines << ReportSeparator();
    // Returned as one string, so BuildReport appends it as a single list entry.
    return lines.join(QLatin1Char('\n'));
}
