#pragma once
// Interfaces of the page manager and its pages. The page manager fills
// these in.

#include "Core/Intf.h"

class IPageManager : public virtual IInterface {
};

class IFilePage : public virtual IInterface {
};
