// The rows written since the last reading, continued from it, must give
// what a reading of the whole table gives, or nothing where they cannot
// (a row gone, numbers twice); and the transaction numbers must be
// comparable before the server is asked by their age.
#include "assign/changedpersons.h"

#include <QTest>

using assign::ChangedPerson;
using assign::ServerReadMark;
using Rows = QVector<PersonRow>;
using Changed = std::vector<ChangedPerson>;
// This lets the std::vector be used as a QTest data column.
Q_DECLARE_METATYPE(Changed)

namespace {

// The rows are sorted by number. Row 30 has a null name and row 40 an empty one, so the two can be
// told apart.
Rows lastReading()
{
    return {{10, QStringLiteral("Abel, Bo")},
            {20, QStringLiteral("Zander, Ute")},
            {30, QString()},
            {40, QStringLiteral("")}};
}

// Each row as "number name" with its source: "<n" the last reading's row n
// (its name taken from there), "new" a name of its own.
QStringList shown(const assign::ContinuedReading &reading, const Rows &last)
{
    // Each continues entry is an index into the last reading, or a negative value for a row with a
    // name of its own.
    QStringList out;
    for (qsizetype i = 0; i < reading.rows.size(); ++i) {
        const int from = reading.continues[size_t(i)];
        const PersonRow &row = reading.rows[i];
        const QString name = from >= 0 ? last[from].name : row.name;
        // A null name prints as "<null>" and an empty one as nothing, which is why row 40 shows
        // two spaces.
        out << QString::number(row.pid) + ' ' + (name.isNull() ? QStringLiteral("<null>") : name) +
                   (from >= 0 ? QStringLiteral(" <%1").arg(from) : QStringLiteral(" new"));
    }
    return out;
}

}  // namespace

class TestChangedPersons : public QObject
{
    Q_OBJECT

private slots:
    void continuesTheLastReading_data()
    {
        QTest::addColumn<Rows>("last");
        QTest::addColumn<Changed>("changed");
        // The count reveals removals. For "one removed, one added", four old rows plus 50 would
        // make five, but the table has four, so no continued reading is expected.
        QTest::addColumn<qint64>("count");          // rows of the table now
        QTest::addColumn<QStringList>("expected");  // empty: read whole
        const Rows last = lastReading();
        const QStringList unchanged{"10 Abel, Bo <0", "20 Zander, Ute <1", "30 <null> <2", "40  <3"};
        QTest::newRow("nothing written") << last << Changed{} << qint64(4) << unchanged;
        QTest::newRow("written with the same names")
            << last << Changed{{20, "Zander, Ute"}, {30, QString()}, {40, ""}} << qint64(4) << unchanged;
        QTest::newRow("renamed") << last << Changed{{20, "Zander, Uta"}} << qint64(4)
                                 << QStringList{"10 Abel, Bo <0", "20 Zander, Uta new", "30 <null> <2", "40  <3"};
        // Null and empty count as different names in both directions.
        QTest::newRow("a null name emptied, an empty one removed")
            << last << Changed{{30, ""}, {40, QString()}} << qint64(4)
            << QStringList{"10 Abel, Bo <0", "20 Zander, Ute <1", "30  new", "40 <null> new"};
        // Changes written in any order are expected merged in number order with the old rows.
        QTest::newRow("added, written out of order")
            << last << Changed{{50, "Ende, Eva"}, {5, "Anfang, Anna"}, {25, "Mitte, Max"}} << qint64(7)
            << QStringList{"5 Anfang, Anna new", "10 Abel, Bo <0", "20 Zander, Ute <1", "25 Mitte, Max new",
                           "30 <null> <2",       "40  <3",         "50 Ende, Eva new"};
        QTest::newRow("added to nothing") << Rows{} << Changed{{-7, "Minus, Mia"}, {3, "Drei, Dora"}} << qint64(2)
                                          << QStringList{"-7 Minus, Mia new", "3 Drei, Dora new"};
        QTest::newRow("one removed") << last << Changed{} << qint64(3) << QStringList{};
        QTest::newRow("all removed") << last << Changed{} << qint64(0) << QStringList{};
        QTest::newRow("one removed, one added") << last << Changed{{50, "Ende, Eva"}} << qint64(4) << QStringList{};
        // Here 25 is new, so five rows would be expected against a count of four, and a whole
        // reading is required.
        QTest::newRow("renumbered") << last << Changed{{25, "Zander, Ute"}} << qint64(4) << QStringList{};
        QTest::newRow("a number written twice")
            << last << Changed{{20, "Zander, Uta"}, {20, "Zander, Ute"}} << qint64(4) << QStringList{};
        QTest::newRow("the last reading with a number twice")
            << Rows{{10, "Abel, Bo"}, {10, "Abel, Bea"}} << Changed{} << qint64(2) << QStringList{};
        // A row whose number is not valid makes the last reading unusable as a base.
        Rows invalid = last;
        invalid[2].pidValid = false;
        invalid[2].pid = 0;
        QTest::newRow("the last reading with a number not a number")
            << invalid << Changed{} << qint64(4) << QStringList{};
    }

    void continuesTheLastReading()
    {
        QFETCH(Rows, last);
        QFETCH(Changed, changed);
        QFETCH(qint64, count);
        QFETCH(QStringList, expected);
        const std::optional<assign::ContinuedReading> reading = assign::continueReading(last, changed, count);
        // A continued reading is expected exactly when the row lists a result.
        QCOMPARE(reading.has_value(), !expected.isEmpty());
        if (reading) {
            // There is one source entry per row, so shown() can index both in step.
            QCOMPARE(reading->continues.size(), size_t(reading->rows.size()));
            QCOMPARE(shown(*reading, last), expected);
        }
    }

    void agesComparable_data()
    {
        QTest::addColumn<qint64>("markXmin");
        QTest::addColumn<qint64>("nowXmax");
        QTest::addColumn<bool>("comparable");
        // An epoch here is 2^32 transaction numbers, carried above the low 32 bits.
        const qint64 epoch = qint64(1) << 32;
        QTest::newRow("a little later") << qint64(1000) << qint64(1500) << true;
        QTest::newRow("nothing since") << qint64(1000) << qint64(1000) << true;
        // The two values are 110 apart across the epoch boundary, which counts as comparable.
        QTest::newRow("across an epoch") << 3 * epoch - 10 << 3 * epoch + 100 << true;
        QTest::newRow("a quarter of the numbers later") << qint64(1000) << 1000 + (epoch >> 2) << false;
        QTest::newRow("the mark newer than now (another server)") << qint64(5000) << qint64(4000) << false;
        // The low 32 bits are 2. That is not comparable, even though the mark is older than now.
        QTest::newRow("a server number at an epoch's start") << 2 * epoch + 2 << 2 * epoch + 50 << false;
        QTest::newRow("no mark") << qint64(-1) << qint64(50) << false;
    }

    void agesComparable()
    {
        QFETCH(qint64, markXmin);
        QFETCH(qint64, nowXmax);
        QFETCH(bool, comparable);
        QCOMPARE(assign::agesComparable(ServerReadMark{1, markXmin}, nowXmax), comparable);
        // markValue keeps only the low 32 bits. For example, 3*2^32-10 gives 4294967286.
        if (markXmin >= 0)
            QCOMPARE(assign::markValue(ServerReadMark{1, markXmin}).toLongLong(), markXmin % (qint64(1) << 32));
    }
};

// This runs without a GUI application, since only plain functions are tested.
QTEST_GUILESS_MAIN(TestChangedPersons)
#include "tst_changedpersons.moc"
