#pragma once
// A main window without widgets: it counts the save requests, answers them
// and the new-project dialog as told, and does nothing else.

#include "Core/IDEServices.h"
#include "Core/PageIntf.h"

#include <QString>

class TFakeMainWindow : public IIDEMainWindow {
public:
    int saveAllCalls = 0;
    int saveProjectFilesCalls = 0;
    bool answer = true;  // of SaveAll and SaveProjectFiles
    bool accept = true;  // of the new-project dialog, which names the project name
    QString name;

    IPageManager* GetPageManager() override { return nullptr; }
    QStatusBar* GetStatusBar() override { return nullptr; }
    bool OpenProjectGroup(const QString&) override { return false; }
    bool SaveProjectGroup(bool) override { return false; }
    bool CloseProjectGroup() override { return false; }
    bool SaveActiveFile() override { return false; }
    bool SaveAll() override
    {
        ++saveAllCalls;
        return answer;
    }
    bool SaveProjectFiles() override
    {
        ++saveProjectFilesCalls;
        return answer;
    }
    bool CloseAll() override { return false; }
    IntfRef<IFilePage> NewProjectFile(const QString&) override { return {}; }
    bool ShowNewProjectDialog(QString& n) override
    {
        if (accept)
            n = name;
        return accept;
    }
    void UpdateEditorOptions() override {}
};
