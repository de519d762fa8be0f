// Rows read in the server's binary form read exactly as in its text form:
// the duplicate check reads every stored template that way (a blob then
// travels as its bytes rather than as hex text), and what it sees of a row
// must not change. On SQLite the form is the engine's own either way.
#include "data/tdm.h"
#include "tests/support/kolvfixture.h"

#include <QtTest>

namespace {

// Everything a reader can ask of each column of each row, as text.
QStringList seen(Tdm &dm, const QString &sql, int columns, bool binary)
{
    QStringList lines;
    dm.readTogether({{sql,
                      {},
                      [&](const RowReader &row) {
                          QStringList line;
                          for (int c = 0; c < columns; ++c) {
                              int32_t value = 0;
                              const bool int32 = row.int32(c, value);
                              const QString text = row.text(c);
                              line << QStringLiteral("null=%1 int32=%2:%3 integer=%4 text=%5 same=%6 bytes=%7")
                                          .arg(row.isNull(c))
                                          .arg(int32)
                                          .arg(value)
                                          .arg(row.integer(c))
                                          .arg(text, row.sameText(c, text) ? "1" : "0",
                                               QString::fromLatin1(row.bytes(c).toByteArray().toHex()));
                          }
                          lines << line.join(QLatin1String(" | "));
                      },
                      binary}});
    return lines;
}

}  // namespace

class BinaryRowsTest : public QObject
{
    Q_OBJECT

private slots:
    void binaryRowsReadAsText()
    {
        KolvFixture kolv(false);
        QVERIFY2(kolv.ok(), qPrintable(kolv.error()));
        QByteArray everyByte;
        for (int b = 0; b < 256; ++b)
            everyByte += char(b);
        kolv.sql("insert into fingerid (pid,name) values (?,?)", {7, QStringLiteral("Müller, Jürgen ß€")});
        kolv.sql("insert into fingerid (pid,name) values (?,?)", {-2147483647, QStringLiteral("")});
        kolv.sql("insert into Fingerdata (PID,FID,Datatype,fdata) values (?,?,?,?)", {7, 1, 0, everyByte});
        kolv.sql("insert into Fingerdata (PID,FID,Datatype,fdata) values (?,?,?,?)",
                 {7, 2, QVariant(), QByteArray("")});
        kolv.sql("insert into Fingerdata (PID,FID,Datatype) values (?,?,?)", {-2147483647, 255, 1});
        kolv.sql("insert into fingerdata_archiv (PID,FID,Scannumber,selected) values (?,?,?,?)", {7, 1, 1, true});
        // Integers of every width, a boolean, texts, blobs, NULLs.
        const QString sql =
            QStringLiteral("select f.PID, f.FID, f.Datatype, f.fdata, i.name, a.selected, a.Scannumber * 3000000000 "
                           "from Fingerdata f join fingerid i on i.pid = f.PID "
                           "left join fingerdata_archiv a on a.PID = f.PID and a.FID = f.FID order by f.PID, f.FID");
        const QStringList text = seen(kolv.dm(), sql, 7, false);
        QCOMPARE(text.size(), 3);
        QVERIFY2(text.join("\n").contains(QString::fromLatin1(everyByte.toHex())), qPrintable(text.join("\n")));
        QCOMPARE(seen(kolv.dm(), sql, 7, true), text);
    }
};

QTEST_MAIN(BinaryRowsTest)
#include "tst_binaryrows.moc"
