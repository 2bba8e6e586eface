#pragma once
// The small window shown while nqc or nbc compiles or transfers: a status
// label and a progress bar. It cannot be closed; its cancel button stops
// the tool. While it exists the main window is disabled.

#include "Personalities/Brick/Core/BrickCompiler.h"
#include "Personalities/Common/StatusMessage.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

class TFormBrickDownload : public QWidget {
    Q_OBJECT
public:
    explicit TFormBrickDownload(QWidget* parent = nullptr);

    QLabel* LblStatus() const { return m_status; }
    QProgressBar* ProgressBar() const { return m_bar; }
    QPushButton* BtnCancel() const { return m_cancel; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_status;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
};

class QTimer;

// The driver's view of the window: from ShowProgress to HideProgress the
// main window takes no input. The window itself appears only when the work
// takes longer than ShowDelayMs, so a quick compile does not flash it; it
// then disables the main window until HideProgress destroys it.
class TBrickProgressWindow : public IBrickProgress {
public:
    using TFactory = std::function<TFormBrickDownload*()>;
    TBrickProgressWindow(TFactory factory, TBrickCompiler* driver);
    ~TBrickProgressWindow() override;

    void ShowProgress(const QString& status) override;
    void Compiling(const QString& fileName, const QString& caption) override;
    void Transferring(const QString& fileName, const QString& caption) override;
    void Step(int position, int maximum) override;
    void HideProgress() override;

    // Between ShowProgress and HideProgress.
    bool Busy() const { return m_busy; }
    TFormBrickDownload* Form() const { return m_form; }
    // Creates the window now (normally ShowDelayMs after ShowProgress).
    void ShowForm();

    static constexpr int ShowDelayMs = 200;

private:
    void Apply();
    TFactory m_factory;
    TBrickCompiler* m_driver;
    QPointer<TFormBrickDownload> m_form;
    QPointer<QWidget> m_disabled;
    std::unique_ptr<QTimer> m_showTimer;
    std::unique_ptr<QObject> m_inputBlocker;
    bool m_busy = false;
    QString m_caption;
    QString m_status;
    int m_position = 0;
    int m_maximum = 0;
};
