#pragma once
// The personalities run a compile or transfer in the background of the
// event loop; tests that start one wait for its end here.

#include "Core/Personalities.h"
#include "Personalities/Common/Core/ToolPersonality.h"

#include <QtTest>

// True once no personality runs a flow any more (false after timeoutMs).
inline bool WaitForFlows(int timeoutMs = 30000)
{
    return QTest::qWaitFor(
        [] {
            for (int i = 0; i < PersonalityCount(); ++i)
                if (auto* shell = dynamic_cast<TToolPersonality*>(PersonalityAt(i)); shell && shell->FlowRunning())
                    return false;
            return true;
        },
        timeoutMs);
}
