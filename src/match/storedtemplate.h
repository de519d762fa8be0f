// Reading a stored template for the duplicate check: format 0 in the compact
// layout directly, any other format through the module library's conversion
// to that layout, when it has one.
#pragma once

#include "match/preparedfinger.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace match {

enum class ReadStatus {
    Read,
    WrongLength,       // the bytes cannot be a template of the format (also: no format known for them)
    Damaged,           // the minutiae count claims more than the bytes hold
    NoConversion,      // a format the module library does not convert
    ConversionFailed,  // the library's conversion refused the template
};

// The module library's conversion (ModuleLibrary::ConvertTemplate): a
// template of the data format into the compact layout; false when it fails.
using TemplateConversion = std::function<bool(int dataFormat, const QByteArray &in, QByteArray *out)>;

struct ReadTemplate
{
    ReadStatus status = ReadStatus::WrongLength;
    PreparedFinger finger;  // empty unless status is Read
};

// dataFormat as the station reads it for a stored row (a negative format:
// the length fits no format, reported as today). Without a conversion,
// templates of formats other than 0 give NoConversion.
ReadTemplate readTemplate(int dataFormat, const QByteArray &bytes, const TemplateConversion &convert = {});

// Why a template was not read, in German, for a report beside the template's
// own description ("Finger 3: 161 Bytes, Datentyp 0").
QString readStatusText(ReadStatus status, int dataFormat);

}  // namespace match
