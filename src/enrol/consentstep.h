// The consent before capture: whether an enrolment may scan before the
// operator has recorded the person's consent, what the dialog says about it,
// and what the save refuses. The enrolment dialog and the save ask the same
// functions, so that a window cannot let through what the store refuses.
#pragma once

#include "data/consent.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace enrol {

enum class ConsentNeed {
    None,                     // scanning may start
    Required,                 // the site's basis is consent and none is on record
    RequiredAfterRevocation,  // the person revoked: a new consent first, whatever the basis
};

// STORED is the person's state as stored (None for a new person: rows left
// under a free number belong to someone deleted elsewhere and do not count).
ConsentNeed consentNeed(const data::LegalBasisSetting &basis, bool rescan, data::ConsentState stored);

// Why a series cannot start yet; empty when it can.
QString scanRefusal(ConsentNeed need, bool recorded);

// The line under the dialog's consent button.
QString consentStatusText(const data::LegalBasisSetting &basis, data::ConsentState stored,
                          const std::optional<data::ConsentGiven> &recorded);

// What the save refuses without a consent recorded in the dialog.
QString consentMissingText(int32_t pid);
QString consentRevokedText(int32_t pid, const QDate &revokedOn);

// Why the recorded consent cannot be taken as entered; empty when it can.
QString consentEntryRefusal(const data::ConsentGiven &given, const QDate &today);

}  // namespace enrol
