// The stored fingers kept current from readings of the template table: a
// reading prepares only templates it has not seen, a template found under
// another number or finger keeps its prepared form, and templates that
// cannot be read are counted and not tried again.
#include "match/securitythreshold.h"
#include "match/storedfingers.h"
#include "tests/match/simfingers.h"

#include <QTest>
#include <QtEndian>
#include <map>

namespace {

const int threshold = match::duplicateThreshold(60);

enum Change { Nothing, Added, Rescanned, Deleted, PersonDeleted, Renumbered, FingerMoved, Swapped, HeaderOnly };

struct Row
{
    int format;
    QByteArray bytes;
};
using Table = std::map<std::pair<int32_t, int>, Row>;

QByteArray fingerId(int pid, int finger)
{
    return "refresh-" + QByteArray::number(pid) + "-" + QByteArray::number(finger);
}

// The template as the station stores it: number and finger in the header.
QByteArray stamped(QByteArray t, int32_t pid, int finger)
{
    qToLittleEndian<qint64>(pid, t.data());
    t[8] = char(finger);
    return t;
}

QString text(const std::vector<match::FingerHit> &hits)
{
    QStringList parts;
    for (const match::FingerHit &h : hits)
        parts << QStringLiteral("%1/%2").arg(h.pid).arg(h.finger);
    parts.sort();
    return parts.join(u' ');
}

}  // namespace

class TestStoredRefresh : public QObject
{
    Q_OBJECT

    match::StoredFingers m_stored;
    Table m_table;
    int m_preparedTotal = 0;

    // One reading of the table, its templates prepared as the station does
    // (through the simulator's conversion unless told otherwise), applied.
    match::StoredChanges refresh(bool convert = true)
    {
        match::StoredFingers::Reading reading(m_stored);
        for (const auto &[key, row] : m_table)
            reading.add(key.first, key.second, row.format, row.bytes);
        match::StoredChanges changes = reading.finish();
        std::vector<match::ReadTemplate> prepared;
        for (const match::StoredRow &row : changes.toPrepare)
            prepared.push_back(match::readTemplate(row.format, row.bytes,
                                                   convert ? simfingers::convert : match::TemplateConversion{}));
        m_preparedTotal += int(prepared.size());
        m_stored.apply(changes, std::move(prepared));
        return changes;
    }
    void store(int32_t pid, int finger, const QByteArray &id, int format)
    {
        m_table[{pid, finger}] = {format, stamped(simfingers::capture(id, format), pid, finger)};
    }
    // Who holds the virtual finger, by a new placement of it.
    QString holders(const QByteArray &id)
    {
        return text(m_stored.index().search(match::FingerProbe(simfingers::finger(id, 0)), threshold));
    }

private slots:
    // Persons 1 to 3, fingers 2 and 7, in both formats.
    void init()
    {
        QVERIFY(simfingers::open());
        m_stored = match::StoredFingers();
        m_table.clear();
        m_preparedTotal = 0;
        for (int pid = 1; pid <= 3; ++pid)
            for (int finger : {2, 7})
                store(pid, finger, fingerId(pid, finger), pid % 2);
        const match::StoredChanges first = refresh();
        QCOMPARE(first.toPrepare.size(), size_t(6));
        QCOMPARE(m_stored.index().size(), size_t(6));
        QCOMPARE(m_stored.unread(), 0);
    }

    void followsTheTable_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("prepared");  // templates prepared by the reading after the change
        QTest::addColumn<int>("moves");
        QTest::addColumn<QStringList>("expected");  // of refresh-1-2, refresh-1-7, refresh-2-7, new-finger
        QTest::newRow("nothing changed") << int(Nothing) << 0 << 0 << QStringList{"1/2", "1/7", "2/7", ""};
        QTest::newRow("a new person's finger") << int(Added) << 1 << 0 << QStringList{"1/2", "1/7", "2/7", "4/3"};
        QTest::newRow("a finger scanned anew") << int(Rescanned) << 1 << 0 << QStringList{"", "1/7", "2/7", "1/2"};
        QTest::newRow("a template deleted") << int(Deleted) << 0 << 0 << QStringList{"", "1/7", "2/7", ""};
        QTest::newRow("a person deleted") << int(PersonDeleted) << 0 << 0 << QStringList{"", "", "2/7", ""};
        QTest::newRow("a person renumbered") << int(Renumbered) << 0 << 2 << QStringList{"11/2", "11/7", "2/7", ""};
        QTest::newRow("a finger moved") << int(FingerMoved) << 0 << 1 << QStringList{"1/5", "1/7", "2/7", ""};
        QTest::newRow("two fingers swapped") << int(Swapped) << 0 << 2 << QStringList{"1/7", "1/2", "2/7", ""};
        QTest::newRow("only the header rewritten") << int(HeaderOnly) << 0 << 0 << QStringList{"1/2", "1/7", "2/7", ""};
    }

    void followsTheTable()
    {
        QFETCH(int, change);
        QFETCH(int, prepared);
        QFETCH(int, moves);
        QFETCH(QStringList, expected);
        const auto move = [&](std::pair<int32_t, int> from, std::pair<int32_t, int> to) {
            Row row = m_table.at(from);
            m_table.erase(from);
            row.bytes = stamped(row.bytes, to.first, to.second);
            m_table[to] = row;
        };
        switch (Change(change)) {
        case Nothing:
            break;
        case Added:
            store(4, 3, "new-finger", 1);
            break;
        case Rescanned:
            store(1, 2, "new-finger", 0);
            break;
        case Deleted:
            m_table.erase({1, 2});
            break;
        case PersonDeleted:
            m_table.erase({1, 2});
            m_table.erase({1, 7});
            break;
        case Renumbered:
            move({1, 2}, {11, 2});
            move({1, 7}, {11, 7});
            break;
        case FingerMoved:
            move({1, 2}, {1, 5});
            break;
        case Swapped: {
            Row two = m_table.at({1, 2}), seven = m_table.at({1, 7});
            m_table[{1, 2}] = {seven.format, stamped(seven.bytes, 1, 2)};
            m_table[{1, 7}] = {two.format, stamped(two.bytes, 1, 7)};
            break;
        }
        case HeaderOnly:
            // The Kolv software writing the number sign-extended differently.
            m_table.at({1, 2}).bytes[7] = char(0x7f);
            break;
        }
        const int before = m_preparedTotal;
        const match::StoredChanges changes = refresh();
        QCOMPARE(m_preparedTotal - before, prepared);
        QCOMPARE(int(changes.moves.size()), moves);
        QCOMPARE(m_stored.rows(), int(m_table.size()));
        QCOMPARE(m_stored.index().size(), m_table.size());
        QCOMPARE((QStringList{holders("refresh-1-2"), holders("refresh-1-7"), holders("refresh-2-7"),
                              holders("new-finger")}),
                 expected);
        // A second reading of the same table finds nothing to do.
        QVERIFY(refresh().none());
        QCOMPARE(m_preparedTotal - before, prepared);
    }

    // Templates that cannot be read stay out of the index, counted by
    // reason, and are not tried again while they stay as they are.
    void unreadableRowsAreCountedOnce_data()
    {
        QTest::addColumn<bool>("convert");
        QTest::addColumn<int>("noConversion");
        QTest::newRow("the library converts format 1") << true << 0;
        QTest::newRow("a library without conversion") << false << 4;
    }

    void unreadableRowsAreCountedOnce()
    {
        QFETCH(bool, convert);
        QFETCH(int, noConversion);
        m_stored = match::StoredFingers();
        QByteArray damaged = stamped(simfingers::capture("damaged", 0), 5, 1);
        damaged[match::kCountByte] = char(60);  // more minutiae than 161 bytes hold
        m_table[{5, 1}] = {0, damaged};
        m_table[{5, 2}] = {-1, QByteArray(100, '\x11')};  // a length of no format
        m_table[{5, 300}] = {0, stamped(simfingers::capture("beyond", 0), 5, 44)};
        const match::StoredChanges first = refresh(convert);
        QCOMPARE(first.unkeyed, 1);
        QCOMPARE(m_stored.unread(match::ReadStatus::Damaged), 1);
        QCOMPARE(m_stored.unread(match::ReadStatus::WrongLength), 1);
        QCOMPARE(m_stored.unread(match::ReadStatus::NoConversion), noConversion);
        QCOMPARE(m_stored.unread(), 3 + noConversion);
        QCOMPARE(int(m_stored.index().size()), 6 - noConversion);
        QCOMPARE(m_stored.rows(), 9);
        // Format 0 is read either way.
        QCOMPARE(holders("refresh-2-7"), QStringLiteral("2/7"));
        QCOMPARE(holders("refresh-1-2"), convert ? QStringLiteral("1/2") : QString());

        const int before = m_preparedTotal;
        QVERIFY(refresh(convert).none());
        QCOMPARE(m_preparedTotal, before);
        QCOMPARE(m_stored.unread(), 3 + noConversion);
    }
};

QTEST_GUILESS_MAIN(TestStoredRefresh)
#include "tst_storedrefresh.moc"
