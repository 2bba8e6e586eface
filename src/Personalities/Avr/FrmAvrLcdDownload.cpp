/*
 * A modal confirmation with a bold warning and Übertragen/Abbrechen buttons. ConfirmLcdDownload
 * builds it on the stack, runs it through Exec when that hook is set and through exec() otherwise,
 * and reports whether it was accepted.
 */
#include "Personalities/Avr/FrmAvrLcdDownload.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Empty by default, so the real modal exec() runs; when the hook is set, its return value is
// compared with QDialog::Accepted.
std::function<int(TFormAvrLcdDownload*)> TFormAvrLcdDownload::Exec;

TFormAvrLcdDownload::TFormAvrLcdDownload(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAvrLcdDownload"));
    setWindowTitle(tr("LCD-Firmware"));

    auto* text = new QLabel(tr("WARNUNG: Durch das Überschreiben der LCD-Firmware kann es zu Fehlfunktionen oder "
                               "sogar zum Zerstören des LCDs kommen."),
                            this);
    text->setObjectName(QStringLiteral("LblWarning"));
    text->setWordWrap(true);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("&Übertragen"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOk"));
    QPushButton* cancel = buttons->addButton(tr("&Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    // Return must not overwrite the firmware by accident.
    ok->setAutoDefault(false);
    cancel->setDefault(true);
    // The button roles map to accept() and reject(), so the result is Accepted only through
    // Übertragen.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

bool TFormAvrLcdDownload::ConfirmLcdDownload(QWidget* parent)
{
    TFormAvrLcdDownload dialog(parent);
    return (Exec ? Exec(&dialog) : dialog.exec()) == QDialog::Accepted;
}
