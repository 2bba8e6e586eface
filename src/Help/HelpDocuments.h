#pragma once
// Help pages shown outside the program: only local HTML pages that exist go
// to the system's browser; anything else is refused.

#include <QUrl>

// Whether url names an existing local .html/.htm file.
bool IsLocalHelpPage(const QUrl& url);
// Opens a local help page with the system; others answer "Die Funktion ist
// nicht verfügbar.", a missing page says which file is missing.
void OpenHelpDocument(const QUrl& url);
