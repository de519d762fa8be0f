// The index of stored fingers: a search finds the holder of a finger and
// nobody else, skips the person it is told to, and follows the changes made
// to the stored templates (replaced, removed, moved, renumbered).
#include "match/fingerindex.h"
#include "match/securitythreshold.h"
#include "tests/match/simfingers.h"

#include <QTest>

namespace {

const int threshold = match::duplicateThreshold(60);

enum Change { Nothing, Replace, Remove, RemovePerson, Move, MoveOntoTaken, Renumber, RemoveFirstInserted };

// The holders found, in the order of their numbers (the order of the hits is
// the scores', checked on its own).
QString text(const std::vector<match::FingerHit> &hits)
{
    QStringList parts;
    for (const match::FingerHit &h : hits)
        parts << QStringLiteral("%1/%2").arg(h.pid).arg(h.finger);
    parts.sort();
    return parts.join(u' ');
}

QByteArray fingerId(int pid, int finger)
{
    return "index-" + QByteArray::number(pid) + "-" + QByteArray::number(finger);
}

}  // namespace

class TestFingerIndex : public QObject
{
    Q_OBJECT

private:
    match::FingerIndex m_index;

    // A new placement of a stored person's finger.
    match::FingerProbe probe(int pid, int finger)
    {
        return match::FingerProbe(simfingers::finger(fingerId(pid, finger), 1));
    }

private slots:
    // Persons 1 to 6, fingers 2 and 7 each, half of them stored in format 1.
    void init()
    {
        QVERIFY(simfingers::open());
        m_index.clear();
        for (int pid = 1; pid <= 6; ++pid)
            for (int finger : {2, 7})
                m_index.insert(pid, finger, simfingers::finger(fingerId(pid, finger), pid % 2));
        QCOMPARE(m_index.size(), size_t(12));
    }

    void searchFindsTheHolderOnly_data()
    {
        QTest::addColumn<int>("pid");
        QTest::addColumn<int>("finger");
        QTest::newRow("first stored") << 1 << 2;
        QTest::newRow("in the middle") << 3 << 7;
        QTest::newRow("last stored") << 6 << 7;
    }

    void searchFindsTheHolderOnly()
    {
        QFETCH(int, pid);
        QFETCH(int, finger);
        const auto hits = m_index.search(probe(pid, finger), threshold);
        QCOMPARE(text(hits), QStringLiteral("%1/%2").arg(pid).arg(finger));
        QVERIFY(hits.front().score >= threshold && hits.front().score <= match::kMaxScore);
        // The holder's own check skips the holder.
        QVERIFY(m_index.search(probe(pid, finger), threshold, pid).empty());
        QCOMPARE(text(m_index.search(probe(pid, finger), threshold, pid == 1 ? 2 : 1)),
                 QStringLiteral("%1/%2").arg(pid).arg(finger));
    }

    // One finger stored under two numbers: both found, the better score first,
    // and a threshold of 0 still returns only fingers that agreed at all.
    void duplicatesBestFirst()
    {
        m_index.insert(9, 4, simfingers::finger(fingerId(3, 2), 0));
        const auto hits = m_index.search(probe(3, 2), threshold);
        QCOMPARE(hits.size(), size_t(2));
        QVERIFY(hits[0].score >= hits[1].score);
        QCOMPARE(QSet<int>({hits[0].pid, hits[1].pid}), QSet<int>({3, 9}));
        QCOMPARE(m_index.search(probe(3, 2), 0).size(), hits.size());
    }

    void changesAreFollowed_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("probePid");  // a new placement of this stored finger ...
        QTest::addColumn<int>("probeFinger");
        QTest::addColumn<QString>("found");  // ... is found as this
        QTest::addColumn<int>("size");
        QTest::newRow("unchanged") << int(Nothing) << 3 << 2 << "3/2" << 12;
        QTest::newRow("replaced by another finger's template") << int(Replace) << 3 << 2 << "" << 12;
        QTest::newRow("replacement found in its place") << int(Replace) << 5 << 7 << "3/2 5/7" << 12;
        QTest::newRow("removed") << int(Remove) << 3 << 2 << "" << 11;
        QTest::newRow("person removed") << int(RemovePerson) << 3 << 7 << "" << 10;
        QTest::newRow("others kept when a person is removed") << int(RemovePerson) << 4 << 2 << "4/2" << 10;
        QTest::newRow("moved to another person and finger") << int(Move) << 3 << 2 << "9/4" << 12;
        QTest::newRow("moved onto a stored finger, which it replaces") << int(MoveOntoTaken) << 3 << 2 << "4/7" << 11;
        QTest::newRow("finger replaced by a move gone") << int(MoveOntoTaken) << 4 << 7 << "" << 11;
        QTest::newRow("person renumbered") << int(Renumber) << 3 << 7 << "11/7" << 12;
        // Removing an early entry puts the last one in its place: it must stay findable.
        QTest::newRow("last entry after an early one was removed") << int(RemoveFirstInserted) << 6 << 7 << "6/7" << 11;
    }

    void changesAreFollowed()
    {
        QFETCH(int, change);
        QFETCH(int, probePid);
        QFETCH(int, probeFinger);
        QFETCH(QString, found);
        QFETCH(int, size);
        const match::FingerProbe p = probe(probePid, probeFinger);
        switch (Change(change)) {
        case Nothing:
            break;
        case Replace:
            m_index.insert(3, 2, simfingers::finger(fingerId(5, 7), 0));
            break;
        case Remove:
            QVERIFY(m_index.remove(3, 2));
            QVERIFY(!m_index.remove(3, 2));
            break;
        case RemovePerson:
            QCOMPARE(m_index.removePerson(3), 2);
            break;
        case Move:
            QVERIFY(m_index.move(3, 2, 9, 4));
            QVERIFY(!m_index.move(3, 2, 9, 4));
            break;
        case MoveOntoTaken:
            QVERIFY(m_index.move(3, 2, 4, 7));
            break;
        case Renumber:
            QCOMPARE(m_index.renumberPerson(3, 11), 2);
            break;
        case RemoveFirstInserted:
            QVERIFY(m_index.remove(1, 2));
            break;
        }
        QCOMPARE(int(m_index.size()), size);
        QCOMPARE(text(m_index.search(p, threshold)), found);
        for (const match::FingerHit &hit : m_index.search(p, threshold))
            QVERIFY(m_index.contains(hit.pid, hit.finger));
        if (change == RemoveFirstInserted) {
            QVERIFY(m_index.remove(6, 7));
            QVERIFY(m_index.search(p, threshold).empty());
        }
    }
};

QTEST_GUILESS_MAIN(TestFingerIndex)
#include "tst_fingerindex.moc"
