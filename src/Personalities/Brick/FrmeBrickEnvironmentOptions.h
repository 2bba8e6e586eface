#pragma once
// The environment-options page of the RCX and NXT personalities: interface,
// compiler folder and include folders.

#include "Core/BaseClasses.h"
#include "Personalities/Common/FolderEdit.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QToolButton;
class TPersonality;

class TFrameBrickEnvironmentOptions : public QWidget,
                                      public ITreePageComponent,
                                      public ITreePageComponentUserData {
    Q_OBJECT
public:
    TFrameBrickEnvironmentOptions(const QStringList& ports, QWidget* parent);

    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    // The page's data: the personality whose options are edited.
    void SetUserData(TNonIntfObject* data) override;
    void LoadOptions() override;
    void SaveOptions() override;
    void PageShown() override {}
    void PageHidden() override {}

    QComboBox* ComboBoxDownloadCom() const { return m_port; }
    QLineEdit* EditCompilerDir() const { return m_compilerDir; }
    QLineEdit* EditIncludeDirs() const { return m_includeDirs; }
    QToolButton* BtnCompilerDir() const { return m_compilerDirButton; }
    QToolButton* BtnIncludeDirs() const { return m_includeDirsButton; }

    // The browse dialogs (replaceable by tests); "" means cancelled.
    static TBrowseDialog BrowseDirectory;
    static TBrowseDialog BrowseFile;

protected:
    TOptionList* Options() const;
    // An edit with a button in the next row of the grid.
    QLineEdit* AddEdit(const QString& label, const char* name, QToolButton** button, const QString& buttonText);
    QGridLayout* Grid() const { return m_grid; }
    int NextRow() { return m_row++; }

private:
    TPersonality* m_personality = nullptr;
    QGridLayout* m_grid;
    int m_row = 0;
    QComboBox* m_port;
    QLineEdit* m_compilerDir;
    QLineEdit* m_includeDirs;
    QToolButton* m_compilerDirButton = nullptr;
    QToolButton* m_includeDirsButton = nullptr;
};
