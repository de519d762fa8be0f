/*
 * Builds template blocks whose bytes record where they belong, writes them into a fixture's tables
 * and reads them back as comparable text. templateOf repeats a seed
 * "P<pid>F<fid>S<scan>L<length>;" over the body, masks each byte with its position, then stamps
 * the header bytes; fillScan clears the pid and finger bytes the way a module hands a scan over.
 * bodyOf undoes the mask to recover the seed, checks every body byte against it and reports damage
 * or truncation, and describe puts the header's pid and finger in front. insertPerson writes rows
 * built by templateOf, and templates reads them back through describe.
 */
#include "tests/support/storedrows.h"

#include "data/bioobjects.h"
#include "tests/support/kolvfixture.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

// Bytes below this index are the header that templateOf stamps; the seed pattern starts here, so
// header stamping never disturbs it.
constexpr int bodyStart = 11;

// Each body byte is its seed character marked with its position, so that a
// body moved by a byte or spliced from two templates is seen.
char bodyByte(const QByteArray &seed, int at)
{
    // The seed index restarts at each body start, and the mask wraps to one byte. For seed
    // "P17F3S2L216;" (12 characters), byte 11 is 'P' ^ 78 and byte 23 is 'P' again but ^ 162, so a
    // copy shifted by whole seed lengths still differs.
    return char(uchar(seed[(at - bodyStart) % seed.size()]) ^ uchar(at * 7 + 1));
}

QByteArray seedOf(int32_t pid, int fid, int scan, int length)
{
    // The ';' ends the seed so that bodyOf knows where to stop reading it back; a negative pid
    // gives "P-5…", which bodyOf's pattern accepts.
    return QStringLiteral("P%1F%2S%3L%4;").arg(pid).arg(fid).arg(scan).arg(length).toLatin1();
}

}  // namespace

QByteArray stored::templateOf(int32_t pid, int fid, int scan, int length)
{
    // Zero-filled, so header bytes the length does not reach, and any gap before bodyStart, stay
    // zero.
    QByteArray t(length, '\0');
    const QByteArray seed = seedOf(pid, fid, scan, length);
    for (int i = bodyStart; i < length; ++i)
        t[i] = bodyByte(seed, i);
    // The pid is sign-extended to eight little-endian bytes; blocks shorter than eight bytes get
    // no pid at all.
    if (length >= 8)
        qToLittleEndian<qint64>(pid, t.data());
    // Each header byte is written only if the block reaches it, so a short template is never
    // written past its end.
    if (length > TEMPLATE_FINGER_BYTE)
        t[TEMPLATE_FINGER_BYTE] = char(fid);
    if (length > TEMPLATE_QUALITY_BYTE)
        t[TEMPLATE_QUALITY_BYTE] = char(60 + scan);
    if (length > TEMPLATE_MINUTIAE_BYTE)
        t[TEMPLATE_MINUTIAE_BYTE] = char(20 + fid);
    return t;
}

void stored::fillScan(Tscan &scan, int32_t pid, int fid, int scanNo, int length)
{
    QByteArray t = templateOf(pid, fid, scanNo, length);
    // Clears bytes 0 through the finger byte (pid and finger) but keeps quality and minutiae; the
    // min keeps a template shorter than that inside its bounds.
    std::fill(t.begin(), t.begin() + std::min<qsizetype>(t.size(), TEMPLATE_FINGER_BYTE + 1), '\0');
    std::memset(scan.Template, 0, sizeof scan.Template);
    // The copy stops at the Template buffer's size, while TemplateLength takes the generated
    // length.
    std::memcpy(scan.Template, t.constData(), size_t(std::min<qsizetype>(t.size(), TEMPLATE_SIZE)));
    scan.TemplateLength = int(t.size());
}

QString stored::bodyOf(const QByteArray &block)
{
    if (block.size() <= bodyStart)
        return QStringLiteral("no template (%1 bytes)").arg(block.size());
    // The seed read back up to its end mark, then the whole body compared.
    QByteArray seed;
    // At most 40 characters are unmasked; stopping at the first ';' leaves exactly the seed that
    // templateOf repeated.
    for (int i = bodyStart; i < block.size() && i < bodyStart + 40; ++i) {
        const char c = char(uchar(block[i]) ^ uchar(i * 7 + 1));
        seed += c;
        if (c == ';')
            break;
    }
    static const QRegularExpression form(QStringLiteral("^P(-?\\d+)F(\\d+)S(\\d+)L(\\d+);$"));
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(seed));
    // A body with no ';' in its first 40 bytes, or one made by other means, fails the full-string
    // pattern.
    if (!m.hasMatch())
        return QStringLiteral("foreign body");
    QString text = QStringLiteral("P%1F%2S%3").arg(m.captured(1), m.captured(2), m.captured(3));
    // Regenerates every byte from the recovered seed; a body shifted by one byte already fails at
    // the first byte that moved.
    for (int i = bodyStart; i < block.size(); ++i)
        if (block[i] != bodyByte(seed, i))
            return text + QStringLiteral(" damaged at byte %1").arg(i);
    const int length = m.captured(4).toInt();
    // Only the bytes present were checked, so a 216-byte template stored as 100 bytes reads
    // "P17F3S2 cut to 100 bytes".
    if (block.size() != length)
        text += QStringLiteral(" cut to %1 bytes").arg(block.size());
    return text;
}

QString stored::describe(const QByteArray &block)
{
    if (block.size() <= bodyStart)
        return bodyOf(block);
    // Longer than bodyStart, so the eight pid bytes and the finger byte are present.
    return QStringLiteral("%1/%2 ")
               .arg(qFromLittleEndian<qint64>(block.constData()))
               .arg(int(uchar(block[TEMPLATE_FINGER_BYTE]))) +
           bodyOf(block);
}

void stored::insertPerson(KolvFixture &kolv, const Person &p)
{
    kolv.sql(QStringLiteral("insert into fingerid (pid,name) values (?,?)"), {p.pid, p.name});
    // rank counts fingers from 1 in the order of p.fingers and goes into each archive row's
    // ranking.
    int rank = 0;
    for (int fid : p.fingers) {
        ++rank;
        // Fingerdata takes the template made for the last scan, the one flagged selected in the
        // archive.
        kolv.sql(QStringLiteral("insert into Fingerdata (PID,FID,Datatype,fdata) values (?,?,1,?)"),
                 {p.pid, fid, templateOf(p.pid, fid, p.scans)});
        for (int s = 1; s <= p.scans; ++s)
            kolv.sql(QStringLiteral("insert into Fingerdata_archiv (PID,FID,Scannumber,Datatype,score,ranking,selected,"
                                    "fingerselected,bestscanindex,fdata) values (?,?,?,1,?,?,?,true,?,?)"),
                     {p.pid, fid, s, 40 + s, rank, s == p.scans, p.scans, templateOf(p.pid, fid, s)});
    }
    for (const QString &t : p.terminals)
        kolv.sql(QStringLiteral("insert into fingerid_to_geraet (pid,geraet) values (?,?)"), {p.pid, t});
}

QStringList stored::templates(KolvFixture &kolv, const QString &table, const QString &where)
{
    // The archive table is matched without regard to case; its key also takes Scannumber so that a
    // person's scans come back in order.
    const bool archive = table.compare(QLatin1String("Fingerdata_archiv"), Qt::CaseInsensitive) == 0;
    const QString keys = archive ? QStringLiteral("PID, FID, Scannumber") : QStringLiteral("PID, FID");
    QString select = QStringLiteral("select %1, fdata from %2").arg(keys, table);
    // where goes into the statement unchanged.
    if (!where.isEmpty())
        select += QStringLiteral(" where ") + where;
    select += QStringLiteral(" order by ") + keys;
    QSqlQuery q(kolv.other());
    QStringList rows;
    if (!q.exec(select)) {
        // A failed query fails the running test and returns an empty list, so the caller's
        // comparison fails as well.
        QTest::qFail(qPrintable(q.lastError().text() + QLatin1String(": ") + select), __FILE__, __LINE__);
        return rows;
    }
    const int keyCount = archive ? 3 : 2;
    while (q.next()) {
        QStringList columns;
        for (int i = 0; i < keyCount; ++i)
            columns << q.value(i).toString();
        columns << describe(q.value(keyCount).toByteArray());
        rows << columns.join(QLatin1Char('|'));
    }
    return rows;
}
