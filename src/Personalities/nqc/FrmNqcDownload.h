#pragma once
// The small window shown while nqc or nbc compiles or transfers: a status
// label and a progress bar. It cannot be closed; its cancel button stops
// the tool. While it exists the main window is disabled.

#include "Personalities/nqc/Core/BrickCompiler.h"

#include <QPointer>
#include <QWidget>
#include <functional>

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

class TFormNqcDownload : public TFormBrickDownload {
    Q_OBJECT
public:
    explicit TFormNqcDownload(QWidget* parent = nullptr);
};

// The driver's view of the window: creates it on ShowProgress and destroys
// it on HideProgress.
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

    TFormBrickDownload* Form() const { return m_form; }

private:
    void SetFile(const QString& prefix, const QString& fileName, const QString& caption);
    TFactory m_factory;
    TBrickCompiler* m_driver;
    QPointer<TFormBrickDownload> m_form;
    QPointer<QWidget> m_disabled;
};

// The main window, or none (tests without one).
QWidget* MainWindowWidget();
