#pragma once

#include "Core/Startup.h"

// The personalities this program knows, by display name.
QList<QPair<QString, TPersonalityFactory>> PersonalityFactories();
