/*
 * Asks for a slave board's ID in a modal dialog whose spin box allows 5 to 200. AskSlaveId presets
 * the box from the project's SlaveBoardId and runs the dialog through the Exec hook or exec(). On
 * OK it stores the chosen ID back in the project and returns it; on cancel it returns 0 and stores
 * nothing.
 */
#include "Personalities/Avr/FrmAvrSlaveBoardDownload.h"
#include "Core/ProjectIntf.h"
#include "Personalities/Avr/Core/AvrOptionKeys.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Empty by default, so AskSlaveId runs the modal exec().
std::function<int(TFormAvrSlaveBoardDownload*)> TFormAvrSlaveBoardDownload::Exec;

TFormAvrSlaveBoardDownload::TFormAvrSlaveBoardDownload(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAvrSlaveBoardDownload"));
    setWindowTitle(tr("Slave-Board-Software"));

    auto* text = new QLabel(
        tr("Jedes Slave-Board benötigt eine eindeutige ID mit der es vom Master-Board angesprochen werden kann."), this);
    text->setWordWrap(true);
    auto* label = new QLabel(tr("&Slave-Board ID:"), this);
    m_id = new QSpinBox(this);
    m_id->setObjectName(QStringLiteral("EditSlaveID"));
    // The range keeps 0 out, so a 0 from AskSlaveId always means cancelled.
    m_id->setRange(5, 200);
    m_id->setValue(DefaultId);
    label->setBuddy(m_id);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("&Übertragen"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("&Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_id);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(row);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    // The ID field starts with focus, so typing a number and pressing Return transfers at once.
    m_id->setFocus();
}

int TFormAvrSlaveBoardDownload::AskSlaveId(IProject* project, QWidget* parent)
{
    TFormAvrSlaveBoardDownload dialog(parent);
    // A stored ID outside the field's range is brought into it.
    if (project)
        dialog.m_id->setValue(project->Options().ReadInteger(AvrKeys::SlaveBoardId, DefaultId));
    const int result = Exec ? Exec(&dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return 0;
    const int id = dialog.m_id->value();
    // Written only after OK, so a cancelled dialog never changes the project.
    if (project)
        project->Options().SetValue(AvrKeys::SlaveBoardId, id);
    return id;
}
