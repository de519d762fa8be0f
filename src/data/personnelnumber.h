// Personnel numbers as the operator types them.
#pragma once

#include "data/stationerror.h"

#include <QString>
#include <cstdint>

// Bad operator input; nothing is written.
class InputError : public StationError
{
public:
    using StationError::StationError;
};

namespace data {

// The 32-bit number of a decimal text ("007" is 7; blanks around are allowed).
// Throws InputError "'<text>' ist kein gültiger Integerwert für Feld '<field>'".
int32_t personnelNumber(const QString &text, const QString &field = QStringLiteral("PID"));

// Whether the text is such a number.
bool isPersonnelNumber(const QString &text);

}  // namespace data
