#pragma once
// The NQC page of the environment options: the brick page and the firmware.

#include "Personalities/Brick/FrmeBrickEnvironmentOptions.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

class TFrameNqcEnvironmentOptions : public TFrameBrickEnvironmentOptions {
    Q_OBJECT
public:
    explicit TFrameNqcEnvironmentOptions(QWidget* parent = nullptr);

    void LoadOptions() override;
    void SaveOptions() override;

    QLineEdit* EditFirmware() const { return m_firmware; }
    QToolButton* BtnFirmware() const { return m_firmwareButton; }
    QCheckBox* CheckBoxFastFirm() const { return m_fastFirm; }
    QCheckBox* CheckBoxCodeParser() const { return m_codeParser; }

private:
    QLineEdit* m_firmware;
    QToolButton* m_firmwareButton = nullptr;
    QCheckBox* m_fastFirm;
    QCheckBox* m_codeParser;
};
