#include "DockTools/NewProjectDlg.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TNewProjectDlgForm::TNewProjectDlgForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewProjectDlgForm"));
    setWindowTitle(tr("Neues Projekt anlegen"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("&Projektname:"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtProjectName"));
    label->setBuddy(m_edit);
    layout->addWidget(label);
    layout->addWidget(m_edit);

    m_create = new QAction(tr("&Projekt anlegen"), this);
    m_create->setObjectName(QStringLiteral("actCreateProject"));
    m_create->setToolTip(tr("Projekt anlegen"));
    connect(m_create, &QAction::triggered, this, [this] {
        if (m_create->isEnabled())
            accept();
    });

    auto* footer = new QDialogButtonBox(this);
    m_ok = footer->addButton(m_create->text(), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("BtnOk"));
    m_ok->setToolTip(m_create->toolTip());
    m_ok->setDefault(true);
    QPushButton* cancel = footer->addButton(tr("&Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(m_ok, &QPushButton::clicked, m_create, &QAction::trigger);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QAction::changed, m_ok, [this] { m_ok->setEnabled(m_create->isEnabled()); });
    layout->addWidget(footer);

    connect(m_edit, &QLineEdit::textChanged, this, &TNewProjectDlgForm::UpdateAction);
    UpdateAction();
    m_edit->setFocus();
}

bool TNewProjectDlgForm::IsValidProjectName(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (QStringLiteral("/\\*?:\"<>|").contains(c))
            return false;
    return true;
}

void TNewProjectDlgForm::UpdateAction()
{
    m_create->setEnabled(IsValidProjectName(m_edit->text()));
}

bool TNewProjectDlgForm::Execute(QString& name, QWidget* parent)
{
    TNewProjectDlgForm dlg(parent);
    dlg.m_edit->setText(name);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    name = dlg.m_edit->text().trimmed();
    return true;
}
