#pragma once
// The personality of the vizo boards: the vizo library in $(VIZO)/vizolib,
// a slave program and the firmware of the LCD controller.

#include "Personalities/Avr/Core/AvrPersonality.h"

class TPersonalityvizo : public TAvrPersonality {
public:
    TPersonalityvizo();

    static QString Id() { return QStringLiteral("{1849B4EC-6ADB-41FD-85CB-E66D7A66D7A4}"); }
    static QString MainTemplate();

    void InstallServices() override;
    QString RootFolder() const override;
    QString LibraryFolder() const override;
    QString LibraryArchive() const override;
    void AddSlaveSource(QStringList& list) const override;
    QString MainFileTemplate() const override { return MainTemplate(); }

protected:
    void CorrectOptions() override;
};
