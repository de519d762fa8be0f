/*
 * Decides, from the site's legal basis, whether this is a rescan and the stored consent state,
 * whether a consent must be recorded before scanning. It also turns that decision and the entered
 * signing date into the German texts the dialog shows and the save refuses with. The functions
 * keep no state: consentNeed's answer feeds scanRefusal, while consentStatusText and
 * consentEntryRefusal read their inputs directly.
 */
#include "enrol/consentstep.h"

enrol::ConsentNeed enrol::consentNeed(const data::LegalBasisSetting &basis, bool rescan, data::ConsentState stored)
{
    // A revocation stands until a new consent, also where the site stores on
    // a works agreement: the person said no.
    if (rescan && stored == data::ConsentState::Revoked)
        return ConsentNeed::RequiredAfterRevocation;
    // Any basis other than consent, Unset included, asks for nothing.
    if (basis.basis != data::LegalBasis::Consent)
        return ConsentNeed::None;
    // Under consent a new person always needs one, and a rescan only when none is given: a rescan
    // with stored None gives Required.
    return rescan && stored == data::ConsentState::Given ? ConsentNeed::None : ConsentNeed::Required;
}

QString enrol::scanRefusal(ConsentNeed need, bool recorded)
{
    // A consent recorded in the dialog lifts either requirement.
    if (recorded || need == ConsentNeed::None)
        return {};
    if (need == ConsentNeed::RequiredAfterRevocation)
        return QStringLiteral("Die Person hat ihre Einwilligung widerrufen. Bevor wieder gescannt wird, bitte die "
                              "neue unterschriebene Einwilligung mit „Einwilligung …“ erfassen.");
    return QStringLiteral("Bevor gescannt wird, bitte die unterschriebene Einwilligung der Person mit "
                          "„Einwilligung …“ erfassen.");
}

QString enrol::consentStatusText(const data::LegalBasisSetting &basis, data::ConsentState stored,
                                 const std::optional<data::ConsentGiven> &recorded)
{
    // The order sets priority: a consent recorded in this dialog comes first, then a revocation,
    // then a stored consent, and only then does the basis speak.
    if (recorded)
        return QStringLiteral("Einwilligung vom %1 wird mit gespeichert").arg(data::germanDate(recorded->signedOn));
    if (stored == data::ConsentState::Revoked)
        return QStringLiteral("Einwilligung widerrufen: neue Einwilligung nötig");
    if (stored == data::ConsentState::Given)
        return QStringLiteral("Einwilligung liegt vor");
    switch (basis.basis) {
    case data::LegalBasis::Consent:
        return QStringLiteral("Einwilligung fehlt");
    case data::LegalBasis::WorksAgreement:
        return QStringLiteral("Rechtsgrundlage: ") + data::legalBasisText(basis);
    case data::LegalBasis::Unset:
        // Unset falls through to the basis' own text below.
        break;
    }
    return data::legalBasisText(basis);
}

QString enrol::consentMissingText(int32_t pid)
{
    return QStringLiteral("Für die Person %1 ist keine Einwilligung erfasst, und die Rechtsgrundlage dieser "
                          "Installation ist die Einwilligung. Bitte die unterschriebene Einwilligung mit "
                          "„Einwilligung …“ erfassen. Es wurde nichts gespeichert.")
        .arg(pid);
}

QString enrol::consentRevokedText(int32_t pid, const QDate &revokedOn)
{
    return QStringLiteral("Die Person %1 hat ihre Einwilligung am %2 widerrufen. Neue Fingerdaten werden erst nach "
                          "einer neuen Einwilligung gespeichert (Schaltfläche „Einwilligung …“). Es wurde nichts "
                          "gespeichert.")
        .arg(pid)
        .arg(data::germanDate(revokedOn));
}

QString enrol::consentEntryRefusal(const data::ConsentGiven &given, const QDate &today)
{
    // An invalid or empty date is refused first; a signing date of today passes, and only later
    // ones are refused.
    if (!given.signedOn.isValid())
        return QStringLiteral("Bitte das Datum eintragen, an dem die Einwilligung unterschrieben wurde.");
    if (given.signedOn > today)
        return QStringLiteral("Das Datum der Unterschrift (%1) liegt in der Zukunft.")
            .arg(data::germanDate(given.signedOn));
    return {};
}
