/*
 * Builds the "Editor" options group with its three pages. It also gives those pages the IDE option
 * list, the settings a newly created editor control would show, and a way to store a key that
 * first drops a stored value of an incompatible kind.
 */
#include "Editor/EditorOptionPages.h"
#include "Editor/EditorUtils.h"
#include "Core/BaseClasses.h"
#include "Utils/Exceptions.h"
#include "Core/IDEServices.h"
#include "Core/BaseClasses.h"
#include "Editor/FrmeEditorColorOptions.h"
#include "Editor/FrmeEditorOptions.h"
#include "Editor/FrmeEditorProgrammerHelp.h"

#include <QObject>

TTreePage* CreateEditorOptionPages()
{
    auto* group = new TTreePage(QObject::tr("Editor"));
    group->AddChild(new TTreePage(QObject::tr("Optionen"), nullptr,
                                  TreePageClassOf<TFrameEditorOptions>(QStringLiteral("TFrameEditorOptions"))));
    group->AddChild(new TTreePage(QObject::tr("Programmierhilfen"), nullptr,
                                  TreePageClassOf<TFrameEditorProgrammerHelp>(
                                      QStringLiteral("TFrameEditorProgrammerHelp"))));
    group->AddChild(new TTreePage(QObject::tr("Farben"), nullptr,
                                  TreePageClassOf<TFrameEditorColorOptions>(
                                      QStringLiteral("TFrameEditorColorOptions"))));
    return group;
}

TOptionList& EditorPageOptions()
{
    IIDEServices* services = IDEServices();
    VASSERT(services);
    return services->GetIDEOptions();
}

TEditorSettings CurrentEditorSettings()
{
    // A throwaway control supplies the defaults: every key that cannot be read keeps the value the
    // control's constructor set.
    TEditorControl control;
    ApplyEditorOptions(&control, EditorPageOptions());
    return control.Settings();
}

void SetPageOption(TOptionList& options, const QString& key, const QVariant& value)
{
    if (TOption* old = options.Find(key)) {
        // Removing the old entry first makes SetValue store the new value's kind instead of
        // keeping the old one.
        bool comparable = false;
        VarSameValue(old->Value(), value, &comparable);
        if (!comparable)
            options.Remove(old);
    }
    options.SetValue(key, value);
}
