#pragma once
// Environment options page "Farben": the colours and font styles of the
// editor's elements, chosen from sixteen colour cells and shown at once in
// a sample editor; presets for the standard and a dark scheme.

#include "Core/BaseClasses.h"
#include "Editor/EditorControl.h"

#include <QLabel>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QListWidget;

// One of the sixteen colour cells; its caption marks its role ("VG", "HG", "FB").
class TColorCell : public QLabel {
    Q_OBJECT
public:
    TColorCell(int index, TColorValue color, QWidget* parent);
    TColorValue Color() const { return m_color; }

signals:
    void Pressed(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    TColorValue m_color;
};

// The sample editor: read-only, never focused; a left press picks the
// element under the mouse instead of moving the caret.
class TJvSampleViewer : public TEditorControl {
    Q_OBJECT
public:
    // The column of the sample's right margin line, kept inside the view.
    static constexpr int SampleRightMargin = 60;

    explicit TJvSampleViewer(QWidget* parent = nullptr);
    // Settings() applied, with what only the sample shows: highlighting on,
    // no caret line, its own right margin, the selected first line and a
    // highlighted bracket pair.
    void Refresh();
    // The element shown at a point of the viewport; -1 for none (gutter,
    // below the last line).
    int ElementAt(QPoint point);
    // The highlighted bracket pair (document positions).
    long BracketOpen() const { return m_bracketOpen; }
    long BracketClose() const { return m_bracketClose; }

signals:
    void ElementClicked(int element);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    long m_bracketOpen = -1;
    long m_bracketClose = -1;
};

class TFrameEditorColorOptions : public QWidget, public ITreePageComponent {
    Q_OBJECT
public:
    // The entries of lbElements, in list order.
    enum TElement {
        elWhiteSpace, elComment, elReserved, elIdentifier, elSymbol, elStrings, elNumber, elPreproc,
        elPlainText, elSelection, elRightMargin, elBrackets, elCount
    };
    // The entries of cbxPresetColor.
    enum TPreset { psCustom, psStandard, psDark };

    explicit TFrameEditorColorOptions(QWidget* parent = nullptr);

    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    void LoadOptions() override;
    void SaveOptions() override;
    void PageShown() override {}
    void PageHidden() override {}

    TJvSampleViewer* Sample() const { return m_sample; }
    // The colour cell of that number; a missing one is a programming error.
    TColorCell* FindCell(int index) const;

private:
    struct TElementColors {
        TColorValue Foreground;
        TColorValue Background;
        bool HasBackground;
        TFontStyle Style;
    };
    TElementColors ReadElement(int element) const;
    void WriteElement(int element, const TElementColors& colors);
    void SelectElement(int element);
    void CellPressed(int index, Qt::MouseButton button);
    void ElementChange(QObject* sender);
    void ChoosePreset(int preset);
    void UpdatePresetList();
    int CurrentElement() const;

    QComboBox* m_presets;
    QListWidget* m_elements;
    QCheckBox* m_bold;
    QCheckBox* m_italic;
    QCheckBox* m_underline;
    QCheckBox* m_defForeground;
    QCheckBox* m_defBackground;
    TJvSampleViewer* m_sample;
    bool m_updating = false;
};
