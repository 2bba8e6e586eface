#pragma once
// Environment options page "Optionen": the editor's behaviour switches, tab
// stops, indentation and font.

#include "Core/BaseClasses.h"

#include <QWidget>

class QCheckBox;
class QFontComboBox;
class QLineEdit;
class QSpinBox;

class TFrameEditorOptions : public QWidget, public ITreePageComponent {
    Q_OBJECT
public:
    explicit TFrameEditorOptions(QWidget* parent = nullptr);

    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    void LoadOptions() override;
    void SaveOptions() override;
    void PageShown() override {}
    void PageHidden() override {}

private:
    QList<QCheckBox*> m_boxes; // in the order of the key table
    QLineEdit* m_tabStops;
    QSpinBox* m_indentSize;
    QFontComboBox* m_fontName;
    QSpinBox* m_fontSize;
};
