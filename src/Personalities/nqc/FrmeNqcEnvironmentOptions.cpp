/*
 * Extends the brick environment options page for the RCX. It offers the ports COM1 to COM4 and
 * USB, a firmware file field with a browse button, a fast-firmware check box and a hidden
 * code-parser check box. LoadOptions and SaveOptions call the base versions first. They then move
 * these three values between the widgets and the option list, and stop there when no list is
 * attached.
 */
#include "Personalities/nqc/FrmeNqcEnvironmentOptions.h"
#include "Personalities/Brick/Core/BrickOptionKeys.h"
#include "Core/BaseClasses.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QToolButton>
TFrameNqcEnvironmentOptions::TFrameNqcEnvironmentOptions(QWidget* parent)
    : TFrameBrickEnvironmentOptions({QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                                     QStringLiteral("COM4"), QStringLiteral("USB")},
                                    parent)
{
    setObjectName(QStringLiteral("FrameNqcEnvironmentOptions"));
    m_firmware = AddEdit(tr("&Firmware:"), "EditFirmware", &m_firmwareButton, QStringLiteral("..."));
    m_firmwareButton->setToolTip(tr("Durchsuchen..."));
    ConnectFolderEdit(m_firmwareButton, m_firmware, TFolderEditKind::File, &BrowseFile);
    m_fastFirm = new QCheckBox(tr("Schnelles Herunterladen der Firmware"), this);
    m_fastFirm->setObjectName(QStringLiteral("CheckBoxFastFirm"));
    Grid()->addWidget(m_fastFirm, NextRow(), 1, 1, 2);
    m_codeParser = new QCheckBox(tr("Quelltext analysieren"), this);
    m_codeParser->setObjectName(QStringLiteral("CheckBoxCodeParser"));
    // Hidden, yet still loaded and saved, so the stored CodeParser value is kept unchanged.
    m_codeParser->setVisible(false);
    Grid()->addWidget(m_codeParser, NextRow(), 1, 1, 2);
}

void TFrameNqcEnvironmentOptions::LoadOptions()
{
    TFrameBrickEnvironmentOptions::LoadOptions();
    TOptionList* options = Options();
    if (!options)
        return;
    // Shows an empty field when no firmware is set; unlike the driver, no $(NQC) default is filled
    // in here.
    m_firmware->setText(options->ReadString(BrickKeys::Firmware, QString()));
    m_fastFirm->setChecked(options->ReadBool(BrickKeys::FastFirm, true));
    m_codeParser->setChecked(options->ReadBool(BrickKeys::CodeParser, false));
}

void TFrameNqcEnvironmentOptions::SaveOptions()
{
    TFrameBrickEnvironmentOptions::SaveOptions();
    TOptionList* options = Options();
    if (!options)
        return;
    // The path is trimmed before it is stored.
    options->SetValue(BrickKeys::Firmware, m_firmware->text().trimmed());
    options->SetValue(BrickKeys::FastFirm, m_fastFirm->isChecked());
    options->SetValue(BrickKeys::CodeParser, m_codeParser->isChecked());
}
