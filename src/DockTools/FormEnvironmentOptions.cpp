#include "DockTools/FormEnvironmentOptions.h"
#include "Core/IDEServices.h"
#include "Core/Personalities.h"
#include "DockTools/FrmeGeneralOptions.h"
#include "Editor/EditorOptionPages.h"

TFormEnvironmentOptions::TFormEnvironmentOptions(QWidget* parent) : TFormTreePages(parent)
{
    setObjectName(QStringLiteral("FormEnvironmentOptions"));
    setWindowTitle(tr("Umgebungsoptionen"));
    // Room for the colour page and its sample without growing on first visit.
    resize(800, 600);
}

void TFormEnvironmentOptions::AddPages(TTreePage* root)
{
    root->AddChild(CreateEditorOptionPages());
    for (int i = 0; i < PersonalityCount(); ++i)
        root->AddChild(PersonalityAt(i)->CreateEnvironmentPage());
    // Last: the dialog opens on the editor's options, the page used most.
    root->AddChild(new TTreePage(tr("Allgemein"), nullptr,
                                 TreePageClassOf<TFrameGeneralOptions>(QStringLiteral("TFrameGeneralOptions"))));
}

void TFormEnvironmentOptions::AfterSave()
{
    if (IIDEServices* s = IDEServices())
        s->UpdateEditorOptions();
}
