/*
 * Sets up the shared tool-progress window under its own object name for AVR downloads.
 */
#include "Personalities/Avr/FrmAvrDownload.h"

TFormAvrDownload::TFormAvrDownload(QWidget* parent) : TFormToolProgress(parent, true)
{
    setObjectName(QStringLiteral("FormAvrDownload"));
}
