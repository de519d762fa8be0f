/*
 * Tests the change journal in fingerstatus and the parsing of personnel numbers. AppendJournalRow
 * stores the pid, the device text, a sign for the action and the time of the Clock it is given.
 * DeleteJournalRows removes every row of one pid. isPersonnelNumber and personnelNumber accept
 * blanks around an optional sign and ASCII decimal digits within the int32 range. The form that
 * names a field throws InputError with a message quoting the text and the field.
 */
#include "data/changejournal.h"
#include "data/clock.h"
#include "data/personnelnumber.h"
#include "tests/support/kolvfixture.h"

#include <QtTest>

class ChangeJournalTest : public QObject
{
    Q_OBJECT

private slots:
    void rowsCarryTheClocksTime();
    void deleteRemovesOnlyThePersonsRows();
    void personnelNumbers_data();
    void personnelNumbers();
};

void ChangeJournalTest::rowsCarryTheClocksTime()
{
    KolvFixture kolv;
    Clock clock;
    // A set clock gives both rows the same known timestamp.
    clock.set(QDateTime(QDate(2011, 1, 31), QTime(8, 5, 9)));
    data::AppendJournalRow(kolv.dm(), clock, 17, "3", journal::put);
    // The quotes in the device text must come back unchanged, so the text is stored as a value.
    data::AppendJournalRow(kolv.dm(), clock, 17, "Tor 'Süd'", journal::remove);
    // The put action is stored as '+' and the remove action as '-'.
    QCOMPARE(kolv.rows("select pid, geraet, action, postet from fingerstatus order by id"),
             (QStringList{"17|3|+|2011-01-31 08:05:09", "17|Tor 'Süd'|-|2011-01-31 08:05:09"}));
}

void ChangeJournalTest::deleteRemovesOnlyThePersonsRows()
{
    KolvFixture kolv;
    Clock clock;
    // Pid 1 gets two rows, so the test checks that all of them go.
    for (int pid : {1, 2, 1})
        data::AppendJournalRow(kolv.dm(), clock, pid, "1", journal::put);
    data::DeleteJournalRows(kolv.dm(), 1);
    QCOMPARE(kolv.rows("select pid from fingerstatus"), QStringList{"2"});
}

void ChangeJournalTest::personnelNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "17" << true << 17;
    QTest::newRow("leading zeros") << "007" << true << 7;
    QTest::newRow("negative") << "-5" << true << -5;
    // The int32 bounds: 2147483647 is accepted and one more is refused.
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    QTest::newRow("beyond 32 bits") << "2147483648" << false << 0;
    QTest::newRow("letters") << "12a" << false << 0;
    QTest::newRow("sql") << "1 or 1=1" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    // Rows a plausible wrong reading gets wrong: octal, exponent, hex,
    // a stopping scanner, locale digits or separators.
    QTest::newRow("leading zero, not octal") << "010" << true << 10;
    QTest::newRow("exponent") << "1e3" << false << 0;
    QTest::newRow("hex") << "0x10" << false << 0;
    QTest::newRow("blanks around") << " 12 " << true << 12;
    QTest::newRow("tab before") << "\t12" << true << 12;
    QTest::newRow("number then letters") << "12abc" << false << 0;
    QTest::newRow("blank inside") << "1 2" << false << 0;
    QTest::newRow("plus sign") << "+12" << true << 12;
    QTest::newRow("minus zero") << "-0" << true << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("two signs") << "--5" << false << 0;
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("below 32 bits") << "-2147483649" << false << 0;
    QTest::newRow("thousands point") << "1.000" << false << 0;
    QTest::newRow("decimal comma") << "12,0" << false << 0;
    // Only ASCII digits count, even where the characters are digits in Unicode.
    QTest::newRow("full-width digits") << "\uFF11\uFF12" << false << 0;
    QTest::newRow("Arabic-Indic digits") << "\u0661\u0662" << false << 0;
    QTest::newRow("blanks only") << "   " << false << 0;
}

void ChangeJournalTest::personnelNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    QCOMPARE(data::isPersonnelNumber(text), valid);
    // Valid texts are converted without a field name. Invalid ones must throw when a field name is
    // given.
    if (valid) {
        QCOMPARE(data::personnelNumber(text), value);
    } else {
        try {
            // QFAIL is reached only if nothing was thrown.
            data::personnelNumber(text, "PID");
            QFAIL("accepted");
        } catch (const InputError &e) {
            QCOMPARE(e.text(), QString("'%1' ist kein gültiger Integerwert für Feld 'PID'").arg(text));
        }
    }
}

QTEST_GUILESS_MAIN(ChangeJournalTest)
#include "tst_changejournal.moc"
