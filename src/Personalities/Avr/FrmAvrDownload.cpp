#include "Personalities/Avr/FrmAvrDownload.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QLabel* StatusLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // File names and tool output are no markup.
    label->setTextFormat(Qt::PlainText);
    // A long text is cut off rather than widening the fixed window.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumHeight(label->fontMetrics().height());
    return label;
}

} // namespace

TFormAvrDownload::TFormAvrDownload(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FormAvrDownload"));
    setWindowTitle(tr("Kompilieren und Übertragen"));

    m_status = StatusLabel("LblStatus", this);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setTextVisible(false);
    m_dataStatus = StatusLabel("LblDataStatus", this);
    m_dataBar = new QProgressBar(this);
    m_dataBar->setObjectName(QStringLiteral("ProgressBarData"));
    m_dataBar->setRange(0, 100);
    m_dataBar->setValue(0);
    m_dataBar->setTextVisible(false);
    m_cancel = new QPushButton(tr("&Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (OnCancel)
            OnCancel();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_bar);
    layout->addSpacing(6);
    layout->addWidget(m_dataStatus);
    layout->addWidget(m_dataBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setFixedSize(420, sizeHint().height());
}

void TFormAvrDownload::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void TFormAvrDownload::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored by the window system keeps what it shows.
    if (event->spontaneous())
        return;
    m_status->setText(tr("Initialisieren..."));
    m_dataStatus->clear();
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}
