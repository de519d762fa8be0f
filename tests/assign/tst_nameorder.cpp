// The kept name order must always be the order a full sort gives, whatever
// changed between two readings.
#include "assign/nameorder.h"
#include "data/germanorder.h"

#include <QTest>
#include <algorithm>
#include <functional>

using Rows = QVector<PersonRow>;
using Change = std::function<void(Rows &)>;
Q_DECLARE_METATYPE(Change)

namespace {

Rows sortedFully(Rows byPid)
{
    const GermanNameOrder order;
    std::stable_sort(byPid.begin(), byPid.end(),
                     [&](const PersonRow &a, const PersonRow &b) { return order(a.name, b.name); });
    return byPid;
}

QStringList shown(const Rows &rows)
{
    QStringList out;
    for (const PersonRow &r : rows)
        out << (r.pidValid ? QString::number(r.pid) : QString("-")) + ' ' + r.name;
    return out;
}

Rows site()
{
    const char *names[] = {"Müller",   "Zander",  "Özdemir", "abel",  "Abel",  "Otto", "Müller",
                           "Halle 10", "Halle 2", "Strauß",  "Stroh", "Ärger", "Bach", "xaver"};
    Rows rows;
    int pid = 3;
    for (int round = 0; round < 20; ++round)
        for (const char *n : names)
            rows.push_back({pid += 7, QString::fromUtf8(n) + (round % 3 ? QString() : QString::number(round))});
    return rows;
}

// What a reading tells of each row: the row of the last reading it continues
// (the same number and name, each old row once), or -1.
std::vector<int> continuing(const Rows &last, const Rows &now)
{
    std::vector<int> continues;
    QVector<bool> taken(last.size());
    for (const PersonRow &row : now) {
        int from = -1;
        for (int j = 0; row.pidValid && j < last.size() && from < 0; ++j)
            if (!taken[j] && last[j].pidValid && last[j].pid == row.pid && last[j].name == row.name)
                from = j;
        if (from >= 0)
            taken[from] = true;
        continues.push_back(from);
    }
    return continues;
}

void insertByPid(Rows &rows, PersonRow row)
{
    const auto numbered = std::find_if(rows.begin(), rows.end(), [](const PersonRow &r) { return !r.pidValid; });
    const auto at =
        std::lower_bound(rows.begin(), numbered, row.pid, [](const PersonRow &r, int32_t pid) { return r.pid < pid; });
    rows.insert(at, row);
}

}  // namespace

class TestNameOrder : public QObject
{
    Q_OBJECT

private slots:
    void keptOrderEqualsFullSort_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("nothing changed") << Change([](Rows &) {});
        QTest::newRow("person added, first number") << Change([](Rows &r) { insertByPid(r, {1, "Mittel"}); });
        QTest::newRow("person added, a name already there") << Change([](Rows &r) { insertByPid(r, {12, "Müller"}); });
        QTest::newRow("person added at the end of both orders") << Change([](Rows &r) {
            insertByPid(r, {99999, "Zzz"});
        });
        QTest::newRow("renamed") << Change([](Rows &r) { r[5].name = "Aaron"; });
        QTest::newRow("renamed to an equal name of a lower number") << Change([](Rows &r) { r[200].name = r[1].name; });
        QTest::newRow("removed") << Change([](Rows &r) { r.removeAt(17); });
        QTest::newRow("all removed") << Change([](Rows &r) { r.clear(); });
        // Stored numbers that are not numbers are read last, all as 0.
        QTest::newRow("rows without a valid number, one with a name already there") << Change([](Rows &r) {
            for (const char *name : {"Müller", "Aaron", "Müller"}) {
                PersonRow bad(0, QString::fromUtf8(name));
                bad.pidValid = false;
                r.push_back(bad);
            }
        });
        QTest::newRow("many changed, sorted again") << Change([](Rows &r) {
            for (int i = 0; i < r.size(); i += 2)
                r[i].name = QString::number(r.size() - i);
        });
        QTest::newRow("renumbered, name kept") << Change([](Rows &r) {
            PersonRow moved = r.takeAt(9);
            moved.pid = 2;
            insertByPid(r, moved);
        });
    }

    void keptOrderEqualsFullSort()
    {
        QFETCH(Change, change);
        // A window either lets go of its list before it reads again (the
        // cache then reuses the rows) or still shows it meanwhile, and then
        // must find it unchanged.
        for (const bool held : {false, true}) {
            NameOrderCache cache;
            Rows rows = site();
            Rows shownBefore = cache.follow(rows, {});
            QCOMPARE(shown(shownBefore), shown(sortedFully(rows)));
            const QStringList before = shown(shownBefore);
            if (!held)
                shownBefore.clear();
            Rows last = rows;
            change(rows);
            Rows shownNow = cache.follow(rows, continuing(last, rows));
            QCOMPARE(shown(shownNow), shown(sortedFully(rows)));
            QCOMPARE(shown(cache.rows()), shown(shownNow));
            if (held)
                QCOMPARE(shown(shownBefore), before);
            // And once more from there, as at the next showing.
            if (!held)
                shownNow.clear();
            last = rows;
            insertByPid(rows, {5, "Ölberg"});
            QCOMPARE(shown(cache.follow(rows, continuing(last, rows))), shown(sortedFully(rows)));
        }
    }
};

QTEST_GUILESS_MAIN(TestNameOrder)
#include "tst_nameorder.moc"
