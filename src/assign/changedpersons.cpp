#include "assign/changedpersons.h"

#include <algorithm>

namespace {

bool sameName(const QString &a, const QString &b)
{
    // A name removed (null) is not an emptied one.
    return a.isNull() == b.isNull() && a == b;
}

}  // namespace

std::optional<assign::ContinuedReading> assign::continueReading(const QVector<PersonRow> &last,
                                                                std::vector<ChangedPerson> changed, qint64 count)
{
    for (qsizetype j = 0; j < last.size(); ++j)
        if (!last[j].pidValid || (j > 0 && last[j - 1].pid >= last[j].pid))
            return std::nullopt;
    std::sort(changed.begin(), changed.end(),
              [](const ChangedPerson &a, const ChangedPerson &b) { return a.pid < b.pid; });
    for (size_t i = 1; i < changed.size(); ++i)
        if (changed[i - 1].pid == changed[i].pid)
            return std::nullopt;

    ContinuedReading out;
    out.rows.reserve(last.size() + qsizetype(changed.size()));
    out.continues.reserve(size_t(last.size()) + changed.size());
    qsizetype j = 0;
    qint64 added = 0;
    auto keep = [&](qsizetype from) {
        out.rows.push_back(PersonRow(last[from].pid, QString()));
        out.continues.push_back(int(from));
    };
    for (ChangedPerson &c : changed) {
        while (j < last.size() && last[j].pid < c.pid)
            keep(j++);
        if (j < last.size() && last[j].pid == c.pid && sameName(last[j].name, c.name)) {
            keep(j++);
            continue;
        }
        if (j < last.size() && last[j].pid == c.pid)
            ++j;
        else
            ++added;
        out.rows.push_back(PersonRow(c.pid, std::move(c.name)));
        out.continues.push_back(-1);
    }
    while (j < last.size())
        keep(j++);
    // Every new number is among the rows written since; a count short of
    // the last reading's rows and those is a row deleted.
    if (count != last.size() + added)
        return std::nullopt;
    return out;
}

bool assign::agesComparable(const ServerReadMark &mark, qint64 nowXmax)
{
    constexpr qint64 quarter = qint64(1) << 30;
    return mark.valid() && (mark.xmin & 0xffffffff) >= 3 && nowXmax >= mark.xmin && nowXmax - mark.xmin < quarter;
}

QString assign::changedPersonsSql()
{
    // age() counts back from the newest transaction in 32 bits, so that the
    // comparison holds across the wrap of the transaction numbers. One
    // statement, one snapshot: the count is of the same rows.
    return QStringLiteral("select pid, name, null::bigint, null::text from fingerid where age(xmin) <= age(?::xid) "
                          "union all "
                          "select null::integer, null::varchar, count(*), txid_current_snapshot()::text from fingerid");
}

QString assign::markValue(const ServerReadMark &mark)
{
    return QString::number(mark.xmin & 0xffffffff);
}
