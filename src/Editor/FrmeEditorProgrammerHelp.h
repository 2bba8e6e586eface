#pragma once
// Environment options page "Programmierhilfen": bracket completion,
// indentation after braces, bracket highlighting, error marks, backups.

#include "Core/BaseClasses.h"

#include <QWidget>

class QCheckBox;

class TFrameEditorProgrammerHelp : public QWidget, public ITreePageComponent {
    Q_OBJECT
public:
    explicit TFrameEditorProgrammerHelp(QWidget* parent = nullptr);

    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    void LoadOptions() override;
    void SaveOptions() override;
    void PageShown() override {}
    void PageHidden() override {}

private:
    QList<QCheckBox*> m_boxes; // in the order of the key table
};
