#include "Main/PersonalityFactories.h"
#include "Core/Personalities.h"
#include "Personalities/nqc/NqcPersonality.h"
#include "Personalities/nxc/NxcPersonality.h"

QList<QPair<QString, TPersonalityFactory>> PersonalityFactories()
{
    return {
        {QStringLiteral("Nqc"), [] { return CreatePersonality<TPersonalityNqc>(); }},
        {QStringLiteral("NXC"), [] { return CreatePersonality<TPersonalityNxc>(); }},
    };
}
