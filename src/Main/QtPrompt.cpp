/*
 * Shows questions, error reports and file dialogs through Qt, each parented to whichever
 * application window is active. Questions become a QMessageBox whose buttons come from the
 * prompt's button flags through one table, and the same table turns the pressed button back into
 * an answer. File dialogs take filters in the pipe-separated form and convert them with
 * ToQtFileFilter first.
 */
#include "Main/QtPrompt.h"
#include "Diagnostics/ExceptionDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

QWidget* DialogParent()
{
    // This is null when no window of the application is active; the dialogs then open without a
    // parent.
    return QApplication::activeWindow();
}

} // namespace

QString ToQtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    // Walks the parts as text and mask pairs, and a trailing text without masks is dropped.
    // Example: "C++ (*.cc)|*.cc;*.cpp" gives text "C++" once the old parentheses are cut and masks
    // "*.cc *.cpp", so the result is "C++ (*.cc *.cpp)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts.at(i);
        const QString masks = QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '));
        // The text often names its masks already ("C++ (*.cc)"); Qt reads the
        // masks from the last parentheses, so replace them rather than add.
        const int open = text.lastIndexOf(QLatin1Char('('));
        if (open >= 0 && text.endsWith(QLatin1Char(')')))
            text = text.left(open).trimmed();
        result << QStringLiteral("%1 (%2)").arg(text, masks);
    }
    return result.join(QStringLiteral(";;"));
}

TPromptAnswer TQtPrompt::Ask(TPromptKind kind, const QString& title, const QString& text, unsigned buttons)
{
    return AskWithCaptions(kind, title, text, buttons, {});
}

TPromptAnswer TQtPrompt::AskWithCaptions(TPromptKind kind, const QString& title, const QString& text,
                                         unsigned buttons, const QList<TPromptCaption>& captions)
{
    QMessageBox box(DialogParent());
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationName() : title);
    // Texts carry file names, which may look like markup ("<b>x.nqc").
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (kind) {
    case TPromptKind::Information: box.setIcon(QMessageBox::Information); break;
    case TPromptKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case TPromptKind::Error: box.setIcon(QMessageBox::Critical); break;
    case TPromptKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    const struct {
        unsigned flag;
        QMessageBox::StandardButton button;
        TPromptAnswer answer;
    } map[] = {
        {pbYes, QMessageBox::Yes, TPromptAnswer::Yes},
        {pbNo, QMessageBox::No, TPromptAnswer::No},
        {pbOK, QMessageBox::Ok, TPromptAnswer::OK},
        {pbCancel, QMessageBox::Cancel, TPromptAnswer::Cancel},
        {pbYesToAll, QMessageBox::YesToAll, TPromptAnswer::YesToAll},
        {pbNoToAll, QMessageBox::NoToAll, TPromptAnswer::NoToAll},
        {pbIgnore, QMessageBox::Ignore, TPromptAnswer::Ignore},
    };
    // Flags not in the table are ignored, and a call that sets none of them still shows a single
    // OK button.
    QMessageBox::StandardButtons standard;
    for (const auto& m : map)
        if (buttons & m.flag)
            standard |= m.button;
    if (!standard)
        standard = QMessageBox::Ok;
    box.setStandardButtons(standard);
    // The standard buttons get German captions, while OK keeps Qt's own. These run before the
    // caller's captions, so the caller's captions win.
    if (QAbstractButton* b = box.button(QMessageBox::Yes)) b->setText(QObject::tr("&Ja"));
    if (QAbstractButton* b = box.button(QMessageBox::No)) b->setText(QObject::tr("&Nein"));
    if (QAbstractButton* b = box.button(QMessageBox::Cancel)) b->setText(QObject::tr("Abbrechen"));
    if (QAbstractButton* b = box.button(QMessageBox::YesToAll)) b->setText(QObject::tr("Ja für &alle"));
    if (QAbstractButton* b = box.button(QMessageBox::NoToAll)) b->setText(QObject::tr("N&ein für alle"));
    if (QAbstractButton* b = box.button(QMessageBox::Ignore)) b->setText(QObject::tr("&Ignorieren"));
    // A caption applies only to a button that is shown; one naming a flag that was not requested
    // changes nothing.
    for (const TPromptCaption& caption : captions)
        for (const auto& m : map)
            if (caption.Button == m.flag)
                if (QAbstractButton* b = box.button(m.button))
                    b->setText(caption.Text);
    const int result = box.exec();
    // exec returns the pressed standard button, and the table maps it back to an answer. Any other
    // result counts as Cancel when Cancel was offered and as OK otherwise.
    for (const auto& m : map)
        if (result == m.button)
            return m.answer;
    return (buttons & pbCancel) ? TPromptAnswer::Cancel : TPromptAnswer::OK;
}

void TQtPrompt::ShowError(const QString& className, const QString& message)
{
    TExceptionInfo info;
    info.ClassName = className;
    info.Message = message;
    ShowExceptionReport(info);
}

void TQtPrompt::ShowException(const TExceptionInfo& info)
{
    ShowExceptionReport(info);
}

QStringList TQtPrompt::OpenFileNames(const QString& title, const QString& filter, const QString& dir,
                                     bool multiple)
{
    const QString f = ToQtFileFilter(filter);
    if (multiple)
        return QFileDialog::getOpenFileNames(DialogParent(), title, dir, f);
    const QString name = QFileDialog::getOpenFileName(DialogParent(), title, dir, f);
    // A cancelled single choice gives an empty list, not a list that holds one empty name.
    return name.isEmpty() ? QStringList() : QStringList{name};
}

QString TQtPrompt::SaveFileName(const QString& title, const QString& filter, const QString& dir,
                                const QString& fileName, const QString& defaultExt)
{
    QString start = fileName;
    // A relative file name is placed in dir, while an absolute one or an empty dir leaves it as
    // given. Example: dir "/home/u" with "a.nqc" starts the dialog at "/home/u/a.nqc".
    if (!dir.isEmpty() && !fileName.startsWith(QLatin1Char('/')))
        start = dir + QLatin1Char('/') + fileName;
    QFileDialog dialog(DialogParent(), title, start, ToQtFileFilter(filter));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog appends the extension itself, so its overwrite question is
    // asked for the name that is really written.
    QString suffix = defaultExt;
    // Qt wants the suffix without its dot, so ".nqc" becomes "nqc".
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!start.isEmpty())
        dialog.selectFile(start);
    // Cancelling gives an empty name, and so does an accepted dialog with no file selected.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}
