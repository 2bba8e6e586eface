#pragma once

#include "Core/Startup.h"

// The personalities this program knows, by display name, each with its view:
// what the window registers.
QList<QPair<QString, TPersonalityFactory>> PersonalityFactories();
