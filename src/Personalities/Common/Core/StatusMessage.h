#pragma once
// A command that went well says so in the main window's status bar, without
// a dialog to click away; the text goes by itself after a while.

#include <QString>

constexpr int StatusMessageTimeoutMs = 10000;

void ShowStatusMessage(const QString& text);
// A new run starts: the success of the last one is no longer news.
void ClearStatusMessage();
