#pragma once
// The small window shown while a tool compiles or transfers: what is being
// done, the compile progress and (for the AVR boards) the transfer progress.
// It cannot be closed; its cancel button stops the tool. While a run goes on
// the main window takes no input.

#include "Core/ToolProgress.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TFormToolProgress : public QWidget {
    Q_OBJECT
public:
    // withData: a second row shows the transfer's own progress (0..100).
    explicit TFormToolProgress(QWidget* parent = nullptr, bool withData = false);

    QLabel* LblStatus() const { return m_status; }
    QProgressBar* ProgressBar() const { return m_bar; }
    QLabel* LblDataStatus() const { return m_dataStatus; }
    QProgressBar* ProgressBarData() const { return m_dataBar; }
    QPushButton* BtnCancel() const { return m_cancel; }

    // Called by "Abbrechen"; the run stops its tool with it.
    std::function<void()> OnCancel;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_status;
    QProgressBar* m_bar;
    QLabel* m_dataStatus = nullptr;
    QProgressBar* m_dataBar = nullptr;
    QPushButton* m_cancel;
};

// A run's progress in the window: from Begin to End the main window takes
// no input; the window itself appears after showDelayMs (0: at once), so
// that a quick compile does not flash it, and then disables the main window
// until End destroys it.
class TToolProgressWindow : public IToolProgress {
public:
    using TFactory = std::function<TFormToolProgress*()>;
    TToolProgressWindow(TFactory factory, int showDelayMs);
    ~TToolProgressWindow() override;

    void Begin(const std::function<void()>& cancel) override;
    void Caption(const QString& caption) override;
    void Status(const QString& text) override;
    void CompileProgress(int position, int maximum) override;
    void TransferProgress(const QString& text, int percent) override;
    void End() override;

    // Between Begin and End.
    bool Busy() const { return m_busy; }
    TFormToolProgress* Form() const { return m_form; }
    // Creates the window now (normally showDelayMs after Begin).
    void ShowForm();

private:
    void Apply();
    TFactory m_factory;
    int m_showDelayMs;
    QPointer<TFormToolProgress> m_form;
    QPointer<QWidget> m_disabled;
    std::unique_ptr<QTimer> m_showTimer;
    std::unique_ptr<QObject> m_inputBlocker;
    std::function<void()> m_cancel;
    bool m_busy = false;
    bool m_hasProgress = false;
    bool m_hasTransfer = false;
    QString m_caption;
    QString m_status;
    int m_position = 0;
    int m_maximum = 0;
    QString m_dataStatus;
    int m_dataPercent = 0;
};
