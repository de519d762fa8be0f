/*
 * Tests the settings store Tdbini, which keeps each setting as one row of the table ini, with the
 * section and name joined into one key. Each test builds a fresh database through KolvFixture and
 * may insert a row directly with SQL. It then reads or writes through Tdbini and checks either the
 * returned value or the rows left in the table. Reads turn the stored text into an int, a bool or
 * a date-time number, and give the default for text they refuse. Date-time reads and writes use
 * whatever decimal separator setDecimalSeparator set before the call.
 */
#include "data/datetimevalue.h"
#include "data/tdbini.h"
#include "tests/support/kolvfixture.h"

#include <QtTest>

class SettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void keysAreUpperCasedInAsciiOnly();
    void readsFallBackOrConvert_data();
    void readsFallBackOrConvert();
    void rangedReadGivesTheDefaultOutside_data();
    void rangedReadGivesTheDefaultOutside();
    void lowerCaseNamesFindTheSameRow();
    void rewriteChangesTheRowInPlace();
    void readCreatesNoRow();
    void dateTimeUsesTheOperatorsSeparator();
    void dateTimeOutsideTheRangeGivesTheDefault();
};

void SettingsStoreTest::keysAreUpperCasedInAsciiOnly()
{
    QCOMPARE(Tdbini::settingsKey("PELVAR", "COMPORT"), QString("PELVAR_COMPORT"));
    QCOMPARE(Tdbini::settingsKey("DOCKPORT12", "fingertype"), QString("DOCKPORT12_FINGERTYPE"));
    // Only ASCII letters are upper-cased: "grüße" becomes "GRüßE", with ü and ß left as they are.
    QCOMPARE(Tdbini::settingsKey("dockport", "grüße"), QString("DOCKPORT_GRüßE"));
}

// kind, stored text (null = no row), expected value as text
void SettingsStoreTest::readsFallBackOrConvert_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // A null stored text means readsFallBackOrConvert inserts no row, whereas "" (the "int empty"
    // row) inserts an empty value; for an int both give the default 42.
    QTest::newRow("int missing") << "int" << QString() << "42";
    QTest::newRow("int plain") << "int"
                               << "7"
                               << "7";
    QTest::newRow("int negative") << "int"
                                  << "-12"
                                  << "-12";
    QTest::newRow("int not a number") << "int"
                                      << "abc"
                                      << "42";
    QTest::newRow("int empty") << "int"
                               << ""
                               << "42";
    // 4294967296 is 2^32 and does not fit in an int, so the default comes back rather than the low
    // 32 bits, which would be 0.
    QTest::newRow("int beyond 32 bits") << "int"
                                        << "4294967296"
                                        << "42";
    QTest::newRow("string missing") << "string" << QString() << "unbekannt";
    // An empty value is still a row, so ReadString returns "" and not "unbekannt"; only a missing
    // row gives the default.
    QTest::newRow("string empty is not the default") << "string"
                                                     << ""
                                                     << "";
    QTest::newRow("string kept as is") << "string"
                                       << "10.12.2026 09:00:01"
                                       << "10.12.2026 09:00:01";
    QTest::newRow("bool missing") << "bool" << QString() << "false";
    QTest::newRow("bool 1") << "bool"
                            << "1"
                            << "true";
    QTest::newRow("bool 0") << "bool"
                            << "0"
                            << "false";
    // Only the exact text "1" reads as true here: "true", " 1", "01" and "1 " all give false,
    // which is also the default.
    QTest::newRow("bool word true") << "bool"
                                    << "true"
                                    << "false";
    QTest::newRow("bool blank before 1") << "bool"
                                         << " 1"
                                         << "false";
    // Rows that tell a right reading from a plausible wrong one.
    QTest::newRow("int leading zero, not octal") << "int"
                                                 << "010"
                                                 << "10";
    QTest::newRow("int hex") << "int"
                             << "0x10"
                             << "42";
    QTest::newRow("int decimal comma") << "int"
                                       << "1,5"
                                       << "42";
    QTest::newRow("int decimal point") << "int"
                                       << "1.5"
                                       << "42";
    QTest::newRow("int exponent") << "int"
                                  << "1e3"
                                  << "42";
    // A plus sign and blanks before or after the digits are accepted, but blanks inside or letters
    // after them give the default.
    QTest::newRow("int plus sign") << "int"
                                   << "+5"
                                   << "5";
    QTest::newRow("int blank before") << "int"
                                      << " 5"
                                      << "5";
    QTest::newRow("int blank after") << "int"
                                     << "5 "
                                     << "5";
    QTest::newRow("int blank inside") << "int"
                                      << "5 0"
                                      << "42";
    QTest::newRow("int number then letters") << "int"
                                             << "5abc"
                                             << "42";
    // These rows mark the edges of a 32-bit int: 2147483647 and -2147483648 read as themselves,
    // while one above the largest falls back to 42.
    QTest::newRow("int largest") << "int"
                                 << "2147483647"
                                 << "2147483647";
    QTest::newRow("int smallest") << "int"
                                  << "-2147483648"
                                  << "-2147483648";
    QTest::newRow("int just beyond") << "int"
                                     << "2147483648"
                                     << "42";
    QTest::newRow("int twenty digits") << "int"
                                       << "99999999999999999999"
                                       << "42";
    // Only ASCII digits count, so the full-width and Arabic-Indic digit rows give the default.
    QTest::newRow("int full-width digits") << "int"
                                           << "\uFF15"
                                           << "42";
    QTest::newRow("int Arabic-Indic digits") << "int"
                                             << "\u0665"
                                             << "42";
    QTest::newRow("bool 01") << "bool"
                             << "01"
                             << "false";
    QTest::newRow("bool 1 blank after") << "bool"
                                        << "1 "
                                        << "false";
    // Date-time values read with the operator's decimal separator: a text in
    // the other form does not parse (0.0, midnight), it is not misread.
    QTest::newRow("date-time point") << "date-time ."
                                     << "45632.75"
                                     << "45632.75";
    QTest::newRow("date-time point, comma stored") << "date-time ."
                                                   << "45632,75"
                                                   << "0";
    QTest::newRow("date-time point, thousands comma") << "date-time ."
                                                      << "45,632.75"
                                                      << "0";
    QTest::newRow("date-time comma") << "date-time ,"
                                     << "45632,75"
                                     << "45632.75";
    QTest::newRow("date-time comma, point stored") << "date-time ,"
                                                   << "45632.75"
                                                   << "0";
    QTest::newRow("date-time comma, thousands point") << "date-time ,"
                                                      << "45.632,75"
                                                      << "0";
    QTest::newRow("date-time comma, two commas") << "date-time ,"
                                                 << "45632,7,5"
                                                 << "0";
    // Blanks around the number are accepted, and a value without a fraction reads as the whole day
    // number.
    QTest::newRow("date-time blanks around") << "date-time ,"
                                             << " 45632,75 "
                                             << "45632.75";
    QTest::newRow("date-time whole day") << "date-time ,"
                                         << "45632"
                                         << "45632";
    QTest::newRow("date-time empty") << "date-time ,"
                                     << ""
                                     << "0";
    QTest::newRow("date-time hex") << "date-time ."
                                   << "0x10"
                                   << "0";
    QTest::newRow("date-time number then letters") << "date-time ."
                                                   << "45632.75h"
                                                   << "0";
    // These rows give the default 1234.5 rather than 0, unlike the text that does not parse at
    // all; the full-width row below gives 0.
    QTest::newRow("date-time infinite") << "date-time ."
                                        << "inf"
                                        << "1234.5";
    QTest::newRow("date-time not a number") << "date-time ."
                                            << "nan"
                                            << "1234.5";
    QTest::newRow("date-time huge") << "date-time ."
                                    << "1e300"
                                    << "1234.5";
    QTest::newRow("date-time full-width digits") << "date-time ."
                                                 << "\uFF14\uFF15"
                                                 << "0";
}

void SettingsStoreTest::readsFallBackOrConvert()
{
    QFETCH(QString, kind);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    KolvFixture kolv(false);
    QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
    // The key PELVAR_X is what settingsKey makes of section PELVAR and name X, so the read below
    // finds this row.
    if (!stored.isNull())
        kolv.sql("insert into ini (schluessel,wert) values(?,?)", {"PELVAR_X", stored});
    Tdbini settings(kolv.dm());
    QString actual;
    if (kind == "int")
        actual = QString::number(settings.ReadInteger("PELVAR", "X", 42));
    else if (kind == "string")
        actual = settings.ReadString("PELVAR", "X", "unbekannt");
    else if (kind.startsWith("date-time")) {
        settings.setDecimalSeparator(kind.right(1));
        // 'g' with 15 significant digits prints 45632.75 as "45632.75" and 0 as "0", matching the
        // expected texts exactly.
        actual = QString::number(settings.ReadFloat("PELVAR", "X", 1234.5), 'g', 15);
    } else
        actual = settings.ReadBool("PELVAR", "X", false) ? "true" : "false";
    QCOMPARE(actual, expected);
}

// A setting that means something only within a range (the scans per
// finger, 1 to 10 here): outside it reads as the default, as unreadable text does.
void SettingsStoreTest::rangedReadGivesTheDefaultOutside_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("missing") << QString() << 3;
    QTest::newRow("lowest") << "1" << 1;
    QTest::newRow("inside") << "5" << 5;
    QTest::newRow("highest") << "10" << 10;
    QTest::newRow("zero") << "0" << 3;
    QTest::newRow("negative") << "-2" << 3;
    QTest::newRow("one above") << "11" << 3;
    QTest::newRow("largest integer") << "2147483647" << 3;
    QTest::newRow("not a number") << "drei" << 3;
}

void SettingsStoreTest::rangedReadGivesTheDefaultOutside()
{
    QFETCH(QString, stored);
    QFETCH(int, expected);
    KolvFixture kolv(false);
    QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
    if (!stored.isNull())
        kolv.sql("insert into ini (schluessel,wert) values(?,?)", {"PELVAR_NOFSCANS", stored});
    Tdbini settings(kolv.dm());
    // The default is 3 and the bounds 1 and 10 are inclusive. A value that parses but lies outside
    // them, such as 2147483647, gives 3 just as "drei" does.
    QCOMPARE(settings.ReadInteger("PELVAR", "NOFSCANS", 3, 1, 10), expected);
}

void SettingsStoreTest::lowerCaseNamesFindTheSameRow()
{
    KolvFixture kolv(false);
    // The row is stored in upper case. Lower-case and mixed-case names still reach it, and the
    // write updates that row instead of adding a second one. rows() gives each row as "key|value".
    kolv.sql("insert into ini (schluessel,wert) values('PELVAR_SECURITY','80')");
    Tdbini settings(kolv.dm());
    QCOMPARE(settings.ReadInteger("pelvar", "security", 60), 80);
    settings.WriteInteger("Pelvar", "Security", 90);
    QCOMPARE(kolv.rows("select schluessel, wert from ini"), QStringList{"PELVAR_SECURITY|90"});
}

void SettingsStoreTest::rewriteChangesTheRowInPlace()
{
    KolvFixture kolv(false);
    kolv.sql("insert into ini (schluessel,wert) values('OTHER_KEY','x')");
    Tdbini settings(kolv.dm());
    settings.WriteString("PELVAR", "COMPORT", "COM3");
    // The second write replaces COM3 in the same row, WriteBool stores true as "1", and the
    // unrelated OTHER_KEY row is left as it was.
    settings.WriteString("PELVAR", "COMPORT", "COM4");
    settings.WriteBool("PELVAR", "DOUPDATE", true);
    QCOMPARE(kolv.rows("select schluessel, wert from ini order by schluessel"),
             (QStringList{"OTHER_KEY|x", "PELVAR_COMPORT|COM4", "PELVAR_DOUPDATE|1"}));
}

void SettingsStoreTest::readCreatesNoRow()
{
    KolvFixture kolv(false);
    Tdbini settings(kolv.dm());
    QCOMPARE(settings.ReadInteger("PELVAR", "SECURITY", 60), 60);
    // Reading a missing setting returns the default without inserting a row, so the table stays
    // empty.
    QCOMPARE(kolv.value("select count(*) from ini").toInt(), 0);
}

void SettingsStoreTest::dateTimeUsesTheOperatorsSeparator()
{
    KolvFixture kolv(false);
    Tdbini comma(kolv.dm());
    comma.setDecimalSeparator(",");
    // 18:00 is three quarters of a day, so with the comma separator the stored text ends in ",75".
    const double evening = datetimevalue::fromDateTime(QDateTime(QDate(2024, 12, 6), QTime(18, 0)));
    comma.WriteFloat("PELVAR", "SYNCTIME", evening);
    QVERIFY(kolv.value("select wert from ini").toString().endsWith(",75"));
    QCOMPARE(comma.ReadFloat("PELVAR", "SYNCTIME", 1.0), evening);

    // Read where the separator is a point, the text does not parse: 0.0, midnight, not the default.
    Tdbini point(kolv.dm());
    point.setDecimalSeparator(".");
    // The same stored text, read with a point as the separator, does not parse and gives 0.0, not
    // the default.
    QCOMPARE(point.ReadFloat("PELVAR", "SYNCTIME", 1234.5), 0.0);
}

void SettingsStoreTest::dateTimeOutsideTheRangeGivesTheDefault()
{
    KolvFixture kolv(false);
    // The three values probe the date-time range: 2958466 is refused, -657434 is read as itself
    // and -657435 is refused, so the lowest accepted value is -657434.
    kolv.sql("insert into ini (schluessel,wert) values('PELVAR_A','2958466'),('PELVAR_B','-657434'),"
             "('PELVAR_C','-657435')");
    Tdbini settings(kolv.dm());
    settings.setDecimalSeparator(".");
    QCOMPARE(settings.ReadFloat("PELVAR", "A", 5.0), 5.0);
    QCOMPARE(settings.ReadFloat("PELVAR", "B", 5.0), -657434.0);
    QCOMPARE(settings.ReadFloat("PELVAR", "C", 5.0), 5.0);
}

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settingsstore.moc"
