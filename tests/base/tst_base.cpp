/*
 * Unit tests for the core base classes: nested updates and change broadcasts on TModifyObject,
 * reference-counted release of interface-neutral objects and their lists, notify lists,
 * TOptionList's value comparison, typed reads and XML save and load, and the TTreePage hierarchy.
 * TCounter listens to its own notifications so a test can count broadcasts and OnChange calls
 * separately. TThing reports its destruction through a flag the test owns, so a test can see
 * exactly when the last reference goes. TScriptedPrompt collects every prompt in asked, which lets
 * tests prove that nothing was shown.
 */
#include "Core/BaseClasses.h"
#include "Utils/Exceptions.h"
#include "../common/ScriptedPrompt.h"

#include <QDomDocument>
#include <QtTest>

namespace {

// Counts its own change notifications: broadcasts counts every run of the notify list and onChange
// counts the single OnChange callback. Both start at zero, so a test can compare them right after
// construction.
class TCounter : public TModifyObject {
public:
    int broadcasts = 0;
    int onChange = 0;
    TCounter()
    {
        // Hooking into the notify list and into SetOnChange separately is what lets updateNesting
        // prove that one nested update yields exactly one of each.
        NotifyList()->Add(TNotifyEvent(this, &TCounter::Heard));
        SetOnChange(TNotifyEvent(this, &TCounter::OnChanged));
    }
    void Heard(TNonIntfObject*) { ++broadcasts; }
    void OnChanged(TNonIntfObject*) { ++onChange; }
};

// A minimal interface so that IntfRef<IThing> can hold a TThing and be queried for other
// interfaces such as IInstance.
class IThing : public virtual IInterface {
public:
    virtual int Value() = 0;
};

// Sets *m_destroyed in its destructor and counts BeforeRelease calls. releaseWaitsForLastReference
// expects exactly one such call even when Release is called twice.
class TThing : public TInterfaceNeutralObject, public IThing {
public:
    explicit TThing(bool* destroyed) : m_destroyed(destroyed) {}
    // The flag must outlive the object, so every test keeps it as a local bool.
    ~TThing() override { *m_destroyed = true; }
    int Value() override { return 42; }
    int beforeRelease = 0;
    void BeforeRelease() override { ++beforeRelease; }
private:
    bool* m_destroyed;
};

// Saves the list under a new root element named rootName and serialises with indent -1, so the
// expected strings carry no whitespace or newlines between elements. For example an empty list
// gives "<Root/>".
QString OptionsXml(const TOptionList& list, const QString& rootName = QStringLiteral("Root"))
{
    QDomDocument doc;
    QDomElement root = doc.createElement(rootName);
    doc.appendChild(root);
    list.SaveToXML(root);
    return doc.toString(-1);
}

// Parses into the caller's document and returns its top element. The setContent result is ignored,
// so malformed text yields a null element, not a failure.
QDomElement ParseRoot(QDomDocument& doc, const QString& xml)
{
    doc.setContent(xml);
    return doc.documentElement();
}

} // namespace

class TestBase : public QObject {
    Q_OBJECT
private slots:
    // Two BeginUpdate calls nest. The three Changed calls inside send nothing until the outer
    // EndUpdate brings the count back to zero, and then exactly one broadcast and one OnChange
    // call are made.
    void updateNesting()
    {
        TCounter o;
        o.BeginUpdate();
        o.BeginUpdate();
        o.Changed();
        o.Changed();
        o.Changed();
        o.EndUpdate();
        // The inner EndUpdate only took the count from 2 to 1: no broadcast yet, although Modified
        // is already set.
        QCOMPARE(o.broadcasts, 0);
        QVERIFY(o.Modified());
        o.EndUpdate();
        QCOMPARE(o.broadcasts, 1);
        QCOMPARE(o.onChange, 1);
        QVERIFY(!o.IsUpdating());
    }

    void endUpdateBroadcastsWhenModifiedBefore()
    {
        // The closing EndUpdate tests Modified, not whether anything changed inside.
        TCounter o;
        // Outside an update, Changed broadcasts at once, so the count is 1 before any update
        // starts.
        o.Changed();
        QCOMPARE(o.broadcasts, 1);
        o.BeginUpdate();
        o.EndUpdate();
        QCOMPARE(o.broadcasts, 2);
        // With Modified cleared, an empty Begin/End pair sends nothing, and the count stays at 2.
        o.SetModified(false);
        o.BeginUpdate();
        o.EndUpdate();
        QCOMPARE(o.broadcasts, 2);
    }

    // EndUpdate without a matching BeginUpdate throws EAssertionFailed with a fixed text. The
    // update count must stay at 0 rather than go negative, and no broadcast may be sent.
    void unpairedEndUpdate()
    {
        TCounter o;
        try {
            o.EndUpdate();
            // This line is only reached if EndUpdate returned normally instead of throwing.
            QFAIL("no assertion");
        } catch (const EAssertionFailed& e) {
            QCOMPARE(e.Text(), QStringLiteral("Unpaired call to EndUpdate"));
        }
        QCOMPARE(o.UpdateCount(), 0);
        QCOMPARE(o.broadcasts, 0);
    }

    // Release while an IntfRef still holds the object only marks it. The object stays usable
    // through the reference and is destroyed when ref and inst leave scope at the closing brace.
    // as<IInstance>() must find the instance interface, and GetInstance must hand back the same
    // object as a TNonIntfObject pointer.
    void releaseWaitsForLastReference()
    {
        TScriptedPrompt prompt;
        bool destroyed = false;
        auto* t = new TThing(&destroyed);
        {
            IntfRef<IThing> ref(t);
            IntfRef<IInstance> inst = ref.as<IInstance>();
            QVERIFY(inst);
            QCOMPARE(inst->GetInstance(), static_cast<TNonIntfObject*>(t));
            // First Release: the object must survive because ref and inst still count.
            t->Release();
            QVERIFY(!destroyed);
            QCOMPARE(ref->Value(), 42);
            // A second Release must neither call BeforeRelease again nor free the object, so
            // beforeRelease stays 1.
            t->Release(); // idempotent
            QCOMPARE(t->beforeRelease, 1);
        }
        // ref and inst were destroyed at the brace, which dropped the last reference.
        QVERIFY(destroyed);
        // No prompt shows that the object went the Release path and not the direct-delete report.
        QVERIFY(prompt.asked.isEmpty());
    }

    // With no IntfRef ever taken, Release destroys the object before it returns.
    void releaseWithoutReferencesDestroysAtOnce()
    {
        TScriptedPrompt prompt;
        bool destroyed = false;
        auto* t = new TThing(&destroyed);
        t->Release();
        QVERIFY(destroyed);
        QVERIFY(prompt.asked.isEmpty());
    }

    // A plain delete still runs the destructor, but it shows exactly one error prompt naming the
    // class. The name is spelled with its anonymous namespace, as the compiler's type name gives
    // it.
    void directDeleteIsReported()
    {
        TScriptedPrompt prompt;
        bool destroyed = false;
        TInterfaceNeutralObject* t = new TThing(&destroyed);
        delete t;
        QVERIFY(destroyed);
        QCOMPARE(prompt.asked.size(), 1);
        QCOMPARE(prompt.asked.first().title, QStringLiteral("Error"));
        QCOMPARE(prompt.asked.first().kind, TPromptKind::Error);
        QCOMPARE(prompt.asked.first().text,
                 QStringLiteral("InterfaceNeutralObject \"(anonymous namespace)::TThing\" was not destroyed by Release"));
    }

    // The list holds ta, tb and tc. Extract hands tb back without destroying it, so b stays false
    // until the test releases tb itself. After tb has left the list, tc moves up to index 1.
    // Remove destroys ta at once, and tc is destroyed together with the list at the closing brace.
    void objectListReleases()
    {
        TScriptedPrompt prompt;
        bool a = false, b = false, c = false;
        auto* ta = new TThing(&a);
        auto* tb = new TThing(&b);
        auto* tc = new TThing(&c);
        {
            TIntfNeutralObjectList<TThing> list;
            list.Add(ta);
            list.Add(tb);
            list.Add(tc);
            QCOMPARE(list.Extract(tb), tb);
            QCOMPARE(list.IndexOf(tc), 1);
            list.Remove(ta);
            QVERIFY(a);
        }
        QVERIFY(c);
        QVERIFY(!b);
        // tb no longer belongs to the list, so the test must release it itself, and this destroys
        // it.
        tb->Release();
        QVERIFY(b);
        QVERIFY(prompt.asked.isEmpty());
    }

    // Entries are matched by the key pointer given to TNotifyEvent and by the owner; a key with an
    // empty function is enough to name an entry. keyA is added twice, once with an owner and once
    // without. Remove with a null owner takes only the ownerless one (3 entries to 2). Deleting
    // the owner then drops its entry (2 to 1), which leaves only "b".
    void notifyListRemoveAndOwnerDestruction()
    {
        TNotifyList list;
        QStringList calls;
        int keyA = 0, keyB = 0;
        auto* owner = new QObject;
        list.Add(TNotifyEvent(&keyA, [&](TNonIntfObject*) { calls << "a"; }), owner);
        list.Add(TNotifyEvent(&keyB, [&](TNonIntfObject*) { calls << "b"; }));
        list.Add(TNotifyEvent(&keyA, [&](TNonIntfObject*) { calls << "a2"; }));
        // Notify calls the entries in the order they were added.
        list.Notify(nullptr);
        QCOMPARE(calls, QStringList({"a", "b", "a2"}));
        // Same handler, other owner: only the entry without owner goes.
        list.Remove(TNotifyEvent(&keyA, {}), static_cast<const void*>(nullptr));
        QCOMPARE(list.Count(), 2);
        // The owner's destruction removes its entries without any call to Remove.
        delete owner;
        QCOMPARE(list.Count(), 1);
        calls.clear();
        list.Notify(nullptr);
        QCOMPARE(calls, QStringList({"b"}));
    }

    // The first handler removes its own entry (keyed by &key) while Notify is running. The list
    // shrinks from 2 to 1, and the second entry moves to index 0, which the loop has already
    // passed.
    void notifyHandlerRemovingItself()
    {
        TNotifyList list;
        int key = 0, calls = 0;
        TNotifyEvent self(&key, [&](TNonIntfObject*) { ++calls; list.Remove(TNotifyEvent(&key, {})); });
        list.Add(self);
        // &calls only serves as a second, distinct key.
        list.Add(TNotifyEvent(&calls, [&](TNonIntfObject*) { ++calls; }));
        list.Notify(nullptr); // must not read past the shrunk list
        QCOMPARE(calls, 1);   // the entry that moved up is not reached in this round
        QCOMPARE(list.Count(), 1);
    }

    // Each row stores a value, then sets another, and says whether that counts as a change. The
    // comparison is loose: "12" equals 12 and "true" equals true, text against an int that is no
    // number does not count as a change, and text differing only in case does. A change stores the
    // new value with its own type: after "12" is set to 13, the entry holds the int 13.
    void optionSetValue_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("newValue");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<QVariant>("after");
        QTest::newRow("number text vs same int") << QVariant("12") << QVariant(12) << false << QVariant("12");
        QTest::newRow("number text vs other int") << QVariant("12") << QVariant(13) << true << QVariant(13);
        QTest::newRow("non-number text vs int") << QVariant("abc") << QVariant(3) << false << QVariant("abc");
        QTest::newRow("true text vs bool") << QVariant("true") << QVariant(true) << false << QVariant("true");
        QTest::newRow("false text vs bool true") << QVariant("false") << QVariant(true) << true << QVariant(true);
        QTest::newRow("texts differ in case") << QVariant("Abc") << QVariant("abc") << true << QVariant("abc");
        QTest::newRow("null vs value") << QVariant() << QVariant("x") << true << QVariant("x");
        QTest::newRow("same int") << QVariant(5) << QVariant(5) << false << QVariant(5);
    }

    // The first SetValue creates the entry. Clearing Modified and the counter afterwards makes
    // only the second SetValue count, and a change must set Modified and broadcast exactly once
    // through the owner.
    void optionSetValue()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, newValue);
        QFETCH(bool, changes);
        QFETCH(QVariant, after);
        TCounter owner;
        TOptionList list(&owner);
        list.SetValue(QStringLiteral("Key"), stored);
        owner.SetModified(false);
        owner.broadcasts = 0;
        list.SetValue(QStringLiteral("Key"), newValue);
        QCOMPARE(owner.Modified(), changes);
        QCOMPARE(owner.broadcasts, changes ? 1 : 0);
        QCOMPARE(list.GetValue(QStringLiteral("Key")), after);
    }

    // A null value for a missing name still adds an entry and marks the owner modified, and
    // reading that entry returns the default. A null value for an existing name removes the entry
    // (count 1 to 0) and again marks the owner modified.
    void optionNullHandling()
    {
        TCounter owner;
        TOptionList list(&owner);
        list.SetValue(QStringLiteral("A"), QVariant());
        QVERIFY(owner.Modified());
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list.ReadString(QStringLiteral("A"), QStringLiteral("def")), QStringLiteral("def"));
        owner.SetModified(false);
        list.SetValue(QStringLiteral("A"), QVariant()); // existing + null → removed
        QCOMPARE(list.Count(), 0);
        QVERIFY(owner.Modified());
        list.SetValue(QStringLiteral("a"), 1);
        list.SetValue(QStringLiteral("A"), 2);
        QCOMPARE(list.Count(), 2); // names are case-sensitive
        QCOMPARE(list.ReadInteger(QStringLiteral("a"), 0), 1);
    }

    // The reads fall back to the defaults (3, false, "def") where the stored value does not
    // convert: "abc" read as an int gives 3. A stored bool true reads as the int -1, "17" reads as
    // true, and the int 0 reads as false. The "missing" row stores nothing at all.
    void typedReads_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<QString>("asString");
        QTest::newRow("number text") << QVariant("17") << 17 << true << "17";
        QTest::newRow("non-number text") << QVariant("abc") << 3 << false << "abc";
        QTest::newRow("true text") << QVariant("true") << 3 << true << "true";
        QTest::newRow("bool") << QVariant(true) << -1 << true << "true";
        QTest::newRow("int zero") << QVariant(0) << 0 << false << "0";
        QTest::newRow("missing") << QVariant() << 3 << false << "def";
    }

    void typedReads()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, asInt);
        QFETCH(bool, asBool);
        QFETCH(QString, asString);
        // No owner here: the list works without one.
        TOptionList list;
        if (stored.isValid())
            list.SetValue(QStringLiteral("K"), stored);
        QCOMPARE(list.ReadInteger(QStringLiteral("K"), 3), asInt);
        QCOMPARE(list.ReadBool(QStringLiteral("K"), false), asBool);
        QCOMPARE(list.ReadString(QStringLiteral("K"), QStringLiteral("def")), asString);
    }

    // The int and string conversions return the default for a null value or for text that is no
    // number. VarToBoolDef returns its default for null but throws EConvertError for text it
    // cannot read as a bool, such as "maybe".
    void varConversions()
    {
        QCOMPARE(VarToIntDef(QVariant(), 7), 7);
        QCOMPARE(VarToIntDef(QVariant("x1"), 7), 7);
        QCOMPARE(VarToStrDef(QVariant(), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(VarToBoolDef(QVariant(), true), true);
        QVERIFY_THROWS_EXCEPTION(EConvertError, VarToBoolDef(QVariant("maybe"), true));
    }

    // An empty list writes no Options element at all. Otherwise an Options child holds one Option
    // per entry in insertion order, with the name as an attribute and the value as text: false is
    // written as "false", and an empty string as an empty element.
    void optionsXml()
    {
        TOptionList list;
        QCOMPARE(OptionsXml(list), QStringLiteral("<Root/>"));
        list.SetValue(QStringLiteral("Defines"), QStringLiteral("NQC"));
        list.SetValue(QStringLiteral("Count"), 3);
        list.SetValue(QStringLiteral("Flag"), false);
        list.SetValue(QStringLiteral("Empty"), QString());
        QCOMPARE(OptionsXml(list),
                 QStringLiteral("<Root><Options><Option Name=\"Defines\">NQC</Option>"
                                "<Option Name=\"Count\">3</Option><Option Name=\"Flag\">false</Option>"
                                "<Option Name=\"Empty\"/></Options></Root>"));
        // A node that is itself named Options is filled directly.
        QVERIFY(OptionsXml(list, QStringLiteral("Options")).startsWith(
                 QStringLiteral("<Options><Option Name=\"Defines\">NQC<")));
    }

    // The Options element and the Option elements are found regardless of case ("OPTIONS",
    // "option"). Other elements such as "Other" are skipped. An Option without a Name attribute is
    // stored under the empty name, and an empty Option removes an existing entry ("Gone"). Entries
    // missing from the file ("Keep") stay. Loaded values are strings: "A" holds the text "1", yet
    // ReadInteger gives 1.
    void optionsXmlLoad()
    {
        TCounter owner;
        TOptionList list(&owner);
        list.SetValue(QStringLiteral("Keep"), QStringLiteral("k"));
        list.SetValue(QStringLiteral("Gone"), QStringLiteral("g"));
        QDomDocument doc;
        QDomElement root = ParseRoot(doc, QStringLiteral(
            "<r><OPTIONS><option Name=\"A\">1</option><Option Name=\"Gone\"/><Other Name=\"X\">x</Other>"
            "<Option>noname</Option></OPTIONS></r>"));
        list.LoadFromXML(root);
        QCOMPARE(list.ReadString(QStringLiteral("Keep"), {}), QStringLiteral("k"));
        QVERIFY(!list.Find(QStringLiteral("Gone")));
        QCOMPARE(list.GetValue(QStringLiteral("A")), QVariant(QStringLiteral("1")));
        QCOMPARE(list.ReadInteger(QStringLiteral("A"), 0), 1);
        QCOMPARE(list.ReadString(QString(), {}), QStringLiteral("noname"));
        QVERIFY(!list.Find(QStringLiteral("X")));

        // No Options element: nothing changes.
        const int count = list.Count();
        QDomDocument doc2;
        list.LoadFromXML(ParseRoot(doc2, QStringLiteral("<r><Option Name=\"Z\">z</Option></r>")));
        QCOMPARE(list.Count(), count);
    }

    // Loading sets each option as SetValue would, in one pass.
    void optionsXmlLoadLikeSetValue_data()
    {
        QTest::addColumn<QStringList>("before"); // name=value, added as they are (duplicates too)
        QTest::addColumn<QStringList>("file");   // name=value, an empty value clears
        QTest::newRow("new, changed, same") << QStringList{"A=1", "B=2"} << QStringList{"C=3", "A=9", "B=2"};
        QTest::newRow("cleared, then set again") << QStringList{"A=1", "B=2"} << QStringList{"A=", "C=3", "A=4"};
        QTest::newRow("cleared twice") << QStringList{"A=1"} << QStringList{"A=", "A=", "A="};
        QTest::newRow("new without value") << QStringList{} << QStringList{"A=", "B=1", "A=2"};
        QTest::newRow("duplicates in the list")
            << QStringList{"A=1", "B=2", "A=3", "A=4"} << QStringList{"A=", "A=5", "A=", "A=", "A=6", "A="};
        // Every entry is cleared here, so both lists end empty and both save as a bare root.
        QTest::newRow("every item cleared") << QStringList{"A=1", "B=2", "C=3"} << QStringList{"B=", "C=", "A="};
    }

    // Builds the same starting list twice, then gives the file rows to one list through
    // LoadFromXML and to the other through SetValue, row by row. The saved XML, the owners'
    // Modified flags and the owner of each loaded item must all match.
    void optionsXmlLoadLikeSetValue()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, file);
        TCounter loadedOwner, expectedOwner;
        TOptionList loaded(&loadedOwner), expected(&expectedOwner);
        for (const QString& item : std::as_const(before)) {
            loaded.Add(item.section(u'=', 0, 0), item.section(u'=', 1));
            expected.Add(item.section(u'=', 0, 0), item.section(u'=', 1));
        }
        // Cleared after the Adds, so that Modified compares only the load.
        loadedOwner.SetModified(false);
        expectedOwner.SetModified(false);
        QString xml = QStringLiteral("<r><Options>");
        for (const QString& item : std::as_const(file)) {
            const QString value = item.section(u'=', 1);
            xml += QStringLiteral("<Option Name=\"%1\">%2</Option>").arg(item.section(u'=', 0, 0), value);
            // Empty text becomes a null QVariant, so SetValue removes the entry, as the load does
            // with an empty element.
            expected.SetValue(item.section(u'=', 0, 0), value.isEmpty() ? QVariant() : QVariant(value));
        }
        QDomDocument doc;
        loaded.LoadFromXML(ParseRoot(doc, xml + QStringLiteral("</Options></r>")));
        QCOMPARE(OptionsXml(loaded), OptionsXml(expected));
        QCOMPARE(loadedOwner.Modified(), expectedOwner.Modified());
        // Items created by the load must point to the list's owner, just like items added by
        // SetValue.
        for (int i = 0; i < loaded.Count(); ++i)
            QCOMPARE(loaded.Items(i)->Owner(), &loadedOwner);
    }

    // Save, load and save again must give identical text. The Path value contains characters that
    // XML has to escape (<, &, > and quotes). The int and the bool come back as text but still
    // read as 4 and true.
    void optionsXmlRoundTrip()
    {
        TOptionList a;
        a.SetValue(QStringLiteral("Editor.TabWidth"), 4);
        a.SetValue(QStringLiteral("Editor.ErrorInsight"), true);
        a.SetValue(QStringLiteral("Path"), QStringLiteral("$(ROOT)/nqc;a b<&>\"c\""));
        const QString xml = OptionsXml(a);
        TOptionList b;
        QDomDocument doc;
        b.LoadFromXML(ParseRoot(doc, xml));
        QCOMPARE(OptionsXml(b), xml);
        QCOMPARE(b.ReadInteger(QStringLiteral("Editor.TabWidth"), 0), 4);
        QCOMPARE(b.ReadBool(QStringLiteral("Editor.ErrorInsight"), false), true);
    }

    // A page class without ITreePageComponent is refused when the page is built, with
    // EPersonalityError. AddChild(nullptr) is ignored, deleting a child takes it out of its
    // parent's list, and ClearChildren empties the list.
    void treePage()
    {
        struct TNoPage : QObject {
            explicit TNoPage(QObject* p) : QObject(p) {}
        };
        struct TPage : QObject, ITreePageComponent {
            explicit TPage(QObject* p) : QObject(p) {}
            int AddRef() override { return -1; }
            int Unref() override { return -1; }
            void LoadOptions() override {}
            void SaveOptions() override {}
            void PageShown() override {}
            void PageHidden() override {}
        };
        try {
            TTreePage bad(QStringLiteral("x"), nullptr, TTreePageClass::Of<TNoPage>(QStringLiteral("TNoPage")));
            QFAIL("accepted a class without the page interface");
        } catch (const EPersonalityError& e) {
            QCOMPARE(e.Message(),
                     QStringLiteral("Die Personality Umgebungsoption-Seite unterstützt das IEnvironmentOptions nicht"));
        }
        auto* root = new TTreePage(QString());
        auto* group = new TTreePage(QStringLiteral("Editor"));
        root->AddChild(group);
        // The null child is ignored: root's count stays at 1 below.
        root->AddChild(nullptr);
        group->AddChild(new TTreePage(QStringLiteral("Optionen"), nullptr, TTreePageClass::Of<TPage>(QStringLiteral("TPage"))));
        auto* second = new TTreePage(QStringLiteral("Farben"));
        group->AddChild(second);
        QCOMPARE(root->ChildCount(), 1);
        QCOMPARE(group->ChildCount(), 2);
        QCOMPARE(second->Parent(), group);
        delete second; // leaves its parent's list
        QCOMPARE(group->ChildCount(), 1);
        QCOMPARE(group->Child(0)->Caption(), QStringLiteral("Optionen"));
        root->ClearChildren();
        QCOMPARE(root->ChildCount(), 0);
        delete root;
    }
};

// A QCoreApplication is enough for these tests; no widgets are created.
QTEST_GUILESS_MAIN(TestBase)
#include "tst_base.moc"
