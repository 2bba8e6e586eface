#include "Main/PersonalityFactories.h"

QList<QPair<QString, TPersonalityFactory>> PersonalityFactories()
{
    return {};
}
