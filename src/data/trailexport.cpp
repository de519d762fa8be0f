#include "data/trailexport.h"

#include "data/csvfile.h"
#include "data/trailtext.h"

int data::exportTrailCsv(Tdm &dm, const TrailFilter &filter, const QHash<QString, QString> &terminalNames,
                         const QString &path, const std::function<void(int)> &progress)
{
    CsvFile file(path, trailHeader());
    int written = 0;
    constexpr int pageSize = 2000;
    forEachTrailRow(
        dm, filter,
        [&](const TrailRow &row) {
            file.row(trailRowTexts(row, terminalNames));
            if (++written % pageSize == 0 && progress)
                progress(written);
            return true;
        },
        pageSize);
    file.commit();
    return written;
}
