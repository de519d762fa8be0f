// The groups the transfer dialog offers, read from the terminal tree.
#include "data/terminalgroups.h"
#include "tests/support/kolvfixture.h"

#include <QTest>

class TestTerminalGroups : public QObject
{
    Q_OBJECT

private slots:
    void groupsByLevelThenGermanNameWithoutTerminals()
    {
        KolvFixture kolv(false);
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        // Six tree rows: only the one with typ "G" ("Tor") is missing from the result, so the
        // lowercase "g" row counts as a group.
        kolv.sql("insert into geraetetree (typ,typid,parentref,ref,level,bezeichnung) values"
                 "('O','1','0','10',2,'Zentrale'),('O','2','0','20',1,'Werk'),"
                 "('O','3','10','30',2,'Ämter'),('G','4','10','40',1,'Tor'),"
                 "('O','5','10','50',2,'Außenstelle'),('g','6','10','60',3,'klein')");
        QStringList seen;
        // Each group is turned into "level:ref:name"; the expected list is sorted by level and
        // then by name, with "Ämter" before "Außenstelle" before "Zentrale".
        for (const TerminalGroup &g : data::readTerminalGroups(kolv.dm()))
            seen << QStringLiteral("%1:%2:%3").arg(g.group.level).arg(g.group.ref, g.bezeichnung);
        // Only typ "G" is a terminal; the umlaut sorts beside its base letter.
        QCOMPARE(seen, (QStringList{"1:20:Werk", "2:30:Ämter", "2:50:Außenstelle", "2:10:Zentrale", "3:60:klein"}));
    }

    void emptyTreeGivesNoGroups()
    {
        KolvFixture kolv(false);
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        // An empty tree gives an empty list rather than an error.
        QVERIFY(data::readTerminalGroups(kolv.dm()).empty());
    }
};

QTEST_GUILESS_MAIN(TestTerminalGroups)
#include "tst_terminalgroups.moc"
