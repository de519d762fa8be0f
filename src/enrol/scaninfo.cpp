/*
 * Builds the detail text for one finger: a "Finger:" line, then for each scan number a header line
 * and, when the list holds that scan, lines for its quality, minutiae and score.
 */
#include "enrol/scaninfo.h"

#include <QStringList>

QString enrol::scanInfoText(const Tfinger &finger, ScanList &scans)
{
    if (finger.ScanCount <= 0)
        return QString();
    QStringList lines;
    lines << QStringLiteral("Finger:") + QString::number(finger.FingerNo);
    for (int i = 1; i <= finger.ScanCount; ++i) {
        // BestScan counts from 1 like i, so with BestScan 2 the second header reads "*Scan:2".
        lines << (i == finger.BestScan ? QStringLiteral("*") : QString()) + QStringLiteral("Scan:") +
                     QString::number(i);
        if (const Tscan *scan = scans.FindScan(finger.FingerNo, i)) {
            lines << QStringLiteral("Qualität: ") + QString::number(scan->quality());
            lines << QStringLiteral("Anzahl Minutien: ") + QString::number(scan->minutiae());
            lines << QStringLiteral("Score:") + QString::number(scan->Score);
        }
    }
    return lines.join(QLatin1Char('\n'));
}
