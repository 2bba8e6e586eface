// Writes and reads a project group of 100 projects with 100 files each and
// prints the median times. Run by hand: build/bench/bench_projectgroup [runs]

#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/Personalities.h"
#include "Core/ProjectFiles.h"
#include "Core/ProjectMan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// A personality with no options page and no compiling; the only work it does is giving each
// project it initializes three option values, so every project in the saved group carries them.
class TBenchPersonality : public TPersonality {
public:
    TBenchPersonality() : TPersonality(QStringLiteral("vizo")) {}
    QString GetId() override { return QStringLiteral("{1849B4EC-6ADB-41FD-85CB-E66D7A66D7A4}"); }
    bool ShowProjectOptions(IProject*) override { return false; }
    TTreePage* CreateEnvironmentPage() override { return nullptr; }
    void InitNewProject(IProject* project) override
    {
        project->Options().SetValue(QStringLiteral("Defines"), QStringLiteral("VIZO"));
        project->Options().SetValue(QStringLiteral("IncludeDirectories"), QStringLiteral("$(ROOT)/vizo;$(PROJECT)"));
        project->Options().SetValue(QStringLiteral("Controller"), QStringLiteral("ATmega32"));
    }
    void ProjectOpened(IProject*) override {}
    void Compile(IProject*, bool) override {}
};

// Milliseconds of processor time of this process: unlike the wall clock it
// does not grow when other programs share the machine.
double CpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Seconds and nanoseconds folded into milliseconds: 2 s and 500,000,000 ns give 2000 + 500 =
    // 2500 ms.
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// With an even count the two middle values are averaged, so {4, 1, 3, 2} sorts to {1, 2, 3, 4} and
// gives (2 + 3) / 2 = 2.5; an odd count takes the middle one.
double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A missing or non-numeric argument gives 0 from atoi, so the count is clamped to at least one
    // run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const int projects = 100, files = 100;

    QTemporaryDir dir;
    const QString tpr = dir.path() + QStringLiteral("/Bench.tpr");
    // The service object with the macros the personalities register, as in the program.
    TIDEOptions options;
    TIDEServices services(dir.path() + QStringLiteral("/bin"), &options, dir.path() + QStringLiteral("/settings"));
    SetIDEServices(&services);
    // Each name maps to a folder under $(ROOT) named in lower case, e.g. NQC to $(ROOT)/nqc.
    for (const char* name : {"VIZO", "AVR", "STK500", "NQC", "NXC"})
        services.SetMacro(QLatin1String(name), QStringLiteral("$(ROOT)/") + QString::fromLatin1(name).toLower());
    TPersonality* personality = CreatePersonality<TBenchPersonality>();

    // The sources exist, as they do in real use (reading checks each one).
    auto* group = new TProjectGroup;
    group->SetFileName(tpr);
    // 100 projects of 100 files make 10,000 file entries; each project gets comments on every
    // fifth file (20) and a ".h" sub file on every tenth (10).
    for (int p = 0; p < projects; ++p) {
        IntfRef<IProject> project = group->NewProject(personality);
        project->SetDisplayName(QStringLiteral("Projekt %1").arg(p));
        project->SetLibraries({QStringLiteral("$(VIZO)/lib/vizolib.a"), QStringLiteral("m")});
        const QString folder = dir.path() + QStringLiteral("/p%1/src").arg(p);
        QDir().mkpath(folder);
        for (int f = 0; f < files; ++f) {
            const QString name = folder + QStringLiteral("/modul%1.cc").arg(f);
            // Opening for writing creates the empty source on disk; the temporary QFile closes it
            // at once.
            QFile(name).open(QIODevice::WriteOnly);
            IntfRef<IFile> file = project->AddFile(name);
            if (f % 5 == 0)
                file->SetComments({QStringLiteral("Modul %1").arg(f), QStringLiteral("zweite Zeile")});
            if (f % 10 == 0)
                file->SubFiles()->Add(QStringLiteral(".h"));
        }
    }
    group->SetActiveProject(group->Project(0).get());

    QList<double> writes, reads, writesCpu, readsCpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double cpu = CpuMs();
        // Every run rewrites the same file, so the median is of repeated saves of an unchanged
        // group.
        group->SaveToFile(tpr);
        writesCpu << CpuMs() - cpu;
        writes << t.nsecsElapsed() / 1e6;
    }
    for (int i = 0; i < runs; ++i) {
        auto* loaded = new TProjectGroup;
        QElapsedTimer t;
        t.start();
        const double cpu = CpuMs();
        // Each run reads into a fresh group, so no state from an earlier load is reused.
        loaded->LoadFromFile(tpr);
        readsCpu << CpuMs() - cpu;
        reads << t.nsecsElapsed() / 1e6;
        // The counts of projects and of the last project's files confirm that the whole file was
        // read back.
        if (loaded->ProjectCount() != projects || loaded->Project(projects - 1)->FileCount() != files) {
            std::fprintf(stderr, "read back wrong\n");
            return 1;
        }
        loaded->Release();
    }
    group->Release();
    QList<double> parses;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        // Only the XML parse of the same file, to show how much of the read time it takes.
        const QDomDocument doc = ReadXmlDocument(tpr);
        parses << t.nsecsElapsed() / 1e6;
    }

    std::printf("project group: %d projects x %d files, file %lld bytes, %d runs\n", projects, files,
                QFileInfo(tpr).size(), runs);
    std::printf("write: median %.1f ms (min %.1f), processor time median %.1f ms\n", Median(writes),
                *std::min_element(writes.begin(), writes.end()), Median(writesCpu));
    std::printf("read:  median %.1f ms (min %.1f), processor time median %.1f ms\n", Median(reads),
                *std::min_element(reads.begin(), reads.end()), Median(readsCpu));
    std::printf("       of which parsing the XML: median %.1f ms\n", Median(parses));
    // The personalities are freed while the services object they registered with is still set.
    FreePersonalities();
    SetIDEServices(nullptr);
    return 0;
}
