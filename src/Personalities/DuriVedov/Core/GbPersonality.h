#pragma once
// The personalities of the three DuriVedov board generations. One body of
// code serves all three; they differ in their folder, main header and slave
// program, and the later two share the options of the first.

#include "Personalities/Avr/Core/AvrPersonality.h"

class TPersonalityGb : public TAvrPersonality {
public:
    TPersonalityGb() : TPersonalityGb(QStringLiteral("DuriVedov")) {}

    static QString Id() { return QStringLiteral("{4D71515B-AE46-4190-9883-9CB49A2BD889}"); }

    // "", "2", "3"
    const QString& Suffix() const { return m_suffix; }
    virtual QString MainHeader() const { return QStringLiteral("DuriVedov.h"); }

    void InstallServices() override;
    void Activate() override;
    bool GetImplicitGroupFile(QString& name) override;
    QString RootFolder() const override;
    QString LibraryFolder() const override;
    QString LibraryArchive() const override;
    void AddSlaveSource(QStringList& list) const override;
    QString MainFileTemplate() const override;
    // $(DuriVedov) names this generation's folder, whichever is active.
    QString Expand(const QString& text, IProject* project) const override;

protected:
    explicit TPersonalityGb(const QString& name);
    // The later generations use the options of the first one when it is installed.
    void ShareOptions();

private:
    QString m_suffix;
};

class TPersonalityGb2 : public TPersonalityGb {
public:
    TPersonalityGb2() : TPersonalityGb(QStringLiteral("DuriVedov2")) {}
    static QString Id() { return QStringLiteral("{E7387B01-B289-45E4-B993-A655813A32DC}"); }
    void InstallServices() override;
    // No settings file of its own: the options are the first generation's.
    void SaveSettings(QDomElement& element) override;
    void LoadSettings(const QDomElement& element) override;

protected:
    explicit TPersonalityGb2(const QString& name) : TPersonalityGb(name) {}
};

class TPersonalityGb3 : public TPersonalityGb2 {
public:
    TPersonalityGb3() : TPersonalityGb2(QStringLiteral("DuriVedov3")) {}
    static QString Id() { return QStringLiteral("{2741B991-3837-4E7C-BE63-F4EE85938832}"); }
    QString MainHeader() const override { return QStringLiteral("DuriVedov3.h"); }
    void AddSlaveSource(QStringList& list) const override;
};
