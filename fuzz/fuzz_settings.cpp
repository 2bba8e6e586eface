// Config.xml and personality settings files: any bytes are read or refused
// with a program error; settings that were read are written and read back
// unchanged.

#include "FuzzCommon.h"
#include "Core/Startup.h"

#include <QDir>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString dir = FuzzPath(QStringLiteral("settings"));
    // The settings folder must exist before FuzzFile writes into it, or opening the file fails and
    // the process aborts.
    QDir().mkpath(dir);

    const QString config = FuzzFile(QStringLiteral("settings/Config.xml"), data, size);
    TIDEOptions options;
    // Only a successful read is round-tripped; the second load is not guarded, so a program error
    // there escapes as a finding.
    if (ProgramErrorOnly([&] { options.LoadFromFile(config); })) {
        options.SaveToFile(config);
        TIDEOptions again;
        again.LoadFromFile(config);
        if (again.ToXml() != options.ToXml())
            Broken("Config.xml reads back unchanged", QString::fromUtf8(options.ToXml()));
    }

    TPersonality* p = FuzzEnv().personality;
    // Resets the personality, so each input starts with no options, not modified, and no unread
    // file left from the previous input.
    p->Options().Clear();
    p->SetModified(false);
    p->SetUnreadSettingsFile(QString());
    FuzzFile(QStringLiteral("settings/Personality.Fuzz.xml"), data, size);
    // Loading must either read the file or report exactly one error, and when it reports one,
    // UnreadSettingsFile names that file.
    const int errors = FuzzEnv().prompt.errors;
    LoadPersonalitySettings(dir);
    if (FuzzEnv().prompt.errors != errors + (p->UnreadSettingsFile().isEmpty() ? 0 : 1))
        Broken("a settings file is either read or reported");
    TOptionList read;
    for (int i = 0; i < p->Options().Count(); ++i)
        read.SetValue(p->Options().Items(i)->Name(), p->Options().Items(i)->Value());
    p->Options().SetValue(QStringLiteral("Fuzz.Changed"), QStringLiteral("ja"));
    SavePersonalitySettingsFile(p, dir);
    if (!p->UnreadSettingsFile().isEmpty())
        Broken("a written settings file is no longer unread");
    p->Options().Clear();
    LoadPersonalitySettings(dir);
    if (!p->UnreadSettingsFile().isEmpty())
        Broken("a written settings file reads back");
    read.SetValue(QStringLiteral("Fuzz.Changed"), QStringLiteral("ja"));
    // Values are compared through their XML text, since that text is what the file stores.
    for (int i = 0; i < read.Count(); ++i)
        if (VarToXmlText(p->Options().GetValue(read.Items(i)->Name())) != VarToXmlText(read.Items(i)->Value()))
            Broken("personality settings read back unchanged", read.Items(i)->Name());
    return 0;
}
