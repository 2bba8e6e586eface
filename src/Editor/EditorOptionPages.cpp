#include "Editor/EditorOptionPages.h"
#include "Core/BaseClasses.h"

#include <QObject>

TTreePage* CreateEditorOptionPages()
{
    return new TTreePage(QObject::tr("Editor"));
}
