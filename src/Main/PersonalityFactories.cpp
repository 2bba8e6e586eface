#include "Main/PersonalityFactories.h"
#include "Core/Personalities.h"
#include "Personalities/DuriVedov/GbPersonality.h"
#include "Personalities/nqc/NqcPersonality.h"
#include "Personalities/nxc/NxcPersonality.h"
#include "Personalities/vizo/VizoPersonality.h"

QList<QPair<QString, TPersonalityFactory>> PersonalityFactories()
{
    return {
        {QStringLiteral("vizo"), [] { return CreatePersonality<TPersonalityvizo>(); }},
        {QStringLiteral("Nqc"), [] { return CreatePersonality<TPersonalityNqc>(); }},
        {QStringLiteral("NXC"), [] { return CreatePersonality<TPersonalityNxc>(); }},
        {QStringLiteral("DuriVedov"), [] { return CreatePersonality<TPersonalityGb>(); }},
        {QStringLiteral("DuriVedov2"), [] { return CreatePersonality<TPersonalityGb2>(); }},
        {QStringLiteral("DuriVedov3"), [] { return CreatePersonality<TPersonalityGb3>(); }},
    };
}
