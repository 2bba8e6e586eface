/*
 * Asks for a 1-based line number in an editable combo box and returns it 0-based. The OK button is
 * enabled only while the text parses as an integer. accept checks the range and keeps the dialog
 * open on an error. Execute runs the dialog modally and turns cancelling into -1.
 */
#include "Editor/FrmEditorGoto.h"
#include "Core/Prompt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

bool ToLineNumber(const QString& text, int* number)
{
    // Surrounding blanks are ignored, so " 12 " gives 12; an empty or non-numeric text fails.
    bool ok = false;
    *number = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

TFormEditorGoto::TFormEditorGoto(int lineCount, QWidget* parent) : QDialog(parent), m_lineCount(lineCount)
{
    setObjectName(QStringLiteral("FormEditorGoto"));
    setWindowTitle(tr("Zu Zeilennummer gehen"));
    m_lines = new QComboBox(this);
    m_lines->setObjectName(QStringLiteral("ComboBoxLines"));
    m_lines->setEditable(true);
    // Typed numbers are not added to the list.
    m_lines->setInsertPolicy(QComboBox::NoInsert);
    auto* label = new QLabel(tr("&Neue Zeilennummer:"), this);
    label->setBuddy(m_lines);

    m_ok = new QPushButton(tr("&OK"), this);
    m_ok->setObjectName(QStringLiteral("BtnOK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(tr("&Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_lines);
    layout->addLayout(buttons);

    connect(m_lines, &QComboBox::editTextChanged, this, &TFormEditorGoto::UpdateButtons);
    connect(m_ok, &QPushButton::clicked, this, &TFormEditorGoto::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateButtons();
    m_lines->setFocus();
}

void TFormEditorGoto::UpdateButtons()
{
    int number = 0;
    // Only the parse decides here, so a number such as 0 still enables OK and is rejected later in
    // accept.
    m_ok->setEnabled(ToLineNumber(m_lines->currentText(), &number));
}

void TFormEditorGoto::accept()
{
    int number = 0;
    // Enter in the text field comes here too, even while OK is disabled.
    if (!ToLineNumber(m_lines->currentText(), &number))
        return;
    // With lineCount 50, "50" is accepted and stored as 49, while "0" or "51" shows the error and
    // selects the text so it can be typed again.
    if (number < 1 || number > m_lineCount) {
        ShowErrorBox(windowTitle(), tr("Die Zeilennummer muss zwischen 1 und %1 liegen.").arg(m_lineCount));
        m_lines->setFocus();
        m_lines->lineEdit()->selectAll();
        return;
    }
    m_line = number - 1;
    QDialog::accept();
}

int TFormEditorGoto::Execute(QWidget* parent, int lineCount)
{
    TFormEditorGoto dialog(lineCount, parent);
    return dialog.exec() == QDialog::Accepted ? dialog.Line() : -1;
}
