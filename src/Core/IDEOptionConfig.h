#pragma once
// The program-wide settings and their file Config.xml.

#include "Core/BaseClasses.h"

#include <QDomDocument>

extern const char* const IDEOptionsNamespace;

class TIDEOptions : public TModifyObject {
public:
    TIDEOptions();
    TOptionList& Options() { return m_options; }
    const TOptionList& Options() const { return m_options; }

    // Reads fileName. Accepts a document element "IDEOptions" (any case) or a
    // child "IDEOptions" of it; anything else reads nothing. Raises
    // EFileFormatError when the file is not XML and EOSError when it cannot be
    // read; what was read before the error stays. Modified is false afterwards.
    void LoadFromFile(const QString& fileName);
    // Writes the document atomically, creating the folder when missing.
    // Modified is false afterwards. Raises EOSError on failure.
    void SaveToFile(const QString& fileName);
    QByteArray ToXml() const;
    QDomDocument ToDocument() const;

private:
    TOptionList m_options;
    // A file that could not be read; kept as "<name>.bak" before it is overwritten.
    QString m_unreadFile;
};

// Start-up step: reads settingsDir + "/Config.xml" when it exists. A failure
// is shown once; the program goes on with what was read and defaults for the rest.
void ReadIDEOptions(TIDEOptions& options, const QString& settingsDir);
// Shut-down step: writes Config.xml only when the options are modified; a
// failure is shown.
void WriteIDEOptions(TIDEOptions& options, const QString& settingsDir);
QString ConfigFileName(const QString& settingsDir);

