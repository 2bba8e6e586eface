#pragma once
// The error dialog: the message of an error no command handled, and on
// request a technical report (exception, stack, system, modules, focused
// controls) that Ctrl+C copies for a bug report.

#include "Diagnostics/Core/ExceptionTrace.h"

#include <QDialog>
#include <QPointer>

class QFrame;
class QPlainTextEdit;
class QPushButton;

class TExceptionDialog : public QDialog {
    Q_OBJECT
public:
    // focus: the control that had the focus when the error occurred.
    TExceptionDialog(const TExceptionInfo& info, QWidget* focus, QWidget* parent = nullptr);

    // The message, a line break, and the details.
    QString ReportText() const;
    bool ReportBuilt() const { return m_reportBuilt; }
    bool DetailsVisible() const { return m_detailsVisible; }
    // Shows or hides the details (the details button).
    void DetailsBtnClick();

    QPlainTextEdit* TextLabel;
    QPushButton* OkBtn;
    QPushButton* DetailsBtn;
    QFrame* Bevel1;
    QPlainTextEdit* DetailsMemo;

    // The message as shown: line breaks unified, a full stop at the end.
    static QString MessageText(const QString& message);

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildReport();
    void UpdateDetails(bool show);
    void CopyReport();
    void LayoutControls();

    TExceptionInfo m_info;
    // The control may be gone by the time the report is built.
    QPointer<QWidget> m_focus;
    bool m_mainThread = true;
    bool m_detailsVisible = true;
    bool m_reportBuilt = false;
    bool m_buildPosted = false;
    int m_nonDetailedHeight = 0;
    int m_detailedHeight = 0;
};

// Shows the dialog for one error, modal. While one is shown, a further
// error gets a plain message box instead of a second dialog.
void ShowExceptionReport(const TExceptionInfo& info);

// The system block of the reports: operating system, processor, display, separator.
QString SystemReportBlock();
