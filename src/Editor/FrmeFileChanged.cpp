/*
 * Builds a notice bar with a message and four buttons whose clicks are passed on as this widget's
 * own signals. ShowMode picks the message and which buttons show, and hides the bar in the hidden
 * mode.
 */
#include "Editor/FrmeFileChanged.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TFrameFileChanged::TFrameFileChanged(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FileChangedBar"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xc4));
    // The background colour is fixed, so the text colour is fixed too instead of following the
    // theme.
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("FileChangedMessage"));
    layout->addWidget(m_message, 1);
    auto button = [&](const QString& name, const QString& caption, void (TFrameFileChanged::*signal)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // Tab focus only, so clicking a button does not move keyboard focus onto it.
        b->setFocusPolicy(Qt::TabFocus);
        layout->addWidget(b);
        // A signal-to-signal connection: each click is re-emitted as the member signal passed in.
        connect(b, &QPushButton::clicked, this, signal);
        return b;
    };
    m_undo = button(QStringLiteral("ButtonUndoReload"), tr("Rückgängig"), &TFrameFileChanged::UndoReloadClicked);
    m_reload = button(QStringLiteral("ButtonReload"), tr("Neu laden (eigene Änderungen verwerfen)"),
                      &TFrameFileChanged::ReloadClicked);
    m_diff = button(QStringLiteral("ButtonDifferences"), tr("Unterschiede ansehen"),
                    &TFrameFileChanged::DifferencesClicked);
    m_keep = button(QStringLiteral("ButtonKeepMine"), tr("Meine Fassung behalten"),
                    &TFrameFileChanged::KeepMineClicked);
    hide();
}

void TFrameFileChanged::ShowMode(TMode mode)
{
    m_mode = mode;
    switch (mode) {
    // Hidden keeps the previous message; only the visibility below changes.
    case TMode::Hidden:
        break;
    case TMode::Reloaded:
        m_message->setText(tr("Die Datei wurde außerhalb von Veltora geändert und neu geladen."));
        break;
    case TMode::Changed:
        m_message->setText(tr("Die Datei wurde außerhalb von Veltora geändert."));
        break;
    case TMode::Deleted:
        m_message->setText(tr("Die Datei wurde gelöscht."));
        break;
    }
    // Undo shows only after a reload, and the three choices only when the file changed outside;
    // Deleted shows the message alone.
    m_undo->setVisible(mode == TMode::Reloaded);
    for (QPushButton* b : {m_reload, m_diff, m_keep})
        b->setVisible(mode == TMode::Changed);
    setVisible(mode != TMode::Hidden);
}
