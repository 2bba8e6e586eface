/*
 * Builds the modal firmware-transfer dialog: a white info panel, a fast-transfer check box, and
 * transfer and cancel buttons. Execute loads the FastFirm option into the check box and runs the
 * dialog. It writes the choice back only when the dialog is accepted, so cancelling leaves the
 * options unchanged.
 */
#include "Personalities/nqc/FrmNqcFirmwareDownload.h"
#include "Personalities/Brick/Core/BrickOptionKeys.h"
#include "Core/BaseClasses.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormNqcFirmwareDownload::TFormNqcFirmwareDownload(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormNqcFirmwareDownload"));
    setWindowTitle(tr("Firmware übertragen"));
    auto* layout = new QVBoxLayout(this);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("PanelTop"));
    panel->setAutoFillBackground(true);
    // The panel is painted with its own white and black palette, filled through
    // autoFillBackground, so it differs from the dialog background.
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(pal);
    auto* panelLayout = new QVBoxLayout(panel);
    auto* text = new QLabel(tr("IR-Tower ausrichten und Roboter anschalten."), panel);
    text->setObjectName(QStringLiteral("LblInfo"));
    panelLayout->addWidget(text);
    layout->addWidget(panel);

    m_fast = new QCheckBox(tr("Schnelle Übertragung (kann zu Übertragungsfehlern führen)"), this);
    m_fast->setObjectName(QStringLiteral("cbxFastFirm"));
    // Checked by default; LoadFrom then replaces this with the stored option.
    m_fast->setChecked(true);
    layout->addWidget(m_fast);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(tr("&Übertragen"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("BtnOk"));
    // As the default button, Übertragen is pressed by Enter.
    m_ok->setDefault(true);
    m_cancel = buttons->addButton(tr("&Abbrechen"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("BtnCancel"));
    // accept and reject make exec return Accepted or Rejected, which Execute tests.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TFormNqcFirmwareDownload::LoadFrom(const TOptionList& options)
{
    m_fast->setChecked(options.ReadBool(BrickKeys::FastFirm, true));
}

void TFormNqcFirmwareDownload::StoreTo(TOptionList& options) const
{
    options.SetValue(BrickKeys::FastFirm, m_fast->isChecked());
}

bool TFormNqcFirmwareDownload::Execute(TOptionList& options, QWidget* parent)
{
    // The dialog lives on the stack and is destroyed when Execute returns.
    TFormNqcFirmwareDownload dialog(parent);
    dialog.LoadFrom(options);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.StoreTo(options);
    return true;
}
