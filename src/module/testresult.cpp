/*
 * Builds the German result lines for one identification attempt: two lines for a failure, five for
 * a match, with the person, finger and score written as decimal numbers.
 */
#include "module/testresult.h"

QStringList module::verificationResultLines(bool identified, int64_t personId, uint8_t fingerNo, uint8_t score)
{
    if (!identified)
        return {QStringLiteral("Ergebnis:"), QStringLiteral("Scan nicht erfolgreich")};
    return {QStringLiteral("Ergebnis:"), QStringLiteral("Scan erfolgreich"),
            QStringLiteral("Personalid=") + QString::number(personId),
            QStringLiteral("Fingerid=") + QString::number(fingerNo),
            QStringLiteral("Trefferquote=") + QString::number(score)};
}
