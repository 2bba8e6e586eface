/*
 * Test double that, while it lives, registers itself as the QDesktopServices handler for http,
 * https, mailto and file URLs. Each URL the code under test asks to open is appended to opened
 * instead of reaching a real program, and the destructor unregisters all four schemes.
 */
#pragma once
// Stands in for the system's programs behind QDesktopServices::openUrl.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    TUrlRecorder()
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "Open");
    }
    ~TUrlRecorder() override
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
public slots:
    void Open(const QUrl& url) { opened << url; }
};
