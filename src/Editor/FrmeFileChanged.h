#pragma once
// The bar above the editor that tells that another program changed or
// deleted the page's file, with what the user can do about it. It never
// asks modally: many files changing at once give one bar per page.

#include <QWidget>

class QLabel;
class QPushButton;

class TFrameFileChanged : public QWidget {
    Q_OBJECT
public:
    enum class TMode { Hidden, Reloaded, Changed, Deleted };

    explicit TFrameFileChanged(QWidget* parent = nullptr);

    void ShowMode(TMode mode);
    TMode Mode() const { return m_mode; }

    QLabel* Message() const { return m_message; }
    QPushButton* ButtonUndoReload() const { return m_undo; }
    QPushButton* ButtonReload() const { return m_reload; }
    QPushButton* ButtonDifferences() const { return m_diff; }
    QPushButton* ButtonKeepMine() const { return m_keep; }

signals:
    void UndoReloadClicked();
    void ReloadClicked();
    void DifferencesClicked();
    void KeepMineClicked();

private:
    TMode m_mode = TMode::Hidden;
    QLabel* m_message = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_reload = nullptr;
    QPushButton* m_diff = nullptr;
    QPushButton* m_keep = nullptr;
};
