#pragma once
// Environment options page "Allgemein": what the program does at start.

#include "Core/BaseClasses.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;

namespace GeneralKeys {
// Whether a start without files reopens the last group with its pages.
inline const QString OpenLastGroup = QStringLiteral("OpenLastGroup");
// The language server of C++ completion ("": clangd or clangd-14 on PATH).
inline const QString ClangdPath = QStringLiteral("ClangdPath");
} // namespace GeneralKeys

class TFrameGeneralOptions : public QWidget, public ITreePageComponent {
    Q_OBJECT
public:
    explicit TFrameGeneralOptions(QWidget* parent = nullptr);

    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    void LoadOptions() override;
    void SaveOptions() override;
    void PageShown() override {}
    void PageHidden() override {}

private:
    QCheckBox* m_openLastGroup;
    QLineEdit* m_clangd;
};
