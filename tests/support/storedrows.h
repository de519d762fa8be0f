// Stored rows that tell where they belong. Every template a fixture writes
// carries in its body the person, finger and scan it was made for and its
// own length, each byte also marked with its position, so that a row written
// to the wrong place, swapped with another, duplicated, shifted or cut short
// no longer reads as itself. Rows are compared as readable texts:
// "4711/3 P17F3S2" is a template whose header names person 4711 and finger
// 3 and whose body was made for person 17, finger 3, scan 2.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

class KolvFixture;
struct Tscan;

namespace stored {

// A whole template: header bytes 0-7 the number, 8 the finger, 9 the
// quality, 10 the minutiae, as the station stamps them; then the body.
QByteArray templateOf(int32_t pid, int fid, int scan, int length = 216);

// The body as a module delivers it: header bytes 0-8 zero (the station
// stamps them when it stores), quality and minutiae set.
void fillScan(Tscan &scan, int32_t pid, int fid, int scanNo, int length = 216);

// What a block says of itself: "<header pid>/<header finger> <body>", the
// body "P17F3S2", followed by " cut to N bytes" or " damaged at byte N"
// when it is not whole, or "no template (N bytes)" for a block too short.
QString describe(const QByteArray &block);
// The body alone, without the header.
QString bodyOf(const QByteArray &block);

// One enrolled person with rows in every table the station writes. Each
// finger has `scans` archive rows (scores 40 + scan, Datatype 1, the last
// scan the best) and its best template in Fingerdata.
struct Person
{
    int32_t pid = 0;
    QString name;
    QList<int> fingers;
    int scans = 2;
    QStringList terminals;
};
void insertPerson(KolvFixture &kolv, const Person &person);

// The rows of Fingerdata ("PID|FID|describe") or Fingerdata_archiv
// ("PID|FID|Scannumber|describe"), ordered by their key; WHERE (on the
// table's columns, e.g. "PID=17") limits them.
QStringList templates(KolvFixture &kolv, const QString &table, const QString &where = QString());

}  // namespace stored
