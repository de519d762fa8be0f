#include "data/inifile.h"
#include "tests/support/filesizelimit.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

class IniFileTest : public QObject
{
    Q_OBJECT

private slots:
    void createdOnFirstWrite();
    void namesMatchWithoutCaseAndOtherLinesStay();
    void valuesAreTakenLiterally();
    void encodingIsKeptAsRead_data();
    void encodingIsKeptAsRead();
    void sameValueLeavesTheFileAlone();
    void everyCodeOfTheCodePageIsItself();
    void valueOutsideTheCodePageTurnsTheFileToUtf8_data();
    void valueOutsideTheCodePageTurnsTheFileToUtf8();
    void failedWriteLeavesTheFileWhole();
    void unreadableFileIsNeitherMissingNorOverwritten();

private:
    static QString contents(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
};

void IniFileTest::createdOnFirstWrite()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("data.ini"));
    QCOMPARE(ini.readString("APPLICATION", "DATAPATH", "none"), QString("none"));
    QVERIFY(!QFile::exists(ini.path()));
    QVERIFY(ini.writeString("APPLICATION", "DATAPATH", "/opt/kolv/"));
    QCOMPARE(contents(ini.path()), QString("[APPLICATION]\nDATAPATH=/opt/kolv/\n"));
}

void IniFileTest::namesMatchWithoutCaseAndOtherLinesStay()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(
        "; written by hand\r\n[Application]\r\nDataPath=C:\\Kolv\r\nOther=1\r\n\r\n[pelvar]\r\nlastgergroup=Alle\r\n");
    f.close();

    IniFile ini(path);
    QCOMPARE(ini.readString("APPLICATION", "DATAPATH", ""), QString("C:\\Kolv"));
    QVERIFY(ini.writeString("APPLICATION", "DATAPATH", "C:\\Kolv\\"));
    QVERIFY(ini.writeString("PELVAR", "LASTGERGROUP", "Werk Süd"));
    QVERIFY(ini.writeString("PELVAR", "NEWKEY", "x"));
    QCOMPARE(contents(path), QString("; written by hand\r\n[Application]\r\nDATAPATH=C:\\Kolv\\\r\nOther=1\r\n\r\n"
                                     "[pelvar]\r\nLASTGERGROUP=Werk Süd\r\nNEWKEY=x\r\n"));
}

void IniFileTest::valuesAreTakenLiterally()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("data.ini"));
    QVERIFY(ini.writeString("A", "PATH", "\\\\server\\share\\x;y"));
    QCOMPARE(ini.readString("a", "path", ""), QString("\\\\server\\share\\x;y"));
}

void IniFileTest::encodingIsKeptAsRead_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("after");
    // As Windows tools write it: "ü" is one byte, 0xFC, and "€" is 0x80.
    QTest::newRow("Windows-1252") << QByteArray("[APPLICATION]\r\nDATAPATH=C:\\M\xfcller\x80\\\r\n[PELVAR]\r\n"
                                                "LASTGERGROUP=Alle\r\n")
                                  << QString("C:\\Müller€\\")
                                  << QByteArray("[APPLICATION]\r\nDATAPATH=C:\\M\xfcller\x80\\\r\n[PELVAR]\r\n"
                                                "LASTGERGROUP=Werk S\xfc"
                                                "d\r\n");
    QTest::newRow("UTF-8") << QByteArray("[APPLICATION]\nDATAPATH=/opt/M\xc3\xbcller/\n") << QString("/opt/Müller/")
                           << QByteArray("[APPLICATION]\nDATAPATH=/opt/M\xc3\xbcller/\n[PELVAR]\n"
                                         "LASTGERGROUP=Werk S\xc3\xbc"
                                         "d\n");
    QTest::newRow("UTF-8 with byte order mark")
        << QByteArray("\xef\xbb\xbf[APPLICATION]\nDATAPATH=/opt/M\xc3\xbcller/\n") << QString("/opt/Müller/")
        << QByteArray("\xef\xbb\xbf[APPLICATION]\nDATAPATH=/opt/M\xc3\xbcller/\n[PELVAR]\n"
                      "LASTGERGROUP=Werk S\xc3\xbc"
                      "d\n");
    // As old Mac editors end lines: a lone CR. Read as one line, the file
    // would hold no key at all.
    QTest::newRow("CR only") << QByteArray("[APPLICATION]\rDATAPATH=/opt/kolv/\r") << QString("/opt/kolv/")
                             << QByteArray("[APPLICATION]\rDATAPATH=/opt/kolv/\r[PELVAR]\r"
                                           "LASTGERGROUP=Werk S\xc3\xbc"
                                           "d\r");
    // As Notepad saves "Unicode": read as Windows-1252 it would hold no
    // section at all, and a write would append 8-bit text to it.
    const QString utf16Before = "[APPLICATION]\r\nDATAPATH=C:\\Müller\\\r\n";
    const QString utf16After = utf16Before + "[PELVAR]\r\nLASTGERGROUP=Werk Süd\r\n";
    for (const auto &[name, order] : {std::pair{"UTF-16 little-endian", QStringConverter::Utf16LE},
                                      std::pair{"UTF-16 big-endian", QStringConverter::Utf16BE}}) {
        QStringEncoder encode(order, QStringEncoder::Flag::WriteBom);
        QStringEncoder encodeAfter(order, QStringEncoder::Flag::WriteBom);
        QTest::newRow(name) << QByteArray(encode(utf16Before)) << QString("C:\\Müller\\")
                            << QByteArray(encodeAfter(utf16After));
    }
}

void IniFileTest::encodingIsKeptAsRead()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, path);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString file = dir.filePath("data.ini");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(before);
    f.close();
    IniFile ini(file);
    QCOMPARE(ini.readString("APPLICATION", "DATAPATH", ""), path);
    QVERIFY(ini.writeString("PELVAR", "LASTGERGROUP", "Werk Süd"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), after);
    f.close();
    QCOMPARE(ini.readString("PELVAR", "LASTGERGROUP", ""), QString("Werk Süd"));
}

// Every code of the Windows code page above ASCII reads as its own
// character (the letters, the quotes and dashes of 0x80-0x9F, the five
// unused codes as their C1 controls) and is written back as the same byte,
// whether it stays in the file or is written as a new value.
void IniFileTest::everyCodeOfTheCodePageIsItself()
{
    QByteArray codes;
    for (int b = 0x80; b <= 0xFF; ++b)
        codes += char(b);
    const QString high = QString::fromUtf8("€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ");
    QCOMPARE(high.size(), 32);
    QString expected = high;
    for (int c = 0xA0; c <= 0xFF; ++c)
        expected += QChar(c);
    QTemporaryDir dir;
    const QString file = dir.filePath("data.ini");
    const QByteArray before = "[PELVAR]\r\nALL=<" + codes + ">\r\n";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(before);
    f.close();
    IniFile ini(file);
    const QString read = ini.readString("PELVAR", "ALL", "");
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(
            read.mid(1 + i, 1) == expected.mid(i, 1),
            qPrintable(QString("byte 0x%1 read as U+%2").arg(0x80 + i, 0, 16).arg(read.at(1 + i).unicode(), 4, 16)));
    QCOMPARE(read, "<" + expected + ">");
    QVERIFY(ini.writeString("PELVAR", "AGAIN", "<" + expected + ">"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before + "AGAIN=<" + codes + ">\r\n");
}

void IniFileTest::sameValueLeavesTheFileAlone()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("data.ini");
    // Spacing and quotes as an editor left them; the value is the same.
    const QByteArray before("; Stationseinstellungen\r\n[application]\r\n  datapath = \"/opt/kolv/\"  \r\n");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(before);
    f.close();
    const QDateTime modified = QFileInfo(file).lastModified();
    QVERIFY(IniFile(file).writeString("APPLICATION", "DATAPATH", "/opt/kolv/"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    f.close();
    QCOMPARE(QFileInfo(file).lastModified(), modified);
    // A different value is written, and only that line changes.
    QVERIFY(IniFile(file).writeString("APPLICATION", "DATAPATH", "/opt/kolv2/"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("; Stationseinstellungen\r\n[application]\r\nDATAPATH=/opt/kolv2/\r\n"));
}

// A file in the Windows code page that is given a value the code page
// cannot hold is written whole in UTF-8 (which it reads as from then on):
// the new value and every other line read back unchanged, never with '?',
// and later writes keep it UTF-8.
void IniFileTest::valueOutsideTheCodePageTurnsTheFileToUtf8_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("Polish letters") << QString("Łódź Süd");
    QTest::newRow("Greek") << QString("Ωmega");
    QTest::newRow("Chinese") << QString("工厂 2");
    QTest::newRow("outside the first plane") << QString::fromUcs4(U"Halle \U0001F3ED");
    QTest::newRow("one such letter among code page ones") << QString("€ Ärger Œ ł");
}

void IniFileTest::valueOutsideTheCodePageTurnsTheFileToUtf8()
{
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString file = dir.filePath("data.ini");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("; Stationseinstellungen f\xfcr M\xfcller\r\n[APPLICATION]\r\nDATAPATH=C:\\M\xfcller\x80\\\r\n"
            "[PELVAR]\r\nLASTGERGROUP=Alle\r\n");
    f.close();
    IniFile ini(file);
    QVERIFY(ini.writeString("PELVAR", "LASTGERGROUP", value));
    QCOMPARE(ini.readString("PELVAR", "LASTGERGROUP", ""), value);
    QCOMPARE(ini.readString("APPLICATION", "DATAPATH", ""), QString("C:\\Müller€\\"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    QCOMPARE(bytes, ("; Stationseinstellungen für Müller\r\n[APPLICATION]\r\nDATAPATH=C:\\Müller€\\\r\n[PELVAR]\r\n"
                     "LASTGERGROUP=" +
                     value + "\r\n")
                        .toUtf8());
    // Read and written as UTF-8 from now on, also with code page values.
    QVERIFY(ini.writeString("PELVAR", "LASTGERGROUP", "Werk Süd"));
    QCOMPARE(ini.readString("PELVAR", "LASTGERGROUP", ""), QString("Werk Süd"));
    QCOMPARE(ini.readString("APPLICATION", "DATAPATH", ""), QString("C:\\Müller€\\"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("LASTGERGROUP=Werk S\xc3\xbc"
                                 "d\r\n"));
}

// The disk fills up while data.ini is rewritten (here: the process may
// write files only up to 4 KB, and the file is 20 KB): the write is refused
// with a message naming the file, and the file keeps every byte it had.
void IniFileTest::failedWriteLeavesTheFileWhole()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("data.ini");
    const QByteArray before = "; " + QByteArray(20000, 'k') +
                              "\r\n[APPLICATION]\r\nDATAPATH=/opt/kolv\r\n"
                              "[PELVAR]\r\nLASTGERGROUP=Alle\r\n";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(before);
    f.close();
    IniFile ini(file);
    {
        FileSizeLimit full(4096);
        QVERIFY(full.ok());
        QVERIFY(!ini.writeString("APPLICATION", "DATAPATH", "/opt/kolv/"));
    }
    QVERIFY2(ini.errorString().startsWith("Die Datei " + file + " konnte nicht geschrieben werden: "),
             qPrintable(ini.errorString()));
    QVERIFY2(ini.errorString().contains("begrenzt"), qPrintable(ini.errorString()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == before);  // no QCOMPARE: it would print 20 KB
    f.close();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"data.ini"});  // no temporary file left
    // Room again: the same write goes through.
    QVERIFY(ini.writeString("APPLICATION", "DATAPATH", "/opt/kolv/"));
    QCOMPARE(ini.readString("APPLICATION", "DATAPATH", ""), QString("/opt/kolv/"));
    QCOMPARE(ini.readString("PELVAR", "LASTGERGROUP", ""), QString("Alle"));
}

// data.ini that is there but cannot be read (here: a folder of that name,
// which stops root as well as anyone) says so, rather than passing for a
// missing file, and is never replaced by a file holding only the new key.
void IniFileTest::unreadableFileIsNeitherMissingNorOverwritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.ini");
    QVERIFY(QDir().mkdir(path));
    IniFile ini(path);
    QVERIFY2(ini.readProblem().startsWith("Die Datei " + path + " kann nicht gelesen werden: "),
             qPrintable(ini.readProblem()));
    QVERIFY(!ini.writeString("APPLICATION", "DATAPATH", "/opt/kolv/"));
    QVERIFY2(ini.errorString().contains("nicht überschrieben"), qPrintable(ini.errorString()));
    QVERIFY(QFileInfo(path).isDir());
    // A missing file and a readable one have no problem.
    QVERIFY(IniFile(dir.filePath("missing.ini")).readProblem().isEmpty());
    QVERIFY(IniFile(dir.filePath("new.ini")).writeString("A", "B", "c"));
    QVERIFY(IniFile(dir.filePath("new.ini")).readProblem().isEmpty());
}

QTEST_GUILESS_MAIN(IniFileTest)
#include "tst_inifile.moc"
