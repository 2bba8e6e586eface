#pragma once
// "Firmware übertragen": asks to point the IR tower at the RCX and whether
// to transfer fast.

#include <QDialog>

class QCheckBox;
class QPushButton;
class TOptionList;

class TFormNqcFirmwareDownload : public QDialog {
    Q_OBJECT
public:
    explicit TFormNqcFirmwareDownload(QWidget* parent = nullptr);

    QCheckBox* CbxFastFirm() const { return m_fast; }
    QPushButton* BtnOk() const { return m_ok; }
    QPushButton* BtnCancel() const { return m_cancel; }

    // Loads "FastFirm" into the check box; on confirmation stores it back.
    void LoadFrom(const TOptionList& options);
    void StoreTo(TOptionList& options) const;

    // Shows the dialog modally; true when confirmed.
    static bool Execute(TOptionList& options, QWidget* parent = nullptr);

private:
    QCheckBox* m_fast;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
