// Why a file cannot be written, told from the facts of the file system: one
// German clause led by the most specific cause, and the message around it
// naming the file.
#include "data/storagefault.h"
#include "data/wholefile.h"
#include "tests/support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs each private slot as one test; a slot ending in _data fills the rows that QFETCH
// reads in the slot of the same name, which then runs once per row.
class StorageFaultTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the six facts and the one clause expected for them. The second row sets every
    // fact that could block a write, and only the read-only mount is named, so the mount is ranked
    // ahead of all the others.
    void causeFromFacts_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("fileWritable");
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<bool>("readOnlyMount");
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<bool>("sizeLimited");
        QTest::addColumn<QString>("cause");
        // The clauses name the folder of the path passed to storageCause below, in native
        // separators, so the same rows hold where the separator is a backslash.
        const QString folder = QDir::toNativeSeparators("/opt/kolv/daten");
        // An empty cause means storageCause found nothing to name.
        QTest::newRow("nothing wrong") << true << true << true << false << false << false << "";
        QTest::newRow("read-only mount, everything else too")
            << true << false << false << true << true << true
            << "das Laufwerk mit dem Ordner " + folder + " ist schreibgeschützt eingehängt";
        QTest::newRow("disk full") << true << true << true << false << true << false
                                   << "der Datenträger mit dem Ordner " + folder + " ist voll";
        // The folder is blamed even though the file itself is writable; the next row has the
        // reverse, with a writable folder and a read-only file.
        QTest::newRow("read-only folder, file writable")
            << true << true << false << false << false << false << "der Ordner " + folder + " ist schreibgeschützt";
        QTest::newRow("read-only file") << true << false << true << false << false << false
                                        << "die Datei ist schreibgeschützt";
        // fileWritable is false here, yet no cause is given, because the file does not exist and
        // its folder is writable.
        QTest::newRow("missing file counts as writable") << false << false << true << false << false << false << "";
        QTest::newRow("size limit") << true << true << true << false << false << true
                                    << "die Größe der Dateien, die dieses Programm schreiben darf, ist begrenzt "
                                       "(ulimit -f)";
    }

    void causeFromFacts()
    {
        QFETCH(bool, fileExists);
        QFETCH(bool, fileWritable);
        QFETCH(bool, folderWritable);
        QFETCH(bool, readOnlyMount);
        QFETCH(bool, diskFull);
        QFETCH(bool, sizeLimited);
        QFETCH(QString, cause);
        data::StorageFacts facts;
        facts.fileExists = fileExists;
        facts.fileWritable = fileWritable;
        facts.folderWritable = folderWritable;
        facts.readOnlyMount = readOnlyMount;
        facts.diskFull = diskFull;
        facts.sizeLimited = sizeLimited;
        // Only the clause is compared here; the full message that names the file is checked
        // through writeWholeFile in factsOfThisProcess.
        QCOMPARE(data::storageCause("/opt/kolv/daten/kolv.add", facts), cause);
    }

    // The facts as this process finds them: here nothing keeps it from
    // writing, until its file size is limited.
    void factsOfThisProcess()
    {
        // A fresh temporary folder: the file does not exist yet and the folder is writable, so the
        // first facts show nothing wrong.
        QTemporaryDir dir;
        const QString file = dir.filePath("data.ini");
        data::StorageFacts facts = data::storageFacts(file);
        QVERIFY(!facts.fileExists);
        QVERIFY(facts.folderWritable);
        QVERIFY(!facts.readOnlyMount);
        {
            // The limit holds only inside this block, as the write of the same 8192 bytes after
            // the block is expected to succeed; ok() is checked first because the test means
            // nothing if the limit could not be set.
            FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            facts = data::storageFacts(file);
            QVERIFY(facts.sizeLimited);
            // Writing 8192 bytes, twice the limit of 4096, must fail with a message that begins
            // with "Die Datei " and the path.
            QVERIFY2(data::writeWholeFile(file, QByteArray(8192, 'x')).startsWith("Die Datei " + file),
                     "a file beyond the limit was written");
        }
        // The failed write leaves no file behind, not even a partly written one.
        QVERIFY(!QFile::exists(file));
        // With the limit gone, the same bytes are written whole; an empty string is
        // writeWholeFile's result for success.
        QCOMPARE(data::writeWholeFile(file, QByteArray(8192, 'x')), QString());
        QCOMPARE(QFileInfo(file).size(), 8192);
    }

    // A new file gets the permissions asked for before a byte is in it; an
    // existing one keeps its own.
    void newFilesGetTheirPermissions()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("kolv.add");
        const auto ownerAndGroup =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup;
        // The group's and the others' bits (Qt's 0x0070 and 0x0007).
        const auto groupAndOthers = [&] { return int(QFile::permissions(file) & 0x0077); };
        // A new file gets the group's read and write bits, and the others get none.
        QCOMPARE(data::writeWholeFile(file, "[SERVER]\r\n", ownerAndGroup), QString());
        QCOMPARE(groupAndOthers(), int(QFileDevice::ReadGroup | QFileDevice::WriteGroup));
        // The owner alone may now read and write; the next write asks for the group bits again,
        // but the existing file keeps its own, so both groups of bits stay 0.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(data::writeWholeFile(file, "[SERVER]\r\nDRIVER=QPSQL\r\n", ownerAndGroup), QString());
        QCOMPARE(groupAndOthers(), 0);
    }
};

QTEST_GUILESS_MAIN(StorageFaultTest)
#include "tst_storagefault.moc"
