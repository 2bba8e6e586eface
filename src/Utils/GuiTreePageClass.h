#pragma once
// The class of an options page frame, for pages registered by the editor and
// the personalities without knowing the options dialog.

#include "Core/BaseClasses.h"

#include <QWidget>
#include <type_traits>

// The class of a page frame that is a widget (created with the dialog's page
// area as parent).
template <class T>
TTreePageClass TreePageClassOf(const QString& className)
{
    TTreePageClass c;
    c.ClassName = className;
    c.ImplementsPageComponent = std::is_base_of_v<ITreePageComponent, T>;
    c.Create = [](QObject* owner) -> QObject* { return new T(qobject_cast<QWidget*>(owner)); };
    return c;
}
