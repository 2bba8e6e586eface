#include "Personalities/nqc/FrmNqcDownload.h"
#include "Core/IDEServices.h"
#include "Utils/Utils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

QWidget* MainWindowWidget()
{
    if (auto* services = dynamic_cast<TIDEServices*>(IDEServices()))
        if (auto* w = dynamic_cast<QWidget*>(services->MainWindow()))
            return w;
    return nullptr;
}

TFormBrickDownload::TFormBrickDownload(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(tr("Kompilieren und Übertragen"));
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LblStatus"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(tr("&Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("BtnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addWidget(m_status);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
}

void TFormBrickDownload::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void TFormBrickDownload::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_status->text().isEmpty())
        m_status->setText(tr("Initialisieren..."));
}

TFormNqcDownload::TFormNqcDownload(QWidget* parent) : TFormBrickDownload(parent)
{
    setObjectName(QStringLiteral("FormNqcDownload"));
}

// ------------------------------------------------------------ controller

TBrickProgressWindow::TBrickProgressWindow(TFactory factory, TBrickCompiler* driver)
    : m_factory(std::move(factory)), m_driver(driver)
{
}

TBrickProgressWindow::~TBrickProgressWindow()
{
    HideProgress();
}

void TBrickProgressWindow::ShowProgress(const QString& status)
{
    if (!m_form) {
        m_form = m_factory();
        if (m_driver)
            QObject::connect(m_form->BtnCancel(), &QPushButton::clicked, m_form, [driver = m_driver] {
                driver->Cancel();
            });
        if (QWidget* main = MainWindowWidget()) {
            main->setEnabled(false);
            m_disabled = main;
        }
    }
    m_form->show();
    m_form->raise();
    m_form->LblStatus()->setText(status);
    QCoreApplication::processEvents();
}

void TBrickProgressWindow::SetFile(const QString& prefix, const QString& fileName, const QString& caption)
{
    if (!m_form)
        return;
    m_form->setWindowTitle(caption);
    m_form->LblStatus()->setText(prefix + ExtractFileName(fileName));
    QCoreApplication::processEvents();
}

void TBrickProgressWindow::Compiling(const QString& fileName, const QString& caption)
{
    SetFile(QObject::tr("Kompilieren: "), fileName, caption);
}

void TBrickProgressWindow::Transferring(const QString& fileName, const QString& caption)
{
    SetFile(QObject::tr("Übertragen: "), fileName, caption);
}

void TBrickProgressWindow::Step(int position, int maximum)
{
    if (!m_form)
        return;
    m_form->ProgressBar()->setMaximum(maximum);
    m_form->ProgressBar()->setValue(position);
    QCoreApplication::processEvents();
}

void TBrickProgressWindow::HideProgress()
{
    if (m_disabled) {
        m_disabled->setEnabled(true);
        m_disabled = nullptr;
    }
    delete m_form.data();
}
