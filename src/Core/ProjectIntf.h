#pragma once
// Interfaces of the project model. The project model fills these in; the
// service object needs only what is declared here so far.

#include "Core/BaseClasses.h"

class IProject : public virtual IInterface {
public:
    // The folder of the project group's file ("" for an unsaved group).
    virtual QString ProjectDir() = 0;
};

class IPersonality : public virtual IInterface {
public:
    virtual QString GetId() = 0;
};
