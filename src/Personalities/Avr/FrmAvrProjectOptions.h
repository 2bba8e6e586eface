#pragma once
// "Projektoptionen" of an AVR project: include folders and the output
// folder. The board and controller pages exist but are not shown.

#include "Personalities/Common/FolderEdit.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QTabWidget;
class QToolButton;
class IProject;

class TFormAvrProjectOptions : public QDialog {
    Q_OBJECT
public:
    // boardPageCaption: the caption of the (hidden) board page.
    TFormAvrProjectOptions(IProject* project, const QString& boardPageCaption, QWidget* parent = nullptr);

    QLineEdit* EditIncludeDirs() const { return m_includeDirs; }
    QLineEdit* EditOutDir() const { return m_outDir; }
    QCheckBox* CheckBoxMagnet() const { return m_magnet; }
    QCheckBox* CheckBoxLCD() const { return m_lcd; }
    QCheckBox* CheckBoxMasterSlave() const { return m_masterSlave; }
    QLineEdit* EditController() const { return m_controller; }
    QTabWidget* PageControl() const { return m_pages; }
    QToolButton* BtnIncludeDirs() const { return m_includeDirsButton; }
    QToolButton* BtnOutDir() const { return m_outDirButton; }

    // What OK does: writes the controls to the project options.
    void Accept();

    // Shows the dialog; true when closed with OK.
    static bool ShowProjectOptions(IProject* project, const QString& boardPageCaption, QWidget* parent = nullptr);
    // Runs the dialog (tests answer it here); answers the dialog's result.
    static std::function<int(TFormAvrProjectOptions*)> Exec;
    // The folder dialog of the output folder (replaceable by tests).
    static TBrowseDialog BrowseDirectory;

private:
    void Load();
    void BrowseOutDir();

    IProject* m_project;
    QTabWidget* m_pages;
    QLineEdit* m_includeDirs;
    QToolButton* m_includeDirsButton;
    QLineEdit* m_outDir;
    QToolButton* m_outDirButton;
    QCheckBox* m_magnet;
    QCheckBox* m_lcd;
    QCheckBox* m_masterSlave;
    QLineEdit* m_controller;
};
