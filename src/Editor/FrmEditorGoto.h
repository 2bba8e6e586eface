#pragma once
// The go-to-line dialog.

#include <QDialog>

class QComboBox;
class QPushButton;

class TFormEditorGoto : public QDialog {
    Q_OBJECT
public:
    // lineCount: the highest line number accepted (1-based).
    explicit TFormEditorGoto(int lineCount, QWidget* parent = nullptr);

    // The chosen 0-based line, or -1 when cancelled.
    static int Execute(QWidget* parent, int lineCount);
    int Line() const { return m_line; }

    void accept() override;

private:
    void UpdateButtons();

    QComboBox* m_lines = nullptr;
    QPushButton* m_ok = nullptr;
    int m_lineCount;
    int m_line = -1;
};
