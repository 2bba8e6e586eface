// Reads hostile and large documents of about 1 MB through the real readers
// (project group, Config.xml, personality settings) and prints the time
// each one takes to be read or refused. Run by hand:
//   build/bench/bench_xmlreaders [runs] [shape name filter] [KiB]

#include "Core/IDEOptionConfig.h"
#include "Core/IDEServices.h"
#include "Core/Personalities.h"
#include "Core/ProjectFiles.h"
#include "Core/ProjectMan.h"
#include "Core/Prompt.h"
#include "Core/Startup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Read whenever a shape is made; main sets it from the third argument before Shapes() runs any
// maker, so every shape follows that size.
int Size = 1 << 20; // the third argument sets it in KiB

// A minimal personality whose name gives the personality settings file its path; every action it
// offers does nothing.
class TBenchPersonality : public TPersonality {
public:
    TBenchPersonality() : TPersonality(QStringLiteral("vizo")) {}
    QString GetId() override { return QStringLiteral("{1849B4EC-6ADB-41FD-85CB-E66D7A66D7A4}"); }
    bool ShowProjectOptions(IProject*) override { return false; }
    TTreePage* CreateEnvironmentPage() override { return nullptr; }
    void InitNewProject(IProject*) override {}
    void ProjectOpened(IProject*) override {}
    void Compile(IProject*, bool) override {}
};

// Keeps the last error instead of showing it.
class TRecordingPrompt : public IPrompt {
public:
    QString last;
    // Every question a reader asks is answered with Cancel.
    TPromptAnswer Ask(TPromptKind, const QString&, const QString&, unsigned) override { return TPromptAnswer::Cancel; }
    // main clears this before each run and reads it afterwards: empty means the document was read,
    // otherwise it was refused with this message.
    void ShowError(const QString&, const QString& message) override { last = message; }
    QStringList OpenFileNames(const QString&, const QString&, const QString&, bool) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&, const QString&, const QString&) override { return {}; }
};

// Fills the room between head and tail with whole units, rounding down: head 10, tail 10, unit 3
// and size 100 give 26 units, 98 bytes.
QByteArray Repeat(const QByteArray& head, const QByteArray& unit, const QByteArray& tail, int size = Size)
{
    QByteArray b = head;
    // When head and tail already use the whole size, one unit is still written.
    const qsizetype n = std::max<qsizetype>(1, (size - head.size() - tail.size()) / unit.size());
    b.reserve(head.size() + n * unit.size() + tail.size());
    for (qsizetype i = 0; i < n; ++i)
        b += unit;
    return b + tail;
}

// An element nested as deep as the file size allows.
QByteArray Nested(const QByteArray& head, const QByteArray& open, const QByteArray& close, const QByteArray& tail)
{
    // As many open and close pairs as fit: "<b>" and "</b>" take 7 bytes, so 1 MiB minus 100 bytes
    // of head and tail gives 149782 levels.
    const qsizetype n = (Size - head.size() - tail.size()) / (open.size() + close.size());
    QByteArray b = head;
    for (qsizetype i = 0; i < n; ++i)
        b += open;
    for (qsizetype i = 0; i < n; ++i)
        b += close;
    return b + tail;
}

// Appends copies until the size, minus the tail, is reached, so it may overshoot by up to one
// copy; each copy has every "$" replaced by its own index, which keeps names and attributes
// distinct.
QByteArray Numbered(const QByteArray& head, const QByteArray& pattern, const QByteArray& tail)
{
    QByteArray b = head;
    for (int i = 0; b.size() < Size - tail.size(); ++i)
        b += QByteArray(pattern).replace("$", QByteArray::number(i));
    return b + tail;
}

// projectAttributes is spliced into the Project start tag; GroupTail closes what this opens.
QByteArray GroupHead(const QByteArray& projectAttributes = " Name=\"p\"")
{
    return "<?xml version=\"1.0\"?><ProjectGroup xmlns=\"http://www.tamberlo.de/xml/projectgroup\"><Projects><Project"
        + projectAttributes + "><Files>";
}
const QByteArray GroupTail = "</Files></Project></Projects></ProjectGroup>";
const QByteArray ConfigHead = "<?xml version=\"1.0\"?><IDEOptions xmlns=\"http://www.tamberlo.de/Veltora/IDEOptions\"><Options>";
const QByteArray ConfigTail = "</Options></IDEOptions>";

// Subfile chains 80 files deep (the deepest a group can be read), side by side.
QByteArray GroupChains()
{
    // One chain: 80 levels of File, SubFiles and Files, one innermost File, then the 80 closings;
    // Repeat places copies of it side by side.
    QByteArray chain;
    for (int i = 0; i < 80; ++i)
        chain += "<File Name=\"a.nqc\"><SubFiles><Files>";
    chain += "<File Name=\"a.nqc\"/>";
    for (int i = 0; i < 80; ++i)
        chain += "</Files></SubFiles></File>";
    return Repeat(GroupHead(), chain, GroupTail);
}

// Each element has perElement empty attributes named a0, a1 and so on, all distinct.
QByteArray ManyAttributes(const QByteArray& head, int perElement, const QByteArray& tail)
{
    QByteArray element = "<Option";
    for (int i = 0; i < perElement; ++i)
        element += " a" + QByteArray::number(i) + "=\"\"";
    element += "/>";
    return Repeat(head, element, tail);
}

QByteArray NamespacesInScope()
{
    // Declarations piled up on the ancestors, then many small elements.
    QByteArray head = ConfigHead;
    // 60 levels of 1000 prefix declarations, so 60000 are in scope at once; at 14893 bytes per
    // level the head alone is about 893 KB.
    for (int level = 0; level < 60; ++level) {
        head += "<e";
        for (int i = 0; i < 1000; ++i)
            head += " xmlns:p" + QByteArray::number(i) + "=\"u\"";
        head += ">";
    }
    QByteArray tail;
    for (int level = 0; level < 60; ++level)
        tail += "</e>";
    // Repeat fills what is left of Size with "<b/>"; a Size under the head's length still gets
    // one.
    return Repeat(head, "<b/>", tail + ConfigTail);
}

QByteArray Entities(bool inAttribute)
{
    // An internal entity of 4000 characters; the XML declaration of ConfigHead is cut off so that
    // the DOCTYPE can follow the new one.
    const QByteArray head = "<?xml version=\"1.0\"?><!DOCTYPE IDEOptions [<!ENTITY a \"" + QByteArray(4000, 'x')
        + "\">]>" + ConfigHead.mid(ConfigHead.indexOf("?>") + 2)
        + (inAttribute ? "<Option Name=\"" : "<Option Name=\"k\">");
    // With 1 MiB, about 348000 three-byte references would expand to roughly 1.4 GB of text; for
    // inAttribute the Name value opened in head stays open and the tail closes it.
    return Repeat(head, "&a;", inAttribute ? "\"/>" + ConfigTail : "</Option>" + ConfigTail);
}

// name is matched by the filter and printed; make builds the document only when called.
struct TShape {
    const char* name;
    const char* reader; // "group", "config" or "personality"
    std::function<QByteArray()> make;
};

const QList<TShape>& Shapes()
{
    // Built once, on the first call. In "many projects" chopped removes the opening Project and
    // Files tags from GroupHead, and sizeof counts the terminating null, hence the minus one.
    static const QList<TShape> shapes = {
        {"group: nested subfiles", "group",
         [] { return Nested(GroupHead(), "<File Name=\"a.nqc\"><SubFiles><Files>", "</Files></SubFiles></File>", GroupTail); }},
        {"group: nested elements", "group", [] { return Nested(GroupHead(), "<b>", "</b>", GroupTail); }},
        {"group: subfile chains at the limit", "group", GroupChains},
        {"group: 256-attribute elements", "group", [] { return ManyAttributes(GroupHead(), XmlMaxAttributes, GroupTail); }},
        {"group: one element, all attributes", "group",
         [] { return Numbered(GroupHead() + "<File", " a$=\"\"", "/>" + GroupTail); }},
        {"group: flat files", "group", [] { return Numbered(GroupHead(), "<File Name=\"src\\f$.nqc\"/>", GroupTail); }},
        {"group: many projects", "group",
         [] { return Numbered(GroupHead().chopped(int(sizeof "<Project Name=\"p\"><Files>") - 1),
                              "<Project Name=\"p$\"><Files><File Name=\"a.nqc\"/></Files></Project>",
                              "</Projects></ProjectGroup>"); }},
        {"group: many comment lines", "group",
         [] { return Numbered(GroupHead() + "<File Name=\"a.nqc\"><Comments>", "line $&#13;&#10;", "</Comments></File>" + GroupTail); }},
        {"config: nested elements", "config", [] { return Nested(ConfigHead, "<b>", "</b>", ConfigTail); }},
        {"config: one element, all attributes", "config", [] { return Numbered(ConfigHead + "<Option", " a$=\"\"", "/>" + ConfigTail); }},
        {"config: distinct options", "config", [] { return Numbered(ConfigHead, "<Option Name=\"k$\">v</Option>", ConfigTail); }},
        {"config: options set and cleared", "config",
         [] { return Numbered(ConfigHead, "<Option Name=\"k$\">v</Option><Option Name=\"k$\"/>", ConfigTail); }},
        {"config: one long value", "config", [] { return Repeat(ConfigHead + "<Option Name=\"k\">", "x", "</Option>" + ConfigTail); }},
        {"config: text between comments", "config", [] { return Repeat(ConfigHead + "<Option Name=\"k\">", "x<!---->", "</Option>" + ConfigTail); }},
        {"config: namespaces in scope", "config", NamespacesInScope},
        {"config: too deep at the end", "config",
         [] { return Repeat(ConfigHead, "<Option Name=\"k\">v</Option>",
                            QByteArray("<b>").repeated(300) + QByteArray("</b>").repeated(300) + ConfigTail); }},
        {"config: entity in text", "config", [] { return Entities(false); }},
        {"config: entity in attribute", "config", [] { return Entities(true); }},
        {"personality: nested elements", "personality",
         [] { return Nested("<Personality><Options>", "<b>", "</b>", "</Options></Personality>"); }},
        {"personality: one element, all attributes", "personality",
         [] { return Numbered("<Personality><Options><Option", " a$=\"\"", "/></Options></Personality>"); }},
        {"personality: distinct options", "personality",
         [] { return Numbered("<Personality><Options>", "<Option Name=\"k$\">v</Option>", "</Options></Personality>"); }},
    };
    return shapes;
}

// Takes a copy, sorts it and returns the upper middle element for an even count.
double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // At least one run, so Median never gets an empty list.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // A case-sensitive substring of the shape names; empty runs every shape.
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (argc > 3)
        Size = std::max(64, atoi(argv[3])) * 1024;

    QTemporaryDir dir;
    TIDEOptions options;
    // Services and settings lie under the temporary directory, where ConfigFileName and
    // PersonalitySettingsFile point; they are unset again before main returns.
    TIDEServices services(dir.path() + QStringLiteral("/bin"), &options, dir.path() + QStringLiteral("/settings"));
    SetIDEServices(&services);
    TRecordingPrompt prompt;
    SetPrompt(&prompt);
    TPersonality* personality = CreatePersonality<TBenchPersonality>();

    std::printf("%-42s %9s %10s  %s\n", "shape", "bytes", "median ms", "result");
    for (const TShape& shape : Shapes()) {
        if (!filter.isEmpty() && !QString::fromLatin1(shape.name).contains(filter))
            continue;
        const QByteArray data = shape.make();
        const QString reader = QString::fromLatin1(shape.reader);
        // Each reader has its own file: the group goes to Bench.tpr, the others to the paths their
        // readers look up.
        const QString file = reader == QLatin1String("group")      ? dir.filePath(QStringLiteral("Bench.tpr"))
            : reader == QLatin1String("config")                    ? ConfigFileName(dir.path())
                                                                   : PersonalitySettingsFile(dir.path(), personality->Name());
        QFile f(file);
        // A file that cannot be written fully ends the program with 1.
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return 1;
        f.close();
        QList<double> times;
        for (int i = 0; i < runs; ++i) {
            // Cleared every run, so the printed result is that of the last run.
            prompt.last.clear();
            QElapsedTimer t;
            t.start();
            if (reader == QLatin1String("group")) {
                // Loading runs inside Guarded; Release follows in every case in which Guarded
                // returns.
                auto* group = new TProjectGroup;
                Guarded([&] { group->LoadFromFile(file); });
                group->Release();
            } else if (reader == QLatin1String("config")) {
                TIDEOptions o;
                // A fresh options object each run, so each read starts empty and the services'
                // options stay untouched.
                ReadIDEOptions(o, dir.path());
            } else {
                LoadPersonalitySettings(dir.path());
            }
            times << t.nsecsElapsed() / 1e6;
        }
        QString result = prompt.last.isEmpty() ? QStringLiteral("read") : QStringLiteral("refused: ") + prompt.last;
        // The temporary path is replaced so that messages do not depend on where the directory
        // lies.
        result.replace(dir.path(), QStringLiteral("..."));
        std::printf("%-42s %9lld %10.1f  %s\n", shape.name, (long long)data.size(), Median(times),
                    qPrintable(result.left(110)));
        std::fflush(stdout);
        // Removed after each shape, so a file of one reader does not remain for the shapes after
        // it.
        QFile::remove(file);
    }
    // Torn down in the reverse order of the set-up.
    FreePersonalities();
    SetPrompt(nullptr);
    SetIDEServices(nullptr);
    return 0;
}
