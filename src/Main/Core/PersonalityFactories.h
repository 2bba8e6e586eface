#pragma once

#include "Core/Startup.h"

// The personalities this program knows, by display name, without their
// views: what a run without a window registers.
QList<QPair<QString, TPersonalityFactory>> HeadlessPersonalityFactories();
