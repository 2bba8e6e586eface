/*
 * Builds the table of personality factories the program knows, keyed by display name. Each
 * factory, when called, creates one personality, gives it the view made for it, registers it and
 * returns it, handing ownership to the caller. The AVR-based entries share one view type and
 * differ only in the options page factory they pass to it, which may be empty.
 */
#include "Main/PersonalityFactories.h"
#include "Core/BaseClasses.h"
#include "Personalities/Avr/AvrView.h"
#include "Personalities/Avr/FrmeAvrEnvironmentOptions.h"
#include "Personalities/Brick/BrickView.h"
#include "Personalities/DuriVedov/Core/GbPersonality.h"
#include "Personalities/nqc/Core/NqcPersonality.h"
#include "Personalities/nqc/NqcView.h"
#include "Personalities/nxc/Core/NxcPersonality.h"
#include "Personalities/nxc/FrmNxcDownload.h"
#include "Personalities/nxc/FrmeNxcEnvironmentOptions.h"
#include "Personalities/vizo/Core/VizoPersonality.h"

namespace {

// Registers a T with the view view makes: the view is there before the
// personality installs its user interface.
template <class T, class View>
TPersonalityFactory WithView(std::function<std::unique_ptr<View>(T*)> view)
{
    return [view] {
        // The unique_ptr deletes the personality if making the view or registering it throws;
        // ownership leaves only at the release, after both have succeeded.
        std::unique_ptr<T> p(new T);
        p->SetView(view(p.get()));
        RegisterPersonality(p.get());
        return p.release();
    };
}

// The frame type and the class name the tree page gets are given apart, so one frame type serves
// several names, as the vizo and DuriVedov entries below show.
template <class Frame>
TAvrView::TPageFactory AvrPage(const QString& title, const QString& frameClass)
{
    return [title, frameClass](TAvrPersonality* p) {
        return new TTreePage(title, p, TreePageClassOf<Frame>(frameClass));
    };
}

template <class T>
TPersonalityFactory Avr(TAvrView::TPageFactory page)
{
    return WithView<T, TAvrView>([page](T* p) { return std::make_unique<TAvrView>(p, page); });
}

} // namespace

QList<QPair<QString, TPersonalityFactory>> PersonalityFactories()
{
    // Kept as its own lambda so that the NXC view factory below can capture it by value.
    const auto nxcPage = [](TBrickPersonality* p) {
        return new TTreePage(QStringLiteral("NXC"), p,
                             TreePageClassOf<TFrameNxcEnvironmentOptions>(QStringLiteral("TFrameNxcEnvironmentOptions")));
    };
    return {
        {QStringLiteral("vizo"),
         Avr<TPersonalityvizo>(
             AvrPage<TFrameAvrEnvironmentOptions>(QStringLiteral("vizo"), QStringLiteral("TFramevizoEnvironmentOptions")))},
        {QStringLiteral("Nqc"),
         WithView<TPersonalityNqc, TNqcView>([](TPersonalityNqc* p) { return std::make_unique<TNqcView>(p); })},
        {QStringLiteral("NXC"), WithView<TPersonalityNxc, TBrickView>([nxcPage](TPersonalityNxc* p) {
             return std::make_unique<TBrickView>(p, nxcPage, [] { return new TFormNxcDownload; });
         })},
        {QStringLiteral("DuriVedov"),
         Avr<TPersonalityGb>(AvrPage<TFrameAvrEnvironmentOptions>(QStringLiteral("DuriVedov"),
                                                                  QStringLiteral("TFrameGbEnvironmentOptions")))},
        // The later generations share the first one's options and page.
        {QStringLiteral("DuriVedov2"), Avr<TPersonalityGb2>({})},
        {QStringLiteral("DuriVedov3"), Avr<TPersonalityGb3>({})},
    };
}
