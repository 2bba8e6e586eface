#pragma once

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct TNewProjectRequest;

// Asks for the name of a new project, the folder its own folder goes in
// and, for boards, the board set.
class TNewProjectDlgForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewProjectDlgForm(QWidget* parent = nullptr);
    QLineEdit* EdtProjectName() const { return m_edit; }
    QLineEdit* EdtLocation() const { return m_location; }
    QComboBox* CbBoardSet() const { return m_boardSet; }
    QAction* ActCreateProject() const { return m_create; }
    QPushButton* BtnOk() const { return m_ok; }

    // True when text, trimmed, is not empty and holds none of / \ * ? : " < > |.
    static bool IsValidProjectName(const QString& text);
    // Shows the dialog with name; on OK name becomes the trimmed text.
    static bool Execute(QString& name, QWidget* parent = nullptr);
    // With a location (and board sets to choose from, if any): on OK the
    // request holds the trimmed name, the location and the board set.
    static bool Execute(TNewProjectRequest& request, QWidget* parent = nullptr);

private:
    void UpdateAction();
    QLineEdit* m_edit;
    QLineEdit* m_location;
    QPushButton* m_browse;
    QLabel* m_locationLabel;
    QLabel* m_folder;
    QLabel* m_boardSetLabel;
    QComboBox* m_boardSet;
    QAction* m_create;
    QPushButton* m_ok;
};
