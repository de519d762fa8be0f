#include "data/trailexport.h"

#include "data/csvfile.h"
#include "data/trailtext.h"

int data::exportTrailCsv(Tdm &dm, const TrailFilter &filter, const QHash<QString, QString> &terminalNames,
                         const QString &path, const std::function<void(int)> &progress)
{
    // Each row also carries what the window leaves out, so that a printout
    // of the file can be held against the installation later: the entry's
    // number, the server's stamps and its chain value.
    CsvFile file(path, trailHeader() + QStringList{QStringLiteral("Nr."), QStringLiteral("Serverzeit (UTC)"),
                                                   QStringLiteral("Adresse"), QStringLiteral("Kettenwert")});
    int written = 0;
    constexpr int pageSize = 2000;
    forEachTrailRow(
        dm, filter,
        [&](const TrailRow &row) {
            file.row(trailRowTexts(row, terminalNames) +
                     QStringList{QString::number(row.id), germanTime(row.serverTime), row.address, row.chain});
            if (++written % pageSize == 0 && progress)
                progress(written);
            return true;
        },
        pageSize);
    file.commit();
    return written;
}
