/*
 * Builds the general options page, with a check box for reopening the last group at start and a
 * line edit for the clangd path, and moves their values to and from the editor page options store.
 * LoadOptions fills the widgets from the store, and SaveOptions writes them back.
 */
#include "DockTools/FrmeGeneralOptions.h"
#include "Editor/EditorOptionPages.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TFrameGeneralOptions::TFrameGeneralOptions(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameGeneralOptions"));
    auto* layout = new QVBoxLayout(this);
    m_openLastGroup = new QCheckBox(tr("Beim Start die &letzte Projektgruppe öffnen"), this);
    m_openLastGroup->setObjectName(QStringLiteral("CheckBoxOpenLastGroup"));
    m_openLastGroup->setToolTip(tr("Öffnet die Projektgruppe, ihre Seiten und die Fenstereinteilung so, wie sie beim "
                                   "Beenden waren, wenn Veltora ohne Dateien gestartet wird."));
    layout->addWidget(m_openLastGroup);
    layout->addSpacing(12);
    auto* clangdLabel = new QLabel(tr("&Sprachserver für die Vervollständigung in C++ (clangd):"), this);
    m_clangd = new QLineEdit(this);
    m_clangd->setObjectName(QStringLiteral("EditClangdPath"));
    // The placeholder shows only while the field is empty, which is the stored value that means
    // the search path is used.
    m_clangd->setPlaceholderText(tr("clangd oder clangd-14 auf dem Suchpfad"));
    m_clangd->setToolTip(tr("Ohne clangd kennt die Vervollständigung nur die Klassen und Funktionen der Header von "
                            "Projekt und Bibliothek. Eine Änderung gilt für Projekte, die danach geöffnet werden."));
    // The buddy lets the label's &S mnemonic move focus into the edit.
    clangdLabel->setBuddy(m_clangd);
    layout->addWidget(clangdLabel);
    layout->addWidget(m_clangd);
    layout->addStretch(1);
}

void TFrameGeneralOptions::LoadOptions()
{
    // With nothing stored the default is true, so the box starts checked.
    m_openLastGroup->setChecked(EditorPageOptions().ReadBool(GeneralKeys::OpenLastGroup, true));
    m_clangd->setText(EditorPageOptions().ReadString(GeneralKeys::ClangdPath, QString()));
}

void TFrameGeneralOptions::SaveOptions()
{
    SetPageOption(EditorPageOptions(), GeneralKeys::OpenLastGroup, m_openLastGroup->isChecked());
    // Trimming stores " clangd " as "clangd", and input of spaces only as "", which falls back to
    // the search path.
    SetPageOption(EditorPageOptions(), GeneralKeys::ClangdPath, m_clangd->text().trimmed());
}
