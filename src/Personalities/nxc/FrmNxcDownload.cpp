#include "Personalities/nxc/FrmNxcDownload.h"

TFormNxcDownload::TFormNxcDownload(QWidget* parent) : TFormBrickDownload(parent)
{
    setObjectName(QStringLiteral("FormNxcDownload"));
}
