#pragma once
// The window's side of the NQC personality: the brick's view with the
// firmware command.

#include "Personalities/Brick/BrickView.h"

class TPersonalityNqc;

class TNqcView : public TBrickView {
public:
    explicit TNqcView(TPersonalityNqc* personality);

    // The view of p, if p is the NQC personality with one.
    static TNqcView* Of(TPersonality* p);

    QAction* ActionFirmware() const { return m_firmware; }
    // The firmware command: the dialog, then the transfer.
    void FirmwareCommand();

protected:
    void AddActiveActions(TActivationScope& scope) override;
    void UpdateOwnActions(bool portSet) override;
    int ImageCount() const override { return 3; }

private:
    TPersonalityNqc* m_nqc;
    QPointer<QAction> m_firmware;
};
