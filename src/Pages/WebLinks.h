#pragma once
// Where a link that a page does not handle itself may go: web and mail
// addresses to the system's programs for them, local documents to their
// viewer; nothing else leaves the program (a link could name a script).

#include <QUrl>

enum class TLinkKind {
    Web,             // http, https
    Mail,            // mailto
    LocalDocument,   // an existing local .html, .htm, .pdf or .txt file
    MissingDocument, // such a file that does not exist
    Refused,         // anything else
};

TLinkKind ClassifyLink(const QUrl& url);

// Hands url to the system where ClassifyLink allows it; otherwise, or when
// the system cannot open it, says so in an error box. True when handed on.
bool OpenLinkOutside(const QUrl& url);
