#pragma once

#include <QDialog>

class QAction;
class QLineEdit;
class QPushButton;

// Asks for the name of a new project.
class TNewProjectDlgForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewProjectDlgForm(QWidget* parent = nullptr);
    QLineEdit* EdtProjectName() const { return m_edit; }
    QAction* ActCreateProject() const { return m_create; }
    QPushButton* BtnOk() const { return m_ok; }

    // True when text, trimmed, is not empty and holds none of / \ * ? : " < > |.
    static bool IsValidProjectName(const QString& text);
    // Shows the dialog with name; on OK name becomes the trimmed text.
    static bool Execute(QString& name, QWidget* parent = nullptr);

private:
    void UpdateAction();
    QLineEdit* m_edit;
    QAction* m_create;
    QPushButton* m_ok;
};
