#pragma once
// The environment-options page of the AVR personalities: programmer and
// its port, tool folders and include folders.

#include "Core/BaseClasses.h"
#include "Personalities/Common/FolderEdit.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;
class TPersonality;

class TFrameAvrEnvironmentOptions : public QWidget,
                                    public ITreePageComponent,
                                    public ITreePageComponentUserData {
    Q_OBJECT
public:
    explicit TFrameAvrEnvironmentOptions(QWidget* parent);

    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    // The page's data: the personality whose options are edited.
    void SetUserData(TNonIntfObject* data) override;
    void LoadOptions() override;
    void SaveOptions() override;
    void PageShown() override;
    void PageHidden() override {}

    QComboBox* cbxProgrammer() const { return m_programmer; }
    QComboBox* ComboBoxDownloadCom() const { return m_port; }
    QCheckBox* CheckBoxAlwaysSetFUSE() const { return m_alwaysSetFuse; }
    QLineEdit* EditCompilerDir() const { return m_compilerDir; }
    QLineEdit* EditIncludeDirs() const { return m_includeDirs; }
    QCheckBox* CheckBoxUseBcc32() const { return m_useBcc32; }
    QLineEdit* EditBcc32CompilerDir() const { return m_bcc32Dir; }
    QCheckBox* CheckBoxCodeParser() const { return m_codeParser; }
    QToolButton* BtnCompilerDir() const { return m_compilerDirButton; }
    QToolButton* BtnIncludeDirs() const { return m_includeDirsButton; }
    QToolButton* BtnBcc32CompilerDir() const { return m_bcc32DirButton; }

    // The description of a port item ("" for none), shown beside its path
    // in the list.
    static constexpr int DescriptionRole = Qt::UserRole + 1;

    // The folder dialog of the browse buttons (replaceable by tests): answers
    // the chosen folder, "" when cancelled.
    static TBrowseDialog BrowseDirectory;

private:
    void ProgrammerChanged();
    void SelectPort(const QString& port);
    void SyncBcc32Visibility();

    TPersonality* m_personality = nullptr;
    bool m_loading = false;
    QComboBox* m_programmer;
    QComboBox* m_port;
    QCheckBox* m_alwaysSetFuse;
    QLineEdit* m_compilerDir;
    QToolButton* m_compilerDirButton;
    QLineEdit* m_includeDirs;
    QToolButton* m_includeDirsButton;
    QCheckBox* m_useBcc32;
    QLineEdit* m_bcc32Dir;
    QToolButton* m_bcc32DirButton;
    QCheckBox* m_codeParser;
};
