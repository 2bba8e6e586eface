#pragma once
// What the personalities call around a compile: save everything first,
// afterwards close the message windows that stayed empty.

#include "Core/Intf.h"

class IIDEServices;
class IMessageServices;

class ICompilerServices : public virtual IInterface {
public:
    // Saves every file page and the project group; false when the user cancelled.
    virtual bool BeginCompile() = 0;
    // Closes the window of every message list without items.
    virtual void EndCompile() = 0;
};

class TCompilerServices : public ICompilerServices {
public:
    // nullptr: the global service object at the time of the call; the message
    // services default to those of the service object (or the global ones).
    explicit TCompilerServices(IIDEServices* ideServices = nullptr, IMessageServices* messageServices = nullptr)
        : m_ideServices(ideServices), m_messageServices(messageServices) {}

    // Owned by the service object, not counted.
    int AddRef() override { return -1; }
    int Unref() override { return -1; }

    bool BeginCompile() override;
    void EndCompile() override;

private:
    IIDEServices* m_ideServices;
    IMessageServices* m_messageServices;
};
