/*
 * Lists the personalities that a run without a window registers, as pairs of display name and
 * factory. Each factory builds its personality only when it is called, so nothing is created until
 * registration asks for it.
 */
#include "Main/Core/PersonalityFactories.h"
#include "Core/Personalities.h"
#include "Personalities/DuriVedov/Core/GbPersonality.h"
#include "Personalities/nqc/Core/NqcPersonality.h"
#include "Personalities/nxc/Core/NxcPersonality.h"
#include "Personalities/vizo/Core/VizoPersonality.h"

QList<QPair<QString, TPersonalityFactory>> HeadlessPersonalityFactories()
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
