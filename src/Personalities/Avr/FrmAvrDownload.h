#pragma once
// The window shown while an AVR program is compiled and transferred: what
// is being done, the compile progress and the transfer progress. The user
// cannot close it; its cancel button stops the running tool.

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class TFormAvrDownload : public QWidget {
    Q_OBJECT
public:
    explicit TFormAvrDownload(QWidget* parent = nullptr);

    QLabel* LblStatus() const { return m_status; }
    QProgressBar* ProgressBar() const { return m_bar; }
    QLabel* LblDataStatus() const { return m_dataStatus; }
    QProgressBar* ProgressBarData() const { return m_dataBar; } // 0..100
    QPushButton* BtnCancel() const { return m_cancel; }

    // Called by "Abbrechen"; the flow stops its tool with it.
    std::function<void()> OnCancel;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_status;
    QProgressBar* m_bar;
    QLabel* m_dataStatus;
    QProgressBar* m_dataBar;
    QPushButton* m_cancel;
};
