/*
 * Gives the shared brick progress window its RCX object name.
 */
#include "Personalities/nqc/FrmNqcDownload.h"

TFormNqcDownload::TFormNqcDownload(QWidget* parent) : TFormBrickDownload(parent)
{
    setObjectName(QStringLiteral("FormNqcDownload"));
}
